// Fault tests of interrupted runs: the process is killed or terminated at many
// moments while it replaces a large ban file, which stays the old or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "report_fault.h"
#include "serverdir.h"

namespace {

using steady = std::chrono::steady_clock;
using std::chrono::microseconds;

// Starts the binary in the server directory's logs/, its output thrown away.
pid_t spawn(const serverdir& d) {
  pid_t pid = fork();
  if (pid == 0) {
    int nul = open("/dev/null", O_RDWR);
    dup2(nul, 0);
    dup2(nul, 1);
    dup2(nul, 2);
    if (chdir(d.logs().c_str()) != 0) _exit(127);
    execl(PV_BINARY, PV_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

// Waits until a name that is not in `known` shows up in `dir` (the run's
// temporary beside the ban file) or the process ends. False when it ended.
bool wait_for_new_entry(const std::string& dir, const std::vector<std::string>& known, pid_t pid,
                        int* status) {
  const steady::time_point give_up = steady::now() + std::chrono::seconds(60);
  while (steady::now() < give_up) {
    if (entries(dir).size() > known.size()) return true;
    if (exited(pid, status)) return false;
    std::this_thread::sleep_for(microseconds(20));
  }
  return false;
}

const int cheaters = 30000;

// A server directory whose ban file is an old run's, and whose log gives a new
// one of the same size; both files are known byte for byte.
class report_fault_interrupt : public ::testing::Test {
protected:
  void SetUp() override {
    // The new ban file as an undisturbed run writes it.
    serverdir fresh;
    fresh.write("pvconfig.txt", "");
    fresh.write("logs/L0726000.log", cheater_log("Neu", 2000000, cheaters));
    ASSERT_EQ(fresh.run().status, 0);
    new_ban = fresh.read("pvban.cfg");
    ASSERT_EQ(std::count(new_ban.begin(), new_ban.end(), '\n'), 3 * cheaters);

    // The old one, left by a run over other logs.
    d.write("pvconfig.txt", "");
    d.write("logs/L0726000.log", cheater_log("Alt", 1000000, cheaters));
    ASSERT_EQ(d.run().status, 0);
    old_ban = d.read("pvban.cfg");
    ASSERT_EQ(std::count(old_ban.begin(), old_ban.end(), '\n'), 3 * cheaters);
    ASSERT_NE(old_ban, new_ban);
    d.write("logs/L0726000.log", cheater_log("Neu", 2000000, cheaters));
    known = entries(d.root());

    // Calibration: how long a whole run takes, and how long its temporary lives.
    // On a loaded machine the watcher may sleep through the temporary's short
    // life; such a run tells nothing, and the calibration runs again.
    bool calibrated = false;
    for (int attempt = 0; attempt < 20 && !calibrated; ++attempt) {
      const steady::time_point t0 = steady::now();
      const pid_t pid = spawn(d);
      int status = 0;
      calibrated = wait_for_new_entry(d.root(), known, pid, &status);
      const steady::time_point t1 = steady::now();
      while (calibrated && entries(d.root()).size() > known.size())
        std::this_thread::sleep_for(microseconds(20));
      const steady::time_point t2 = steady::now();
      if (calibrated) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
      }
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      whole = std::chrono::duration_cast<microseconds>(steady::now() - t0);
      window = std::chrono::duration_cast<microseconds>(t2 - t1);
      ASSERT_EQ(d.read("pvban.cfg"), new_ban);
      d.write("pvban.cfg", old_ban);
    }
    ASSERT_TRUE(calibrated) << "no run's temporary was ever seen";
  }

  struct tally {
    int signalled = 0;  // runs ended by the signal
    int saw_old = 0;
    int saw_new = 0;
    int mid_write = 0;  // signalled while the temporary existed, before the rename
  };

  // Sends `sig` to 60 runs. Even rounds signal at moments spread over the
  // whole run; odd rounds wait for the temporary to appear and signal at
  // moments spread over its lifetime. After each round ../pvban.cfg must be
  // the old or the new file; `clean` also demands that no temporary is left.
  void signal_rounds(int sig, bool clean, tally* t) {
    const int rounds = 60;
    for (int i = 0; i < rounds; ++i) {
      // Pairs of rounds share a moment: 0, 1/29, ... 1.2 of the span.
      const int moment = i / 2;
      const int moments = rounds / 2;
      const double share = static_cast<double>(moment) / static_cast<double>(moments - 1) * 1.2;
      const std::vector<std::string> present = entries(d.root());
      const pid_t pid = spawn(d);
      int status = 0;
      bool running = true;
      bool temp_seen = false;
      if (i % 2 == 0) {
        std::this_thread::sleep_for(
            microseconds(static_cast<long>(static_cast<double>(whole.count()) * share)));
      } else {
        running = temp_seen = wait_for_new_entry(d.root(), present, pid, &status);
        if (running)
          std::this_thread::sleep_for(
              microseconds(static_cast<long>(static_cast<double>(window.count()) * share)));
      }
      if (running) {
        kill(pid, sig);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
      }
      const bool signalled = WIFSIGNALED(status) && WTERMSIG(status) == sig;
      t->signalled += signalled ? 1 : 0;
      ASSERT_TRUE(signalled || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "round " << i;

      bool found = false;
      const std::string now = d.read("pvban.cfg", &found);
      ASSERT_TRUE(found) << "round " << i << ": ../pvban.cfg is gone";
      if (now == old_ban) {
        ++t->saw_old;
        t->mid_write += temp_seen && signalled ? 1 : 0;
      } else if (now == new_ban) {
        ++t->saw_new;
        d.write("pvban.cfg", old_ban);  // the next round replaces the old file again
      } else {
        FAIL() << "round " << i << ": ../pvban.cfg holds " << now.size()
               << " bytes, neither the old " << old_ban.size() << " nor the new " << new_ban.size();
      }
      if (clean) {
        ASSERT_EQ(entries(d.root()), present) << "round " << i << " left a file behind";
      }
    }
    std::printf("signal %d: %d of %d runs ended by it, %d while writing; old file %d times, new %d "
                "times; run %ld us, temporary %ld us\n",
                sig, t->signalled, rounds, t->mid_write, t->saw_old, t->saw_new,
                static_cast<long>(whole.count()), static_cast<long>(window.count()));
  }

  serverdir d;
  std::string old_ban, new_ban;
  std::vector<std::string> known;  // the server directory before any run was ended
  microseconds whole{}, window{};
};

TEST_F(report_fault_interrupt, killed_runs_leave_the_old_or_the_new_ban_file_whole) {
  tally t;
  ASSERT_NO_FATAL_FAILURE(signal_rounds(SIGKILL, false, &t));
  EXPECT_GT(t.saw_old, 0);
  EXPECT_GT(t.mid_write, 0) << "no kill landed while the temporary was written";
  // A killed run cannot clean up: its temporary stays until a later run
  // replaces the ban file, which removes every temporary whose run is gone
  // and adds no file of its own.
  run_result r = d.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(d.read("pvban.cfg"), new_ban);
  EXPECT_EQ(entries(d.root()), known);
  EXPECT_EQ(entries(d.logs()), std::vector<std::string>{"L0726000.log"});
}

TEST_F(report_fault_interrupt, terminated_runs_leave_the_old_or_the_new_ban_file_and_no_temporary) {
  tally t;
  ASSERT_NO_FATAL_FAILURE(signal_rounds(SIGTERM, true, &t));
  EXPECT_GT(t.saw_old, 0);
  EXPECT_GT(t.mid_write, 0) << "no signal landed while the temporary was written";
  EXPECT_EQ(entries(d.root()), known);
  EXPECT_EQ(d.run().status, 0);
  EXPECT_EQ(d.read("pvban.cfg"), new_ban);
  EXPECT_EQ(entries(d.root()), known);
}

}  // namespace
