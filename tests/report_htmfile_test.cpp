// Tests of the HTML page's bytes: a whole page, the variants of the cheater
// and statistics tables, escaping, and the ratio texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>

#include "registry/playerset.h"
#include "report/banplan.h"
#include "report/report.h"
#include "report_state.h"
#include "serverdir.h"

namespace {

// Each fixture test fills the state the report reads (the settings behind pcfg, the record list
// and the counters anzahlcheater, gesamttage, logs and gefundeneWonID), then lets htmfile_text()
// build the page as one string and compares it whole or searches it for exact fragments.
// typical_settings() comes before a test changes single settings, and the state must be complete
// before the page is built. Two tests near the end call htmfile() from the log directory and hold
// the file it writes against that same string. The plain tests check page_ascii() and
// format_ratio() on their own, with no settings or records.
class report_htmfile : public report_state {};

// Counts the occurrences of `what` in `text`.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search goes on one byte after the last hit, so overlapping hits count too: "aa" occurs
  // twice in "aaa". The fragments used below cannot overlap themselves, so for them this is the
  // plain number of occurrences.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(report_htmfile, whole_page_with_one_cheater_in_bold) {
  typical_settings();
  add({"07/26/2002 - 12:34:56", "Nick", "345678", "L0726000.log"});
  // The counter is set apart from the list on purpose: one record and the value 3 show that
  // "Secure Violations" comes from anzahlcheater, while the server table and the ratios use the
  // number of records, here 1.
  anzahlcheater = 3;
  // One record in 2 days gives the expected 0.5 for "Cheater / Tag".
  gesamttage = 2;
  logs = 4;
  // One record among 8 players gives 1 * 100 / 8 = 12.5 percent, and the pair "8 / 1" in the row
  // above the ratios.
  gefundeneWonID = 8;
  const std::string expected =
      "<html> \n"
      "<head> \n"
      "<title>Cheaterliste</title>\n"
      "</head>\n"
      "<body bgcolor=white text=black vlink=blue alink=blue>\n"
      "<h1 align=center>ValveAC Cheaterliste</h1>\n"
      "<br>\n"
      "<br>\n"
      "<table width=75% border=1 align=center bordercolor=gray bgcolor=silver>\n"
      "<tr>\n"
      "<td>\n"
      "<div align=center><font size=3> <b>Datum</b></font></div>\n"
      "</td>\n"
      "<td>\n"
      "<div align=center><font size=3> <b>Nick</b></font></div>\n"
      "</td>\n"
      "<td>\n"
      "<div align=center><font size=3> <b>Wonid</b></font></div>\n"
      "</td>\n"
      "<td>\n"
      "<div align=center><font size=3> <b>Logname</b></font></div>\n"
      "</td>\n"
      "</tr>\n"
      "\n"
      "<tr>\n"
      "<td><b> <div align=center> <font size=2>07/26/2002 - 12:34:56</font></div> </b> </td>\n"
      "<td><b> <div align=center> <font size=2>Nick</font></div> </b> </td>\n"
      "<td><b> <div align=center> <font size=2>345678</font></div> </b> </td>\n"
      "<td><b> <div align=center> <font size=2>L0726000.log</font></div> </b> </td>\n"
      "</tr>\n"
      "</table>\n"
      "<br>\n"
      "<br>\n"
      "<table width=50% border=1 align=center bordercolor=gray bgcolor=silver>\n"
      "<tr>\n"
      "<td>\n"
      "<div align=center> <font size=3> <b>Servername</b></font></div>\n"
      "</td>\n"
      "<td>\n"
      "<div align=center> <font size=3> <b>Serverip</b></font></div>\n"
      "</td>\n"
      "<td>\n"
      "<div align=center> <font size=3> <b>Cheater</b></font></div>\n"
      "</td>\n"
      "</tr>\n"
      "<tr>\n"
      "<td>\n"
      "<div align=center> <font size=2> <b>Kesselhaus</b></font></div>\n"
      "</td>\n"
      "<td>\n"
      "<div align=center> <font size=2> <b>10.0.0.1</b></font></div>\n"
      "</td>\n"
      "<td>\n"
      "<div align=center> <font size=2> <b>1</b></font></div>\n"
      "</td>\n"
      "</tr>\n"
      "</table>\n"
      "<br> <br>\n"
      "<table width=50% border=1 align=center bordercolor=gray bgcolor=silver>\n"
      "<tr>\n"
      "<td> <div align=center> <font size=2> <b> Anzahl Tage </b></font></div> </td>\n"
      "<td> <div align=center> <font size=2> <b>2</b></font></div> </td>\n"
      "</tr>\n"
      "<tr>\n"
      "<td> <div align=center> <font size=2> <b> Anzahl Logs </b></font></div> </td>\n"
      "<td> <div align=center> <font size=2> <b>4</b></font></div> </td>\n"
      "</tr>\n"
      "<tr>\n"
      "<td> <div align=center> <font size=2> <b> Secure Violations </b></font></div> </td>\n"
      "<td> <div align=center> <font size=2> <b>3</b></font></div> </td>\n"
      "</tr>\n"
      "<tr>\n"
      "<td> <div align=center> <font size=2> <b> versch. Spieler / Cheater </b></font></div>\n"
      "</td>\n"
      "<td> <div align=center> <font size=2> <b>8 / 1</b></font></div> </td>\n"
      "</tr>\n"
      "<tr>\n"
      "<td> <div align=center> <font size=2> <b> Cheater / Tag </b></font></div> </td>\n"
      "<td> <div align=center> <font size=2> <b>0.5</b></font></div> </td>\n"
      "</tr>\n"
      "<tr>\n"
      "<td> <div align=center> <font size=2> <b> Cheatergehalt </b></font></div> </td>\n"
      "<td> <div align=center> <font size=2> <b>12.5% </b></font></div> </td>\n"
      "</tr>\n"
      "</table>\n"
      "<p align=center><font size=2><b>erstellt mit <a href=" PV_HOMEPAGE_URL
      " target=_blank>Pellmorvane</a> Version 1.35</b></font></p>\n"
      "</body>\n"
      "</html>\n";
  EXPECT_EQ(htmfile_text(), expected);
}

