// Tests of the atomic file replacement: modes and owners, links followed,
// targets that fail, and that a failure leaves no trace and loses nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "io/replace_file.h"
#include "serverdir.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory, removed with all it holds.
class scratch {
public:
  scratch() : dir_(make_temp_dir("pvreplace")) {}
  ~scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string operator/(const std::string& rel) const { return dir_ + "/" + rel; }
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
};

// Sets the umask for the lifetime of the guard.
class umask_guard {
public:
  explicit umask_guard(mode_t m) : old_(umask(m)) {}
  ~umask_guard() { umask(old_); }

private:
  mode_t old_;
};

void put(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The names in a directory, sorted.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

using list = std::vector<std::string>;

TEST(report_replace_file, new_file_gets_group_writable_bits_less_the_umask) {
  scratch s;
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
    std::string path = s / ("new" + std::to_string(mask));
    {
      umask_guard g(mask);
      ASSERT_TRUE(replace_file(path, "abc\n"));
    }
    EXPECT_EQ(read_file(path), "abc\n");
    EXPECT_EQ(mode_of(path), 0664 & ~mask) << "umask " << mask;
  }
}

TEST(report_replace_file, existing_file_keeps_its_mode_and_loses_its_old_bytes) {
  scratch s;
  umask_guard g(022);
  for (mode_t mode : {mode_t{0600}, mode_t{0751}, mode_t{0666}, mode_t{0444}, mode_t{02644}}) {
    std::string path = s / "f";
    put(path, std::string(10000, 'o'));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(replace_file(path, "new"));
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
  }
  EXPECT_EQ(names(s.dir()), list{"f"});
}

TEST(report_replace_file, existing_file_keeps_its_owner_and_group) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  scratch s;
  std::string path = s / "f";
  put(path, "old");
  ASSERT_EQ(chown(path.c_str(), 0, 4322), 0);
  ASSERT_TRUE(replace_file(path, "new"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 4322u);
}

// A file or a link that another user (not root) owns is neither replaced nor
// followed: it fails with its reason, and what it points to stays as it is.
TEST(report_replace_file, files_and_links_of_other_users_are_left_alone) {
  if (geteuid() != 0) GTEST_SKIP() << "owning files as another user needs root";
  scratch s;
  put(s / "theirs", "their bytes");
  ASSERT_EQ(chown((s / "theirs").c_str(), 4321, 4321), 0);
  put(s / "secret", "root only");
  ASSERT_EQ(chmod((s / "secret").c_str(), 0600), 0);
  ASSERT_EQ(symlink((s / "secret").c_str(), (s / "link").c_str()), 0);
  ASSERT_EQ(lchown((s / "link").c_str(), 4321, 4321), 0);
  ASSERT_EQ(symlink((s / "secret").c_str(), (s / "rootlink").c_str()), 0);
  const struct {
    const char* name;
    const char* grund;
  } cases[] = {{"theirs", "Datei eines anderen Benutzers"},
               {"link", "Link eines anderen Benutzers"}};
  for (const auto& c : cases) {
    std::string grund;
    EXPECT_FALSE(replace_possible(s / c.name, &grund)) << c.name;
    EXPECT_EQ(grund, c.grund) << c.name;
    grund.clear();
    EXPECT_FALSE(replace_file(s / c.name, "page", &grund)) << c.name;
    EXPECT_EQ(grund, c.grund) << c.name;
  }
  EXPECT_EQ(read_file(s / "theirs"), "their bytes");
  EXPECT_EQ(read_file(s / "secret"), "root only");
  // Root's own link is followed.
  EXPECT_TRUE(replace_file(s / "rootlink", "page"));
  EXPECT_EQ(read_file(s / "secret"), "page");
}

TEST(report_replace_file, empty_bytes_give_an_empty_file) {
  scratch s;
  put(s / "f", "old");
  ASSERT_TRUE(replace_file(s / "f", ""));
  EXPECT_TRUE(fs::exists(s / "f"));
  EXPECT_EQ(read_file(s / "f"), "");
}

TEST(report_replace_file, relative_path_counts_from_the_working_directory) {
  scratch s;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  fs::create_directory(s / "logs");
  ASSERT_EQ(chdir((s / "logs").c_str()), 0);
  bool up = replace_file("../up.txt", "u");
  bool here = replace_file("here.txt", "h");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(up);
  EXPECT_TRUE(here);
  EXPECT_EQ(read_file(s / "up.txt"), "u");
  EXPECT_EQ(read_file(s / "logs/here.txt"), "h");
  EXPECT_EQ(names(s / "logs"), list{"here.txt"});
}

