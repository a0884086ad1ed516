// Temporary server directories and runs of the built binary, for end-to-end tests.
#include "serverdir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

// Builds throwaway server trees, runs a program inside them and checks what it leaves behind.
// Tests fill a tree through write, may hand it to an unprivileged identity, and then start runs,
// which all end in the run_program overload that forks, execs and drains both output pipes.
// run_with does this twice, using snapshot and restore to start the second run from the same
// regular files. hand_to_unprivileged must come before a run that changes its uid, because mkdtemp
// makes the tree's root with mode 0700; it also sets owner_, which write consults for later files.
std::string make_temp_dir(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  return buf.data();
}

// Empty lines in the middle are kept: "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a"
// and empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string problem_lines(const std::string& out) {
  std::string err;
  for (const std::string& l : split_lines(out)) {
    // npos is the largest size_t, so min picks the earlier of the two words and yields npos only
    // when both are missing.
    size_t at = std::min(l.find("FEHLER: "), l.find("WARNUNG: "));
    // Position 4 is just behind the " -> " that starts the line.
    if (at == std::string::npos && l.starts_with(" -> Keine Config file gefunden")) at = 4;
    if (at != std::string::npos) err += "pellmorvane: " + l.substr(at) + "\n";
  }
  return err;
}

serverdir::serverdir() : root_(make_temp_dir("pvtest")) {
  std::filesystem::create_directory(root_ + "/logs");
}

serverdir::~serverdir() {
  std::error_code ec;
  // Make everything removable again, in case a test took permissions away.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The rights are added before increment descends into the directory, so one that was locked
    // can still be entered. Symlinks are skipped because permissions() would follow them and
    // change their target, perhaps outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(root_, ec);
}

void serverdir::write(const std::string& rel, std::string_view bytes) const {
  std::filesystem::path p = root_ + "/" + rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (owner_ >= 0) {
    // Climbs from the file to just below the root, since create_directories may have made new
    // directories as root: for logs/L0726000.log both the file and logs/ change hands.
    for (std::filesystem::path d = p; d.string().size() > root_.size(); d = d.parent_path())
      if (lchown(d.c_str(), static_cast<uid_t>(owner_), unprivileged_gid) != 0) ADD_FAILURE() << d;
  }
}

void serverdir::write_private(const std::string& rel, std::string_view bytes) const {
  write(rel, bytes);
  if (::chmod((root_ + "/" + rel).c_str(), 0600) != 0) ADD_FAILURE() << rel;
}