TEST_F(report_htmfile, no_cheater_leaves_the_header_row_only) {
  typical_settings();
  std::string page = htmfile_text();
  // With no record the table closes right after its header row, without the empty line that a
  // record would bring along. The fragment runs on into the start of the next table, so nothing
  // can stand between them unnoticed.
  EXPECT_NE(page.find("<b>Logname</b></font></div>\n</td>\n</tr>\n</table>\n<br>\n<br>\n"
                      "<table width=50%"),
            std::string::npos);
  // One header row for the cheaters, a header and a value row for the server, and six rows of
  // statistics.
  EXPECT_EQ(count(page, "<tr>"), 1u + 2u + 6u);
}

TEST_F(report_htmfile, rows_follow_each_other_with_an_empty_line_before_each) {
  typical_settings();
  add({"d1", "n1", "1", "l1"});
  add({"d2", "n2", "2", "l2"});
  std::string page = htmfile_text();
  // The empty line belongs to the record that follows it, so it also stands between the header row
  // and the first record.
  EXPECT_NE(page.find("<b>Logname</b></font></div>\n</td>\n</tr>\n\n<tr>\n<td><b> "
                      "<div align=center> <font size=2>d1</font>"),
            std::string::npos);
  EXPECT_NE(page.find("l1</font></div> </b> </td>\n</tr>\n\n<tr>\n<td><b> <div align=center> "
                      "<font size=2>d2</font>"),
            std::string::npos);
  // After the last record the table ends at once: an empty line here would mean that it is written
  // after a row instead of before it.
  EXPECT_NE(page.find("l2</font></div> </b> </td>\n</tr>\n</table>\n"), std::string::npos);
  // Records appear in the order they were added.
  EXPECT_LT(page.find(">n1<"), page.find(">n2<"));
}

TEST_F(report_htmfile, bold_off_leaves_the_cells_bare) {
  typical_settings();
  // This must follow typical_settings(), and it touches only the cells of the record rows.
  pcfg->schriftfett = false;
  add({"d", "n", "7", "l"});
  std::string page = htmfile_text();
  EXPECT_NE(page.find("\n<tr>\n"
                      "<td><div align=center> <font size=2>d</font></div> </td>\n"
                      "<td><div align=center> <font size=2>n</font></div> </td>\n"
                      "<td><div align=center> <font size=2>7</font></div> </td>\n"
                      "<td><div align=center> <font size=2>l</font></div> </td>\n"
                      "</tr>\n</table>\n"),
            std::string::npos);
  // Only a bold record cell opens its <b> before the <div>; the other tables put it inside the
  // <font>. The fragment therefore tells the two kinds of bold apart.
  EXPECT_EQ(count(page, "<b> <div"), 0u);
  // Header cells, server cells and statistics cells stay bold.
  EXPECT_EQ(count(page, "> <b>"), 4u + 3u + 3u + 12u);
}

