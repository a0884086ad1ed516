// The HTML page read by a real HTML5 parser: markup in players' texts stays
// text and adds no element, and the tables have the rows and cells they should.
#include <gtest/gtest.h>

#ifdef PV_HAVE_GUMBO
#include <string>
#include <vector>

#include "html_parse.h"
#include "registry/playerset.h"
#include "report/report.h"
#include "report_state.h"

namespace {

using table_texts = std::vector<std::vector<std::string>>;

// These tests build the page with htmfile_text(), parse it with Gumbo and look at the resulting
// tree instead of the bytes: all() collects the nodes of a tag, text() and cells() give what a
// reader would see. Comparing that text with the original record shows that escaping and character
// references are undone exactly once by the parser. Settings, records and counters must be set
// before the page is built, and the parsed object is kept as long as its nodes are in use.
class report_html : public report_state {};

TEST_F(report_html, markup_in_record_texts_shows_as_text_and_adds_no_element) {
  typical_settings();
  add({"07/26/2002 - 12:34:56", "Nick", "345678", "L0726000.log"});
  // The measure is a page with one harmless record. The temporary parsed object ends with this
  // statement, so only the number is kept and no node.
  const size_t baseline = all(parsed(htmfile_text()).root(), GUMBO_TAG_UNKNOWN).size();

  // The texts try to open elements, to leave an attribute, to close the cell and its table, and to
  // start a comment that would swallow the rest. The fourth holds finished references, which must
  // show as typed and not as the characters they stand for.
  const std::string hostile[] = {
      "<script>alert(1)</script>",
      "\"><img src=x onerror=alert(1)>",
      "</font></div></td></tr></table><iframe src=//x>",
      "&lt;b&gt; & &amp; &#60;",
      "<!-- x",
      "a<b>c</b>\"d\"",
  };
  for (const std::string& h : hostile) {
    // Each page must hold one record like the measured one, or the element counts could not be
    // compared.
    clear_list();
    // The same text goes into all four fields, so a column that is not escaped cannot hide behind
    // the others.
    add({h, h, h, h});
    parsed page(htmfile_text());
    EXPECT_EQ(all(page.root(), GUMBO_TAG_UNKNOWN).size(), baseline) << h;
    EXPECT_TRUE(all(page.root(), GUMBO_TAG_SCRIPT).empty()) << h;
    EXPECT_TRUE(all(page.root(), GUMBO_TAG_IMG).empty()) << h;
    EXPECT_TRUE(all(page.root(), GUMBO_TAG_IFRAME).empty()) << h;
    std::vector<const GumboNode*> tables = all(page.root(), GUMBO_TAG_TABLE);
    // A table closed early or swallowed by a comment would change this number, and the indexes
    // below rely on it.
    ASSERT_EQ(tables.size(), 3u) << h;
    std::vector<const GumboNode*> rows = all(tables[0], GUMBO_TAG_TR);
    ASSERT_EQ(rows.size(), 2u) << h;
    std::vector<const GumboNode*> tds = all(rows[1], GUMBO_TAG_TD);
    ASSERT_EQ(tds.size(), 4u) << h;
    for (const GumboNode* td : tds) {
      std::vector<const GumboNode*> font = all(td, GUMBO_TAG_FONT);
      ASSERT_EQ(font.size(), 1u) << h;
      // The parser has decoded the references by now, so equality means that nothing was lost and
      // nothing escaped twice.
      EXPECT_EQ(text(font[0]), h);
    }
  }
}

// What a browser shows for each nick: the characters the player typed, in
// whichever encoding the client sent them.
TEST_F(report_html, nicks_show_their_characters_whatever_their_encoding) {
  typical_settings();
  // The c is given as \x63 since \xfc would otherwise take it in as a further hex digit.
  pcfg->servername = "Kesself\xfc\x63ker";  // Latin-1 in a setting
  struct nickcase {
    std::string bytes;
    std::string shown;  // as UTF-8
  };
  // The expected side is always UTF-8, as the parser returns it. In the broken nick each byte
  // counts alone: E2 becomes U+00E2 and 82 becomes U+201A, the low quote.
  const nickcase cases[] = {
      {"J\xe4ger", "J\xc3\xa4ger"},                                        // Latin-1
      {"J\xc3\xa4ger", "J\xc3\xa4ger"},                                    // UTF-8
      {"\xf0\x9f\x98\x80 \xe2\x82\xac", "\xf0\x9f\x98\x80 \xe2\x82\xac"},  // 4 and 3 bytes
      {"x\xe2\x82y", "x\xc3\xa2\xe2\x80\x9ay"},  // broken: a-circumflex, low quote
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},          // overlong: A-grave, macron
      {"\x80", "\xe2\x82\xac"},                  // windows-1252 euro sign
  };
  for (const nickcase& c : cases) {
    clear_list();
    add({"07/26/2002 - 12:34:56", c.bytes, "STEAM_0:1:5", "L0726000.log"});
    parsed page(htmfile_text());
    std::vector<const GumboNode*> tables = all(page.root(), GUMBO_TAG_TABLE);
    ASSERT_EQ(tables.size(), 3u);
    // Row 0 holds the headings, so [1][1] is the nick of the only record; in the next line [1][0]
    // is the server name.
    EXPECT_EQ(cells(tables[0])[1][1], c.shown) << c.shown;
    EXPECT_EQ(cells(tables[1])[1][0], "Kesself\xc3\xbc\x63ker");
  }
}

