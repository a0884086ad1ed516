// The ban list page as a pure function of rows and run facts: its document
// read by a real HTML5 parser, its order, links, counts, chart and size.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "io/replace_file.h"
#include "listenseite_rows.h"
#include "registry/playerid.h"
#include "report/listenseite.h"
#include "scan/logdatum.h"
#include "serverdir.h"
#include "store/store.h"

#ifdef PV_HAVE_GUMBO
#include "html_parse.h"
#endif

namespace {

// The key is the date's fields written as one decimal number, year first, so 07/26/2002 - 12:34:56
// becomes 2002 07 26 12 34 56. Plain integer comparison then orders by time, while the text itself
// starts with the month and would put 12/31/2001 after 01/01/2002. A text in another form gives
// -1, which sorts below every real date.
TEST(report_listenseite, date_keys_order_as_time_and_refuse_other_texts) {
  EXPECT_EQ(datum_schluessel("07/26/2002 - 12:34:56"), 20020726123456);
  // Second 60 is accepted, as a leap second, although hour 24 is refused below.
  EXPECT_EQ(datum_schluessel("12/31/1999 - 23:59:60"), 19991231235960);
  EXPECT_LT(datum_schluessel("12/31/2001 - 23:59:59"), datum_schluessel("01/01/2002 - 00:00:00"));
  // The refused texts are near misses: one character short, one trailing space, month 13 or 00,
  // day 32, hour 24, a wrong separator, a letter among the digits, and day-first order.
  for (const char* bad :
       {"", "07/26/2002 - 12:34:5", "07/26/2002 - 12:34:56 ", "13/26/2002 - 12:34:56",
        "00/26/2002 - 12:34:56", "07/32/2002 - 12:34:56", "07/26/2002 - 24:00:00",
        "07/26/2002 _ 12:34:56", "07/2x/2002 - 12:34:56", "26.07.2002 - 12:34:56"})
    EXPECT_EQ(datum_schluessel(bad), -1) << bad;
}

TEST(report_listenseite, figures_as_people_read_them) {
  // The argument is already a percentage, not a fraction: 4 of 19 is 21.05 and shows as 21,1,
  // while 2.0 / 3.0 shows as 0,7 and not as 66,7.
  const std::pair<double, const char*> cases[] = {
      {4.0 / 19.0 * 100.0, "21,1 %"}, {12.5, "12,5 %"}, {0, "0,0 %"}, {100, "100,0 %"},
      {2.0 / 3.0, "0,7 %"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_prozent(v), text) << v;
  // 999 and 1000 stand on either side of the first grouping point, and 1234567 needs two of them.
  const std::pair<int64_t, const char*> counts[] = {
      {0, "0"}, {999, "999"}, {1000, "1.000"}, {30000, "30.000"}, {1234567, "1.234.567"}};
  for (const auto& [v, text] : counts) EXPECT_EQ(format_zahl(v), text) << v;
}

// The network's figures kept beside its rows: read back as written; a file
// of an earlier version without them, or a broken line of them, leaves them
// unknown and the rows as they are.
TEST(report_listenseite, kept_rows_carry_the_networks_figures) {
  listenban b;
  b.id = "4711";
  b.datum = "07/26/2002 - 12:34:56";
  b.nick = "Kessel";
  b.server = "Alpha";
  b.verstoesse = 3;
  const netzzahlen z{3, 150, 12};
  const std::string text = listenzeilen_text({b}, z);
  EXPECT_EQ(text, "pellmorvane listenzeilen 1\n#netz\t3\t150\t12\n"
                  "1\t4711\t07/26/2002 - 12:34:56\tKessel\tAlpha\t3\t\n");
  const std::string zeile = "1\t4711\t07/26/2002 - 12:34:56\tKessel\tAlpha\t3\t\n";
  const struct {
    const char* name;
    std::string bytes;
    int64_t server, spieler, cheater;
  } cases[] = {
      {"as written", text, 3, 150, 12},
      {"no server counted its players", listenzeilen_text({b}, netzzahlen{2, -1, 0}), 2, -1, 0},
      {"an earlier version's file", "pellmorvane listenzeilen 1\n" + zeile, 0, -1, 0},
      {"a broken line of figures", "pellmorvane listenzeilen 1\n#netz\t3\tx\t1\n" + zeile, 0, -1,
       0},
      {"negative counts", "pellmorvane listenzeilen 1\n#netz\t-1\t5\t1\n" + zeile, 0, -1, 0},
  };
  for (const auto& c : cases) {
    std::vector<listenban> l;
    netzzahlen gelesen;
    ASSERT_TRUE(listenzeilen_lesen(c.bytes, &l, &gelesen)) << c.name;
    ASSERT_EQ(l.size(), 1u) << c.name;
    EXPECT_EQ(l[0].nick, "Kessel") << c.name;
    EXPECT_EQ(gelesen.server, c.server) << c.name;
    EXPECT_EQ(gelesen.spieler, c.spieler) << c.name;
    EXPECT_EQ(gelesen.cheater, c.cheater) << c.name;
  }
}

// 30,000 bans of the engine's longest nicks and Steam IDs over two years and
// three servers stay under 6 MB.
TEST(report_listenseite, thirty_thousand_bans_stay_under_six_megabytes) {
  const std::string page = listenseite_text(viele_bans(30000), fakten());
  EXPECT_LT(page.size(), 6u * 1000 * 1000);
  std::printf("30000 Bans: %zu Bytes\n", page.size());
}

// A page of many pieces goes to its file as it is made: the file holds
// exactly the page made whole, nicks above ASCII among the rows.
TEST(report_listenseite, page_written_in_pieces_is_the_page_whole) {
  std::vector<listenzeile> zeilen = viele_bans(3000);
  for (size_t i = 0; i < zeilen.size(); i += 2)
    zeilen[i].nick = "J\xc3\xa4ger \xe4" + zeilen[i].nick;
  const std::string page = listenseite_text(zeilen, fakten());
  const std::string pfad = make_temp_dir("pvliste") + "/liste.htm";
  ersatz e;
  ASSERT_TRUE(ersatz_beginnen(pfad, &e));
  const std::string rest = listenseite_text(zeilen, fakten(), &e);
  EXPECT_LT(rest.size(), page.size() / 4);  // the rest went out in pieces
  ersatz_schreiben(e, rest);
  ASSERT_TRUE(ersatz_beenden(e));
  std::ifstream in(pfad, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), page);
  std::filesystem::remove_all(std::filesystem::path(pfad).parent_path());
}

#ifdef PV_HAVE_GUMBO

using table_texts = std::vector<std::vector<std::string>>;

// A function that returns a value cannot use ASSERT, so a missing table is only recorded here and
// null is returned. Callers check the result before they walk the table. The node belongs to the
// tree of the page passed in, so keep that object alive while using it.
const GumboNode* liste(const parsed& page) {
  const GumboNode* t = by_id(page.root(), "liste");
  EXPECT_NE(t, nullptr);
  return t;
}

// Every byte of the page is ASCII, and the parser meets no error in it.
void valid_ascii(const std::string& page, const parsed& p) {
  // ASSERT stops at the first byte outside ASCII instead of reporting thousands, but it leaves
  // only this helper: the calling test goes on.
  for (char c : page) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
  EXPECT_EQ(p.errors(), 0u);
}

TEST(report_listenseite, a_document_of_rows_links_and_counts_newest_first) {
  // In first-seen order of a sweep that starts in January: the 2001 bans of
  // the December logs come after the 2002 ones.
  const std::vector<listenzeile> zeilen = {
      zeile("STEAM_0:1:2345678", "Erster", "Kesselhaus", "07/26/2002 - 12:34:56", 3),
      zeile("345678", "Won-Spieler", "Kesselhaus", "07/26/2002 - 12:34:56"),
      zeile("STEAM_1:0:17", "Aufgehoben", "Werkstatt", "08/01/2002 - 09:00:00", 2, false),
      zeile("STEAM_0:0:99", "Dezember", "Werkstatt", "12/24/2001 - 18:00:01"),
      zeile("4711", "Ohne Datum", "Kesselhaus", "kein Datum"),
  };
  std::vector<listenzeile> mit_zuletzt = zeilen;
  mit_zuletzt[0].zuletzt = "08/30/2002 - 23:59:00";
  const std::string page = listenseite_text(mit_zuletzt, fakten());
  parsed p(page);
  valid_ascii(page, p);
  ASSERT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);

