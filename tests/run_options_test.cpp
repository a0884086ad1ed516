// End-to-end tests of the command line: help detection, the override pass
// with its prefix matching and values, and the debug echo of the arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_expect.h"
#include "serverdir.h"

namespace {

using args = std::vector<std::string>;

// Lists the arguments for a failure message, each in single quotes with one blank between, so that
// blanks and empty arguments stay visible: {"-httitel", "T", "-hel"} gives '-httitel' 'T' '-hel'.
std::string joined(const args& a) {
  std::string s;
  for (const auto& x : a) {
    // The quotes make s non-empty after the first argument even if that argument is empty, so {"",
    // "x"} still gets its separator: '' 'x'.
    if (!s.empty()) s += ' ';
    s += '\'' + x + '\'';
  }
  return s;
}

// ---- Help -------------------------------------------------------------------

class run_help : public testing::TestWithParam<args> {};

// Help ends the run before the banner, with or without a configuration file,
// and touches no file of the server directory.
TEST_P(run_help, prints_only_help_and_exits_0) {
  // Both passes expect the same result. Without a configuration file an ordinary run ends with
  // status 1, so the first pass shows that help is handled before the file is needed.
  for (bool with_config : {false, true}) {
    // The cases of this suite have only index numbers as names, so the trace is what tells which
    // arguments failed and in which pass.
    SCOPED_TRACE(joined(GetParam()) + (with_config ? " with config" : " without config"));
    // A new directory for each pass, so that the second one cannot pass or fail because of files
    // left by the first.
    serverdir d;
    // The path ends in a slash and is therefore accepted, which would switch the page on in an
    // ordinary run. That gives the check for a missing pvban.htm its meaning.
    if (with_config) d.write("pvconfig.txt", "htmlpfad /p/\n");
    run_result r = d.run(GetParam());
    // The whole output is compared, not searched. For {"-debug", "-help"} this also rules out any
    // echo of the arguments, and for {"-nfett", "/h"} any settings listing.
    EXPECT_EQ(r.out, help_text(PV_BINARY));
    // Arguments before the help word leave no trace either: {"-xyz", "--help"} must not warn about
    // -xyz here, although an unknown argument is warned of in an ordinary run.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(d.exists("pvban.cfg"));
    EXPECT_FALSE(d.exists("pvban.htm"));
  }
}

// The shortest forms that count are -hel, --hel and /h, and whatever follows them does not matter,
// so -hello, --helpme and /hilfe are help too. The counterparts that are one character shorter
// stand in not_help_cases. No name generator is given, since a list of arguments holds characters
// that googletest does not allow in a test name.
INSTANTIATE_TEST_SUITE_P(
    args, run_help,
    testing::Values(args{"-help"}, args{"--help"}, args{"/h"}, args{"-hel"}, args{"-hello"},
                    args{"/help"}, args{"/hilfe"}, args{"--hel"}, args{"--helpme"},
                    // Help wins wherever it stands, and later arguments are not looked at.
                    args{"-debug", "-help"}, args{"-help", "-debug"}, args{"-nfett", "/h"},
                    args{"-xyz", "--help"}, args{"-httitel", "T", "-hel"},
                    // The value of -httitel is "-htpfad", so "/h" is examined as an option.
                    args{"-httitel", "-htpfad", "/h"}, args{"-nostats", "/hilfe", "-tops"}));

// One command line that must not be taken as help, with the run it has to give instead. Rows are
// filled by position, so a row that gives warnings must also write out html, even when it is
// false.
struct normal_case {
  const char* name;
  args argv;
  // The settings listing the run must show. A row names just the settings that differ from the
  // defaults, so {} expects an untouched listing.
  shown expect;
  // Whether the page phase must appear in the output after the sweep has begun.
  bool html = false;
  std::vector<std::string> warnings = {};  // after the listing
};

// Googletest finds this overload through the argument's type and prints the case name in failures.
// Without it the struct would be shown as raw bytes.
void PrintTo(const normal_case& c, std::ostream* os) { *os << c.name; }

// Arguments that look like help but are none, or are values, give a normal run.
class run_not_help : public testing::TestWithParam<normal_case> {};

// Runs the case with an empty configuration, so that every deviation from the default listing
// comes from the arguments, then checks the listing, the page phase, the warnings and the status.
TEST_P(run_not_help, runs_normally) {
  const normal_case& c = GetParam();
  serverdir d;
  // The file may be empty but has to exist, because a run without any configuration stops with
  // status 1 before it lists settings.
  d.write("pvconfig.txt", "");
  run_result r = d.run(c.argv);
  // The part before the sweep must match in full, so an extra or missing warning fails as well as
  // a wrong setting. The empty second argument stands for the override pass, which prints nothing
  // while debug is off.
  EXPECT_EQ(before_sweep(r.out), head_text("", "", c.expect, c.warnings));
  // Comparing the two truth values catches both a page phase that is missing and one that should
  // not be there.
  EXPECT_EQ(from_sweep(r.out).find(html_phase_start) != std::string::npos, c.html);
  // The list already checked on standard output is expected on standard error too, and nothing
  // besides it.
  EXPECT_EQ(r.err, warnings_err(c.warnings));
  // Unknown arguments are warned of but do not count as a failure of the run.
  EXPECT_EQ(r.status, 0);
}

// The first rows miss a help form by a character or by case: -he is too short, /H and -HELP are
// capitals, a lone slash lacks the h. In the others a value option takes the help word.
// "/home/www/pvban.htm" begins with /h and would be help if examined by itself, but after -htpfad
// it is skipped as the value. The -servernam row shows that a shortened option protects its value
// in the same way.
const normal_case not_help_cases[] = {
    {"dash_h", {"-h"}, {}, false, {unknown_argument("-h")}},
    {"dash_he", {"-he"}, {}, false, {unknown_argument("-he")}},
    {"double_dash_he", {"--he"}, {}, false, {unknown_argument("--he")}},
    {"capital_help", {"-HELP"}, {}, false, {unknown_argument("-HELP")}},
    {"capital_slash_h", {"/H"}, {}, false, {unknown_argument("/H")}},
    {"slash_alone", {"/"}, {}, false, {unknown_argument("/")}},
    {"help_path_after_htpfad",
     {"-htpfad", "/home/www/pvban.htm"},
     {.htmlpfad = "/home/www/pvban.htm"},
     true},
    {"help_word_as_title", {"-httitel", "-help"}, {.htmltitel = "-help"}},
    {"slash_h_as_font_size", {"-tops", "/h"}, {.topschrift = "/h"}},
    {"double_dash_help_as_servername", {"-servernam", "--help"}, {.servername = "--help"}},
};

// The row's name becomes the end of the test name, so names must be unique within the table and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(table, run_not_help, testing::ValuesIn(not_help_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Override pass ----------------------------------------------------------

struct option_case {
  // Serves as test name and as the text that PrintTo shows, so the same limits hold as for the
  // names in not_help_cases.
  const char* name;
  std::string config;  // bytes of ../pvconfig.txt
  args argv;
  // The settings after the file and the arguments have both been applied. In
  // file_values_stay_for_other_options the title C comes from the command line and the server name
  // S from the file.
  shown expect;
  // True when a path was set by the file or by -htpfad. An empty value counts as set:
  // htpfad_empty_value expects the page phase although its listing is the default one.
  bool html = false;
  std::vector<std::string> warnings = {};  // after the listing
};

void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

class run_option_override : public testing::TestWithParam<option_case> {};

// Same checks as runs_normally, but the configuration comes from the row, so that the order of
// precedence between file and command line can be tested.
TEST_P(run_option_override, sets_listing_and_html_flag) {
  const option_case& c = GetParam();
  serverdir d;
  d.write("pvconfig.txt", c.config);
  run_result r = d.run(c.argv);
  // The listing is printed after the override pass, so it shows the merged settings. This is where
  // a value that wrongly won or got lost becomes visible.
  EXPECT_EQ(before_sweep(r.out), head_text("", "", c.expect, c.warnings));
  EXPECT_EQ(from_sweep(r.out).find(html_phase_start) != std::string::npos, c.html);
  EXPECT_EQ(r.err, warnings_err(c.warnings));
  // Expected for rows with a path such as /srv/www/list.htm too, although the test creates nothing
  // but the configuration file.
  EXPECT_EQ(r.status, 0);
}

// An option matches by its beginning: -htpfa and -htpfadx both work as -htpfad, while -htpf is
// unknown. The two server options need more characters to be told apart, so -serveri and
// -servernam match but -server and -serverna do not. An unmatched argument takes no value with it,
// hence "-htpf", "x" gives two warnings. A matched value option takes the next argument unseen: in
// "-httitel", "-httitel", "x" the second word is the title and x is left over as unknown. When
// changing a prefix, adapt its shortest row and short_forms_ignored together.
const option_case option_cases[] = {
    // Full, shortest and extended forms of every option.
    {"htpfad", "", {"-htpfad", "/srv/www/list.htm"}, {.htmlpfad = "/srv/www/list.htm"}, true},
    {"htpfa", "", {"-htpfa", "list.htm"}, {.htmlpfad = "list.htm"}, true},
    {"htpfadx", "", {"-htpfadx", "/a/"}, {.htmlpfad = "/a/"}, true},
    {"httitel", "", {"-httitel", "Liste"}, {.htmltitel = "Liste"}},
    {"httite", "", {"-httite", "Liste"}, {.htmltitel = "Liste"}},
    {"httitelei", "", {"-httitelei", "Liste"}, {.htmltitel = "Liste"}},
    {"hthgfarbe", "", {"-hthgfarbe", "white"}, {.htmlhgfarbe = "white"}},
    {"hthgfarb", "", {"-hthgfarb", "white"}, {.htmlhgfarbe = "white"}},
    {"htsfarbe", "", {"-htsfarbe", "black"}, {.htmlschriftfarbe = "black"}},
    {"htsfar", "", {"-htsfar", "black"}, {.htmlschriftfarbe = "black"}},
    {"tfarbe", "", {"-tfarbe", "gray"}, {.tabellenfarbe = "gray"}},
    {"tfarb", "", {"-tfarb", "gray"}, {.tabellenfarbe = "gray"}},
    {"thgfarbe", "", {"-thgfarbe", "silver"}, {.tabellenhgfarbe = "silver"}},
    {"thgfarb", "", {"-thgfarb", "silver"}, {.tabellenhgfarbe = "silver"}},
    {"tstaerke", "", {"-tstaerke", "2"}, {.tabellenstaerke = "2"}},
    {"tstaerk", "", {"-tstaerk", "2"}, {.tabellenstaerke = "2"}},
    {"nfett", "", {"-nfett"}, {.schriftfett = false}},
    {"nfet", "", {"-nfet"}, {.schriftfett = false}},
    {"nfettig", "", {"-nfettig"}, {.schriftfett = false}},
    {"sgroesse", "", {"-sgroesse", "4"}, {.schriftgroesse = "4"}},
    {"sgroes", "", {"-sgroes", "4"}, {.schriftgroesse = "4"}},
    {"tops", "", {"-tops", "5"}, {.topschrift = "5"}},
    {"top", "", {"-top", "5"}, {.topschrift = "5"}},
    {"topschrift", "", {"-topschrift", "5"}, {.topschrift = "5"}},
    {"lfarbe", "", {"-lfarbe", "red"}, {.linkfarbe = "red"}},
    {"lfarb", "", {"-lfarb", "red"}, {.linkfarbe = "red"}},
    {"serverip", "", {"-serverip", "1.2.3.4"}, {.serverip = "1.2.3.4"}},
    {"serveri", "", {"-serveri", "1.2.3.4"}, {.serverip = "1.2.3.4"}},
    {"servername", "", {"-servername", "Box"}, {.servername = "Box"}},
    {"servernam", "", {"-servernam", "Box"}, {.servername = "Box"}},
    {"nostats", "", {"-nostats"}, {.statistik = false}},
    {"all_at_once",
     "",
     {"-htpfad",   "p",         "-httitel",    "a",         "-hthgfarbe", "b",         "-htsfarbe",
      "c",         "-tfarbe",   "d",           "-thgfarbe", "e",          "-tstaerke", "f",
      "-nfett",    "-sgroesse", "g",           "-tops",     "h",          "-lfarbe",   "i",
      "-serverip", "j",         "-servername", "k",         "-nostats"},
     every_setting("p"),
     true},

    // One character short of the compared prefix, or otherwise no option: ignored.
    {"short_forms_ignored",
     "",
     {"-htpf", "x",       "-httit", "x",    "-hthgfar", "x", "-htsfa", "x", "-tfar", "x", "-thgfar",
      "x",     "-tstaer", "x",      "-nfe", "-sgroe",   "x", "-to",    "x", "-lfar", "x"},
     {},
     false,
     {unknown_argument("-htpf"),   unknown_argument("x"),        unknown_argument("-httit"),
      unknown_argument("x"),       unknown_argument("-hthgfar"), unknown_argument("x"),
      unknown_argument("-htsfa"),  unknown_argument("x"),        unknown_argument("-tfar"),
      unknown_argument("x"),       unknown_argument("-thgfar"),  unknown_argument("x"),
      unknown_argument("-tstaer"), unknown_argument("x"),        unknown_argument("-nfe"),
      unknown_argument("-sgroe"),  unknown_argument("x"),        unknown_argument("-to"),
      unknown_argument("x"),       unknown_argument("-lfar"),    unknown_argument("x")}},
    {"server_and_serverna_ignored",
     "",
     {"-server", "X", "-serverna", "Y"},
     {},
     false,
     {unknown_argument("-server"), unknown_argument("X"), unknown_argument("-serverna"),
      unknown_argument("Y")}},
    {"nostat_and_nostatistik_ignored",
     "",
     {"-nostat", "-nostatistik"},
     {},
     false,
     {unknown_argument("-nostat"), unknown_argument("-nostatistik")}},
    {"nostatistik_leaves_file_setting",
     "statistik nein\n",
     {"-nostatistik"},
     {.statistik = false},
     false,
     {unknown_argument("-nostatistik")}},
    {"capitals_ignored",
     "",
     {"-HTTITEL", "x", "-NOSTATS"},
     {},
     false,
     {unknown_argument("-HTTITEL"), unknown_argument("x"), unknown_argument("-NOSTATS")}},
    {"unknown_arguments_ignored",
     "",
     {"foo", "-x", "--"},
     {},
     false,
     {unknown_argument("foo"), unknown_argument("-x"), unknown_argument("--")}},
    {"debu_is_not_debug",
     "",
     {"-debu", "-DEBUG"},
     {},
     false,
     {unknown_argument("-debu"), unknown_argument("-DEBUG")}},

    // Values are taken whatever they look like.
    {"value_looking_like_switch", "", {"-httitel", "-nfett"}, {.htmltitel = "-nfett"}},
    {"value_looking_like_option",
     "",
     {"-httitel", "-httitel", "x"},
     {.htmltitel = "-httitel"},
     false,
     {unknown_argument("x")}},
    {"value_looking_like_nostats", "", {"-servername", "-nostats"}, {.servername = "-nostats"}},
    {"debug_word_as_title", "", {"-httitel", "-debugger"}, {.htmltitel = "-debugger"}},
    {"htpfad_value_unchanged", "", {"-htpfad", "/srv/www/"}, {.htmlpfad = "/srv/www/"}, true},
    {"htpfad_empty_value", "", {"-htpfad", ""}, {}, true},
    {"value_with_blanks", "", {"-httitel", " a b "}, {.htmltitel = " a b "}},

    // Later option wins; an option wins over the file.
    {"later_option_wins", "", {"-httitel", "A", "-httitel", "B"}, {.htmltitel = "B"}},
    {"later_path_wins", "", {"-htpfad", "/a", "-htpfa", "/b"}, {.htmlpfad = "/b"}, true},
    {"title_beats_file", "htmltitel F\n", {"-httitel", "C"}, {.htmltitel = "C"}},
    {"nfett_beats_file", "schriftfett ja\n", {"-nfett"}, {.schriftfett = false}},
    {"nostats_beats_file", "statistik ja\n", {"-nostats"}, {.statistik = false}},
    {"path_beats_file",
     "htmlpfad /cfg/\n",
     {"-htpfad", "/cli.htm"},
     {.htmlpfad = "/cli.htm"},
     true},
    {"file_values_stay_for_other_options",
     "servername S\nhtmltitel F\n",
     {"-httitel", "C"},
     {.htmltitel = "C", .servername = "S"}},

    // A value option as the last argument changes nothing.
    {"last_value_option_ignored", "", {"-tops"}, {}, false, {argument_without_value("-tops")}},
    {"last_htpfad_sets_no_path", "", {"-htpfad"}, {}, false, {argument_without_value("-htpfad")}},
    {"last_htpfad_keeps_file_path",
     "htmlpfad /cfg/\n",
     {"-htpfad"},
     {.htmlpfad = "/cfg/pvban.htm"},
     true,
     {argument_without_value("-htpfad")}},
    {"last_title_keeps_earlier",
     "",
     {"-httitel", "A", "-httitel"},
     {.htmltitel = "A"},
     false,
     {argument_without_value("-httitel")}},
};

INSTANTIATE_TEST_SUITE_P(table, run_option_override, testing::ValuesIn(option_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Debug echo of the arguments --------------------------------------------

struct echo_case {
  // Names the test in the table instantiation below and the case in failure messages.
  const char* name;
  args argv;
  // Must hold the complete echo in order, line ends included, because it is compared as part of
  // the text before the sweep.
  std::string options_out;  // what the override pass prints
  shown expect;             // debug is on in every case
  bool html = false;
  // Expected in addition to the echo: an unmatched argument is announced in options_out and then
  // warned of here.
  std::vector<std::string> warnings = {};  // after the listing
};

void PrintTo(const echo_case& c, std::ostream* os) { *os << c.name; }

class run_option_echo : public testing::TestWithParam<echo_case> {};

// Runs with an empty configuration, so debug can only come from the command line, and checks the
// echo in its place within the text before the sweep.
TEST_P(run_option_echo, echo_lines) {
  const echo_case& c = GetParam();
  serverdir d;
  d.write("pvconfig.txt", "");
  run_result r = d.run(c.argv);
  // The row is const, so debug is set on a copy. That way the rows need not repeat it, and a run
  // that failed to switch debug on would differ in the listing too.
  shown expect = c.expect;
  expect.debug = true;
  // Here the second argument carries the echo. The other two tests pass an empty text at this
  // place and so show that nothing is echoed without debug.
  EXPECT_EQ(before_sweep(r.out), head_text("", c.options_out, expect, c.warnings));
  EXPECT_EQ(from_sweep(r.out).find(html_phase_start) != std::string::npos, c.html);
  EXPECT_EQ(r.err, warnings_err(c.warnings));
  EXPECT_EQ(r.status, 0);
}

// Every argument examined as an option gets a Commanduebergabe line; a matched one other than
// -debug then gets a -DEBUG- line with the option as typed and its value, 0 for the switches
// -nfett and -nostats. Values are not announced: in "-httitel", "-debug", "-debug" the first
// -debug appears only as Wert, the second on a line of its own. An unknown argument or a value
// option without a value stops at the first line. With -debug last, the arguments before it are
// echoed as well, so debug must be known before the pass prints its first line.
const echo_case echo_cases[] = {
    {"debug_alone", {"-debug"}, " Commanduebergabe : -debug\n", {}},
    {"debug_extended", {"-debugging"}, " Commanduebergabe : -debugging\n", {}},
    {"debug_twice",
     {"-debug", "-debug"},
     " Commanduebergabe : -debug\n Commanduebergabe : -debug\n",
     {}},
    {"title_and_nostats",
     {"-debug", "-httitel", "Liste", "-nostats"},
     " Commanduebergabe : -debug\n"
     " Commanduebergabe : -httitel\n"
     " -DEBUG- Commandaufruf : -httitel Wert : Liste\n"
     " Commanduebergabe : -nostats\n"
     " -DEBUG- Commandaufruf : -nostats Wert : 0\n",
     {.htmltitel = "Liste", .statistik = false}},
    {"debug_last_switches_on_from_first",
     {"-httitel", "Liste", "-nostats", "-debug"},
     " Commanduebergabe : -httitel\n"
     " -DEBUG- Commandaufruf : -httitel Wert : Liste\n"
     " Commanduebergabe : -nostats\n"
     " -DEBUG- Commandaufruf : -nostats Wert : 0\n"
     " Commanduebergabe : -debug\n",
     {.htmltitel = "Liste", .statistik = false}},
    {"nfett_switch",
     {"-debug", "-nfet"},
     " Commanduebergabe : -debug\n"
     " Commanduebergabe : -nfet\n"
     " -DEBUG- Commandaufruf : -nfet Wert : 0\n",
     {.schriftfett = false}},
    {"abbreviated_option_shown_as_given",
     {"-debug", "-top", "3", "-htpfa", "/x"},
     " Commanduebergabe : -debug\n"
     " Commanduebergabe : -top\n"
     " -DEBUG- Commandaufruf : -top Wert : 3\n"
     " Commanduebergabe : -htpfa\n"
     " -DEBUG- Commandaufruf : -htpfa Wert : /x\n",
     {.htmlpfad = "/x", .topschrift = "3"},
     true},
    {"unmatched_only_announced",
     {"-debug", "foo", "-server", "x"},
     " Commanduebergabe : -debug\n"
     " Commanduebergabe : foo\n"
     " Commanduebergabe : -server\n"
     " Commanduebergabe : x\n",
     {},
     false,
     {unknown_argument("foo"), unknown_argument("-server"), unknown_argument("x")}},
    {"debug_word_as_value",
     {"-httitel", "-debug", "-debug"},
     " Commanduebergabe : -httitel\n"
     " -DEBUG- Commandaufruf : -httitel Wert : -debug\n"
     " Commanduebergabe : -debug\n",
     {.htmltitel = "-debug"}},
    {"last_value_option",
     {"-debug", "-httitel"},
     " Commanduebergabe : -debug\n Commanduebergabe : -httitel\n",
     {},
     false,
     {argument_without_value("-httitel")}},
    {"last_htpfad",
     {"-debug", "-htpfad"},
     " Commanduebergabe : -debug\n Commanduebergabe : -htpfad\n",
     {},
     false,
     {argument_without_value("-htpfad")}},
    {"every_option",
     {"-debug",    "-htpfad",   "p",         "-httitel",    "a",         "-hthgfarbe", "b",
      "-htsfarbe", "c",         "-tfarbe",   "d",           "-thgfarbe", "e",          "-tstaerke",
      "f",         "-nfett",    "-sgroesse", "g",           "-tops",     "h",          "-lfarbe",
      "i",         "-serverip", "j",         "-servername", "k",         "-nostats"},
     " Commanduebergabe : -debug\n"
     " Commanduebergabe : -htpfad\n -DEBUG- Commandaufruf : -htpfad Wert : p\n"
     " Commanduebergabe : -httitel\n -DEBUG- Commandaufruf : -httitel Wert : a\n"
     " Commanduebergabe : -hthgfarbe\n -DEBUG- Commandaufruf : -hthgfarbe Wert : b\n"
     " Commanduebergabe : -htsfarbe\n -DEBUG- Commandaufruf : -htsfarbe Wert : c\n"
     " Commanduebergabe : -tfarbe\n -DEBUG- Commandaufruf : -tfarbe Wert : d\n"
     " Commanduebergabe : -thgfarbe\n -DEBUG- Commandaufruf : -thgfarbe Wert : e\n"
     " Commanduebergabe : -tstaerke\n -DEBUG- Commandaufruf : -tstaerke Wert : f\n"
     " Commanduebergabe : -nfett\n -DEBUG- Commandaufruf : -nfett Wert : 0\n"
     " Commanduebergabe : -sgroesse\n -DEBUG- Commandaufruf : -sgroesse Wert : g\n"
     " Commanduebergabe : -tops\n -DEBUG- Commandaufruf : -tops Wert : h\n"
     " Commanduebergabe : -lfarbe\n -DEBUG- Commandaufruf : -lfarbe Wert : i\n"
     " Commanduebergabe : -serverip\n -DEBUG- Commandaufruf : -serverip Wert : j\n"
     " Commanduebergabe : -servername\n -DEBUG- Commandaufruf : -servername Wert : k\n"
     " Commanduebergabe : -nostats\n -DEBUG- Commandaufruf : -nostats Wert : 0\n",
     every_setting("p"),
     true},
};

// Repeating a name from option_cases is allowed, since this table belongs to another fixture;
// within echo_cases names must differ.
INSTANTIATE_TEST_SUITE_P(table, run_option_echo, testing::ValuesIn(echo_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
