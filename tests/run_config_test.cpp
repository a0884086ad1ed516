// End-to-end tests of the configuration loader: the key table, the path rule,
// the yes/no words, CR LF files, the comment greeting and the debug echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_expect.h"
#include "serverdir.h"

namespace {

// The loader prints this once for each matching comment line, so two such lines are expected as
// greeting + greeting. The vertical tab and the CR belong to the compared bytes. The definition
// must stay above greeting_cases and echo_cases: both arrays copy it while they are initialized,
// and within one source file that happens in order of definition.
const std::string greeting = "\n\n* GrEeTz FroM :\v Fennoskraad\r\n\n";

// Rows fill this aggregate by position, so a new field belongs at the end and needs a default.
// Inserted further up, it would shift the values of the longer rows.
struct config_case {
  const char* name;
  std::string config;  // bytes of ../pvconfig.txt
  // Fields a row leaves out keep the defaults of `shown`, so {} stands for the listing that an
  // empty file gives. Bold and statistics are on by default and treat a wrong word differently:
  // "schriftfett yes" turns bold off, whereas "statistik no" leaves statistics on and therefore
  // expects {}.
  shown expect;        // the listing after loading
  // Stays true when a refused path follows an accepted one, because the accepted one remains in
  // force.
  bool html = false;   // whether an HTML target path was accepted
  // Whether lines taken as htmlpfad lines left the page off, which a warning says.
  bool refused = false;
  // Each text is complete from "WARNUNG:" on, in the order of the lines in the file. The warning
  // of a refused path does not go here; the test adds it from `refused`.
  std::vector<std::string> unset{};  // the warnings of lines that set nothing
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. A failure then shows the name of the row instead of a dump of the object.
void PrintTo(const config_case& c, std::ostream* os) { *os << c.name; }

// Only binds the parameter type; each row of key_cases becomes a test of its own through the
// instantiation below.
class run_config_key : public testing::TestWithParam<config_case> {};

// Loads the file without arguments and checks the listing and the HTML phase.
TEST_P(run_config_key, sets_listing_and_html_flag) {
  const config_case& c = GetParam();
  serverdir d;
  // No log is written, so what differs between the cases comes from the configuration alone.
  d.write("pvconfig.txt", c.config);
  run_result r = d.run();
  std::vector<std::string> warnings = c.unset;
  // The path warning comes last, wherever the refused line stood, and comes once even for two
  // refused lines. It depends on the outcome of the whole file: "htmlpfad /a/" followed by
  // "htmlpfad b/" and "htmlpfad /c" keeps /a/ and expects no warning.
  if (c.refused) warnings.push_back(refused_path_warning);
  // The first two arguments are the loader's output and the echo of the arguments; both are empty
  // because the run has neither -debug nor a greeting line. Comparing the whole text also catches
  // a line too many, such as a setting that changed beside the one under test.
  EXPECT_EQ(before_sweep(r.out), head_text("", "", c.expect, warnings));
  // Compares both ways: an accepted path must start the HTML phase, and without one the phase must
  // not appear.
  EXPECT_EQ(from_sweep(r.out).find(html_phase_start) != std::string::npos, c.html);
  // The same list is expected twice, in the listing on standard output and here on standard error,
  // so a new warning has to reach both.
  EXPECT_EQ(r.err, warnings_err(warnings));
  // Lines that set nothing and refused paths only warn; a normal run still ends with 0, unlike a
  // check run, which reports them with 3.
  EXPECT_EQ(r.status, 0);
}

// A key is found anywhere in a line, but the value is cut at a fixed column, the key's length plus
// one, as if the key stood at the start. In "  htmltitel x" the nine-letter key puts the cut at
// index 10, which gives "l x". If a line holds two keys, the order of the loader's key table
// decides, not the position: "servername /htmltitel/" sets the title to " /htmltitel/". The
// character at the separator's place is skipped unseen, so "htmltitelXCheater" works too.
const config_case key_cases[] = {
    {"empty_file", "", {}},
    {"only_comments_and_blank_lines", "# a comment\n\n#\n\n", {}},
    {"spec_example_file",
     "htmlpfad /var/www/html/\nhtmltitel Cheaterliste\nhtmlhgfarbe white\n"
     "htmlschriftfarbe black\ntabellenfarbe gray\ntabellenhgfarbe silver\n"
     "tabellenstaerke 1\nschriftfett ja\nschriftgroesse 2\ntopschrift 3\n"
     "linkfarbe blue\nserverip 10.0.0.1\nservername Kesselhaus\nstatistik ja\n",
     {.htmlpfad = "/var/www/html/pvban.htm",
      .htmltitel = "Cheaterliste",
      .htmlhgfarbe = "white",
      .htmlschriftfarbe = "black",
      .tabellenfarbe = "gray",
      .tabellenhgfarbe = "silver",
      .tabellenstaerke = "1",
      .schriftfett = true,
      .schriftgroesse = "2",
      .topschrift = "3",
      .linkfarbe = "blue",
      .serverip = "10.0.0.1",
      .servername = "Kesselhaus"},
     true},
    // Each key alone reaches its own field and no other.
    {"key_htmlpfad", "htmlpfad /var/www/html/\n", {.htmlpfad = "/var/www/html/pvban.htm"}, true},
    {"key_htmltitel", "htmltitel v2\n", {.htmltitel = "v2"}},
    {"key_htmlhgfarbe", "htmlhgfarbe v3\n", {.htmlhgfarbe = "v3"}},
    {"key_htmlschriftfarbe", "htmlschriftfarbe v4\n", {.htmlschriftfarbe = "v4"}},
    {"key_tabellenfarbe", "tabellenfarbe v5\n", {.tabellenfarbe = "v5"}},
    {"key_tabellenhgfarbe", "tabellenhgfarbe v6\n", {.tabellenhgfarbe = "v6"}},
    {"key_tabellenstaerke", "tabellenstaerke v7\n", {.tabellenstaerke = "v7"}},
    {"key_schriftfett", "schriftfett v8\n", {.schriftfett = false}},
    {"key_schriftgroesse", "schriftgroesse v9\n", {.schriftgroesse = "v9"}},
    {"key_topschrift", "topschrift v10\n", {.topschrift = "v10"}},
    {"key_linkfarbe", "linkfarbe v11\n", {.linkfarbe = "v11"}},
    {"key_serverip", "serverip v12\n", {.serverip = "v12"}},
    {"key_servername", "servername v13\n", {.servername = "v13"}},
    {"key_statistik", "statistik nein\n", {.statistik = false}},

    // The path rule: both ends "/", then the file name is appended.
    {"path_without_closing_slash", "htmlpfad /var/www/html\n", {}, false, true},
    {"path_relative", "htmlpfad var/www/\n", {}, false, true},
    {"path_key_alone", "htmlpfad\n", {}, false, true},
    {"path_empty_value", "htmlpfad \n", {}, false, true},
    {"path_leading_blank_refused", "htmlpfad  /p/\n", {}, false, true},
    {"path_single_slash", "htmlpfad /\n", {.htmlpfad = "/pvban.htm"}, true},
    {"path_equals_separator", "htmlpfad=/x/\n", {.htmlpfad = "/x/pvban.htm"}, true},
    {"path_last_accepted_wins",
     "htmlpfad /a/\nhtmlpfad b/\nhtmlpfad /c\n",
     {.htmlpfad = "/a/pvban.htm"},
     true},
    {"path_later_accepted_wins",
     "htmlpfad /a/\nhtmlpfad /b/\n",
     {.htmlpfad = "/b/pvban.htm"},
     true},
    {"path_then_title",
     "htmlpfad /p/\nhtmltitel T\n",
     {.htmlpfad = "/p/pvban.htm", .htmltitel = "T"},
     true},
    {"title_then_path",
     "htmltitel T\nhtmlpfad /p/\n",
     {.htmlpfad = "/p/pvban.htm", .htmltitel = "T"},
     true},

    // Separator and value cutting.
    {"separator_blank", "htmltitel Cheater\n", {.htmltitel = "Cheater"}},
    {"separator_equals", "htmltitel=Cheater\n", {.htmltitel = "Cheater"}},
    {"separator_tab", "htmltitel\tCheater\n", {.htmltitel = "Cheater"}},
    {"separator_any_character", "htmltitelXCheater\n", {.htmltitel = "Cheater"}},
    {"two_blanks_keep_one", "htmltitel  Cheater\n", {.htmltitel = " Cheater"}},
    {"trailing_blank_kept", "htmltitel Cheater \n", {.htmltitel = "Cheater "}},
    {"inner_blanks_kept", "servername a  b\tc\n", {.servername = "a  b\tc"}},
    {"key_not_at_line_start", "  htmltitel x\n", {.htmltitel = "l x"}},
    {"key_alone_gives_empty_value", "htmltitel T\nhtmltitel\n", {}},
    {"capital_key_ignored",
     "HTMLTITEL Cheater\nHtmltitel Cheater\n",
     {},
     false,
     false,
     {"WARNUNG: ../pvconfig.txt Zeile 1: Schluessel \"HTMLTITEL\" unbekannt, gemeint ist "
      "\"htmltitel\"? ignoriert",
      "WARNUNG: ../pvconfig.txt Zeile 2: Schluessel \"Htmltitel\" unbekannt, gemeint ist "
      "\"htmltitel\"? ignoriert"}},
    {"unknown_line_ignored",
     "titel Cheater\nfoo=bar\n",
     {},
     false,
     false,
     {"WARNUNG: ../pvconfig.txt Zeile 1 setzt nichts: \"titel Cheater\" (kein Schluessel)",
      "WARNUNG: ../pvconfig.txt Zeile 2 setzt nichts: \"foo=bar\" (kein Schluessel)"}},
    {"no_key_for_debug",
     "debug 1\nDebugmode 1\n",
     {},
     false,
     false,
     {"WARNUNG: ../pvconfig.txt Zeile 1 setzt nichts: \"debug 1\" (kein Schluessel)",
      "WARNUNG: ../pvconfig.txt Zeile 2 setzt nichts: \"Debugmode 1\" (kein Schluessel)"}},
    // Blanks alone are an empty line.
    {"blank_lines_set_nothing_unwarned", " \n\t\r\n", {}},
    {"servername_holding_htmlpfad", "servername my htmlpfad box\n", {}, false, true},
    {"earlier_key_in_value_decides", "servername /htmltitel/\n", {.htmltitel = " /htmltitel/"}},
    {"later_key_in_value_ignored", "htmltitel statistik nein\n", {.htmltitel = "statistik nein"}},
    {"comment_never_sets", "# htmltitel X\n#statistik nein\n", {}},
    {"last_line_wins", "htmltitel A\nhtmltitel B\n", {.htmltitel = "B"}},
    {"last_line_without_lf", "htmltitel A\nhtmltitel B", {.htmltitel = "B"}},
    {"path_without_lf", "htmlpfad /x/", {.htmlpfad = "/x/pvban.htm"}, true},

    // Yes/no words.
    {"bold_ja", "schriftfett nein\nschriftfett ja\n", {.schriftfett = true}},
    {"bold_Ja", "schriftfett nein\nschriftfett Ja\n", {.schriftfett = true}},
    {"bold_JA", "schriftfett nein\nschriftfett JA\n", {.schriftfett = true}},
    {"bold_jA", "schriftfett jA\n", {.schriftfett = false}},
    {"bold_yes", "schriftfett yes\n", {.schriftfett = false}},
    {"bold_nein", "schriftfett nein\n", {.schriftfett = false}},
    {"bold_ja_blank", "schriftfett ja \n", {.schriftfett = false}},
    {"bold_empty", "schriftfett\n", {.schriftfett = false}},
    {"stats_Nein", "statistik Nein\n", {.statistik = false}},
    {"stats_NEIN", "statistik NEIN\n", {.statistik = false}},
    {"stats_no", "statistik no\n", {}},
    {"stats_0", "statistik 0\n", {}},
    {"stats_nein_blank", "statistik nein \n", {}},
    {"stats_cannot_come_back", "statistik nein\nstatistik ja\n", {.statistik = false}},

    // CR LF files: one CR before the LF (or at the very end) is dropped.
    {"crlf_bold_ja", "schriftfett nein\r\nschriftfett ja\r\n", {.schriftfett = true}},
    {"crlf_stats_nein", "statistik nein\r\n", {.statistik = false}},
    {"crlf_path", "htmlpfad /x/\r\n", {.htmlpfad = "/x/pvban.htm"}, true},
    {"crlf_text",
     "htmltitel Liste\r\nservername Box\r\n",
     {.htmltitel = "Liste", .servername = "Box"}},
    {"crlf_last_line_without_lf", "htmltitel A\r\nhtmltitel Liste\r", {.htmltitel = "Liste"}},
    {"crlf_only_one_cr_dropped", "htmltitel a\r\r\n", {.htmltitel = "a\r"}},
    {"cr_inside_value_kept", "htmltitel a\rb\r\n", {.htmltitel = "a\rb"}},
    {"lone_cr_is_no_line_end", "htmltitel A\rhtmlhgfarbe B\n", {.htmltitel = "A\rhtmlhgfarbe B"}},
    {"crlf_key_alone", "htmltitel T\r\nhtmltitel\r\n", {}},
    {"crlf_mixed_with_lf",
     "htmltitel T\nstatistik nein\r\nschriftfett ja\n",
     {.htmltitel = "T", .statistik = false}},
    // A UTF-8 byte-order mark at the very start is no part of the first key;
    // anywhere else it is text like any other.
    {"bom_before_first_key",
     "\xef\xbb\xbfhtmlpfad /x/\nhtmltitel T\n",
     {.htmlpfad = "/x/pvban.htm", .htmltitel = "T"},
     true},
    {"bom_with_crlf", "\xef\xbb\xbfhtmltitel T\r\n", {.htmltitel = "T"}},
    {"bom_on_a_later_line", "htmltitel T\n\xef\xbb\xbfhtmltitel U\n", {.htmltitel = "el U"}},
    {"bom_twice", "\xef\xbb\xbf\xef\xbb\xbfhtmltitel T\n", {.htmltitel = "el T"}},
};

// The row's name becomes the last part of the test name, so it must be unique within the table and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(table, run_config_key, testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Has no field for the listing, since a greeting line is a comment and must leave the settings at
// their defaults.
struct greeting_case {
  const char* name;
  std::string config;
  // Empty for a line that does not greet, whether it is an ordinary comment or no comment at all.
  std::string loader_out;               // what loading prints
  std::vector<std::string> warnings{};  // a line that is no comment sets nothing
};

void PrintTo(const greeting_case& c, std::ostream* os) { *os << c.name; }

class run_config_greeting : public testing::TestWithParam<greeting_case> {};

TEST_P(run_config_greeting, printed_right_after_loader_message) {
  const greeting_case& c = GetParam();
  serverdir d;
  d.write("pvconfig.txt", c.config);
  run_result r = d.run();
  // The greeting is passed as loader output, so it has to appear ahead of the listing. Without
  // -debug no echo lines mix with it.
  EXPECT_EQ(before_sweep(r.out), head_text(c.loader_out, "", {}, c.warnings));
  EXPECT_EQ(r.err, warnings_err(c.warnings));
  EXPECT_EQ(r.status, 0);
}

// A line greets if it starts with "#", has any one character next and then the phrase in exact
// case; what follows is ignored. In "#lantern fog over meadows" the "l" takes the place of the
// free character, so the phrase no longer matches, but the line is still a comment and brings no
// warning. With a blank before the "#" it is no comment and is warned of.
const greeting_case greeting_cases[] = {
    {"blank_then_phrase", "# lantern fog over meadows\n", greeting},
    {"any_character_then_phrase_and_more", "#xlantern fog over meadows and more\n", greeting},
    {"phrase_without_lf", "# lantern fog over meadows", greeting},
    {"phrase_crlf", "# lantern fog over meadows\r\n", greeting},
    {"twice", "# lantern fog over meadows\n#-lantern fog over meadows!\n", greeting + greeting},
    {"hash_directly_before_phrase", "#lantern fog over meadows\n", ""},
    {"phrase_without_hash",
     "lantern fog over meadows\n",
     "",
     {"WARNUNG: ../pvconfig.txt Zeile 1 setzt nichts: \"lantern fog over meadows\" (kein "
      "Schluessel)"}},
    {"phrase_not_in_first_column",
     " # lantern fog over meadows\n",
     "",
     {"WARNUNG: ../pvconfig.txt Zeile 1 setzt nichts: \" # lantern fog over meadows\" (kein "
      "Schluessel)"}},
    {"phrase_one_short", "# lantern fog over meadow\n", ""},
    {"phrase_other_case", "# Lantern fog over meadows\n", ""},
    {"hash_alone", "#\n", ""},
};

INSTANTIATE_TEST_SUITE_P(table, run_config_greeting, testing::ValuesIn(greeting_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Separate from config_case because the text printed while loading is under test here, next to the
// listing that results from it.
struct echo_case {
  const char* name;
  std::string config;
  // Holds the echo lines in file order, with a greeting at the place of its comment line.
  std::string loader_out;  // the debug echo (and greeting) of loading
  shown expect;            // debug is switched on for every case
  bool refused = false;    // as in config_case
  std::vector<std::string> unset{};
};

void PrintTo(const echo_case& c, std::ostream* os) { *os << c.name; }

class run_config_echo : public testing::TestWithParam<echo_case> {};

// With -debug the loader echoes every setting line after applying it.
TEST_P(run_config_echo, echo_lines_in_file_order) {
  const echo_case& c = GetParam();
  serverdir d;
  d.write("pvconfig.txt", c.config);
  run_result r = d.run({"-debug"});
  // The parameter is const, so a copy takes the debug flag. Rows can then write {} for the
  // defaults and need not repeat the flag.
  shown expect = c.expect;
  expect.debug = true;
  std::vector<std::string> warnings = c.unset;
  if (c.refused) warnings.push_back(refused_path_warning);
  // The loader's echo and the echo of the argument are passed apart, because head_text places each
  // in its own part of the output. Since the text is compared as a whole, a swapped, missing or
  // additional echo line fails.
  EXPECT_EQ(before_sweep(r.out),
            head_text(c.loader_out, " Commanduebergabe : -debug\n", expect, warnings));
  EXPECT_EQ(r.err, warnings_err(warnings));
  EXPECT_EQ(r.status, 0);
}

// An echo shows the value as cut from the line, not what the loader made of it: "/var/www/html/"
// without the file name that the listing has, "yes" although bold ends up off, and a refused path
// as it was written. Lines that set nothing leave no echo, only their warning. The label can
// differ from the key, as "topschrift" is echoed as "Topschriftgroesse".
const echo_case echo_cases[] = {
    {"every_label",
     "htmlpfad /var/www/html/\nhtmltitel a\nhtmlhgfarbe b\nhtmlschriftfarbe c\n"
     "tabellenfarbe d\ntabellenhgfarbe e\ntabellenstaerke f\nschriftfett yes\n"
     "schriftgroesse g\ntopschrift h\nlinkfarbe i\nserverip j\nservername k\nstatistik nein\n",
     " -DEBUG- -> Htmlpfad : /var/www/html/\n"
     " -DEBUG- -> Htmltitel : a\n"
     " -DEBUG- -> Htmlhgfarbe : b\n"
     " -DEBUG- -> Htmlschriftfarbe : c\n"
     " -DEBUG- -> Tabellenfarbe : d\n"
     " -DEBUG- -> Tabellenhgfarbe : e\n"
     " -DEBUG- -> Tabellenstaerke : f\n"
     " -DEBUG- -> Schriftfett : yes\n"
     " -DEBUG- -> Schriftgroesse : g\n"
     " -DEBUG- -> Topschriftgroesse : h\n"
     " -DEBUG- -> Linkfarbe : i\n"
     " -DEBUG- -> Serverip : j\n"
     " -DEBUG- -> Servername : k\n"
     " -DEBUG- -> Statistik : nein\n",
     every_setting("/var/www/html/pvban.htm")},
    {"refused_path_echoed",
     "htmlpfad var/www/\nhtmlpfad\n",
     " -DEBUG- -> Htmlpfad : var/www/\n -DEBUG- -> Htmlpfad : \n",
     {},
     true},
    {"yes_no_words_as_text",
     "schriftfett ja\nstatistik no\n",
     " -DEBUG- -> Schriftfett : ja\n -DEBUG- -> Statistik : no\n",
     {}},
    {"value_as_cut",
     "  htmltitel x\nhtmltitel  two \n",
     " -DEBUG- -> Htmltitel : l x\n -DEBUG- -> Htmltitel :  two \n",
     {.htmltitel = " two "}},
    {"servername_taken_as_path",
     "servername my htmlpfad box\n",
     " -DEBUG- -> Htmlpfad : e my htmlpfad box\n",
     {},
     true},
    {"nothing_for_comment_empty_unknown",
     "# comment\n\nfoo bar\nHTMLTITEL x\n#\n",
     "",
     {},
     false,
     {"WARNUNG: ../pvconfig.txt Zeile 3 setzt nichts: \"foo bar\" (kein Schluessel)",
      "WARNUNG: ../pvconfig.txt Zeile 4: Schluessel \"HTMLTITEL\" unbekannt, gemeint ist "
      "\"htmltitel\"? ignoriert"}},
    {"crlf_value_without_cr",
     "htmltitel T\r\n\r\nstatistik nein\r\n",
     " -DEBUG- -> Htmltitel : T\n -DEBUG- -> Statistik : nein\n",
     {.htmltitel = "T", .statistik = false}},
    {"greeting_between_echoes",
     "htmltitel A\n# lantern fog over meadows\nservername B\n",
     " -DEBUG- -> Htmltitel : A\n" + greeting + " -DEBUG- -> Servername : B\n",
     {.htmltitel = "A", .servername = "B"}},
};

// The prefix "table" can be used again because the suite name is part of the full test name and
// differs for each of the three tables.
INSTANTIATE_TEST_SUITE_P(table, run_config_echo, testing::ValuesIn(echo_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