  const std::vector<const GumboNode*> html = all(p.root(), GUMBO_TAG_HTML);
  ASSERT_EQ(html.size(), 1u);
  EXPECT_STREQ(attr(html[0], "lang"), "de");
  std::vector<std::string> metas;
  for (const GumboNode* m : all(p.root(), GUMBO_TAG_META))
    metas.push_back(std::string(attr(m, "charset") ? attr(m, "charset") : "") + "|" +
                    (attr(m, "name") ? attr(m, "name") : "") + "|" +
                    (attr(m, "content") ? attr(m, "content") : ""));
  EXPECT_EQ(metas,
            (std::vector<std::string>{"utf-8||", "|viewport|width=device-width, initial-scale=1"}));
  EXPECT_EQ(text(all(p.root(), GUMBO_TAG_TITLE).at(0)), "Bans auf dem Kesselhaus");
  EXPECT_EQ(text(all(p.root(), GUMBO_TAG_H1).at(0)), "Bans auf dem Kesselhaus");
  EXPECT_NE(page.find("<p class=\"stand\">Stand: 03.09.2002 07:05 Uhr</p>"), std::string::npos);

  // Nothing comes from elsewhere: one inline style sheet, one inline script.
  const std::vector<const GumboNode*> icon = all(p.root(), GUMBO_TAG_LINK);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_STREQ(attr(icon[0], "href"), "data:,");
  EXPECT_TRUE(all(p.root(), GUMBO_TAG_IMG).empty());
  const std::vector<const GumboNode*> scripts = all(p.root(), GUMBO_TAG_SCRIPT);
  ASSERT_EQ(scripts.size(), 2u);
  for (const GumboNode* s : scripts) EXPECT_EQ(attr(s, "src"), nullptr);
  EXPECT_EQ(text(scripts[0]), listenseite_kopfskript);
  EXPECT_EQ(text(scripts[1]), listenseite_skript);
  const std::vector<const GumboNode*> styles = all(p.root(), GUMBO_TAG_STYLE);
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(text(styles[0]), listenseite_stil);
  for (const GumboNode* e : all(p.root(), GUMBO_TAG_UNKNOWN)) EXPECT_EQ(attr(e, "style"), nullptr);

