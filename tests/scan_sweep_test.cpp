// End-to-end tests of the log sweep: which day logs the naming scheme finds,
// the month lines with their dots, the summary line, and debug text in between.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/logfile.h"
#include "scan_expect.h"
#include "serverdir.h"

namespace {

const char* const month_lines[13] = {"",
                                     " -> Scanne Januar ...",
                                     " -> Scanne Februar ...",
                                     " -> Scanne Maerz ...",
                                     " -> Scanne April ...",
                                     " -> Scanne Mai ...",
                                     " -> Scanne Juni ...",
                                     " -> Scanne Juli ...",
                                     " -> Scanne August ...",
                                     " -> Scanne September ...",
                                     " -> Scanne Oktober ...",
                                     " -> Scanne November ...",
                                     " -> Scanne Dezember ..."};

// The console text of the sweep: from the January line to the summary line.
std::string sweep_text(const std::string& out) {
  const auto from = out.find(" -> Scanne Januar");
  const auto sum = out.find(" Tage insgesamt)\n", from == std::string::npos ? 0 : from);
  if (from == std::string::npos || sum == std::string::npos) return "<no sweep in>\n" + out;
  return out.substr(from, sum + 17 - from);
}

// The sweep text for logs found under the given names (month and day are
// read from the names), each of them holding one distinct cheater.
std::string expected_sweep(const std::vector<std::string>& found) {
  int logs[13] = {}, days[13] = {};
  std::string last_day;
  for (const std::string& name : found) {
    const int m = std::stoi(name.substr(1, 2));
    ++logs[m];
    if (name.substr(1, 4) != last_day) ++days[m];
    last_day = name.substr(1, 4);
  }
  std::string s;
  int total_days = 0;
  for (int m = 1; m <= 12; ++m) {
    s += month_lines[m];
    if (logs[m] > 0)
      s += std::string(static_cast<size_t>(days[m]), '.') + "\n --> " + std::to_string(logs[m]) +
           " Logs an " + std::to_string(days[m]) + " Tagen gescannt\n";
    else
      s += " keine Logs gefunden\n";
    total_days += days[m];
  }
  const int n = static_cast<int>(found.size());
  return s + "\n" + sweep_summary(n, n, n, total_days);
}

// One violation whose WON ID is made of the name's digits, so that the ban
// file tells which logs were scanned.
std::string log_for(const std::string& name) {
  return "L 07/26/2002 - 12:34:56: Secure: \"P" + name + "<1><9" + name.substr(1, 7) +
         "><>\" was caught by the cheat check on this game server.\n";
}

// The log names of the ban file's entries, in file order.
std::vector<std::string> banned_lognames(const serverdir& d) {
  std::vector<std::string> v;
  const std::string ban = d.read("pvban.cfg");
  const std::string key = " - Logname: ";
  for (size_t p = 0; (p = ban.find(key, p)) != std::string::npos;) {
    p += key.size();
    v.push_back(ban.substr(p, ban.find('\n', p) - p));
  }
  return v;
}

std::vector<std::string> range(int month, int day, int from, int to) {
  std::vector<std::string> v;
  for (int c = from; c <= to; ++c) v.push_back(day_log_name(month, day, c));
  return v;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Standard error after a sweep of `files` that found `found`: the warning of
// the day-log names (L, seven digits, .log) among the files it never read,
// with their count and the first in byte order.
std::string not_tried_err(std::vector<std::string> files, const std::vector<std::string>& found) {
  std::sort(files.begin(), files.end());
  size_t n = 0;
  std::string first;
  for (const std::string& f : files) {
    const bool day_log = f.size() == 12 && f[0] == 'L' && f.ends_with(".log") &&
                         f.find_first_not_of("0123456789", 1) == 8;
    if (!day_log || std::find(found.begin(), found.end(), f) != found.end()) continue;
    if (n++ == 0) first = f;
  }
  return n == 0 ? ""
                : "pellmorvane: WARNUNG: " + std::to_string(n) + " Logs nicht gelesen, zuerst " +
                      first + " (siehe -check)\n";
}

struct sweep_case {
  const char* name;
  std::vector<std::string> files;
  std::vector<std::string> found;  // in sweep order
};

TEST(scan_sweep, naming_scheme_patterns) {
  const std::vector<std::string> none;
  const std::vector<sweep_case> cases = {
      {"empty_directory", none, none},
      {"000_and_020_both_found",
       {"L0726000.log", "L0726020.log"},
       {"L0726000.log", "L0726020.log"}},
      {"000_and_030_only_000", {"L0726000.log", "L0726030.log"}, {"L0726000.log"}},
      {"000_and_011_only_000", {"L0726000.log", "L0726011.log"}, {"L0726000.log"}},
      {"001_002_without_000_none", {"L0726001.log", "L0726002.log"}, none},
      {"runs_of_ten_with_gaps",
       {"L0726000.log", "L0726001.log", "L0726002.log", "L0726010.log", "L0726020.log",
        "L0726030.log"},
       {"L0726000.log", "L0726001.log", "L0726002.log", "L0726010.log", "L0726020.log",
        "L0726030.log"}},
      {"000_to_009_and_010_all_11", range(7, 26, 0, 10), range(7, 26, 0, 10)},
      {"000_to_099_and_100_all_101", range(7, 26, 0, 100), range(7, 26, 0, 100)},
      // Misses are not reset when the hundreds digit advances: 070, 080 and 090 end the day.
      {"000_to_069_and_100_not_100", range(7, 26, 0, 69) + std::vector<std::string>{"L0726100.log"},
       range(7, 26, 0, 69)},
      {"000_to_079_and_100_with_100",
       range(7, 26, 0, 79) + std::vector<std::string>{"L0726100.log"},
       range(7, 26, 0, 79) + std::vector<std::string>{"L0726100.log"}},
      {"february_30_and_31", {"L0231000.log", "L0230000.log"}, {"L0230000.log", "L0231000.log"}},
      {"months_10_to_12_and_day_digits",
       {"L1231000.log", "L1009000.log", "L1120000.log", "L1230000.log", "L0109000.log",
        "L0120001.log", "L0120000.log", "L0101000.log"},
       {"L0101000.log", "L0109000.log", "L0120000.log", "L0120001.log", "L1009000.log",
        "L1120000.log", "L1230000.log", "L1231000.log"}},
      {"names_outside_the_scheme",
       {"L1032000.log", "L1300000.log", "L0001000.log", "L0100000.log", "l0726000.log",
        "L0726000.LOG", "L07260000.log", "L072600.log", "L0726000.log~", "M0726000.log"},
       none},
  };
  for (const sweep_case& c : cases) {
    serverdir d;
    d.write("pvconfig.txt", "");
    for (const std::string& f : c.files) d.write("logs/" + f, log_for(f));
    const run_result r = d.run();
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, not_tried_err(c.files, c.found)) << c.name;
    EXPECT_EQ(sweep_text(r.out), expected_sweep(c.found)) << c.name;
    EXPECT_EQ(banned_lognames(d), c.found) << c.name;
  }
}

TEST(scan_sweep, empty_directory_text) {
  serverdir d;
  d.write("pvconfig.txt", "");
  const run_result r = d.run();
  std::string expected;
  for (int m = 1; m <= 12; ++m) expected += std::string(month_lines[m]) + " keine Logs gefunden\n";
  expected += "\n -> Es wurden 0 Secure-Violations (0 versch. Cheater) in 0 Logfiles gefunden (0 "
              "Tage insgesamt)\n";
  EXPECT_EQ(sweep_text(r.out), expected);
}

// Five logs on three days in February; two of them hold a violation of the
// same player.
TEST(scan_sweep, five_logs_on_three_days_two_violations_one_cheater) {
  serverdir d;
  d.write("pvconfig.txt", "");
  const std::string v = "L 02/01/2002 - 20:00:00: Secure: \"Nick<12><345678><>\" was caught by the "
                        "cheat check on this game server.\n";
  d.write("logs/L0201000.log",
          "L 02/01/2002 - 19:00:00: \"Nick<12><345678><>\" connected, address \"1.2.3.4\"\n" + v);
  d.write("logs/L0201001.log", "L 02/01/2002 - 21:00:00: Log file started\n");
  d.write("logs/L0214000.log", v);
  d.write("logs/L0214001.log", "");
  d.write("logs/L0228000.log", "L 02/28/2002 - 08:00:00: Log file closed\n");
  const run_result r = d.run();
  EXPECT_EQ(sweep_text(r.out), " -> Scanne Januar ... keine Logs gefunden\n"
                               " -> Scanne Februar ......\n"
                               " --> 5 Logs an 3 Tagen gescannt\n"
                               " -> Scanne Maerz ... keine Logs gefunden\n"
                               " -> Scanne April ... keine Logs gefunden\n"
                               " -> Scanne Mai ... keine Logs gefunden\n"
                               " -> Scanne Juni ... keine Logs gefunden\n"
                               " -> Scanne Juli ... keine Logs gefunden\n"
                               " -> Scanne August ... keine Logs gefunden\n"
                               " -> Scanne September ... keine Logs gefunden\n"
                               " -> Scanne Oktober ... keine Logs gefunden\n"
                               " -> Scanne November ... keine Logs gefunden\n"
                               " -> Scanne Dezember ... keine Logs gefunden\n"
                               "\n"
                               " -> Es wurden 2 Secure-Violations (1 versch. Cheater) in 5 "
                               "Logfiles gefunden (3 Tage insgesamt)\n");
  EXPECT_EQ(
      d.read("pvban.cfg"),
      "//02/01/2002 - 20:00:00 - Nickname: Nick - Logname: L0201000.log\nbanid 0.0 345678\n\n");
  EXPECT_EQ(r.status, 0);
}

// What the scanner prints while a log is scanned stands between the month
// line's dots: the player set's texts, then the duplicate notice, each
// without a closing line end.
TEST(scan_sweep, debug_texts_land_between_the_dots) {
  serverdir d;
  d.write("pvconfig.txt", "");
  const std::string v = "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the "
                        "cheat check on this game server.\n";
  d.write("logs/L0726000.log",
          "L 07/26/2002 - 12:30:01: \"Nick<12><4711815><>\" connected,\n" + v + v);
  d.write("logs/L0727000.log", v);
  const run_result r = d.run({"-debug"});
  const std::string sweep = sweep_text(r.out);
  const std::string july = " -> Scanne Juli ... -DEBUG- Hash wird erstellt...\n"
                           " -DEBUG- Hashgroesse: 151 WonID: 4711815 HashKey: 11\n"
                           " -DEBUG- <abgelegt>\n"
                           "-> WONID bereits vorhanden, ignoriere 345678.\n"
                           "-> WONID bereits vorhanden, ignoriere 345678.\n"
                           " --> 2 Logs an 2 Tagen gescannt\n"
                           " -> Scanne August ... keine Logs gefunden\n";
  EXPECT_NE(sweep.find(" -> Scanne Juni ... keine Logs gefunden\n" + july), std::string::npos)
      << sweep;
  EXPECT_NE(sweep.find(sweep_summary(3, 1, 2, 2)), std::string::npos) << sweep;

  // With statistics off the connection line is not looked at: no table, no text.
  const run_result off = d.run({"-debug", "-nostats"});
  EXPECT_NE(sweep_text(off.out).find(" -> Scanne Juli ...\n"
                                     "-> WONID bereits vorhanden, ignoriere 345678.\n"
                                     "-> WONID bereits vorhanden, ignoriere 345678.\n"
                                     " --> 2 Logs an 2 Tagen gescannt\n"),
            std::string::npos)
      << off.out;
  EXPECT_EQ(off.out.find("DEBUG- Hash"), std::string::npos);
}

// The listing spares the opens of names the directory does not hold; what it
// cannot vouch for is opened as before. A link that leads nowhere is missing
// and ends its run of ten, a link to a log is found, and a directory is found
// with nothing in it.
TEST(scan_sweep, links_and_directories_under_log_names) {
  serverdir d;
  d.write("pvconfig.txt", "");
  for (const char* f : {"L0726000.log", "L0726002.log", "L0726020.log", "L0726030.log"})
    d.write(std::string("logs/") + f, log_for(f));
  const std::string logs = d.logs() + "/";
  ASSERT_EQ(symlink("nowhere.log", (logs + "L0726001.log").c_str()), 0);
  ASSERT_EQ(symlink("L0726030.log", (logs + "L0726010.log").c_str()), 0);
  ASSERT_EQ(mkdir((logs + "L0726011.log").c_str(), 0755), 0);
  const run_result r = d.run();
  EXPECT_EQ(r.status, 0);
  // L0726010.log holds L0726030.log's cheater, so the later log adds no entry.
  EXPECT_EQ(banned_lognames(d),
            (std::vector<std::string>{"L0726000.log", "L0726010.log", "L0726020.log"}));
  EXPECT_NE(sweep_text(r.out).find(" --> 5 Logs an 1 Tagen gescannt\n"), std::string::npos)
      << r.out;
}

// What the listing says about each name: a regular file of the exact name is
// there, a name in other case or a link needs an open, anything else is missing;
// and which of the names that are there are regular files.
TEST(scan_sweep, directory_listing_of_log_names) {
  serverdir d;
  d.write("pvconfig.txt", "");
  for (const char* f : {"L0726000.log", "l0726001.log", "L0726002.LOG", "L1301000.log",
                        "L0726005.log~", "L1231999.log"})
    d.write(std::string("logs/") + f, "");
  const std::string logs = d.logs();
  ASSERT_EQ(symlink("L0726000.log", (logs + "/L0726003.log").c_str()), 0);
  ASSERT_EQ(mkdir((logs + "/L0726006.log").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((logs + "/L0726007.log").c_str(), 0644), 0);
  char* was = get_current_dir_name();
  ASSERT_EQ(chdir(logs.c_str()), 0);
  logdir dir;
  dir.read();
  const struct {
    int month, day, counter;
    listed want;
    bool regular;
  } cases[] = {
      {7, 26, 0, listed::present, true},    {7, 26, 1, listed::unsure, false},
      {7, 26, 2, listed::unsure, false},    {7, 26, 3, listed::unsure, false},
      {7, 26, 4, listed::absent, false},    {7, 26, 5, listed::absent, false},
      {7, 26, 6, listed::present, false},   {7, 26, 7, listed::present, false},
      {12, 31, 999, listed::present, true}, {1, 1, 0, listed::absent, false},
  };
  std::vector<listed> got;
  std::vector<bool> regular;
  for (const auto& c : cases) {
    got.push_back(dir.at(c.month, c.day, c.counter));
    regular.push_back(dir.regular(c.month, c.day, c.counter));
  }
  EXPECT_EQ(chdir(was), 0);
  std::free(was);
  if (got[4] == listed::unsure)
    GTEST_SKIP() << "the test directory's filesystem is asked name by name";
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(static_cast<int>(got[i]), static_cast<int>(cases[i].want))
        << cases[i].month << "/" << cases[i].day << "/" << cases[i].counter;
    EXPECT_EQ(regular[i], cases[i].regular)
        << cases[i].month << "/" << cases[i].day << "/" << cases[i].counter;
  }
}

// The day-log names the same listing gives for the logs the sweep never tried:
// every entry of the form L<mm><dd><ccc>.log with any digits, as it is spelt,
// whatever kind of entry, on any filesystem; names in other case and others are not.
TEST(scan_sweep, directory_listing_of_day_log_entries) {
  serverdir d;
  d.write("pvconfig.txt", "");
  for (const char* f : {"L0726000.log", "l0726001.log", "L0726002.LOG", "L1301000.log",
                        "L0726005.log~", "L9999999.log", "L0726x00.log", "L07260000.log"})
    d.write(std::string("logs/") + f, "");
  const std::string logs = d.logs();
  ASSERT_EQ(symlink("nowhere", (logs + "/L0726003.log").c_str()), 0);
  ASSERT_EQ(mkdir((logs + "/L0726006.log").c_str(), 0755), 0);
  char* was = get_current_dir_name();
  ASSERT_EQ(chdir(logs.c_str()), 0);
  logdir dir;
  dir.read();
  EXPECT_EQ(chdir(was), 0);
  std::free(was);
  std::vector<std::string> got = dir.entries();
  std::sort(got.begin(), got.end());
  const std::vector<std::string> want = {"L0726000.log", "L0726003.log", "L0726006.log",
                                         "L1301000.log", "L9999999.log"};
  EXPECT_EQ(got, want);
}

}  // namespace
