// A run and the writer lock of its server directory: a run waits for
// another writer to let go and then writes; a lock held past the wait ends
// the run with status 2 and nothing written, the holder named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "io/sperre.h"
#include "loglines.h"
#include "serverdir.h"

namespace {

TEST(run_sperre, a_run_waits_for_the_holder_and_then_writes) {
  serverdir d;
  d.write("pvconfig.txt", "servername Alpha\n");
  d.write("logs/L0726000.log", violation_line("Kessel", "1", "4711"));
  schreibsperre s;
  long halter = 0;
  std::string grund;
  ASSERT_EQ(sperre_nehmen((d.root() + "/pvban.lock").c_str(), 0, &s, &halter, &grund),
            sperrstand::genommen);
  run_result r;
  std::thread lauf([&] { r = d.run_with_threads(1); });
  // A run takes some 20 ms: after 300 ms it waits for the lock, and nothing
  // is written while the lock is held.
  ::usleep(300000);
  EXPECT_FALSE(d.exists("pvban.cfg"));
  sperre_freigeben(&s);
  lauf.join();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(d.read("pvban.cfg"), "banid 0.0 4711\n"));
  // The lock file stays, naming nobody.
  EXPECT_EQ(d.read("pvban.lock"), "");
}

// 30 s of waiting: wall time, no CPU.
TEST(run_sperre, a_lock_held_past_30_s_ends_the_run_and_writes_nothing) {
  serverdir d;
  d.write("pvconfig.txt", "servername Alpha\n");
  d.write("logs/L0726000.log", violation_line("Kessel", "1", "4711"));
  d.write("pvban.cfg", "alt\n");
  schreibsperre s;
  long halter = 0;
  std::string grund;
  ASSERT_EQ(sperre_nehmen((d.root() + "/pvban.lock").c_str(), 0, &s, &halter, &grund),
            sperrstand::genommen);
  const run_result r = d.run_with_threads(1);
  sperre_freigeben(&s);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(ends_with(r.out, " -> FEHLER: ../pvban.cfg gesperrt von Prozess " +
                                   std::to_string(::getpid()) + " seit 30 s, nichts geschrieben\n"))
      << r.out;
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_EQ(d.read("pvban.cfg"), "alt\n");
}

}  // namespace