TEST_F(report_htmfile, statistics_off_drops_their_table) {
  typical_settings();
  pcfg->statistik = false;
  std::string page = htmfile_text();
  // The two breaks on one line stand only before the statistics table; the other pairs are split
  // over two lines. Their absence shows that the spacing goes away together with the table.
  EXPECT_EQ(count(page, "<br> <br>"), 0u);
  EXPECT_EQ(count(page, "Anzahl Tage"), 0u);
  // The tail joins the last server cell, the count 0 of an empty list, directly to the foot of the
  // page.
  const std::string tail = "<b>0</b></font></div>\n</td>\n</tr>\n</table>\n"
                           "<p align=center><font size=2><b>erstellt mit ";
  EXPECT_NE(page.find(tail), std::string::npos);
}

TEST_F(report_htmfile, empty_settings_give_empty_values) {
  // typical_settings() is left out here, so the text settings are empty. The expected page still
  // has bold record cells and all three tables, which means that both switches are on in this
  // state.
  add({"d", "n", "7", "l"});
  std::string page = htmfile_text();
  const std::string head =
      "<html> \n<head> \n<title></title>\n</head>\n<body bgcolor= text= vlink= alink=>\n";
  EXPECT_EQ(page.substr(0, head.size()), head);
  // All three tables take border and colours from the settings. An empty value leaves the
  // attribute name in place with nothing after the equals sign.
  EXPECT_EQ(count(page, " border= align=center bordercolor= bgcolor=>\n"), 3u);
  EXPECT_NE(page.find("<div align=center><font size=> <b>Datum</b>"), std::string::npos);
  EXPECT_NE(page.find("<td><b> <div align=center> <font size=>d</font>"), std::string::npos);
  EXPECT_NE(page.find("<td>\n<div align=center> <font size=> <b></b></font></div>\n</td>\n"
                      "<td>\n<div align=center> <font size=> <b></b></font></div>\n</td>\n"),
            std::string::npos);
}

TEST_F(report_htmfile, ratios_in_the_statistics_table) {
  // The expected texts follow from cheaters / days and cheaters * 100 / players. With 2, 7 and 7
  // these are 2 / 7 = 0.285714 and 200 / 7 = 28.5714. A divisor of zero is allowed: 0 / 0 shows as
  // nan and 2 / 0 as inf. The share has no upper bound, so 3 cheaters among 2 players give 150.
  struct {
    int32_t cheaters, days;
    int64_t players;
    const char* per_day;
    const char* share;
  } cases[] = {
      {1, 3, 8, "0.333333", "12.5"}, {4, 2, 400, "2", "1"},
      {0, 0, 0, "nan", "nan"},       {2, 0, 0, "inf", "inf"},
      {0, 5, 10, "0", "0"},          {3, 1, 2, "3", "150"},
      {1, 1, 2000000, "1", "5e-05"}, {2, 7, 7, "0.285714", "28.5714"},
  };
  typical_settings();
  for (const auto& c : cases) {
    // The list outlives a pass of the loop. Without this the records of earlier cases would add to
    // c.cheaters and spoil both ratios.
    clear_list();
    for (int i = 0; i < c.cheaters; ++i) add({"d", "n", std::to_string(i + 1), "l"});
    gesamttage = c.days;
    gefundeneWonID = c.players;
    std::string page = htmfile_text();
    // The label is part of the fragment, so a right number in the wrong row does not pass; for 3,
    // 1 and 2 the two rows hold 3 and 150.
    std::string row5 = "<b> Cheater / Tag </b></font></div> </td>\n"
                       "<td> <div align=center> <font size=2> <b>" +
                       std::string(c.per_day) + "</b></font></div> </td>\n";
    std::string row6 = "<b> Cheatergehalt </b></font></div> </td>\n"
                       "<td> <div align=center> <font size=2> <b>" +
                       std::string(c.share) + "% </b></font></div> </td>\n";
    EXPECT_NE(page.find(row5), std::string::npos) << c.cheaters << "/" << c.days;
    EXPECT_NE(page.find(row6), std::string::npos) << c.cheaters << "/" << c.players;
    EXPECT_NE(
        page.find("<b>" + std::to_string(c.players) + " / " + std::to_string(c.cheaters) + "</b>"),
        std::string::npos);
  }
}

