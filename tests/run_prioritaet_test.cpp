// The run's priority: by default the batch scheduling class and the lowest
// best-effort I/O priority for the run and every thread it starts;
// `prioritaet normal` keeps what the run was started with.
#include <gtest/gtest.h>
#include <linux/ioprio.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run/cfgvalues.h"
#include "run/prioritaet.h"
#include "run/run_state.h"
#include "serverdir.h"

namespace {

long ioprio() { return syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0); }

void* policy_of_thread(void* out) {
  *static_cast<int*>(out) = sched_getscheduler(0);
  return nullptr;
}

struct seen {
  int policy = -1;         // of the thread that lowered it
  int thread_policy = -1;  // of a thread started afterwards
  long io = -1;
};

// Runs prioritaet_senken in a child process, which starts in `start` (a
// scheduling class), so that the test process keeps its own; what the child
// saw comes back through a pipe.
seen lowered_in_child(const std::string& setting, int start) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const sched_param p{};
    sched_setscheduler(0, start, &p);
    cfgvalues c;
    c.prioritaet = setting;
    pcfg = &c;
    prioritaet_senken();
    seen s;
    s.policy = sched_getscheduler(0);
    s.io = ioprio();
    pthread_t t;
    if (pthread_create(&t, nullptr, policy_of_thread, &s.thread_policy) == 0)
      pthread_join(t, nullptr);
    (void)!write(fds[1], &s, sizeof s);
    _exit(0);
  }
  close(fds[1]);
  seen s;
  EXPECT_EQ(read(fds[0], &s, sizeof s), static_cast<ssize_t>(sizeof s));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return s;
}

TEST(run_prioritaet, lowered_by_default_and_for_every_later_thread) {
  const long vorher = ioprio();
  for (const char* setting : {"", "niedrig"}) {
    const seen s = lowered_in_child(setting, SCHED_OTHER);
    EXPECT_EQ(s.policy, SCHED_BATCH) << setting;
    EXPECT_EQ(s.thread_policy, SCHED_BATCH) << setting;
    EXPECT_EQ(s.io, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7)) << setting;
  }
  EXPECT_EQ(ioprio(), vorher);  // the test process kept its own
}

TEST(run_prioritaet, normal_keeps_the_class_the_run_started_with) {
  const long vorher = ioprio();
  const seen s = lowered_in_child("normal", SCHED_OTHER);
  EXPECT_EQ(s.policy, SCHED_OTHER);
  EXPECT_EQ(s.thread_policy, SCHED_OTHER);
  EXPECT_EQ(s.io, vorher);
}

// A run started in the idle class is not raised to the batch class.
TEST(run_prioritaet, a_lower_class_stays) {
  const seen s = lowered_in_child("", SCHED_IDLE);
  EXPECT_EQ(s.policy, SCHED_IDLE);
  EXPECT_EQ(s.thread_policy, SCHED_IDLE);
}

// The setting in the listing, only where it is set, and its refused values in
// the check run's findings.
TEST(run_prioritaet, listing_and_check) {
  serverdir d;
  d.write("pvconfig.txt", "prioritaet normal\n");
  run_result r = d.run();
  EXPECT_NE(r.out.find(" -> Prioritaet : normal\n -> Debugmode : 0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);

  d.write("pvconfig.txt", "prioritaet schnell\nPrioritaet normal\nprioritaet\n");
  r = d.run({"-check"});
  EXPECT_EQ(r.out.find(" -> Prioritaet"), std::string::npos) << r.out;
  for (const char* befund :
       {" --> ../pvconfig.txt Zeile 1: prioritaet \"schnell\" ist weder normal noch niedrig (es "
        "gilt niedrig)\n",
        " --> ../pvconfig.txt Zeile 2: Schluessel \"Prioritaet\" unbekannt, gemeint ist "
        "\"prioritaet\"? ignoriert\n",
        " --> ../pvconfig.txt Zeile 3: prioritaet \"\" ist weder normal noch niedrig (es gilt "
        "niedrig)\n"})
    EXPECT_NE(r.out.find(befund), std::string::npos) << befund << r.out;
}

}  // namespace
