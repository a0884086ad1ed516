// Fault test of a full file system under the server directory: every output
// fails with its message and status 2, and every old file survives byte for byte.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "report_fault.h"
#include "serverdir.h"

namespace {

// A write() shim for LD_PRELOAD: files directly inside $PV_FULL_DIR take 1000
// bytes in all, then every write fails with ENOSPC, as on a disk that fills up.
const char* const shim_source = R"(
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static size_t room = 1000;

static int on_full_disk(int fd) {
  const char* dir = getenv("PV_FULL_DIR");
  char link[64], path[4096];
  if (dir == NULL) return 0;
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = 0;
  size_t len = strlen(dir);
  return strncmp(path, dir, len) == 0 && path[len] == '/' && strchr(path + len + 1, '/') == NULL;
}

static ssize_t take(int fd, size_t count) {
  if (!on_full_disk(fd)) return (ssize_t)count;
  if (room == 0) {
    errno = ENOSPC;
    return -1;
  }
  if (count > room) count = room;
  room -= count;
  return (ssize_t)count;
}

ssize_t write(int fd, const void* buf, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  ssize_t n = take(fd, count);
  return n < 0 ? n : real(fd, buf, (size_t)n);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t off) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) real = (ssize_t (*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
  ssize_t n = take(fd, count);
  return n < 0 ? n : real(fd, buf, (size_t)n, off);
}

ssize_t writev(int fd, const struct iovec* iov, int cnt) {
  static ssize_t (*real)(int, const struct iovec*, int);
  if (real == NULL) real = (ssize_t (*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
  if (on_full_disk(fd) && cnt > 0) return write(fd, iov[0].iov_base, iov[0].iov_len);
  return real(fd, iov, cnt);
}
)";

enum class fullness { tmpfs, preload };

void PrintTo(fullness f, std::ostream* os) { *os << (f == fullness::tmpfs ? "tmpfs" : "preload"); }

// Unmounts what it mounted, innermost first, before the directory goes.
class mounts {
public:
  ~mounts() {
    while (!points_.empty()) {
      umount2(points_.back().c_str(), MNT_DETACH);
      points_.pop_back();
    }
  }
  // Mode 0700, as the directory was: a tmpfs is world-writable by default, and
  // a run as root refuses a server directory that others can write.
  bool add(const std::string& dir, const std::string& size) {
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) != 0)
      return false;
    points_.push_back(dir);
    return true;
  }

private:
  std::vector<std::string> points_;
};

class report_fault_fullfs : public ::testing::TestWithParam<fullness> {
protected:
  // Makes the server directory a full disk: a 64k tmpfs with the logs on a
  // roomy tmpfs of their own, or the shim over an ordinary directory.
  void SetUp() override {
    if (GetParam() == fullness::tmpfs) {
      if (geteuid() != 0 || !mounted.add(dir.root(), "64k"))
        GTEST_SKIP() << "cannot mount a tmpfs here";
      ASSERT_EQ(mkdir(dir.logs().c_str(), 0755), 0);
      ASSERT_TRUE(mounted.add(dir.logs(), "16m"));
    } else {
      shim = dir.root() + ".shim.so";  // beside the server directory, not in it
      const std::string source = dir.root() + ".shim.c";
      std::ofstream(source) << shim_source;
      run_result cc = run_program(
          "/", {"/usr/bin/env", "cc", "-shared", "-fPIC", "-O1", "-o", shim, source, "-ldl"});
      unlink(source.c_str());
      ASSERT_EQ(cc.status, 0) << cc.out << cc.err;
    }
  }
  void TearDown() override {
    if (!shim.empty()) unlink(shim.c_str());
  }

