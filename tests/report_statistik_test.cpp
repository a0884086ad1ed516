// Tests of the console statistics block: figures, their form, and the lines
// as the console receives them.
#include <gtest/gtest.h>

#include <string>

#include "registry/playerset.h"
#include "report/report.h"
#include "report_state.h"

namespace {

// Drives the statistics block through globals: a test sets the server name, player count, cheater
// count and days, then checks the text built from them. The inherited fixture resets the run state
// before and after each test, so figures do not leak between tests.
class report_statistik : public report_state {};

TEST_F(report_statistik, blocks) {
  // The percentage is cheaters * 100 / players and the rate is cheaters / days, both with up to
  // six significant digits: 3 of 240 over 5 days gives 1.25 and 0.6, 1 of 2000000 gives 5e-05.
  // Zero divisors are expected to print as inf, or nan for 0 / 0.
  struct {
    const char* server;
    int64_t players;
    int32_t cheaters, days;
    const char* text;
  } cases[] = {
      {"Kesselhaus", 240, 3, 5,
       "\n -> Kesselhaus Cheaterstatistik:\n"
       " --> von 240 versch. Spielern haben 3 gecheatet (1.25 %)\n"
       " --> 0.6 Cheater pro Tag\n"},
      {"K", 7, 2, 3,
       "\n -> K Cheaterstatistik:\n"
       " --> von 7 versch. Spielern haben 2 gecheatet (28.5714 %)\n"
       " --> 0.666667 Cheater pro Tag\n"},
      {"K", 2000000, 1, 1,
       "\n -> K Cheaterstatistik:\n"
       " --> von 2000000 versch. Spielern haben 1 gecheatet (5e-05 %)\n"
       " --> 1 Cheater pro Tag\n"},
      {"K", 300, 3, 4,
       "\n -> K Cheaterstatistik:\n"
       " --> von 300 versch. Spielern haben 3 gecheatet (1 %)\n"
       " --> 0.75 Cheater pro Tag\n"},
      {"", 10, 0, 2,
       "\n ->  Cheaterstatistik:\n"
       " --> von 10 versch. Spielern haben 0 gecheatet (0 %)\n"
       " --> 0 Cheater pro Tag\n"},
      {"K", 2, 5, 1,
       "\n -> K Cheaterstatistik:\n"
       " --> von 2 versch. Spielern haben 5 gecheatet (250 %)\n"
       " --> 5 Cheater pro Tag\n"},
      {"K", 0, 2, 0,
       "\n -> K Cheaterstatistik:\n"
       " --> von 0 versch. Spielern haben 2 gecheatet (inf %)\n"
       " --> inf Cheater pro Tag\n"},
      {"K", 0, 0, 0,
       "\n -> K Cheaterstatistik:\n"
       " --> von 0 versch. Spielern haben 0 gecheatet (nan %)\n"
       " --> nan Cheater pro Tag\n"},
  };
  for (const auto& c : cases) {
    // Every row sets all four inputs, so no row depends on the one before.
    pcfg->servername = c.server;
    gefundeneWonID = c.players;
    verschcheater = c.cheaters;
    gesamttage = c.days;
    EXPECT_EQ(statistik_text(), c.text);
  }
  // The count was raised without appending records, so it returns to zero before TearDown.
  verschcheater = 0;  // the list itself stayed empty
}

TEST_F(report_statistik, prints_the_block_on_the_console) {
  pcfg->servername = "Kesselhaus";
  gefundeneWonID = 240;
  verschcheater = 3;
  gesamttage = 5;
  // Capture must begin before the call and end before the check, so that a failure message reaches
  // the real console.
  testing::internal::CaptureStdout();
  statistik();
  std::string out = testing::internal::GetCapturedStdout();
  verschcheater = 0;
  EXPECT_EQ(out, "\n -> Kesselhaus Cheaterstatistik:\n"
                 " --> von 240 versch. Spielern haben 3 gecheatet (1.25 %)\n"
                 " --> 0.6 Cheater pro Tag\n");
}

}  // namespace