  const GumboNode* zahlen = all(p.root(), GUMBO_TAG_UL).at(0);
  EXPECT_EQ(trimmed(text(zahlen)),
            "4 Bans auf diesem Server\n1 aufgehoben auf diesem Server\n1 Server, nur dieser\n"
            "19 Spieler gesehen auf diesem Server\n"
            "21,1 % Cheater unter den Spielern auf diesem Server");

  const GumboNode* t = liste(p);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(
      cells(t),
      (table_texts{
          {},  // the header row has th cells
          {"01.08.2002 09:00", "Aufgehoben", "STEAM_1:0:17", "Werkstatt", "2", "01.08.2002 09:00"},
          {"26.07.2002 12:34", "Won-Spieler", "345678", "Kesselhaus", "1", "26.07.2002 12:34"},
          {"26.07.2002 12:34", "Erster", "STEAM_0:1:2345678", "Kesselhaus", "3",
           "30.08.2002 23:59"},
          {"24.12.2001 18:00", "Dezember", "STEAM_0:0:99", "Werkstatt", "1", "24.12.2001 18:00"},
          {"kein Datum", "Ohne Datum", "4711", "Kesselhaus", "1", "kein Datum"},
      }));
  const std::vector<const GumboNode*> rows = all(t, GUMBO_TAG_TR);
  EXPECT_STREQ(attr(rows[1], "class"), "x");  // the lifted ban
  EXPECT_EQ(attr(rows[2], "class"), nullptr);

  // Steam IDs link to their profile with the [U:1:N] form as title; WON IDs do not link.
  struct link {
    std::string href, title, text;
    bool operator==(const link&) const = default;
  };
  const std::vector<const GumboNode*> base = all(p.root(), GUMBO_TAG_BASE);
  ASSERT_EQ(base.size(), 1u);
  const std::string profile = attr(base[0], "href");
  EXPECT_EQ(profile, "https://steamcommunity.com/profiles/");
  std::vector<link> links;
  for (const GumboNode* a : all(t, GUMBO_TAG_A))
    links.push_back({profile + attr(a, "href"), attr(a, "title"), text(a)});
  EXPECT_EQ(links, (std::vector<link>{
                       {profile + "76561197960265762", "[U:1:34]", "STEAM_1:0:17"},
                       {profile + "76561197964957085", "[U:1:4691357]", "STEAM_0:1:2345678"},
                       {profile + "76561197960265926", "[U:1:198]", "STEAM_0:0:99"},
                   }));

