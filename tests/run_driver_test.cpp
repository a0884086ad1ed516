// End-to-end tests of the run driver: banner, the missing configuration file,
// the order and messages of the phases, the files touched and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_expect.h"
#include "serverdir.h"

namespace {

// Every file below the server directory with its bytes, and every directory.
std::map<std::string, std::string> snapshot(const serverdir& d) {
  std::map<std::string, std::string> m;
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.root())) {
    std::string rel = std::filesystem::relative(e.path(), d.root()).string();
    m[rel] = e.is_directory() ? std::string("<dir>") : d.read(rel);
  }
  return m;
}

// A log that would give one cheater and one player, if it were ever scanned.
const char* sample_log =
    "L 07/26/2002 - 12:00:00: \"Nick<1><123456><>\" connected, address \"10.0.0.2:27005\"\n"
    "L 07/26/2002 - 12:01:00: Secure: \"Nick<1><123456><>\" was detected cheating on server.\n";

TEST(run_banner, exact_lines) {
  serverdir d;
  d.write("pvconfig.txt", "");
  run_result r = d.run();
  ASSERT_EQ(r.out.substr(0, banner_text().size()), banner_text());
  // Independently of the fixture: an empty line, six lines of 41 characters, two empty lines.
  std::vector<std::string> lines;
  std::string::size_type p = 0;
  for (int i = 0; i < 9; ++i) {
    auto e = r.out.find('\n', p);
    ASSERT_NE(e, std::string::npos);
    lines.push_back(r.out.substr(p, e - p));
    p = e + 1;
  }
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " +*************************************+ ");
  EXPECT_EQ(lines[2], " ***     Pellmorvane by Torvelin     *** ");
  EXPECT_EQ(lines[3], " ***      Version 1.36  26.7.02      *** ");
  EXPECT_EQ(lines[4], " ***      Offizielle Homepage @      *** ");
  EXPECT_EQ(lines[5], std::string(" ***  ") + PV_HOMEPAGE_HOST + "  *** ");
  EXPECT_EQ(lines[6], lines[1]);
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(lines[i].size(), 41u) << lines[i];
  EXPECT_EQ(r.err, "");
}

// Without ../pvconfig.txt the run ends after the banner, whatever the arguments
// (short of help), and the server directory stays exactly as it was.
TEST(run_no_config, message_status_1_nothing_touched) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-debug"}, {"-htpfad", "/tmp/never.htm", "-nostats"}, {"-h"}};
  for (const auto& argv : cases) {
    SCOPED_TRACE(argv.empty() ? std::string("no arguments") : argv[0]);
    serverdir d;
    d.write("logs/L0726000.log", sample_log);
    d.write("pvban.htm", "old page\n");
    d.write("pvconfig.txt.bak", "htmltitel x\n");
    auto before = snapshot(d);
    run_result r = d.run(argv);
    EXPECT_EQ(r.out, banner_text() + no_config_message);
    EXPECT_EQ(r.err, no_config_err);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(d.exists("pvban.cfg"));
    EXPECT_EQ(snapshot(d), before);
  }
}

// A directory in the configuration file's place opens but holds no settings:
// it counts as no configuration file, and the run never reads from it.
TEST(run_no_config, directory_in_its_place) {
  serverdir d;
  d.write("pvconfig.txt/placeholder", "");
  run_result r = d.run();
  EXPECT_EQ(r.out, banner_text() + no_config_message);
  EXPECT_EQ(r.err, no_config_err);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(d.exists("pvban.cfg"));
}

TEST(run_no_config, existing_ban_file_unchanged) {
  serverdir d;
  d.write("pvban.cfg", "banid 0.0 42\n");
  run_result r = d.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(d.read("pvban.cfg"), "banid 0.0 42\n");
}

