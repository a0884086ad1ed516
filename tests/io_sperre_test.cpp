// Tests of the writer lock: a holder in another process keeps a writer out
// and is named, a lock let go within the wait is taken, and what stands at the
// lock file's path must be a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "io/fehlergrund.h"
#include "io/sperre.h"
#include "serverdir.h"

namespace {

namespace fs = std::filesystem;

// A child process that takes the lock, says so through a pipe and holds it
// for `halten_ms` (until the parent closes its end when negative).
struct halter {
  pid_t pid = -1;
  int an_kind = -1;
  halter(const std::string& pfad, int halten_ms) {
    int bereit[2], warte[2];
    EXPECT_EQ(::pipe(bereit), 0);
    EXPECT_EQ(::pipe(warte), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(bereit[0]);
      ::close(warte[1]);
      schreibsperre s;
      long h = 0;
      std::string g;
      if (sperre_nehmen(pfad.c_str(), 1000, &s, &h, &g) != sperrstand::genommen) ::_exit(1);
      [[maybe_unused]] ssize_t n = ::write(bereit[1], "x", 1);
      if (halten_ms < 0) {
        char c;
        n = ::read(warte[0], &c, 1);
      } else {
        ::usleep(static_cast<useconds_t>(halten_ms) * 1000);
      }
      sperre_freigeben(&s);
      ::_exit(0);
    }
    ::close(bereit[1]);
    ::close(warte[0]);
    an_kind = warte[1];
    char c = 0;
    EXPECT_EQ(::read(bereit[0], &c, 1), 1);
    ::close(bereit[0]);
  }
  int ende() {
    if (an_kind >= 0) ::close(an_kind);
    an_kind = -1;
    int st = 0;
    ::waitpid(pid, &st, 0);
    return st;
  }
  ~halter() {
    if (an_kind >= 0) ende();
  }
};

TEST(io_sperre, a_holder_keeps_a_writer_out_and_is_named_and_the_lock_is_taken_after_it) {
  const std::string dir = make_temp_dir("pvsperre");
  const std::string pfad = dir + "/pvban.lock";
  {
    halter h(pfad, -1);
    schreibsperre s;
    long wer = 0;
    std::string grund;
    EXPECT_EQ(sperre_nehmen(pfad.c_str(), 50, &s, &wer, &grund), sperrstand::belegt);
    EXPECT_EQ(wer, h.pid);
    EXPECT_EQ(s.fd, -1);
    EXPECT_EQ(h.ende(), 0);
    EXPECT_EQ(sperre_nehmen(pfad.c_str(), 0, &s, &wer, &grund), sperrstand::genommen);
    sperre_freigeben(&s);
    EXPECT_EQ(s.fd, -1);
  }
  // A holder that lets go within the wait: the writer gets the lock.
  {
    halter h(pfad, 100);
    schreibsperre s;
    long wer = 0;
    std::string grund;
    EXPECT_EQ(sperre_nehmen(pfad.c_str(), 5000, &s, &wer, &grund), sperrstand::genommen);
    sperre_freigeben(&s);
  }
  fs::remove_all(dir);
}

TEST(io_sperre, only_a_regular_file_is_a_lock_file) {
  const std::string dir = make_temp_dir("pvsperre");
  struct fall {
    const char* name;
    std::string grund;
  };
  fs::create_directory(dir + "/verz");
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  fs::create_symlink(dir + "/ziel", dir + "/link");
  for (const fall& f : {fall{"verz", fehlergrund(EISDIR, true)}, fall{"fifo", grund_nicht_regulaer},
                        fall{"link", grund_fremder_link}}) {
    schreibsperre s;
    long wer = 0;
    std::string grund;
    EXPECT_EQ(sperre_nehmen((dir + "/" + f.name).c_str(), 0, &s, &wer, &grund), sperrstand::fehler)
        << f.name;
    EXPECT_EQ(grund, f.grund) << f.name;
  }
  // A link is refused, never followed: its target was not created.
  EXPECT_FALSE(fs::exists(dir + "/ziel"));
  fs::remove_all(dir);
}

}  // namespace
