// Whole runs with a FIFO, a device or a directory in the place of a day log or
// of ../pvconfig.txt: nothing blocks, nothing is read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"

namespace {

// A run that waits for ever fails on its time limit instead of hanging the suite.
constexpr int time_limit_ms = 30000;

run_result limited_run(const serverdir& d) {
  runopts how;
  how.timeout_ms = time_limit_ms;
  return d.run_with(how);
}

// Ways of putting something other than a regular file at a path.
struct oddfile {
  const char* what;
  std::function<bool(const std::string&)> make;
};

const std::vector<oddfile>& oddfiles() {
  static const std::vector<oddfile> v = {
      {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
      {"device", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
      {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
  };
  return v;
}

// Found, with no words: it counts as a log, and the sweep goes on after it.
TEST(scan_odd_files, day_log_is_found_with_no_words) {
  for (const oddfile& f : oddfiles()) {
    serverdir d;
    d.write("pvconfig.txt", "servername Kesselhaus\n");
    ASSERT_TRUE(f.make(d.logs() + "/L0101000.log")) << f.what;
    d.write("logs/L0101001.log", violation_line("Nick", "12", "345678"));
    const run_result r = limited_run(d);
    EXPECT_FALSE(r.timed_out) << f.what;
    EXPECT_EQ(r.status, 0) << f.what << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, " -> Scanne Januar ....\n --> 2 Logs an 1 Tagen gescannt\n"))
        << f.what << "\n"
        << r.out;
    EXPECT_TRUE(contains(r.out, " -> Es wurden 1 Secure-Violations (1 versch. Cheater) in 2 "
                                "Logfiles gefunden (1 Tage insgesamt)\n"))
        << f.what << "\n"
        << r.out;
    EXPECT_TRUE(contains(d.read("pvban.cfg"), "banid 0.0 345678\n")) << f.what;
  }
}

// No configuration file: status 1, and nothing is written.
TEST(run_odd_files, configuration_file_that_is_no_regular_file) {
  for (const oddfile& f : oddfiles()) {
    serverdir d;
    ASSERT_TRUE(f.make(d.root() + "/pvconfig.txt")) << f.what;
    d.write("logs/L0101000.log", violation_line("Nick", "12", "345678"));
    const run_result r = limited_run(d);
    EXPECT_FALSE(r.timed_out) << f.what;
    EXPECT_EQ(r.status, 1) << f.what << "\n" << r.out;
    EXPECT_EQ(r.out,
              banner_text() + " -> Keine Config file gefunden, bitte anlegen (siehe readme.txt)\n")
        << f.what;
    EXPECT_FALSE(d.exists("pvban.cfg")) << f.what;
  }
}

}  // namespace
