// End-to-end tests of the warnings of a run: day logs the sweep never tried,
// arguments and settings that set nothing, and the copy of every error and
// warning line on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loglines.h"
#include "run_expect.h"
#include "serverdir.h"

namespace {

namespace fs = std::filesystem;

// The lines between the settings listing (with its empty line) and the sweep.
std::string before_the_sweep(const std::string& out) {
  const std::string listing_end = "\n\n\n\n";
  const size_t debugmode = out.find(" -> Debugmode : ");
  const size_t from = out.find(listing_end, debugmode);
  if (debugmode == std::string::npos || from == std::string::npos) return "<no listing>";
  const size_t to = out.find(sweep_start, from);
  return out.substr(from + listing_end.size(), to - from - listing_end.size());
}

// The line that follows the sweep's summary line, when it is a warning.
std::string after_the_summary(const std::string& out) {
  const std::string summary_end = " Tage insgesamt)\n";
  const size_t at = out.find(summary_end);
  if (at == std::string::npos) return "<no summary>";
  const size_t from = at + summary_end.size();
  const std::string next = out.substr(from, out.find('\n', from) + 1 - from);
  return next.starts_with(" -> WARNUNG: ") ? next : "";
}

const auto unknown = unknown_argument;
const std::string& refused_path = refused_path_warning;
std::string bad_threads(const std::string& shown) {
  return "WARNUNG: PELLMORVANE_THREADS=" + shown + " ungueltig (1 bis 256), es gilt der Standard";
}
// The warning after the summary line.
std::string not_read(int n, const std::string& first) {
  return "WARNUNG: " + std::to_string(n) + " Logs nicht gelesen, zuerst " + first +
         " (siehe -check)";
}

struct warning_case {
  const char* name;
  std::function<void(const serverdir&)> setup;  // logs and configuration
  std::vector<std::string> args;
  std::vector<std::string> before_sweep;  // the warnings after the listing, in order
  std::string after_summary;              // the warning after the summary line, or ""
};

void PrintTo(const warning_case& c, std::ostream* os) { *os << c.name; }

const std::string kessel =
    violation_line("Kesselflicker", "12", "4711815", "12/19/2013 - 21:04:11");

void logs(const serverdir& d, const std::vector<std::string>& names) {
  for (const std::string& n : names) d.write("logs/" + n, kessel);
}

const warning_case warning_cases[] = {
    {"nothing_to_warn_of",
     [](const serverdir& d) {
       logs(d, {"L1219000.log", "L1219001.log", "L1219010.log"});
     },
     {"-servername", "Kesselhaus", "-nfett"},
     {},
     ""},
    {"gap_after_a_deleted_log",
     [](const serverdir& d) {
       logs(d, {"L1219000.log", "L1219002.log", "L1219003.log", "L1219004.log", "L1219005.log",
                "L1219006.log", "L1219007.log", "L1219008.log", "L1219009.log", "L1220000.log"});
     },
     {},
     {},
     not_read(8, "L1219002.log")},
    {"dangling_link_hides_the_logs_after_it",
     [](const serverdir& d) {
       logs(d, {"L0101000.log", "L0101002.log"});
       fs::create_symlink("../archiv/L0101001.log", d.logs() + "/L0101001.log");
     },
     {},
     {},
     not_read(1, "L0101002.log")},
    {"names_outside_the_calendar",
     [](const serverdir& d) {
       logs(d, {"L1300000.log", "L0100000.log", "L0132000.log", "L0001000.log", "L0726000.log"});
     },
     {},
     {},
     not_read(4, "L0001000.log")},
    {"names_of_another_form",
     [](const serverdir& d) {
       logs(d, {"L0726000.log", "l0726004.log", "L0726005.log.gz", "L07260060.log", "L07x6000.log",
                "L0726000.LOG", "L072600.log", "XL0726000.log"});
     },
     {},
     {},
     ""},
    {"unknown_argument_shapes",
     [](const serverdir&) {},
     // "-chek" after -httitel is its value; "-debugmode" is -debug.
     {"--check", "-Check", "-httitel", "-chek", "-chek", "", "Kesselhaus", "-debugmode", "-h",
      "-nostat", "a\x1b[2Jb\x7f"},
     {unknown("--check"), unknown("-Check"), unknown("-chek"), unknown(""), unknown("Kesselhaus"),
      unknown("-h"), unknown("-nostat"), unknown("a?[2Jb?")},
     ""},
    {"value_option_without_its_value",
     [](const serverdir&) {},
     {"-nfett", "-servername"},
     {argument_without_value("-servername")},
     ""},
    {"path_without_closing_slash",
     [](const serverdir& d) { d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www\n"); },
     {},
     {refused_path},
     ""},
    {"path_refused_but_given_as_option",
     [](const serverdir& d) { d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www\n"); },
     {"-htpfad", "../kopie.htm"},
     {},
     ""},
    {"path_accepted_before_a_refused_one",
     [](const serverdir& d) {
       d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www/\nhtmlpfad www\n");
     },
     {},
     {},
     ""},
    {"crlf_path_is_accepted",
     [](const serverdir& d) {
       d.write("pvconfig.txt", "servername K\r\nhtmlpfad " + d.root() + "/www/\r\n");
     },
     {},
     {},
     ""},
    {"crlf_path_without_closing_slash",
     [](const serverdir& d) {
       d.write("pvconfig.txt", "servername K\r\nhtmlpfad " + d.root() + "/www\r\n");
     },
     {},
     {refused_path},
     ""},
    {"value_holding_the_key_is_taken_as_path",
     [](const serverdir& d) { d.write("pvconfig.txt", "servername Mein htmlpfad\n"); },
     {},
     {refused_path},
     ""},
    // The loader reads keys in lower case only; a key in another case or
    // one letter off sets nothing, and every run says so.
    {"lines_that_set_nothing",
     [](const serverdir& d) {
       d.write("pvconfig.txt",
               "servername Kesselhaus\nDatenbank ../netz.db\n# Kommentar\nlistenseit x\n"
               "Logsecret geheim\nservr x\n \n");
     },
     {},
     {"WARNUNG: ../pvconfig.txt Zeile 2: Schluessel \"Datenbank\" unbekannt, gemeint ist "
      "\"datenbank\"? ignoriert",
      "WARNUNG: ../pvconfig.txt Zeile 4: Schluessel \"listenseit\" unbekannt, gemeint ist "
      "\"listenseite\"? ignoriert",
      "WARNUNG: ../pvconfig.txt Zeile 5: Schluessel \"Logsecret\" unbekannt, gemeint ist "
      "\"logsecret\"? ignoriert",
      "WARNUNG: ../pvconfig.txt Zeile 6 setzt nichts: \"servr x\" (kein Schluessel)"},
     ""},
    {"all_kinds_in_their_order",
     [](const serverdir& d) {
       d.write("pvconfig.txt", "htmlpfad www/\nStatistik nein\n");
       logs(d, {"L0726000.log", "L0726002.log"});
     },
     {"-debug", "x"},
     {unknown("x"),
      "WARNUNG: ../pvconfig.txt Zeile 2: Schluessel \"Statistik\" unbekannt, gemeint ist "
      "\"statistik\"? ignoriert",
      refused_path},
     not_read(1, "L0726002.log")},
};

class run_warnings : public ::testing::TestWithParam<warning_case> {};

TEST_P(run_warnings, are_printed_in_their_places_and_on_standard_error) {
  const warning_case& c = GetParam();
  serverdir d;
  d.write("pvconfig.txt", "servername Kesselhaus\n");
  c.setup(d);
  const run_result r = d.run(c.args);
  EXPECT_EQ(before_the_sweep(r.out), warnings_text(c.before_sweep)) << r.out;
  EXPECT_EQ(after_the_summary(r.out),
            c.after_summary.empty() ? "" : " -> " + c.after_summary + "\n")
      << r.out;
  std::vector<std::string> all = c.before_sweep;
  if (!c.after_summary.empty()) all.push_back(c.after_summary);
  EXPECT_EQ(r.err, warnings_err(all));
  EXPECT_EQ(r.status, 0);
  // A refused path turns the page off, as it did before the warning.
  if (!c.before_sweep.empty() && c.before_sweep.back() == refused_path) {
    EXPECT_FALSE(d.exists("pvban.htm"));
  }
}

INSTANTIATE_TEST_SUITE_P(cases, run_warnings, ::testing::ValuesIn(warning_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A store key in another case opens no store; a check run lists the line
// among its findings, not as a warning too.
TEST(run_warnings_config, a_misspelt_store_key_opens_no_store) {
  serverdir d;
  d.write("pvconfig.txt", "Datenbank ../netz.db\n");
  logs(d, {"L0726000.log"});
  const std::string text =
      "../pvconfig.txt Zeile 1: Schluessel \"Datenbank\" unbekannt, gemeint ist \"datenbank\"? "
      "ignoriert";
  const run_result r = d.run();
  EXPECT_EQ(r.err, "pellmorvane: WARNUNG: " + text + "\n");
  EXPECT_FALSE(contains(r.out, " -> Datenbank : ")) << r.out;
  EXPECT_FALSE(d.exists("netz.db"));
  EXPECT_EQ(r.status, 0);
  const run_result c = d.run({"-check"});
  EXPECT_EQ(c.err, "");
  EXPECT_TRUE(contains(c.out, "\n --> " + text + "\n -> 1 Befund\n")) << c.out;
  EXPECT_EQ(c.status, 3);
}

// Apart from the warning, unknown arguments change nothing: the rest of the
// console and every file are those of the run without them.
TEST(run_warnings_args, are_ignored_otherwise) {
  serverdir with, without;
  for (const serverdir* d : {&with, &without}) {
    d->write("pvconfig.txt", "servername Kesselhaus\n");
    logs(*d, {"L0726000.log"});
  }
  const run_result a = with.run({"--check", "-servername", "K", "Kesselhaus"});
  const run_result b = without.run({"-servername", "K"});
  std::string out = a.out;
  const std::string block = warnings_text({unknown("--check"), unknown("Kesselhaus")});
  ASSERT_NE(out.find(block), std::string::npos) << out;
  out.erase(out.find(block), block.size());
  EXPECT_EQ(out, b.out);
  EXPECT_EQ(with.read("pvban.cfg"), without.read("pvban.cfg"));
  EXPECT_EQ(a.status, b.status);
}

// PELLMORVANE_THREADS: a decimal number from 1 to 256, no sign, blank or
// leading zero; anything else set is named, with its control bytes as '?'.
TEST(run_warnings_threads, an_invalid_value_is_named) {
  serverdir d;
  d.write("pvconfig.txt", "");
  logs(d, {"L0726000.log"});
  const struct {
    std::string value;
    std::optional<std::string> shown;  // as the warning names it; none for a valid value
  } cases[] = {
      {"1", {}},    {"8", {}},      {"10", {}},       {"256", {}},    {"0", "0"},
      {"08", "08"}, {"257", "257"}, {"1000", "1000"}, {"abc", "abc"}, {"1e3", "1e3"},
      {"", ""},     {"+5", "+5"},   {" 5", " 5"},     {"5 ", "5 "},   {"1\x1b[0m", "1?[0m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("PELLMORVANE_THREADS=" + c.value);
    const run_result r = run_program(d.logs(), {PV_BINARY}, {"PELLMORVANE_THREADS=" + c.value});
    const std::vector<std::string> w =
        c.shown ? std::vector<std::string>{bad_threads(*c.shown)} : std::vector<std::string>{};
    EXPECT_EQ(before_the_sweep(r.out), warnings_text(w)) << r.out;
    EXPECT_EQ(r.err, warnings_err(w));
    EXPECT_EQ(r.status, 0);
  }
  // After the arguments and the path, before the one empty line.
  d.write("pvconfig.txt", "htmlpfad www/\n");
  const run_result r = run_program(d.logs(), {PV_BINARY, "x"}, {"PELLMORVANE_THREADS=0"});
  EXPECT_EQ(before_the_sweep(r.out), warnings_text({unknown("x"), refused_path, bad_threads("0")}));
}

// The example server directory is a clean run: no warning, nothing on
// standard error.
TEST(run_warnings_example, clean_run_says_nothing_more) {
  serverdir d;
  const fs::path src = fs::path(PV_SOURCE_DIR) / "examples" / "server";
  for (const auto& e : fs::recursive_directory_iterator(src))
    if (e.is_regular_file())
      d.write(fs::relative(e.path(), src).string(), read_file(e.path().string()));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-htpfad", d.root() + "/kopie.htm"}, {"-check"}}) {
    const run_result r = d.run(args);
    EXPECT_FALSE(contains(r.out, "WARNUNG")) << r.out;
    EXPECT_FALSE(contains(r.out, "FEHLER")) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// ---- Standard error as a pipe, a file, standard output's file, a terminal ----

// A run with a warning and an error: an unknown argument and a ban file that
// cannot be written (a directory in its place).
struct faulty_run {
  serverdir d;
  faulty_run() {
    d.write("pvconfig.txt", "servername Kesselhaus\n");
    logs(d, {"L0726000.log"});
    fs::create_directory(d.root() + "/pvban.cfg");
  }
  const std::string err =
      "pellmorvane: WARNUNG: Argument \"--check\" unbekannt, ignoriert\n"
      "pellmorvane: FEHLER: ../pvban.cfg konnte nicht geschrieben werden (ist ein Verzeichnis)\n";
};

// Runs the binary with the arguments in `dir`, standard output and standard
// error on a new terminal; gives what the terminal showed, without the CR
// that the terminal puts before each line end.
run_result run_on_terminal(const std::string& dir, const std::vector<std::string>& args) {
  run_result r;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string slave = ptsname(master);
  std::vector<std::string> argv{PV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int s = open(slave.c_str(), O_RDWR);
    if (s < 0 || dup2(s, 1) < 0 || dup2(s, 2) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    close(s);
    close(master);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  // The terminal ends with EIO once the child and its copies of the slave are gone.
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] != '\r') r.out += buf[i];
  }
  close(master);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(run_warnings_stderr, a_pipe_gets_each_problem_line) {
  faulty_run f;
  const run_result r = f.d.run({"--check"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, f.err);
  // Standard output keeps every line.
  EXPECT_TRUE(contains(r.out, " -> " + unknown("--check") + "\n"));
  EXPECT_TRUE(contains(r.out, " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht "
                              "geschrieben werden (ist ein Verzeichnis)\n"));
  // So does the line of a run without configuration.
  serverdir none;
  const run_result n = none.run();
  EXPECT_EQ(n.status, 1);
  EXPECT_EQ(n.out, banner_text() + no_config_message);
  EXPECT_EQ(n.err, no_config_err);
}

// Standard error in a file of its own gets each problem line; in standard
// output's file, or on a terminal, each line shows once, as standard output has it.
TEST(run_warnings_stderr, a_file_gets_them_and_one_file_for_both_shows_each_once) {
  faulty_run f;
  const run_result pipe = f.d.run({"--check"});
  const struct {
    const char* redirect;
    const char* file;
    std::string stdout_text;  // what the pipe on standard output gets
    std::string file_text;
  } cases[] = {
      {"2>../fehler.txt", "fehler.txt", pipe.out, f.err},
      {">../alles.txt 2>&1", "alles.txt", "", pipe.out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect);
    const run_result r = run_program(
        f.d.logs(), {"/bin/sh", "-c", "exec " + quoted(PV_BINARY) + " --check " + c.redirect});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.stdout_text);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(f.d.read(c.file), c.file_text);
  }
  const run_result t = run_on_terminal(f.d.logs(), {"--check"});
  EXPECT_EQ(t.status, 2);
  EXPECT_EQ(t.out, pipe.out);
}

}  // namespace