TEST_F(report_html, tables_have_their_rows_and_cells) {
  typical_settings();
  add({"07/26/2002 - 12:34:56", "Nick", "345678", "L0726000.log"});
  add({"07/26/2002 - 13:00:00", "Zweiter Mann", "42", "L0726001.log"});
  // The counters differ from each other and from the two records, so a mixed-up value shows: 2 / 4
  // days gives 0.5 and 2 * 100 / 16 players gives 12.5%.
  anzahlcheater = 5;
  gesamttage = 4;
  logs = 6;
  gefundeneWonID = 16;
  parsed page(htmfile_text());

  std::vector<const GumboNode*> titles = all(page.root(), GUMBO_TAG_TITLE);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(text(titles[0]), "Cheaterliste");

  std::vector<const GumboNode*> tables = all(page.root(), GUMBO_TAG_TABLE);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(cells(tables[0]), (table_texts{
                                  {"Datum", "Nick", "Wonid", "Logname"},
                                  {"07/26/2002 - 12:34:56", "Nick", "345678", "L0726000.log"},
                                  {"07/26/2002 - 13:00:00", "Zweiter Mann", "42", "L0726001.log"},
                              }));
  EXPECT_EQ(cells(tables[1]), (table_texts{
                                  {"Servername", "Serverip", "Cheater"},
                                  {"Kesselhaus", "10.0.0.1", "2"},
                              }));
  // The page has blanks around these labels and after the percent sign; cells() returns the texts
  // without them.
  EXPECT_EQ(cells(tables[2]), (table_texts{
                                  {"Anzahl Tage", "4"},
                                  {"Anzahl Logs", "6"},
                                  {"Secure Violations", "5"},
                                  {"versch. Spieler / Cheater", "16 / 2"},
                                  {"Cheater / Tag", "0.5"},
                                  {"Cheatergehalt", "12.5%"},
                              }));

  std::vector<const GumboNode*> links = all(page.root(), GUMBO_TAG_A);
  ASSERT_EQ(links.size(), 1u);
  const GumboAttribute* href = gumbo_get_attribute(&links[0]->v.element.attributes, "href");
  ASSERT_NE(href, nullptr);
  // The attribute is written without quotes, so its value ends at the first blank. Equality shows
  // that the address arrives whole and target stays separate.
  EXPECT_STREQ(href->value, PV_HOMEPAGE_URL);
  EXPECT_EQ(text(links[0]), "Pellmorvane");
}

TEST_F(report_html, without_statistics_two_tables) {
  typical_settings();
  pcfg->statistik = false;
  parsed page(htmfile_text());
  std::vector<const GumboNode*> tables = all(page.root(), GUMBO_TAG_TABLE);
  // Only the last table goes away, so the first two keep their indexes.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(cells(tables[0]), (table_texts{{"Datum", "Nick", "Wonid", "Logname"}}));
  EXPECT_EQ(cells(tables[1]),
            (table_texts{{"Servername", "Serverip", "Cheater"}, {"Kesselhaus", "10.0.0.1", "0"}}));
}

}  // namespace

#else

// Without the parser's development files the page is still checked byte for
// byte by the other page tests; this one says what was left out.
TEST(report_html, needs_the_html_parser) { GTEST_SKIP() << "libgumbo-dev is not installed"; }

#endif