TEST_F(report_htmfile, record_texts_escaped_settings_not) {
  typical_settings();
  // Server name and title may carry markup of their own, so they reach the page as they are, even
  // with a bare & or quote in them.
  pcfg->servername = "<i>Kessel&Haus</i>";
  pcfg->htmltitel = "A&B <\"x\">";
  add({"<d>", "a&b<c>\"d\";", "<1>", "L\"&.log"});
  std::string page = htmfile_text();
  EXPECT_NE(page.find("<font size=2>&lt;d&gt;</font>"), std::string::npos);
  // The ampersands that escaping brings in are not escaped again, and the semicolon of the nick
  // stays as it is.
  EXPECT_NE(page.find("<font size=2>a&amp;b&lt;c&gt;&quot;d&quot;;</font>"), std::string::npos);
  EXPECT_NE(page.find("<font size=2>&lt;1&gt;</font>"), std::string::npos);
  EXPECT_NE(page.find("<font size=2>L&quot;&amp;.log</font>"), std::string::npos);
  EXPECT_NE(page.find("<b><i>Kessel&Haus</i></b>"), std::string::npos);
  EXPECT_NE(page.find("<title>A&B <\"x\"></title>"), std::string::npos);
}

// Latin-1 bytes of old clients and UTF-8 of new ones, broken and overlong
// sequences and their neighbours: each byte above ASCII ends in a reference.
TEST(report_page_ascii, bytes_above_ascii_become_numeric_references) {
  struct pagecase {
    std::string bytes;
    std::string page;
  };
  // A valid UTF-8 sequence becomes one reference: C3 A4 gives 3 * 64 + 36 = 228. Where no valid
  // sequence starts, that one byte is read by itself and decoding tries again at the next, so C3
  // C3 A4 gives 195 and then 228. The first case shows that ASCII passes unchanged, markup and
  // control codes included: escaping is no part of page_ascii().
  const pagecase cases[] = {
      {"plain <ASCII> & \t\r\v\x01\x7f", "plain <ASCII> & \t\r\v\x01\x7f"},
      {"J\xe4ger \xe9t\xe9", "J&#228;ger &#233;t&#233;"},  // Latin-1
      {"J\xc3\xa4ger", "J&#228;ger"},                      // UTF-8, two bytes
      {"\xe2\x82\xac", "&#8364;"},                         // three bytes
      {"\xf0\x9f\x98\x80!", "&#128512;!"},                 // four bytes
      {"\xf4\x8f\xbf\xbd", "&#1114109;"},                  // U+10FFFD, the last character
      {"\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80",
       "&#160;&#2047;&#2048;&#65533;&#65536;"},  // the first and last of each length
      // The control codes U+0080 to U+009F and noncharacters, which no valid page holds, become
      // U+FFFD.
      {"\xc2\x80\xc2\x9f\xef\xbf\xbf\xf4\x8f\xbf\xbf\xf0\x9f\xbf\xbe",
       "&#65533;&#65533;&#65533;&#65533;&#65533;"},
      {"\xef\xb7\x8f\xef\xb7\x90\xef\xb7\xaf\xef\xb7\xb0", "&#64975;&#65533;&#65533;&#65008;"},
      // windows-1252 for the bytes 0x80 to 0x9F; five of them would be control codes.
      {"\x80\x81\x8d\x8f\x90\x9d\x9f\x8a",
       "&#8364;&#65533;&#65533;&#65533;&#65533;&#65533;&#376;&#352;"},
      {"\xa0\xff", "&#160;&#255;"},
      {"\xc0\xaf", "&#192;&#175;"},                          // overlong '/'
      {"\xc1\xbf", "&#193;&#191;"},                          // overlong
      {"\xe0\x80\xaf", "&#224;&#8364;&#175;"},               // overlong, three bytes
      {"\xf0\x80\x80\xaf", "&#240;&#8364;&#8364;&#175;"},    // overlong, four bytes
      {"\xed\xa0\x80", "&#237;&#160;&#8364;"},               // a surrogate
      {"\xf4\x90\x80\x80", "&#244;&#65533;&#8364;&#8364;"},  // above U+10FFFF
      {"\xf5\x80", "&#245;&#8364;"},
      {"\xe2\x82", "&#226;&#8218;"},     // cut at the end
      {"\xe2\x82x", "&#226;&#8218;x"},   // cut by an ASCII byte
      {"\xe4\xc3\xa4", "&#228;&#228;"},  // Latin-1 before UTF-8
      {"\xc3\xc3\xa4", "&#195;&#228;"},  // a lone lead byte before a sequence
      {"\xa4\xc3", "&#164;&#195;"},
  };
  for (const pagecase& c : cases) EXPECT_EQ(page_ascii(c.bytes), c.page) << c.page;
}