  run_result run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{PV_BINARY};
    if (GetParam() == fullness::preload) {
      // A sanitizer build wants its runtime first among the preloaded
      // libraries; the shim only passes writes on, so the order is harmless.
      std::string asan = "ASAN_OPTIONS=";
      if (const char* o = std::getenv("ASAN_OPTIONS"); o != nullptr && *o != '\0')
        asan += std::string(o) + ":";
      asan += "verify_asan_link_order=0";
      argv = {"/usr/bin/env", "LD_PRELOAD=" + shim, "PV_FULL_DIR=" + dir.root(), asan, PV_BINARY};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(dir.logs(), argv);
  }

  // Fills the tmpfs up to its last 8k.
  void fill_up() const {
    if (GetParam() != fullness::tmpfs) return;
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir.root().c_str(), &fs), 0);
    const unsigned long long room = fs.f_bavail * fs.f_bsize;
    ASSERT_GT(room, 8192u);
    dir.write("fuellung", std::string(room - 8192, 'f'));
  }

  serverdir dir;
  mounts mounted;  // declared after dir: unmounted before it is removed
  std::string shim;
};

TEST_P(report_fault_fullfs, every_output_fails_and_every_old_file_survives) {
  const std::string old_ban =
      "//07/25/2002 - 10:00:00 - Nickname: Alt - Logname: L0725000.log\nbanid 0.0 1\n\n";
  const std::string old_page = "<html> \n" + std::string(20000, 'a') + "\n</html>\n";
  const std::string old_copy = "<html>alte Kopie</html>\n";
  dir.write("pvconfig.txt", "servername Kesselhaus\n");
  dir.write("pvban.cfg", old_ban);
  dir.write("pvban.htm", old_page);
  dir.write("kopie.htm", old_copy);
  dir.write("logs/L0726000.log", cheater_log("Spieler", 3000000, 500));
  fill_up();
  const std::vector<std::string> before = entries(dir.root());

  run_result r = run({"-htpfad", dir.root() + "/kopie.htm"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  const std::string tail =
      " -> HTML Copy aktiviert\n\n -> FEHLER: " + dir.root() +
      "/kopie.htm konnte nicht geschrieben werden (kein Platz auf dem Datentraeger)\n"
      " -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht geschrieben werden "
      "(kein Platz auf dem Datentraeger)\n"
      "\n -> Kesselhaus Cheaterstatistik:\n"
      " --> von 0 versch. Spielern haben 500 gecheatet (inf %)\n"
      " --> 500 Cheater pro Tag\n"
      "\n -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht geschrieben werden "
      "(kein Platz auf dem Datentraeger)\n\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(dir.read("pvban.cfg"), old_ban);
  EXPECT_EQ(dir.read("pvban.htm"), old_page);
  EXPECT_EQ(dir.read("kopie.htm"), old_copy);
  EXPECT_EQ(entries(dir.root()), before);
}

TEST_P(report_fault_fullfs, room_again_gives_a_normal_run) {
  dir.write("pvconfig.txt", "");
  dir.write("pvban.cfg", "banid 0.0 1\n\n");
  dir.write("logs/L0726000.log", cheater_log("Spieler", 3000000, 500));
  fill_up();
  ASSERT_EQ(run({}).status, 2);
  EXPECT_EQ(dir.read("pvban.cfg"), "banid 0.0 1\n\n");
  // Without the filler (or the shim) the same server directory works again.
  if (GetParam() == fullness::tmpfs) {
    ASSERT_EQ(unlink((dir.root() + "/fuellung").c_str()), 0);
  }
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0);
  const std::string ban = dir.read("pvban.cfg");
  EXPECT_EQ(std::count(ban.begin(), ban.end(), '\n'), 3 * 500);
  EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"logs", "pvban.cfg", "pvconfig.txt"}));
}

INSTANTIATE_TEST_SUITE_P(disk, report_fault_fullfs,
                         ::testing::Values(fullness::tmpfs, fullness::preload),
                         [](const auto& info) {
                           return info.param == fullness::tmpfs ? "tmpfs" : "preload";
                         });

}  // namespace
