// Fault test of an interrupted run: the process is killed at many moments while
// it replaces a large ban file, which must stay either the old or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"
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

TEST(fault_interrupt, KilledWhileWritingLeavesTheOldOrTheNewBanFileWhole) {
  // The new ban file as an undisturbed run writes it.
  serverdir fresh;
  fresh.write("pvconfig.txt", "");
  fresh.write("logs/L0726000.log", cheater_log("Neu", 2000000, cheaters));
  ASSERT_EQ(fresh.run().status, 0);
  const std::string new_ban = fresh.read("pvban.cfg");
  ASSERT_EQ(std::count(new_ban.begin(), new_ban.end(), '\n'), 3 * cheaters);

  // The old one, left by a run over other logs.
  serverdir d;
  d.write("pvconfig.txt", "");
  d.write("logs/L0726000.log", cheater_log("Alt", 1000000, cheaters));
  ASSERT_EQ(d.run().status, 0);
  const std::string old_ban = d.read("pvban.cfg");
  ASSERT_EQ(std::count(old_ban.begin(), old_ban.end(), '\n'), 3 * cheaters);
  ASSERT_NE(old_ban, new_ban);
  d.write("logs/L0726000.log", cheater_log("Neu", 2000000, cheaters));
  const std::vector<std::string> known = entries(d.root());

  // Calibration: how long a whole run takes, and how long its temporary lives.
  steady::time_point t0 = steady::now();
  pid_t pid = spawn(d);
  int status = 0;
  ASSERT_TRUE(wait_for_new_entry(d.root(), known, pid, &status));
  steady::time_point t1 = steady::now();
  while (entries(d.root()).size() > known.size()) std::this_thread::sleep_for(microseconds(20));
  steady::time_point t2 = steady::now();
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::duration_cast<microseconds>(steady::now() - t0);
  const auto window = std::chrono::duration_cast<microseconds>(t2 - t1);
  ASSERT_EQ(d.read("pvban.cfg"), new_ban);
  d.write("pvban.cfg", old_ban);

  // Even rounds kill at moments spread over the whole run; odd rounds wait for
  // the temporary to appear and kill at moments spread over its lifetime.
  const int rounds = 60;
  int killed = 0, saw_old = 0, saw_new = 0;
  for (int i = 0; i < rounds; ++i) {
    // Pairs of rounds share a moment: 0, 1/29, ... 1.2 of the span.
    const double share = static_cast<double>(i / 2) / static_cast<double>(rounds / 2 - 1) * 1.2;
    const std::vector<std::string> present = entries(d.root());
    pid = spawn(d);
    bool running = true;
    if (i % 2 == 0) {
      std::this_thread::sleep_for(
          microseconds(static_cast<long>(static_cast<double>(whole.count()) * share)));
    } else {
      running = wait_for_new_entry(d.root(), present, pid, &status);
      if (running)
        std::this_thread::sleep_for(
            microseconds(static_cast<long>(static_cast<double>(window.count()) * share)));
    }
    if (running) {
      kill(pid, SIGKILL);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    if (WIFSIGNALED(status)) ++killed;
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "round " << i;

    bool found = false;
    const std::string now = d.read("pvban.cfg", &found);
    ASSERT_TRUE(found) << "round " << i << ": ../pvban.cfg is gone";
    if (now == old_ban) {
      ++saw_old;
    } else if (now == new_ban) {
      ++saw_new;
      d.write("pvban.cfg", old_ban);  // the next round replaces the old file again
    } else {
      FAIL() << "round " << i << ": ../pvban.cfg holds " << now.size() << " bytes, neither the old "
             << old_ban.size() << " nor the new " << new_ban.size();
    }
  }
  // Kills fell before the replacement and in the middle of writing the
  // temporary (each such kill leaves its temporary behind). Kills after the
  // rename show the new file; how many there are depends on the machine's pace.
  const std::vector<std::string> before = entries(d.root());
  EXPECT_GT(killed, 0);
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(before.size(), known.size()) << "no kill landed while the temporary was written";

  // Whatever the killed runs left behind, the next run is not disturbed by it
  // and adds no file of its own.
  run_result r = d.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(d.read("pvban.cfg"), new_ban);
  EXPECT_EQ(entries(d.root()), before);
  EXPECT_EQ(entries(d.logs()), std::vector<std::string>{"L0726000.log"});
  std::printf(
      "kills %d of %d rounds: old file %d times, new file %d times; %zu leftover(s); run %ld us, "
      "temporary %ld us\n",
      killed, rounds, saw_old, saw_new, before.size() - known.size(),
      static_cast<long>(whole.count()), static_cast<long>(window.count()));
}

}  // namespace