TEST_F(report_htmfile, page_is_ascii_for_records_and_settings_alike) {
  typical_settings();
  // The c is written as \x63 because a hex escape takes in every hex digit that follows, and a
  // plain c would be read as part of \xbc.
  pcfg->servername = "Kesself\xc3\xbc\x63ker";     // UTF-8
  pcfg->htmltitel = "Cheater f\xfcr <b>alle</b>";  // Latin-1, markup kept
  add({"07/26/2002 - 12:34:56", "\xe4rger<\xc3\xa4>", "STEAM_0:1:5", "L0726000.log"});
  const std::string page = htmfile_text();
  // The loop variable is unsigned because plain char may be signed; a byte such as 0xE4 would then
  // be negative and pass the comparison.
  for (unsigned char c : page) ASSERT_LT(c, 0x80);
  EXPECT_NE(page.find("<title>Cheater f&#252;r <b>alle</b></title>"), std::string::npos);
  // Escaping and the references do not disturb each other: < becomes &lt;, while the ampersand of
  // &#228; is not turned into &amp;.
  EXPECT_NE(page.find("<font size=2>&#228;rger&lt;&#228;&gt;</font>"), std::string::npos);
  EXPECT_NE(page.find("<font size=2>STEAM_0:1:5</font>"), std::string::npos);
  EXPECT_NE(page.find("> <b>Kesself&#252;cker</b>"), std::string::npos);
}

TEST_F(report_htmfile, every_record_gets_a_row_whatever_the_ban_file_takes) {
  typical_settings();
  add({"d", "bad\nnick", "", "l"});
  add({"d", "n", "12a", "l"});
  // The ban file takes neither record: one has an empty ID and a line break in its nick, the other
  // an ID that is not a number. The page has to list them all the same.
  EXPECT_EQ(banfile_text(banplan_machen()), "");
  std::string page = htmfile_text();
  // Only a record row has an empty line before its <tr>, so this counts records and leaves out the
  // rows of the other tables.
  EXPECT_EQ(count(page, "\n\n<tr>\n"), 2u);
  // The line break in the nick shows as a question mark and cannot break up the row.
  EXPECT_NE(page.find(">bad?nick<"), std::string::npos);
  EXPECT_NE(page.find(">12a<"), std::string::npos);
}

// Record texts hold no control byte on the page (tab aside), and a nick that
// the engine's 31-byte limit cut inside its last character loses that piece.
TEST_F(report_htmfile, control_bytes_and_cut_characters_of_record_texts) {
  typical_settings();
  // The length 8 is given because the text holds a zero byte, at which a string built from the
  // bare literal would end.
  add({"d\x01\x1f", std::string("a\0b\tc\rd\x7f", 8), "7", "l\x1b[31m"});
  const std::string j = "J\xc3\xa4ger";                       // 6 bytes, one of them a UTF-8 pair
  const std::string cut = j + std::string(24, 'x') + "\xe2";  // 31 bytes, cut inside U+20AC
  add({"d", cut, "8", "l"});
  add({"d", j + std::string(23, 'x') + "\xe2\x82", "9", "l"});   // cut one byte later
  // Also 31 bytes, but nothing before the last byte shows that the nick is UTF-8. The \xe2
  // therefore counts as a Latin-1 letter and stays, as &#226;.
  add({"d", std::string(30, 'x') + "\xe2", "10", "l"});          // no UTF-8 before it
  add({"d", cut.substr(1), "11", "l"});                          // 30 bytes: not the limit
  // Again 6 + 23 + 2 = 31 bytes. The last \xe4 could be the start of a cut character, but the \xe4
  // before it is not valid UTF-8, so both stay as letters.
  add({"d", j + std::string(23, 'x') + "\xe4\xe4", "12", "l"});  // Latin-1 at the end
  const std::string page = htmfile_text();
  // The backslash keeps the two question marks and the < from forming a trigraph, which some
  // language modes replace by a brace.
  EXPECT_NE(page.find(">d?\?<"), std::string::npos) << page;
  EXPECT_NE(page.find(">a?b\tc?d?<"), std::string::npos) << page;
  EXPECT_NE(page.find(">l?[31m<"), std::string::npos) << page;
  const std::string jaeger = "J&#228;ger";
  // The closing tag is part of the match, so a nick with a leftover piece at its end is not found.
  const auto row = [](const std::string& nick) { return "<font size=2>" + nick + "</font>"; };
  EXPECT_NE(page.find(row(jaeger + std::string(24, 'x'))), std::string::npos) << page;
  EXPECT_NE(page.find(row(jaeger + std::string(23, 'x'))), std::string::npos) << page;
  EXPECT_NE(page.find(row(std::string(30, 'x') + "&#226;")), std::string::npos) << page;
  EXPECT_NE(page.find(row("&#228;ger" + std::string(24, 'x') + "&#226;")), std::string::npos)
      << page;
  EXPECT_NE(page.find(row(jaeger + std::string(23, 'x') + "&#228;&#228;")), std::string::npos)
      << page;
}

