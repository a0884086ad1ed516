// Tests of the check run "-check": it writes nothing, lists each finding with
// its exit status 3 (0 without one), and compares the ban file with the current one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "loglines.h"
#include "run_expect.h"
#include "scan/unreached.h"
#include "serverdir.h"

namespace {

namespace fs = std::filesystem;

const std::string check_start = "\n -> Pruefung, es wird nichts geschrieben:\n";

// The output of a check run from its findings on.
std::string findings_of(const std::string& out) {
  const size_t at = out.find(check_start);
  return at == std::string::npos ? std::string() : out.substr(at + check_start.size());
}

const std::string kessel =
    violation_line("Kesselflicker", "12", "4711815", "07/26/2002 - 14:12:39");
const std::string sturm = violation_line("Sturmhaube", "13", "998877", "07/26/2002 - 21:15:31");

// Every file and directory under `root`: its mode and, for a file, its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    std::string v = std::to_string(st.st_mode) + ":";
    if (S_ISREG(st.st_mode)) {
      std::ifstream f(e.path(), std::ios::binary);
      v.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    out[fs::relative(e.path(), root).string()] = v;
  }
  return out;
}

// After a check run every file of the server directory and of the copy target
// is as it was, mode for mode and byte for byte, and nothing was added: no ban
// file, page, copy or temporary, even where a normal run would write them all.
TEST(run_check, writes_nothing_at_all) {
  const struct {
    const char* name;
    bool old_outputs;
  } cases[] = {{"first_run", false}, {"outputs_of_an_earlier_run", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serverdir d;
    d.write("pvconfig.txt", "servername Kesselhaus\nhtmlpfad " + d.root() + "/www/\n");
    d.write("logs/L0726000.log", kessel + sturm);
    d.write("pvunban.txt", "998877\n");
    ASSERT_TRUE(fs::create_directory(d.root() + "/www"));
    if (c.old_outputs) {
      d.write("pvban.cfg", "banid 0.0 1\n\n");
      d.write("pvban.htm", "<html>vorige Seite</html>\n");
      d.write("www/pvban.htm", "<html>vorvorige Seite</html>\n");
      ASSERT_EQ(chmod((d.root() + "/pvban.cfg").c_str(), 0640), 0);
    }
    const auto before = snapshot(d.root());
    run_result r = d.run({"-check"});
    EXPECT_EQ(r.err, "");
    EXPECT_NE(findings_of(r.out), "") << r.out;
    EXPECT_EQ(snapshot(d.root()), before);
    // The same directory in a normal run writes its outputs.
    EXPECT_EQ(d.run().status, 0);
    EXPECT_TRUE(d.exists("pvban.htm"));
  }
}

struct check_case {
  const char* name;
  std::function<void(const serverdir&)> setup;  // config, logs, outputs
  std::vector<std::string> args;
  std::string findings;  // the output from the findings on
  int status;
  std::string err{};  // standard error: the sweep's warning of logs it never tried
};

void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

class run_check_findings : public ::testing::TestWithParam<check_case> {};

TEST_P(run_check_findings, are_listed_with_their_exit_status) {
  serverdir d;
  d.write("pvconfig.txt", "servername Kesselhaus\n");
  d.write("logs/L0726000.log", kessel);
  GetParam().setup(d);
  auto rooted = [&](std::string s) {
    for (size_t at; (at = s.find("<root>")) != std::string::npos;) s.replace(at, 6, d.root());
    return s;
  };
  std::vector<std::string> args = {"-check"};
  for (const std::string& a : GetParam().args) args.push_back(rooted(a));
  run_result r = d.run(args);
  EXPECT_EQ(r.err, GetParam().err);
  const std::string expected = rooted(GetParam().findings);
  EXPECT_EQ(findings_of(r.out), expected) << r.out;
  EXPECT_EQ(r.status, GetParam().status);
}

// The comparison closes every check run; with no ban file yet every cheater is new.
const std::string first_ban = "\n -> Ban-Datei gegenueber ../pvban.cfg: 1 neu, 0 entfernt\n"
                              " --> neu: 4711815 (Kesselflicker)\n\n";

const check_case check_cases[] = {
    {"nothing_to_find", [](const serverdir&) {}, {}, " -> keine Befunde\n" + first_ban, 0},
    {"lines_that_set_nothing",
     [](const serverdir& d) {
       d.write("pvconfig.txt",
               "# Kommentar\n\nServername Kesselhaus\r\nHTMLTITEL Liste\nservr x\nhtmltitel ok\n"
               "datenbnak ../netz.db\nlistenseit=x\nRCON\t1.2.3.4:27015 hl\nLogsecret geheim\n"
               "logsecret\nlogsecretgeheim\nrcn x\n \t\n");
     },
     {},
     " --> ../pvconfig.txt Zeile 3: Schluessel \"Servername\" unbekannt, gemeint ist "
     "\"servername\"? ignoriert\n"
     " --> ../pvconfig.txt Zeile 4: Schluessel \"HTMLTITEL\" unbekannt, gemeint ist "
     "\"htmltitel\"? ignoriert\n"
     " --> ../pvconfig.txt Zeile 5 setzt nichts: \"servr x\" (kein Schluessel)\n"
     " --> ../pvconfig.txt Zeile 7: Schluessel \"datenbnak\" unbekannt, gemeint ist "
     "\"datenbank\"? ignoriert\n"
     " --> ../pvconfig.txt Zeile 8: Schluessel \"listenseit\" unbekannt, gemeint ist "
     "\"listenseite\"? ignoriert\n"
     " --> ../pvconfig.txt Zeile 9: Schluessel \"RCON\" unbekannt, gemeint ist \"rcon\"? "
     "ignoriert\n"
     // The log secret's value is never shown.
     " --> ../pvconfig.txt Zeile 10: Schluessel \"Logsecret\" unbekannt, gemeint ist "
     "\"logsecret\"? ignoriert\n"
     " --> ../pvconfig.txt Zeile 11: logsecret \"\" ist leer (wird ignoriert)\n"
     " --> ../pvconfig.txt Zeile 12 setzt nichts: \"<verborgen>\" (kein Schluessel)\n"
     " --> ../pvconfig.txt Zeile 13 setzt nichts: \"rcn x\" (kein Schluessel)\n"
     " -> 10 Befunde\n" +
         first_ban,
     3},
    {"values_a_run_cannot_use",
     [](const serverdir& d) {
       d.write("pvconfig.txt",
               "htmlpfad /var/www/html\nhtmlpfad var/www/\nhtmlpfad\nschriftfett yes\n"
               "schriftfett nein\nstatistik no\nstatistik NEIN\n");
     },
     {},
     " --> ../pvconfig.txt Zeile 1: htmlpfad \"/var/www/html\" wird verworfen (der Pfad muss "
     "mit \"/\" beginnen und mit \"/\" enden)\n"
     " --> ../pvconfig.txt Zeile 2: htmlpfad \"var/www/\" wird verworfen (der Pfad muss mit "
     "\"/\" beginnen und mit \"/\" enden)\n"
     " --> ../pvconfig.txt Zeile 3: htmlpfad \"\" wird verworfen (der Pfad muss mit \"/\" "
     "beginnen und mit \"/\" enden)\n"
     " --> ../pvconfig.txt Zeile 4: schriftfett \"yes\" ist weder ja noch nein (gilt als nein)\n"
     " --> ../pvconfig.txt Zeile 6: statistik \"no\" ist weder ja noch nein (wird ignoriert)\n"
     " -> 5 Befunde\n" +
         first_ban,
     3,
     warnings_err({refused_path_warning})},
    {"outputs_that_cannot_be_written",
     [](const serverdir& d) {
       d.write("pvban.htm/inhalt", "bleibt");
       ASSERT_EQ(mkfifo((d.root() + "/pvban.cfg").c_str(), 0644), 0);
     },
     {"-htpfad", "<root>/fehlt/kopie.htm"},
     " --> HTML-Kopie <root>/fehlt/kopie.htm kann nicht geschrieben werden (Verzeichnis fehlt)\n"
     " --> ../pvban.htm kann nicht geschrieben werden (ist ein Verzeichnis)\n"
     " --> ../pvban.cfg kann nicht geschrieben werden (keine regulaere Datei)\n"
     " -> 3 Befunde\n"
     "\n -> ../pvban.cfg kann nicht gelesen werden (keine regulaere Datei), kein Vergleich\n\n",
     3},
    {"copy_target_in_a_missing_directory",
     [](const serverdir& d) { d.write("pvban.htm", "<html>vorige Seite</html>\n"); },
     {"-htpfad", "<root>/fehlt/kopie.htm"},
     " --> HTML-Kopie <root>/fehlt/kopie.htm kann nicht geschrieben werden (Verzeichnis fehlt)\n"
     " -> 1 Befund\n" +
         first_ban,
     3},
    {"unban_list_that_cannot_be_read",
     [](const serverdir& d) { d.write("pvunban.txt/inhalt", "4711815\n"); },
     {},
     " --> ../pvban.cfg kann nicht geschrieben werden (../pvunban.txt: ist ein Verzeichnis)\n"
     " -> 1 Befund\n" +
         first_ban,
     3},
    {"day_logs_never_reached",
     [](const serverdir& d) {
       for (const char* n :
            {"L1220001.log", "L1221000.log", "L1221002.log", "L1221035.log", "L1300000.log",
             "L0100000.log", "L0726003.log", "l0726004.log", "L0726005.log.gz", "L07260060.log"})
         d.write(std::string("logs/") + n, "");
     },
     {},
     " --> L0100000.log wird nie gelesen: kein Tag der Suche (Monat 01 bis 12, Tag 01 bis 31)\n"
     " --> L0726003.log wird nie gelesen: L0726001.log fehlt\n"
     " --> L1220001.log wird nie gelesen: L1220000.log fehlt\n"
     " --> L1221002.log wird nie gelesen: L1221001.log fehlt\n"
     " --> L1221035.log wird nie gelesen: die Suche endet den Tag vorher, weil L1221001.log, "
     "L1221010.log und L1221020.log fehlen\n"
     " --> L1300000.log wird nie gelesen: kein Tag der Suche (Monat 01 bis 12, Tag 01 bis 31)\n"
     " -> 6 Befunde\n" +
         first_ban,
     3,
     "pellmorvane: WARNUNG: 6 Logs nicht gelesen, zuerst L0100000.log (siehe -check)\n"},
    // The sweep finds no log behind a link to nothing, so the run of ten ends there.
    {"dangling_link_and_the_logs_it_hides",
     [](const serverdir& d) {
       fs::create_symlink("../archiv/L0726001.log", d.logs() + "/L0726001.log");
       d.write("logs/L0726002.log", sturm);
     },
     {},
     " --> L0726001.log wird nie gelesen: symbolischer Link ohne Ziel\n"
     " --> L0726002.log wird nie gelesen: L0726001.log fehlt\n"
     " -> 2 Befunde\n" +
         first_ban,
     3,
     "pellmorvane: WARNUNG: 1 Logs nicht gelesen, zuerst L0726002.log (siehe -check)\n"},
    {"unban_lines_that_exempt_nobody",
     [](const serverdir& d) {
       d.write("pvunban.txt", "# Fehlalarme\n4711815 # Kesselflicker\n998877\nSTEAM_0:1:abc\n");
     },
     {},
     " --> ../pvunban.txt Zeile 2: \"4711815 # Kesselflicker\" ist keine WonID und keine "
     "Steam-ID\n"
     " --> ../pvunban.txt Zeile 4: \"STEAM_0:1:abc\" ist keine WonID und keine Steam-ID\n"
     " -> 2 Befunde\n" +
         first_ban,
     3},
    {"records_the_ban_file_leaves_out",
     [](const serverdir& d) {
       d.write("logs/L0726000.log", kessel + sturm +
                                        violation_line("Bot\x1b[2J\xc2\x9b\x9b\xe4", "14", "0") +
                                        violation_line("Dampf", "15", "STEAM_0:1:1234"));
       d.write("pvunban.txt", "998877\nSTEAM_0:1:1234\n");
     },
     {},
     " -> keine Befunde\n"
     "\n -> Zur Information, kein Befund:\n"
     // Control codes U+0080 to U+009F, as a UTF-8 character or a byte, are shown as '?';
     // Latin-1 stays.
     " --> Cheater \"Bot?[2J??\xe4\" mit ID \"0\" kommt nicht in die Ban-Datei (keine gueltige "
     "ID)\n"
     " --> Cheater \"Sturmhaube\" mit ID \"998877\" kommt nicht in die Ban-Datei (steht in "
     "../pvunban.txt)\n"
     " --> Cheater \"Dampf\" mit ID \"STEAM_0:1:1234\" kommt nicht in die Ban-Datei (steht in "
     "../pvunban.txt)\n" +
         first_ban,
     0},
    {"findings_beside_information",
     [](const serverdir& d) {
       d.write("pvconfig.txt", "servr x\n");
       d.write("logs/L0726000.log", kessel + sturm);
       d.write("pvunban.txt", "998877\n");
     },
     {},
     " --> ../pvconfig.txt Zeile 1 setzt nichts: \"servr x\" (kein Schluessel)\n"
     " -> 1 Befund\n"
     "\n -> Zur Information, kein Befund:\n"
     " --> Cheater \"Sturmhaube\" mit ID \"998877\" kommt nicht in die Ban-Datei (steht in "
     "../pvunban.txt)\n" +
         first_ban,
     3},
    {"ban_file_compared",
     [](const serverdir& d) {
       d.write("logs/L0726000.log", kessel + sturm);
       d.write(
           "pvban.cfg",
           "//alt\r\nbanid 0.0 4711815\r\n\r\n//alt\nbanid 0.0 1234\n\nbanid 0.0 STEAM_0:0:7\n");
     },
     {},
     " -> keine Befunde\n"
     "\n -> Ban-Datei gegenueber ../pvban.cfg: 1 neu, 2 entfernt\n"
     " --> neu: 998877 (Sturmhaube)\n"
     " --> entfernt: 1234\n"
     " --> entfernt: STEAM_0:0:7\n\n",
     0},
    {"ban_file_unchanged",
     [](const serverdir& d) { d.write("pvban.cfg", "banid 0.0 4711815\n\n"); },
     {},
     " -> keine Befunde\n\n -> Ban-Datei gegenueber ../pvban.cfg: 0 neu, 0 entfernt\n\n",
     0},
};

INSTANTIATE_TEST_SUITE_P(cases, run_check_findings, ::testing::ValuesIn(check_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Hands `d` to the unprivileged user and sets `how` to run as it, then writes
// the configuration and Kesselflicker's log; gives why that is impossible, or "".
std::string unprivileged_with_kessel(serverdir& d, runopts* how) {
  if (std::string why = unprivileged_run(how); !why.empty()) return why;
  if (std::string why = d.hand_to_unprivileged(); !why.empty()) return why;
  d.write("pvconfig.txt", "servername Kesselhaus\n");
  d.write("logs/L0726000.log", kessel);
  return "";
}

// What a run's user may not do shows in the check as in the run: a directory
// it may not write in, a previous page and an unban list it may not read.
TEST(run_check, permissions_of_the_runs_user) {
  serverdir d;
  runopts how;
  if (const std::string why = unprivileged_with_kessel(d, &how); !why.empty()) GTEST_SKIP() << why;
  d.write("pvban.htm", "<html>vorige Seite</html>\n");
  d.write("pvunban.txt", "998877\n");
  d.write("www/pvban.htm", "<html>alte Kopie</html>\n");
  ASSERT_EQ(chmod((d.root() + "/pvban.htm").c_str(), 0), 0);
  ASSERT_EQ(chmod((d.root() + "/pvunban.txt").c_str(), 0), 0);
  ASSERT_EQ(chmod((d.root() + "/www").c_str(), 0555), 0);
  run_result r = d.run_with(how, {"-check", "-htpfad", d.root() + "/www/pvban.htm"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(findings_of(r.out),
            " --> HTML-Kopie " + d.root() +
                "/www/pvban.htm kann nicht gemacht werden (../pvban.htm: keine Leserechte)\n"
                " --> ../pvban.htm kann nicht geschrieben werden (../pvunban.txt: keine "
                "Leserechte)\n"
                " --> ../pvban.cfg kann nicht geschrieben werden (../pvunban.txt: keine "
                "Leserechte)\n"
                " -> 3 Befunde\n" +
                first_ban)
      << r.out;
  // Readable again, the directory it may not write in is what remains.
  ASSERT_EQ(chmod((d.root() + "/pvban.htm").c_str(), 0644), 0);
  ASSERT_EQ(chmod((d.root() + "/pvunban.txt").c_str(), 0644), 0);
  r = d.run_with(how, {"-check", "-htpfad", d.root() + "/www/pvban.htm"});
  EXPECT_EQ(findings_of(r.out),
            " --> HTML-Kopie " + d.root() +
                "/www/pvban.htm kann nicht geschrieben werden (keine Schreibrechte)\n"
                " -> 1 Befund\n" +
                first_ban)
      << r.out;
}

// A log that cannot be read is named; as the run would keep both outputs, the
// ban file is not compared.
TEST(run_check, unreadable_log_is_named_and_nothing_compared) {
  serverdir d;
  runopts how;
  if (const std::string why = unprivileged_with_kessel(d, &how); !why.empty()) GTEST_SKIP() << why;
  d.write("logs/L0726001.log", sturm);
  d.write("pvban.cfg", "banid 0.0 1234\n\n");
  ASSERT_EQ(chmod((d.logs() + "/L0726001.log").c_str(), 0), 0);
  const auto before = snapshot(d.root());
  const run_result r = d.run_with(how, {"-check"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(findings_of(r.out),
            " --> ../pvban.cfg kann nicht geschrieben werden (Logs unvollstaendig)\n"
            " --> L0726001.log nicht lesbar (keine Leserechte)\n"
            " -> 2 Befunde\n"
            "\n -> Logs unvollstaendig, kein Vergleich\n\n")
      << r.out;
  EXPECT_EQ(r.err, "pellmorvane: FEHLER: L0726001.log nicht lesbar (keine Leserechte)\n");
  EXPECT_EQ(snapshot(d.root()), before);
}

// Only the exact word makes a check run, and a value that reads "-check" is a
// value; without a configuration file the check ends as every run does.
TEST(run_check, only_the_exact_word_checks) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-chec"}, {"-checks"}, {"-httitel", "-check"}}) {
    serverdir d;
    d.write("pvconfig.txt", "");
    d.write("logs/L0726000.log", kessel);
    run_result r = d.run(args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_FALSE(contains(r.out, "Pruefung")) << args.back();
    EXPECT_TRUE(d.exists("pvban.cfg")) << args.back();
  }
  serverdir none;
  run_result r = none.run({"-check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      ends_with(r.out, " -> Keine Config file gefunden, bitte anlegen (siehe readme.txt)\n"));
}

// Everything before the findings is a normal run's: banner, listing, sweep.
TEST(run_check, prints_the_run_up_to_the_sweep_as_usual) {
  serverdir d;
  d.write("pvconfig.txt", "servername Kesselhaus\nstatistik nein\n");
  d.write("logs/L0726000.log", kessel);
  const run_result normal = d.run({"-servername", "K"});
  const run_result check = d.run({"-servername", "K", "-check"});
  const std::string summary = " Tage insgesamt)\n";
  ASSERT_TRUE(contains(normal.out, summary));
  const std::string upto = normal.out.substr(0, normal.out.find(summary) + summary.size());
  EXPECT_EQ(check.out.substr(0, upto.size()), upto);
  EXPECT_EQ(check.out.substr(upto.size(), check_start.size()), check_start);
  // With debug on, the switch is echoed like the others.
  const run_result debug = d.run({"-debug", "-check"});
  EXPECT_TRUE(contains(debug.out, " Commanduebergabe : -check\n"
                                  " -DEBUG- Commandaufruf : -check Wert : 1\n"))
      << debug.out;
  EXPECT_TRUE(contains(debug.out, check_start));
}

// The reasons the check gives for day logs are the sweep's own: on patterns of
// existing counters, the logs a real run reads are exactly those not reported.
TEST(run_check, unreached_logs_are_those_the_sweep_does_not_read) {
  std::mt19937 rng(12);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed repeats the test
  std::vector<std::vector<int>> patterns = {{0, 2},  {0, 10}, {0, 20},
                                            {0, 30}, {1, 2},  {0, 1, 2, 15}};
  for (int i = 0; i < 12; ++i) {
    std::vector<int> p;
    for (int c = 0; c < 60; ++c)
      if (rng() % 3 != 0) p.push_back(c);
    patterns.push_back(p);
  }
  for (const auto& present : patterns) {
    serverdir d;
    d.write("pvconfig.txt", "");
    std::vector<std::string> names;
    for (int c : present) {
      char name[16];
      std::snprintf(name, sizeof name, "L0726%03d.log", c);
      names.emplace_back(name);
      d.write(std::string("logs/") + name, violation_line("P", "1", std::to_string(7000000 + c)));
    }
    ASSERT_EQ(d.run().status, 0);
    std::vector<std::string> read;
    for (const std::string& l : split_lines(d.read("pvban.cfg")))
      if (size_t at = l.find(" - Logname: "); at != std::string::npos)
        read.push_back(l.substr(at + 12));
    std::vector<std::string> expected;
    for (const std::string& n : names)
      if (std::find(read.begin(), read.end(), n) == read.end()) expected.push_back(n);
    std::vector<std::string> reported;
    for (const unerreicht& u : unerreichte_logs(names)) reported.push_back(u.name);
    EXPECT_EQ(reported, expected) << names.size() << " logs";
  }
}

}  // namespace