  // Header cells are buttons; the search box and the filter have labels.
  const std::vector<const GumboNode*> ths = all(t, GUMBO_TAG_TH);
  ASSERT_EQ(ths.size(), 6u);
  std::vector<std::string> heads;
  for (const GumboNode* th : ths) {
    const std::vector<const GumboNode*> b = all(th, GUMBO_TAG_BUTTON);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_STREQ(attr(b[0], "type"), "button");
    heads.push_back(text(b[0]));
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"Erstmals gesehen", "Nick", "ID", "Server",
                                             "Verstoesse", "Zuletzt gesehen"}));
  EXPECT_STREQ(attr(ths[0], "aria-sort"), "descending");
  std::vector<std::string> labelled;
  for (const GumboNode* l : all(p.root(), GUMBO_TAG_LABEL))
    if (const char* f = attr(l, "for")) labelled.emplace_back(f);
  EXPECT_EQ(labelled, (std::vector<std::string>{"q", "srv"}));
  EXPECT_NE(by_id(p.root(), "q"), nullptr);
  std::vector<std::string> options;
  for (const GumboNode* o : all(by_id(p.root(), "srv"), GUMBO_TAG_OPTION))
    options.push_back(text(o) + "=" + attr(o, "value"));
  EXPECT_EQ(options, (std::vector<std::string>{"Alle Server=", "Kesselhaus=Kesselhaus",
                                               "Werkstatt=Werkstatt"}));
  EXPECT_NE(by_id(p.root(), "auf"), nullptr);  // the toggle of lifted bans

  const GumboNode* footer = all(p.root(), GUMBO_TAG_FOOTER).at(0);
  EXPECT_EQ(text(footer), "erstellt mit Pellmorvane Version 1.35");
  EXPECT_STREQ(attr(all(footer, GUMBO_TAG_A).at(0), "href"),
               "https://pellmorvane.example.org/tool/");
}