TEST_F(report_htmfile, writes_the_page_beside_the_log_directory) {
  serverdir dir;
  // The old file is longer than the new page, so bytes left over from it would show in the
  // comparison.
  dir.write("pvban.htm", std::string(20000, 'x'));
  typical_settings();
  add({"d", "n", "7", "l"});
  {
    // htmfile() finds its target relative to the working directory, one level above the log
    // directory, so it has to be called from there.
    cwd_guard in(dir.logs());
    ASSERT_TRUE(htmfile());
  }
  EXPECT_EQ(dir.read("pvban.htm"), htmfile_text());
}

// A page of many pieces goes to its file as it is made: the file holds
// exactly the page made whole, nicks in UTF-8 and Latin-1 turned to ASCII
// as there, and a run that makes the same page again leaves it as it is.
TEST_F(report_htmfile, long_page_written_in_pieces_is_the_page_whole) {
  serverdir dir;
  typical_settings();
  // Odd numbers get the UTF-8 nick and even ones the Latin-1 nick, so both encodings occur all
  // along the page and on either side of the borders between pieces.
  for (int i = 1; i <= 3000; ++i)
    add({"07/26/2002", (i % 2 ? "J\xc3\xa4ger " : "J\xe4ger ") + std::to_string(i),
         std::to_string(i), "L0726002.log"});
  const std::string page = htmfile_text();
  // If the page fitted into a few pieces, the test would prove little about joining them; this
  // stops it should rows get shorter or abgabe_stueck larger.
  ASSERT_GT(page.size(), 4 * abgabe_stueck);
  struct stat before {
  }, after{};
  {
    cwd_guard in(dir.logs());
    ASSERT_TRUE(htmfile());
    // The first look comes after the first call, since the file does not exist before it.
    ASSERT_EQ(stat("../pvban.htm", &before), 0);
    ASSERT_TRUE(htmfile());
    ASSERT_EQ(stat("../pvban.htm", &after), 0);
  }
  EXPECT_EQ(dir.read("pvban.htm"), page);
  // A new file renamed over the old one would have another inode number, because both exist at the
  // moment of the rename.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(report_format_ratio, default_stream_form_and_unsigned_nan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // volatile keeps the compiler from working out the division itself. On x86 a 0 / 0 at run time
  // gives a NaN with its sign bit set, which a stream may print as "-nan".
  volatile double zero = 0.0;  // 0 / 0 at run time, as the reports divide
  // The form is that of a stream with six significant digits: 1234567 is rounded to 1.23457e+06,
  // and 0.0001 is the last power of ten written out before 5e-05 takes an exponent. A NaN loses
  // its sign, whether it was set by copysign or by the division.
  struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0 / 3.0, "0.333333"},
      {12.5, "12.5"},
      {2.0, "2"},
      {0.0, "0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {5e-05, "5e-05"},
      {200.0 / 7.0, "28.5714"},
      {123456.0, "123456"},
      {1234567.0, "1.23457e+06"},
      {0.0001, "0.0001"},
      {nan, "nan"},
      {std::copysign(nan, -1.0), "nan"},
      {zero / zero, "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_ratio(c.value), c.text) << c.text;
}

}  // namespace