TEST(report_replace_file, symlink_stays_a_link_and_its_target_gets_the_bytes) {
  scratch s;
  put(s / "real", "old");
  ASSERT_EQ(chmod((s / "real").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real", (s / "link").c_str()), 0);
  ASSERT_TRUE(replace_file(s / "link", "new"));
  ASSERT_TRUE(is_link(s / "link"));
  EXPECT_EQ(fs::read_symlink(s / "link"), "real");
  EXPECT_EQ(read_file(s / "real"), "new");
  EXPECT_EQ(mode_of(s / "real"), 0640u);
  EXPECT_EQ(names(s.dir()), (list{"link", "real"}));
}

TEST(report_replace_file, chain_of_relative_and_absolute_links) {
  // a/l1 -> ../b/l2 (relative to a), b/l2 -> <abs>/c/l3, c/l3 -> d/real (relative to c).
  scratch s;
  for (const char* d : {"a", "b", "c", "c/d"}) fs::create_directory(s / d);
  put(s / "c/d/real", "old");
  ASSERT_EQ(symlink("../b/l2", (s / "a/l1").c_str()), 0);
  ASSERT_EQ(symlink((s / "c/l3").c_str(), (s / "b/l2").c_str()), 0);
  ASSERT_EQ(symlink("d/real", (s / "c/l3").c_str()), 0);
  ASSERT_TRUE(replace_file(s / "a/l1", "through"));
  EXPECT_TRUE(is_link(s / "a/l1"));
  EXPECT_TRUE(is_link(s / "b/l2"));
  EXPECT_TRUE(is_link(s / "c/l3"));
  EXPECT_EQ(read_file(s / "c/d/real"), "through");
  EXPECT_EQ(names(s / "a"), list{"l1"});
  EXPECT_EQ(names(s / "c/d"), list{"real"});
}

TEST(report_replace_file, dangling_link_creates_its_final_target) {
  scratch s;
  umask_guard g(022);
  fs::create_directory(s / "www");
  ASSERT_EQ(symlink("www/page.htm", (s / "link").c_str()), 0);
  ASSERT_TRUE(replace_file(s / "link", "page"));
  EXPECT_TRUE(is_link(s / "link"));
  EXPECT_EQ(read_file(s / "www/page.htm"), "page");
  EXPECT_EQ(mode_of(s / "www/page.htm"), 0644u);
}

// Each fails with the reason that names its cause.
TEST(report_replace_file, targets_that_cannot_be_written_fail_and_leave_nothing) {
  scratch s;
  fs::create_directory(s / "dir");
  put(s / "dir/inside", "keep");
  put(s / "plain", "keep");
  ASSERT_EQ(symlink("missing/x.htm", (s / "dangling_in_missing").c_str()), 0);
  ASSERT_EQ(symlink("loop2", (s / "loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (s / "loop2").c_str()), 0);
  ASSERT_EQ(symlink("dir", (s / "to_dir").c_str()), 0);
  ASSERT_EQ(mkfifo((s / "fifo").c_str(), 0644), 0);
  const list before = names(s.dir());
  const struct {
    std::string path;
    const char* grund;
  } cases[] = {
      {s / "dir", "ist ein Verzeichnis"},
      {s / "dir/", "ist ein Verzeichnis"},
      {s / "to_dir", "ist ein Verzeichnis"},
      {s / "missing/x.htm", "Verzeichnis fehlt"},
      {s / "plain/x.htm", "Teil des Pfads ist kein Verzeichnis"},
      {s / "loop1", "zu viele symbolische Links"},
      {s / "fifo", "keine regulaere Datei"},
      {s / "dangling_in_missing", "Verzeichnis fehlt"},
      {s / "new/", "Verzeichnis fehlt"},
      {"", "kein Pfad angegeben"},
  };
  for (const auto& [path, grund] : cases) {
    std::string why;
    EXPECT_FALSE(replace_file(path, "bytes", &why)) << "[" << path << "]";
    EXPECT_EQ(why, grund) << "[" << path << "]";
    EXPECT_EQ(names(s.dir()), before) << path;
    EXPECT_EQ(names(s / "dir"), list{"inside"}) << path;
  }
  EXPECT_EQ(read_file(s / "plain"), "keep");
  EXPECT_EQ(read_file(s / "dir/inside"), "keep");
}

TEST(report_replace_file, leftover_temporaries_of_a_killed_run_are_stepped_over) {
  scratch s;
  const std::string stem = ".f.tmp-" + std::to_string(static_cast<long>(getpid())) + "-";
  put(s / (stem + "0"), "stale0");
  put(s / (stem + "1"), "stale1");
  put(s / "f", "old");
  ASSERT_TRUE(replace_file(s / "f", "new"));
  EXPECT_EQ(read_file(s / "f"), "new");
  EXPECT_EQ(read_file(s / (stem + "0")), "stale0");
  EXPECT_EQ(read_file(s / (stem + "1")), "stale1");
  EXPECT_EQ(names(s.dir()), (list{stem + "0", stem + "1", "f"}));
}

TEST(report_replace_file, very_long_name_still_gets_a_temporary) {
  scratch s;
  std::string base(250, 'n');
  ASSERT_TRUE(replace_file(s / base, "long"));
  EXPECT_EQ(read_file(s / base), "long");
  EXPECT_EQ(names(s.dir()), list{base});
}

// Runs replace_file in a child whose files may not grow beyond `limit` bytes,
// so that writing fails with EFBIG even for root. 1 = success, 0 = failure.
int replace_under_size_limit(const std::string& path, const std::string& bytes, rlim_t limit) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
    _exit(replace_file(path, bytes) ? 1 : 0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(report_replace_file, failed_write_leaves_the_old_file_exactly_as_it_was) {
  scratch s;
  put(s / "f", "old page\n");
  ASSERT_EQ(chmod((s / "f").c_str(), 0604), 0);
  struct stat before;
  ASSERT_EQ(stat((s / "f").c_str(), &before), 0);
  EXPECT_EQ(replace_under_size_limit(s / "f", std::string(100000, 'n'), 4096), 0);
  struct stat after;
  ASSERT_EQ(stat((s / "f").c_str(), &after), 0);
  EXPECT_EQ(read_file(s / "f"), "old page\n");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(mode_of(s / "f"), 0604u);
  EXPECT_EQ(names(s.dir()), list{"f"});

  EXPECT_EQ(replace_under_size_limit(s / "g", std::string(100000, 'n'), 4096), 0);
  EXPECT_EQ(names(s.dir()), list{"f"});
  // Within the limit the same child succeeds, so the limit is what failed.
  EXPECT_EQ(replace_under_size_limit(s / "f", "short", 4096), 1);
  EXPECT_EQ(read_file(s / "f"), "short");
}

}  // namespace

namespace {

// Runs replace_file in a child that is not root (the test itself may be), so
// that permissions apply. Returns 1 when it replaced, 0 when it refused, -1 when
// the child could not drop its privileges.
int replace_as_nobody(const std::string& path, const std::string& bytes) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(replace_file(path, bytes) ? 1 : 0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) <= 1 ? WEXITSTATUS(st) : -1;
}

}  // namespace

// Permissions of the file and of its directory count as they would for an
// opening for writing: a read-only file stays, and a directory one may write
// and search but not read still takes the new file.
TEST(report_replace_file, permissions_of_file_and_directory_as_for_an_opening) {
  scratch s;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(s.dir().c_str(), 65534, 65534), 0);
  }
  put(s / "frozen", "kept\n");
  put(s / "open", "old\n");
  if (geteuid() == 0) {
    ASSERT_EQ(chown((s / "frozen").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((s / "open").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod((s / "frozen").c_str(), 0444), 0);
  int r = replace_as_nobody(s / "frozen", "new\n");
  if (r < 0) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(r, 0);
  EXPECT_EQ(read_file(s / "frozen"), "kept\n");

  ASSERT_EQ(chmod(s.dir().c_str(), 0333), 0);
  EXPECT_EQ(replace_as_nobody(s / "open", "new\n"), 1);
  ASSERT_EQ(chmod(s.dir().c_str(), 0700), 0);
  EXPECT_EQ(read_file(s / "open"), "new\n");
  EXPECT_EQ(names(s.dir()), (list{"frozen", "open"}));
}

// A run stopped by SIGTERM while it writes leaves no temporary behind: the
// signal comes at varied moments of writing and flushing 8 MiB.
TEST(report_replace_file, terminated_write_removes_its_temporary) {
  scratch s;
  const std::string big(8 << 20, 'x');
  put(s / "f", "old\n");
  for (int delay_us : {0, 200, 500, 1000, 2000, 4000, 8000, 16000}) {
    pid_t pid = fork();
    if (pid == 0) _exit(replace_file(s / "f", big) ? 0 : 1);
    usleep(static_cast<useconds_t>(delay_us));
    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(names(s.dir()), list{"f"}) << "signal after " << delay_us << " us";
    const std::string content = read_file(s / "f");
    EXPECT_TRUE(content == "old\n" || content == big) << content.size();
  }
}

// Temporaries of runs that were killed outright go with the next replacement;
// one whose process still runs, and files of other names, stay.
TEST(report_replace_file, stale_temporaries_of_gone_runs_are_removed) {
  scratch s;
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = ".f.tmp-" + std::to_string(gone) + "-0";
  const std::string alive = ".f.tmp-" + std::to_string(getppid()) + "-3";
  put(s / dead, "half");
  put(s / alive, "still writing");
  put(s / ".f.tmp-x-1", "not ours");
  put(s / ".g.tmp-1-1", "another target's");
  ASSERT_TRUE(replace_file(s / "f", "new\n"));
  list want{".f.tmp-x-1", ".g.tmp-1-1", alive, "f"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(s.dir()), want);
}

namespace {

ino_t inode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// A file that holds the bytes already is left as it is (same inode, so also
// its time stamps and hard links); any difference, even of one byte at the
// end or of the length alone, replaces it.
TEST(report_replace_file, file_holding_the_bytes_already_is_left_as_it_is) {
  scratch s;
  const std::string bytes = "banid 0.0 4711\n" + std::string(40000, 'x') + "\n";
  std::string last = bytes, first = bytes, longer = bytes, shorter = bytes;
  last.back() = 'y';
  first.front() = 'c';
  longer.push_back('\n');
  shorter.pop_back();
  struct cas {
    std::string old;
    bool kept;
  } cases[] = {
      {bytes, true}, {last, false}, {first, false}, {longer, false}, {shorter, false}, {"", false},
  };
  for (const cas& c : cases) {
    put(s / "f", c.old);
    const ino_t before = inode_of(s / "f");
    ASSERT_TRUE(replace_file(s / "f", bytes));
    EXPECT_EQ(read_file(s / "f"), bytes);
    EXPECT_EQ(inode_of(s / "f") == before, c.kept) << c.old.size() << " bytes before";
  }
  put(s / "empty", "");
  const ino_t before = inode_of(s / "empty");
  ASSERT_TRUE(replace_file(s / "empty", ""));
  EXPECT_EQ(inode_of(s / "empty"), before);
  EXPECT_EQ(names(s.dir()), (list{"empty", "f"}));
}

// Holding the bytes already is no success where a replacement would fail: a
// directory that no longer takes new files fails the run now, not on the day
// the bytes change.
TEST(report_replace_file, same_bytes_in_a_directory_without_write_permission_fail) {
  scratch s;
  put(s / "f", "same\n");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(s.dir().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((s / "f").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(s.dir().c_str(), 0555), 0);
  const int r = replace_as_nobody(s / "f", "same\n");
  ASSERT_EQ(chmod(s.dir().c_str(), 0700), 0);
  if (r < 0) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(r, 0);
  EXPECT_EQ(read_file(s / "f"), "same\n");
}

// An output given in pieces is compared with the file there as the pieces
// come: a file that holds them all is left as it is, and one that differs
// anywhere (in the first piece, in one far on, in the last byte, by its
// length alone) is replaced by exactly the bytes given, whatever the pieces'
// sizes, those beyond the writing buffer among them.
TEST(report_replace_file, pieces_are_compared_as_they_come) {
  scratch s;
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += "banid 0.0 " + std::to_string(i) + "\n";
  std::string early = bytes, far = bytes, last = bytes;
  early[10] = '#';
  far[150000] = '#';
  last.back() = '#';
  struct cas {
    const char* name;
    std::optional<std::string> old;  // none: no file there
  } cases[] = {
      {"same", bytes},
      {"early", early},
      {"far", far},
      {"last", last},
      {"shorter", bytes.substr(0, 100000)},
      {"longer", bytes + "x"},
      {"empty", std::string()},
      {"none", std::nullopt},
  };
  for (const size_t size : {bytes.size(), size_t{7}, size_t{70000}}) {
    for (const cas& c : cases) {
      std::error_code ec;
      fs::remove(s / "f", ec);
      if (c.old) put(s / "f", *c.old);
      const ino_t before = inode_of(s / "f");
      ersatz e;
      ASSERT_TRUE(ersatz_beginnen(s / "f", &e));
      for (size_t at = 0; at < bytes.size(); at += size)
        ersatz_schreiben(e, std::string_view(bytes).substr(at, size));
      ASSERT_TRUE(ersatz_beenden(e)) << c.name;
      EXPECT_EQ(read_file(s / "f"), bytes) << c.name << ", pieces of " << size;
      EXPECT_EQ(inode_of(s / "f") == before, c.old == bytes) << c.name << ", pieces of " << size;
      EXPECT_EQ(names(s.dir()), (list{"f"})) << c.name;
    }
  }
}