namespace {

// Why the unprivileged user cannot reach `path` (every directory above it
// must let others in), or "".
std::string out_of_reach(const std::filesystem::path& path) {
  // Starts at the parent, so the mode of `path` itself is not judged; hand_to_unprivileged relies
  // on this, as it passes a root_ that is still closed to others and changes its owner afterwards.
  for (std::filesystem::path d = path.parent_path(); !d.empty(); d = d.parent_path()) {
    struct stat st;
    if (stat(d.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
      return d.string() + " does not let other users in";
    // The parent of "/" is "/" again, so without this the loop would never end.
    if (d == d.root_path()) break;
  }
  return "";
}

}  // namespace

std::string serverdir::hand_to_unprivileged() {
  if (geteuid() != 0) return "";
  if (std::string why = out_of_reach(root_); !why.empty()) return why;
  std::error_code ec;
  if (lchown(root_.c_str(), unprivileged_uid, unprivileged_gid) != 0) return std::strerror(errno);
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (lchown(it->path().c_str(), unprivileged_uid, unprivileged_gid) != 0)
      return it->path().string() + ": " + std::strerror(errno);
  // Set only once the whole tree has changed hands; from here on write() passes its files on as
  // well.
  owner_ = static_cast<int>(unprivileged_uid);
  return "";
}

std::string unprivileged_run(runopts* how) {
  if (geteuid() != 0) return "";
  if (std::string why = out_of_reach(PV_BINARY); !why.empty()) return why;
  return unprivileged_identity(how);
}

std::string unprivileged_identity(runopts* how) {
  if (geteuid() != 0) return "";
  // A user namespace may hold no mapping for the identity: try it once.
  const pid_t pid = fork();
  // Tried in a child because a process that gives up root this way cannot take it back. The groups
  // go before the uid, as setting them needs the privilege that setuid drops. _exit keeps the
  // child from running the test program's exit handlers or flushing its copied buffers.
  if (pid == 0)
    _exit(setgroups(0, nullptr) == 0 && setgid(unprivileged_gid) == 0 &&
                  setuid(unprivileged_uid) == 0
              ? 0
              : 1);
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
    return "this process cannot take uid " + std::to_string(unprivileged_uid);
  how->uid = static_cast<int>(unprivileged_uid);
  how->gid = static_cast<int>(unprivileged_gid);
  return "";
}

std::string read_file(const std::string& path, bool* found) {
  std::ifstream f(path, std::ios::binary);
  if (found) *found = static_cast<bool>(f);
  std::ostringstream s;
  if (f) s << f.rdbuf();
  return s.str();
}

std::string serverdir::read(const std::string& rel, bool* found) const {
  return read_file(root_ + "/" + rel, found);
}

// lstat makes a dangling symlink count as existing.
bool serverdir::exists(const std::string& rel) const {
  struct stat st;
  return lstat((root_ + "/" + rel).c_str(), &st) == 0;
}

namespace {

// The regular files of a tree, by path relative to its root, with their bytes
// and permission bits. Other kinds of files (FIFOs, say) are left out.
struct treefile {
  std::string bytes;
  std::filesystem::perms perms;
  // Compares bytes and permissions together; restore uses it to recognise untouched files.
  bool operator==(const treefile&) const = default;
};
using tree = std::map<std::string, treefile>;

tree snapshot(const std::string& root) {
  tree t;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_regular_file follows links, so a link to a regular file has to be ruled out separately.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::ifstream f(it->path(), std::ios::binary);
    std::ostringstream bytes;
    if (f) bytes << f.rdbuf();
    t[std::filesystem::relative(it->path(), root, ec).string()] = {
        bytes.str(), it->symlink_status(ec).permissions()};
  }
  return t;
}

// Puts the regular files of the tree back as `before` holds them.
void restore(const std::string& root, const tree& before) {
  std::error_code ec;
  // Files the run created go first; the second snapshot then shows which of the earlier ones are
  // missing or changed.
  for (const auto& [rel, file] : snapshot(root))
    if (before.find(rel) == before.end()) std::filesystem::remove(root + "/" + rel, ec);
  const tree now = snapshot(root);
  for (const auto& [rel, file] : before) {
    const auto it = now.find(rel);
    // Untouched files are not rewritten, so they keep their timestamps too.
    if (it != now.end() && it->second == file) continue;
    const std::string path = root + "/" + rel;
    // Lets a read-only file be opened for writing. For a file that is gone this only sets ec,
    // which is ignored, and the stream below creates it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    f.close();
    // Comes last, because it takes back the write bit added above and replaces the umask's mode on
    // a newly created file.
    std::filesystem::permissions(path, file.perms, ec);
  }
}

// Empty when the trees agree. Each file gets at most one entry: if its bytes differ, its
// permissions are not mentioned.
std::string differences(const tree& a, const tree& b) {
  std::string d;
  for (const auto& [rel, file] : a) {
    const auto it = b.find(rel);
    if (it == b.end())
      d += rel + " only after the first run\n";
    else if (it->second.bytes != file.bytes)
      d += rel + " differs:\n--- one thread\n" + file.bytes + "\n--- eight\n" + it->second.bytes +
           "\n";
    else if (it->second.perms != file.perms)
      d += rel + " has other permissions\n";
  }
  for (const auto& [rel, file] : b)
    if (a.find(rel) == a.end()) d += rel + " only after the second run\n";
  return d;
}

}  // namespace

run_result serverdir::run_with_threads(int threads, const std::vector<std::string>& args) const {
  runopts how;
  how.env = {"PELLMORVANE_THREADS=" + std::to_string(threads)};
  std::vector<std::string> argv{PV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(logs(), argv, how);
}

run_result serverdir::run(const std::vector<std::string>& args) const {
  return run_with(runopts{}, args);
}

run_result serverdir::run_with(const runopts& how, const std::vector<std::string>& args) const {
  std::vector<std::string> argv{PV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  runopts one_thread = how, eight_threads = how;
  one_thread.env.emplace_back("PELLMORVANE_THREADS=1");
  eight_threads.env.emplace_back("PELLMORVANE_THREADS=8");
  const tree before = snapshot(root_);
  run_result one = run_program(logs(), argv, one_thread);
  // Has to be taken before restore, which wipes out what the first run wrote.
  const tree after_one = snapshot(root_);
  restore(root_, before);
  const run_result eight = run_program(logs(), argv, eight_threads);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a mismatch
  // fails the test but the result still reaches the caller.
  EXPECT_EQ(eight.out, one.out) << "console text with eight sweep threads";
  EXPECT_EQ(eight.err, one.err);
  EXPECT_EQ(eight.status, one.status) << "exit status with eight sweep threads";
  EXPECT_EQ(differences(after_one, snapshot(root_)), "") << "files with eight sweep threads";
  return one;
}

run_result run_program(const std::string& cwd, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env) {
  runopts how;
  how.env = env;
  return run_program(cwd, argv, how);
}

namespace {

// The monotonic clock keeps a deadline unaffected by changes to the system time. 2 s and 500000000
// ns give 2500.
int64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

run_result run_program(const std::string& cwd, const std::vector<std::string>& argv,
                       const runopts& how) {
  const std::vector<std::string>& env = how.env;
  run_result r;
  // The child's environment is made before the fork: only exec follows it.
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& add : env)
      replaced =
          replaced || entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1);
    if (!replaced) envs.emplace_back(entry);
  }
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> cenv;
  cenv.reserve(envs.size() + 1);
  // These pointers lead into the strings of envs, which must not change from here until the exec.
  for (std::string& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  int outp[2], errp[2];
  // Without pipes nothing is started, and the caller sees status -1 with empty output.
  if (pipe(outp) != 0 || pipe(errp) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outp[1], 1);
    dup2(errp[1], 2);
    close(outp[0]);
    close(outp[1]);
    close(errp[0]);
    close(errp[1]);
    // A program that reads its standard input gets end of file at once instead of waiting on the
    // terminal.
    int nul = open("/dev/null", O_RDONLY);
    if (nul >= 0) dup2(nul, 0);
    // The identity changes before chdir, so the working directory must be open to the new user.
    // Failure shows up as exit status 126.
    if (how.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(how.gid)) != 0 ||
                         setuid(static_cast<uid_t>(how.uid)) != 0))
      _exit(126);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    execve(cargv[0], cargv.data(), cenv.data());
    // Reached only if execve fails. The parent sees 127 like any other exit status, the same as
    // for a failed chdir.
    _exit(127);
  }
  // While the parent held a write end, its reads would never come to end of file.
  close(outp[1]);
  close(errp[1]);
  pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  char buf[65536];
  const int64_t deadline = how.timeout_ms >= 0 ? now_ms() + how.timeout_ms : -1;
  // Both pipes are drained together, so the child cannot block on a full one while the parent
  // waits on the other.
  while (open_fds > 0) {
    int wait_ms = -1;
    if (deadline >= 0) {
      // Worked out anew each round, so output or an interrupted poll does not extend the limit.
      // With a limit of 0 the child is killed in the first round.
      wait_ms = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
      if (wait_ms == 0) {
        r.timed_out = true;
        kill(pid, SIGKILL);
        break;
      }
    }
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A pipe whose writer is gone may report POLLHUP without POLLIN; the read then returns 0 and
      // closes it below.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  // Reaps the child after a kill as well; SIGKILL is no normal exit, so a timed-out run has status
  // -1.
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string banner_text() {
  std::string frame = " +*************************************+ \n";
  return "\n" + frame + " ***     Pellmorvane by Torvelin     *** \n" +
         " ***      Version 1.35  26.7.02      *** \n" +
         " ***      Offizielle Homepage @      *** \n" + " ***  " + PV_HOMEPAGE_HOST + "  *** \n" +
         frame + "\n\n";
}

// Going through write() creates the subdirectories and applies the tree's owner, but the sources'
// permission bits and any empty directories are not carried over.
void copy_example(const serverdir& dir) {
  namespace fs = std::filesystem;
  fs::path src = fs::path(PV_SOURCE_DIR) / "examples" / "server";
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    dir.write(fs::relative(e.path(), src).string(), read_file(e.path().string()));
  }
}