TEST(report_listenseite, steam_profiles_at_the_bounds_of_the_account_number) {
  struct idcase {
    const char* id;
    const char* profile;  // null: no Steam ID, no link
    const char* title;
  };
  const idcase cases[] = {
      {"STEAM_0:1:0", "76561197960265729", "[U:1:1]"},
      {"STEAM_0:0:1", "76561197960265730", "[U:1:2]"},
      {"STEAM_5:1:2147483647", "76561202255233023", "[U:1:4294967295]"},
      {"STEAM_0:0:2147483647", "76561202255233022", "[U:1:4294967294]"},
      {"STEAM_0:0:2147483648", nullptr, nullptr},  // account 2^32: none
      {"STEAM_0:0:0", nullptr, nullptr},           // account 0: none
      {"[U:1:11]", "76561197960265739", "[U:1:11]"},
      {"76561197960265739", "76561197960265739", "[U:1:11]"},  // the account's profile number
      {"1", nullptr, nullptr},
  };
  for (const idcase& c : cases) {
    const std::vector<listenzeile> zeilen = {zeile(c.id, "N", "S", "07/26/2002 - 12:34:56")};
    const std::string page = listenseite_text(zeilen, fakten());
    parsed p(page);
    const GumboNode* t = liste(p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cells(t).at(1).at(2), c.id);
    const std::vector<const GumboNode*> a = all(t, GUMBO_TAG_A);
    if (c.profile == nullptr) {
      EXPECT_TRUE(a.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(a.size(), 1u) << c.id;
    EXPECT_STREQ(attr(a[0], "href"), c.profile);
    EXPECT_STREQ(attr(a[0], "title"), c.title);
  }
  EXPECT_EQ(steamid64_base + 4294967295u, 76561202255233023u);
}

// Players' texts show as text wherever they stand, in a cell or in the server
// filter, and add no element; the title is escaped too.
TEST(report_listenseite, hostile_texts_show_as_text_and_add_no_element) {
  // The unreadable date keeps the chart out of this page, as it does in the pages below. Chart
  // bars also count as unknown elements, so a readable date on one side only would upset the
  // comparison.
  const std::vector<listenzeile> ruhig = {zeile("STEAM_0:1:5", "Nick", "Server", "kein Datum")};
  const size_t baseline =
      all(parsed(listenseite_text(ruhig, fakten())).root(), GUMBO_TAG_UNKNOWN).size();
  // The samples try to close a script, an attribute, the table and a style, or to open a comment.
  // The fourth is already escaped and must be escaped again, or it would show as other characters
  // than were typed. The last mixes a single Latin-1 byte with a valid UTF-8 sequence.
  const std::string hostile[] = {
      "</script><script>alert(1)</script>",
      "\"><img src=x onerror=alert(1)>",
      "<td></tr></tbody></table><iframe src=//x>",
      "&lt;b&gt; & &amp; &#60;",
      "<!-- x",
      "a<b>c</b>\"d\"'e'",
      "</textarea></style><svg onload=alert(1)>",
      "J\xe4ger \xf0\x9f\x98\x80",
  };
  for (const std::string& h : hostile) {
    std::vector<listenzeile> zeilen = {zeile("STEAM_0:1:5", h, h, h)};
    listenfakten f = fakten();
    f.titel = h;
    const std::string page = listenseite_text(zeilen, f);
    parsed p(page);
    valid_ascii(page, p);
    EXPECT_EQ(all(p.root(), GUMBO_TAG_UNKNOWN).size(), baseline) << h;
    EXPECT_EQ(all(p.root(), GUMBO_TAG_SCRIPT).size(), 2u) << h;
    EXPECT_TRUE(all(p.root(), GUMBO_TAG_IMG).empty()) << h;
    EXPECT_TRUE(all(p.root(), GUMBO_TAG_IFRAME).empty()) << h;
    // As a browser shows it: UTF-8 of the characters, whichever encoding came in.
    const std::string shown = h == hostile[7] ? "J\xc3\xa4ger \xf0\x9f\x98\x80" : h;
    const GumboNode* t = liste(p);
    ASSERT_NE(t, nullptr);
    const table_texts c = cells(t);
    // The header and one ban: a text that closed its row or opened another would change this
    // number.
    ASSERT_EQ(c.size(), 2u) << h;
    EXPECT_EQ(c[1][0], trimmed(shown)) << h;  // an unreadable date stands as it is
    EXPECT_EQ(text(all(t, GUMBO_TAG_TD).at(1)), shown) << h;
    EXPECT_EQ(text(all(t, GUMBO_TAG_TD).at(3)), shown) << h;
    // Option 0 is the entry for all servers, so the server's own entry is option 1.
    const GumboNode* option = all(by_id(p.root(), "srv"), GUMBO_TAG_OPTION).at(1);
    EXPECT_EQ(text(option), shown) << h;
    EXPECT_EQ(attr(option, "value"), shown) << h;
    EXPECT_EQ(text(all(p.root(), GUMBO_TAG_TITLE).at(0)), shown) << h;
  }
}

// A nick's bytes follow the old page's rules: control bytes but tab as '?',
// the control codes U+0080 to U+009F as U+FFFD, the engine's cut last character dropped.
TEST(report_listenseite, nick_bytes_follow_the_old_pages_rules) {
  const std::string a28(28, 'a');
  // The first literal is split because a hex escape takes all hex digits after it, and "\x01b"
  // would be one character. In the third case, 28 letters, a two-byte character and a lone lead
  // byte make 31 bytes, and the incomplete end is dropped. The fourth is also 31 bytes long but
  // ends in a whole character, so it stays.
  const std::pair<std::string, std::string> cases[] = {
      {"a\x01"
       "b\x7f"
       "\tc",
       "a?b?\tc"},
      {"x\xc2\x80y", "x\xef\xbf\xbdy"},
      {a28 + "\xc3\xa4\xe2", a28 + "\xc3\xa4"},
      {a28 + "\xc3\xa4" + "b", a28 + "\xc3\xa4" + "b"},
  };
  for (const auto& [nick, shown] : cases) {
    const std::vector<listenzeile> zeilen = {zeile("1", nick, "S", "07/26/2002 - 12:34:56")};
    const std::string page = listenseite_text(zeilen, fakten());
    parsed p(page);
    valid_ascii(page, p);
    EXPECT_EQ(text(all(liste(p), GUMBO_TAG_TD).at(1)), shown) << nick;
  }
}

// The bars' tooltips of a chart.
std::vector<std::string> balken(const GumboNode* svg) {
  std::vector<std::string> bars;
  for (const GumboNode* r : all(svg, GUMBO_TAG_UNKNOWN))
    if (std::string_view(r->v.element.original_tag.data, r->v.element.original_tag.length)
            .starts_with("<rect"))
      bars.push_back(text(r));
  return bars;
}

// The chart counts each ban in its first sighting's month: the twelve months
// up to the run's, or up to the newest ban's when the logs are older, never
// before the oldest ban's month.
TEST(report_listenseite, chart_of_new_bans_per_month) {
  struct chartcase {
    const char* name;
    std::vector<const char*> daten;
    int run_jahr, run_monat;        // month 1..12
    std::vector<std::string> bars;  // the bars' tooltips
    std::vector<std::string> y;     // the labels of the y axis
  };
  const chartcase cases[] = {
      {"months the logs hold",
       {"07/26/2002 - 12:34:56", "07/01/2002 - 00:00:00", "05/31/2002 - 23:59:59"},
       2002,
       7,
       {"Mai 2002: 1", "Jun 2002: 0", "Jul 2002: 2"},
       {"0", "1", "2"}},
      {"up to the run's month",
       {"07/26/2002 - 12:34:56"},
       2002,
       9,
       {"Jul 2002: 1", "Aug 2002: 0", "Sep 2002: 0"},
       {"0", "1"}},
      {"logs older than a year",
       {"07/26/2002 - 12:34:56", "01/02/2001 - 12:00:00", "08/01/2001 - 12:00:00"},
       2026,
       12,
       {"Aug 2001: 1", "Sep 2001: 0", "Okt 2001: 0", "Nov 2001: 0", "Dez 2001: 0", "Jan 2002: 0",
        "Feb 2002: 0", "Mrz 2002: 0", "Apr 2002: 0", "Mai 2002: 0", "Jun 2002: 0", "Jul 2002: 1"},
       {"0", "1"}},
  };
  for (const chartcase& c : cases) {
    std::vector<listenzeile> zeilen;
    for (const char* d : c.daten) zeilen.push_back(zeile("1", "N", "S", d));
    zeilen.push_back(zeile("2", "N", "S", "kein Datum"));
    listenfakten f = fakten();
    f.stand.tm_year = c.run_jahr - 1900;
    f.stand.tm_mon = c.run_monat - 1;
    const std::string page = listenseite_text(zeilen, f);
    parsed p(page);
    EXPECT_EQ(p.errors(), 0u) << c.name;
    const std::vector<const GumboNode*> svg = all(p.root(), GUMBO_TAG_SVG);
    ASSERT_EQ(svg.size(), 1u) << c.name;
    EXPECT_STREQ(attr(svg[0], "role"), "img");
    EXPECT_EQ(attr(svg[0], "class"), nullptr) << c.name;
    std::vector<std::string> y;
    for (const GumboNode* r : all(svg[0], GUMBO_TAG_UNKNOWN))
      if (const char* a = attr(r, "text-anchor"); a != nullptr && std::string(a) == "end")
        y.push_back(text(r));
    EXPECT_EQ(balken(svg[0]), c.bars) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
  }
  // No readable date: no chart, a line that says so.
  const std::vector<listenzeile> ohne = {zeile("1", "N", "S", "kein Datum")};
  parsed p(listenseite_text(ohne, fakten()));
  EXPECT_TRUE(all(p.root(), GUMBO_TAG_SVG).empty());
}

// Lifted bans are left out of the chart; a second chart that counts them
// stands beside it for the toggle that shows them in the table.
TEST(report_listenseite, chart_leaves_lifted_bans_out_and_has_them_behind_the_toggle) {
  struct liftcase {
    const char* name;
    std::vector<listenzeile> zeilen;
    std::vector<std::string> d0, d1;  // empty d0: no bar, the line that says so
  };
  const liftcase cases[] = {
      {"one of three lifted",
       {zeile("1", "N", "S", "07/26/2002 - 12:34:56"),
        zeile("2", "N", "S", "07/27/2002 - 12:34:56", 1, false),
        zeile("3", "N", "S", "08/01/2002 - 12:34:56", 1, false)},
       {"Jul 2002: 1", "Aug 2002: 0", "Sep 2002: 0"},
       {"Jul 2002: 2", "Aug 2002: 1", "Sep 2002: 0"}},
      {"only lifted bans",
       {zeile("2", "N", "S", "08/01/2002 - 12:34:56", 1, false)},
       {},
       {"Aug 2002: 1", "Sep 2002: 0"}},
  };
  for (const liftcase& c : cases) {
    parsed p(listenseite_text(c.zeilen, fakten()));
    EXPECT_EQ(p.errors(), 0u) << c.name;
    const std::vector<const GumboNode*> svg = all(p.root(), GUMBO_TAG_SVG);
    ASSERT_EQ(svg.size(), c.d0.empty() ? 1u : 2u) << c.name;
    const GumboNode* d1 = svg.back();
    EXPECT_STREQ(attr(d1, "class"), "d1") << c.name;
    EXPECT_EQ(balken(d1), c.d1) << c.name;
    if (c.d0.empty()) {
      const GumboNode* leer = all(p.root(), GUMBO_TAG_P).at(1);
      EXPECT_STREQ(attr(leer, "class"), "d0");
      EXPECT_EQ(text(leer), "Keine Bans mit lesbarem Datum.");
    } else {
      EXPECT_STREQ(attr(svg[0], "class"), "d0") << c.name;
      EXPECT_EQ(balken(svg[0]), c.d0) << c.name;
    }
  }
}

// The figures are this server's, or with a store the network's, and each
// says which; the network's servers come from the store, else from its rows.
TEST(report_listenseite, figures_name_their_scope) {
  const std::vector<listenzeile> zeilen = {
      zeile("4711", "A", "Kesselhaus", "07/26/2002 - 12:34:56"),
      zeile("4712", "B", "Werkstatt", "07/26/2002 - 12:34:56"),
      zeile("4713", "C", "Werkstatt", "07/26/2002 - 12:34:56", 1, false),
  };
  struct scopecase {
    const char* name;
    bool netz;
    int64_t server, spieler;
    double anteil;
    const char* zahlen;
  };
  const scopecase cases[] = {
      {"this server", false, 0, 1234, 2.5,
       "2 Bans auf diesem Server\n1 aufgehoben auf diesem Server\n1 Server, nur dieser\n"
       "1.234 Spieler gesehen auf diesem Server\n2,5 % Cheater unter den Spielern auf diesem "
       "Server"},
      {"the network", true, 5, 30000, 0.1,
       "2 Bans im Netz\n1 aufgehoben im Netz\n5 Server im Netz\n30.000 Spieler gesehen im "
       "Netz\n0,1 % Cheater unter den Spielern im Netz"},
      {"the network's servers from its rows", true, 0, 7, 0.0 / 0.0,
       "2 Bans im Netz\n1 aufgehoben im Netz\n2 Server im Netz\n7 Spieler gesehen im Netz"},
      {"no server counted its players", true, 5, -1, 0.0 / 0.0,
       "2 Bans im Netz\n1 aufgehoben im Netz\n5 Server im Netz"},
  };
  for (const scopecase& c : cases) {
    listenfakten f = fakten();
    f.netz = c.netz;
    f.server = c.server;
    f.spieler = c.spieler;
    f.anteil = c.anteil;
    parsed p(listenseite_text(zeilen, f));
    EXPECT_EQ(trimmed(text(all(p.root(), GUMBO_TAG_UL).at(0))), c.zahlen) << c.name;
  }
}

TEST(report_listenseite, no_bans_no_title_no_players) {
  listenfakten f = fakten();
  f.titel.clear();
  f.spieler = 0;
  f.anteil = 0.0 / 0.0;
  const std::string page = listenseite_text({}, f);
  parsed p(page);
  valid_ascii(page, p);
  EXPECT_EQ(cells(liste(p)).size(), 1u);
  EXPECT_EQ(by_id(p.root(), "auf"), nullptr);
  EXPECT_EQ(text(all(p.root(), GUMBO_TAG_TITLE).at(0)), "Banliste");
  EXPECT_EQ(trimmed(text(all(p.root(), GUMBO_TAG_UL).at(0))),
            "0 Bans auf diesem Server\n1 Server, nur dieser\n0 Spieler gesehen auf diesem Server");
}

#else

// Without the parser the tests above are not compiled, and this one reports them as skipped so
// that their absence shows in the results.
TEST(report_listenseite, needs_the_html_parser) { GTEST_SKIP() << "libgumbo-dev is not installed"; }

#endif

}  // namespace
