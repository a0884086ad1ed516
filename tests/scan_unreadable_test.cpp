// Whole runs with a day log that is there but cannot be read: reported on a
// line of its own, the sweep goes on, and the ban file and page stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "loglines.h"
#include "serverdir.h"

namespace {

TEST(scan_unreadable, log_without_read_permission_keeps_both_outputs) {
  serverdir d;
  ::mkdir((d.root() + "/www").c_str(), 0755);
  d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www/\nservername Kesselhaus\n");
  d.write("pvban.cfg", "//old ban file\nbanid 0.0 111\n\n");
  d.write("pvban.htm", "<html>old page</html>\n");
  d.write("logs/L0726000.log", violation_line("Nick", "12", "345678"));
  d.write("logs/L0726001.log", violation_line("Hidden", "13", "222"));
  d.write("logs/L0726002.log", violation_line("Later", "14", "333"));
  d.write("logs/L0727000.log", connection_line("4711"));
  d.write("logs/L0801000.log", connection_line("4712"));
  if (const std::string why = d.hand_to_unprivileged(); !why.empty()) GTEST_SKIP() << why;
  runopts how;
  if (const std::string why = unprivileged_run(&how); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(::chmod((d.logs() + "/L0726001.log").c_str(), 0), 0);

  const run_result r = d.run_with(how);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.err, problem_lines(r.out));
  // The FEHLER line follows the month's dots; the log counts as found, so
  // the later logs of its day are read.
  EXPECT_TRUE(contains(r.out, " -> Scanne Juli .....\n"
                              " -> FEHLER: L0726001.log nicht lesbar (keine Leserechte)\n"
                              " --> 4 Logs an 2 Tagen gescannt\n"
                              " -> Scanne August ....\n"
                              " --> 1 Logs an 1 Tagen gescannt\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, " -> Es wurden 2 Secure-Violations (2 versch. Cheater) in 5 "
                              "Logfiles gefunden (3 Tage insgesamt)\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, " -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht "
                              "geschrieben werden (Logs unvollstaendig)\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht "
                              "geschrieben werden (Logs unvollstaendig)\n\n"))
      << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), "//old ban file\nbanid 0.0 111\n\n");
  EXPECT_EQ(d.read("pvban.htm"), "<html>old page</html>\n");
}

}  // namespace