// A configuration file without any setting line: default listing, no HTML
// phase, ../pvban.htm untouched, the ban file written, status 0.
TEST(run_phases, defaults_without_html_path) {
  serverdir d;
  d.write("pvconfig.txt", "# nothing set here\n");
  d.write("pvban.htm", "page of an earlier run\n");
  run_result r = d.run();
  EXPECT_EQ(before_sweep(r.out), head_text("", "", {}));
  std::string tail = from_sweep(r.out);
  EXPECT_EQ(tail.find("HTML"), std::string::npos);
  EXPECT_EQ(tail.find("HTM-Datei"), std::string::npos);
  EXPECT_NE(tail.find("Cheaterstatistik:"), std::string::npos);
  EXPECT_TRUE(tail.ends_with("\n -> Erstelle Ban-Datei...done!\n\n")) << tail;
  EXPECT_EQ(d.read("pvban.htm"), "page of an earlier run\n");
  EXPECT_TRUE(d.exists("pvban.cfg"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// With a target path the previous page is copied before the new one is written,
// and the HTML messages come between the sweep and the statistics.
TEST(run_phases, html_phase_copies_previous_page_first) {
  for (bool from_file : {true, false}) {
    SCOPED_TRACE(from_file ? "path from file" : "path from -htpfad");
    serverdir d;
    std::filesystem::create_directory(d.root() + "/www");
    std::vector<std::string> argv;
    if (from_file) {
      d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www/\n");
    } else {
      d.write("pvconfig.txt", "");
      argv = {"-htpfad", d.root() + "/www/pvban.htm"};
    }
    d.write("pvban.htm", "page of an earlier run\n");
    run_result r = d.run(argv);
    std::string tail = from_sweep(r.out);
    auto html = tail.find(std::string(html_phase_start) + " -> Erstelle HTM-Datei...done!\n");
    auto stats = tail.find("Cheaterstatistik:");
    auto ban = tail.find("\n -> Erstelle Ban-Datei...done!\n\n");
    ASSERT_NE(html, std::string::npos) << tail;
    EXPECT_NE(stats, std::string::npos);
    EXPECT_LT(html, stats);
    EXPECT_LT(stats, ban);
    EXPECT_EQ(d.read("www/pvban.htm"), "page of an earlier run\n");
    EXPECT_NE(d.read("pvban.htm"), "page of an earlier run\n");
    EXPECT_EQ(r.status, 0);
  }
}

// Statistics off, from the file or the command line: the statistics block is
// missing and the ban-file line follows the sweep summary after an empty line.
TEST(run_phases, statistics_off_leaves_out_block) {
  for (bool from_file : {true, false}) {
    SCOPED_TRACE(from_file ? "statistik nein" : "-nostats");
    serverdir d;
    d.write("pvconfig.txt", from_file ? "statistik nein\n" : "");
    run_result r =
        d.run(from_file ? std::vector<std::string>{} : std::vector<std::string>{"-nostats"});
    std::string tail = from_sweep(r.out);
    EXPECT_EQ(tail.find("Cheaterstatistik"), std::string::npos);
    EXPECT_TRUE(tail.ends_with(" Tage insgesamt)\n\n -> Erstelle Ban-Datei...done!\n\n")) << tail;
    EXPECT_EQ(r.status, 0);
  }
}

// Debug is detected before loading, wherever it stands, so the loader echoes.
TEST(run_phases, debug_anywhere_reaches_loader) {
  serverdir d;
  d.write("pvconfig.txt", "htmltitel A\n");
  run_result r = d.run({"-nfett", "-debug"});
  EXPECT_EQ(before_sweep(r.out),
            head_text(" -DEBUG- -> Htmltitel : A\n",
                      " Commanduebergabe : -nfett\n -DEBUG- Commandaufruf : -nfett Wert : 0\n"
                      " Commanduebergabe : -debug\n",
                      {.htmltitel = "A", .schriftfett = false, .debug = true}));
  EXPECT_EQ(r.status, 0);
}

// ---- Whole console output of a run without logs -------------------------------

std::string empty_sweep() {
  const char* months[] = {"Januar", "Februar", "Maerz",     "April",   "Mai",      "Juni",
                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  std::string s;
  for (const char* m : months) s += std::string(" -> Scanne ") + m + " ... keine Logs gefunden\n";
  return s + "\n -> Es wurden 0 Secure-Violations (0 versch. Cheater) in 0 Logfiles gefunden (0 "
             "Tage insgesamt)\n";
}

// The not-a-number figures of an empty run may carry a sign; both forms are allowed.
std::string empty_statistics(const char* nan) {
  return std::string("\n ->  Cheaterstatistik:\n --> von 0 versch. Spielern haben 0 gecheatet (") +
         nan + " %)\n --> " + nan + " Cheater pro Tag\n";
}

const std::string ban_phase = "\n -> Erstelle Ban-Datei...done!\n\n";

TEST(run_full_output, empty_directory_statistics_off) {
  serverdir d;
  d.write("pvconfig.txt", "statistik nein\n");
  run_result r = d.run();
  EXPECT_EQ(r.out, head_text("", "", {.statistik = false}) + empty_sweep() + ban_phase);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(run_full_output, empty_directory_statistics_on) {
  serverdir d;
  d.write("pvconfig.txt", "");
  run_result r = d.run();
  std::string head = head_text("", "", {}) + empty_sweep();
  // 0 / 0 prints as "nan", never with the sign the division may leave on it.
  EXPECT_EQ(r.out, head + empty_statistics("nan") + ban_phase);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(run_full_output, empty_directory_with_html_and_debug) {
  serverdir d;
  d.write("pvconfig.txt", "statistik nein\n");
  std::string target = d.root() + "/copy.htm";
  run_result r = d.run({"-htpfad", target, "-debug"});
  std::string options =
      " Commanduebergabe : -htpfad\n -DEBUG- Commandaufruf : -htpfad Wert : " + target +
      "\n Commanduebergabe : -debug\n";
  EXPECT_EQ(r.out, head_text(" -DEBUG- -> Statistik : nein\n", options,
                             {.htmlpfad = target, .statistik = false, .debug = true}) +
                       empty_sweep() + html_phase_start + " -> Erstelle HTM-Datei...done!\n" +
                       ban_phase);
  EXPECT_FALSE(d.exists("copy.htm"));  // no earlier page to copy
  EXPECT_TRUE(d.exists("pvban.htm"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
