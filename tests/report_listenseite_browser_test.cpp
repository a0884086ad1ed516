// The ban list page in headless chromium: from a file and over HTTP under the
// documented Content-Security-Policy, search, sort, pages, an ID in any
// spelling, screenshots at 360 px and on a desktop, and the times a large
// page takes (tests/listenseite_browser.py does the browsing).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/seitentext.h"
#include "listenseite_rows.h"
#include "report/listenseite.h"
#include "serverdir.h"
#include "storefix.h"
#include "suchtabelle.h"

namespace {

namespace fs = std::filesystem;

bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path == nullptr ? "/usr/bin:/bin" : path;
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find(':', at);
    if (end == std::string::npos) end = rest.size();
    const std::string file = rest.substr(at, end - at) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// 258 bans over fourteen months on three servers (one with two blanks in its
// name): three nicks with "Zweiter" in them, a lifted ban, WON IDs, and nicks
// that try to run a script.
std::vector<listenzeile> kleine_liste() {
  const char* const server[] = {"Kesselhaus", "Werkstatt", "Dach  boden"};
  std::vector<listenzeile> z;
  for (int i = 0; i < 250; ++i) {
    char datum[32];
    std::snprintf(datum, sizeof datum, "%02d/%02d/%04d - %02d:%02d:00", (i / 18) % 12 + 1,
                  i % 27 + 1, 2001 + i / 216, i % 24, i % 60);
    const std::string nick = std::string(i % 3 == 0   ? "Spieler "
                                         : i % 3 == 1 ? "Gast_"
                                                      : "Ace") +
                             std::to_string(i * 37 % 1000);
    const std::string id =
        i % 5 == 0 ? std::to_string(100000 + i * 13)
                   : "STEAM_0:" + std::to_string(i % 2) + ":" + std::to_string(3000000 + i * 7919);
    listenzeile r = zeile(id, nick, server[i % 3], datum, i % 17 + 1);
    r.zuletzt = datum;
    z.push_back(r);
  }
  z.push_back(zeile("STEAM_0:1:2345678", "Zweiter", "Kesselhaus", "02/10/2002 - 20:15:00", 4));
  z.push_back(zeile("STEAM_0:0:424242", "zweiter Mann", "Werkstatt", "01/03/2002 - 10:00:00"));
  z.push_back(zeile("654321", "DerZweiterWon", "Dach  boden", "11/11/2001 - 11:11:11", 2));
  z.push_back(
      zeile("STEAM_0:1:777", "Aufgehobener", "Kesselhaus", "02/01/2002 - 08:00:00", 1, false));
  z.push_back(zeile("STEAM_0:0:31337", "<script>window.pwned=1</script>", "Kesselhaus",
                    "01/20/2002 - 18:00:00"));
  z.push_back(zeile("STEAM_0:1:31337", "\"><img src=x onerror=window.pwned=1>", "Dach  boden",
                    "01/21/2002 - 18:00:00"));
  z.push_back(
      zeile("STEAM_0:0:8080", "J\xe4ger & S\xc3\xb6hne", "Werkstatt", "02/05/2002 - 12:00:00"));
  z.push_back(zeile("24680", "</td></tr></table>&amp;", "Werkstatt", "12/31/2001 - 23:59:59"));
  // Temporary bans by hand, with reasons: their ends sort as times, across
  // the turn of a year and of a month.
  const struct {
    size_t zeile;
    int64_t bis;
    const char* grund;
  } hand[] = {{3, 1767225600, "Wallhack"},
              {10, 1735689540, "aimbot"},
              {17, 1738368000, "<b>Zuschauer</b>"},
              {24, 1735603200, ""}};
  for (const auto& h : hand) {
    z[h.zeile].bis = h.bis;
    z[h.zeile].grund = h.grund;
  }
  return z;
}

// Nicks around U, V and W (a Latin-1 and a UTF-8 umlaut among them), counts
// that sort otherwise as text, and a lifted ban in a month of its own.
std::vector<listenzeile> sortierliste() {
  return {
      zeile("4701", "Wolf", "Kesselhaus", "08/03/2002 - 10:00:00", 3),
      zeile("4702", "\xdcnal", "Kesselhaus", "08/02/2002 - 10:00:00", 2),
      zeile("4703", "Vera", "Kesselhaus", "08/01/2002 - 10:00:00", 1),
      zeile("4704", "Uwe", "Kesselhaus", "07/03/2002 - 10:00:00", 100),
      zeile("4705", "Ubbo", "Kesselhaus", "07/02/2002 - 10:00:00", 10),
      zeile("4706", "anna", "Kesselhaus", "07/01/2002 - 10:00:00", 9),
      zeile("4707", "\303\234bel", "Kesselhaus", "06/01/2002 - 10:00:00", 1, false),
  };
}

// A UTF-8 text as a JSON string, ASCII only.
std::string json_text(std::string_view t) {
  std::string out = "\"";
  for (size_t i = 0, n = 0; i < t.size(); i += n) {
    const uint32_t cp = seiten_zeichen(t, i, &n);
    char buf[8];
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp >= 0x7f) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out += static_cast<char>(cp);
    }
  }
  return out + '"';
}

// The page of the store that -suche's table of queries is tested on
// (tests/suchtabelle.h), its rows as a run's ban list page has them, and
// that table for the script.
std::string suchseite(std::string* tabelle) {
  teststore st("sqlite");
  std::string grund;
  banstore* s = store_open(st.wert(), true, &grund);
  std::vector<listenban> bans;
  EXPECT_TRUE(s != nullptr && suchstore_fuellen(s, &grund) && store_listenseite(s, &bans, &grund))
      << grund;
  store_close(s);
  std::vector<listenzeile> z;
  z.reserve(bans.size());
  for (const listenban& b : bans) z.push_back(zeile(b.id, b.nick, b.server, b.datum));
  *tabelle = "[";
  for (const suchfall& f : suchfaelle) {
    if (tabelle->size() > 1) *tabelle += ",\n  ";
    *tabelle += "[" + json_text(f.text) + ", [";
    for (size_t i = 0; i < f.ids.size(); ++i) *tabelle += (i ? ", " : "") + json_text(f.ids[i]);
    *tabelle += "]]";
  }
  *tabelle += "]";
  return listenseite_text(z, fakten());
}

TEST(report_listenseite_browser, search_sort_pages_and_screenshots_in_chromium) {
  if (!on_path("python3")) GTEST_SKIP() << "python3 is not installed (tools/install-deps.sh)";

  const fs::path dir = fs::path(PV_BUILD_DIR) / "artefakte" / "listenseite";
  fs::create_directories(dir);
  const std::vector<listenzeile> klein = kleine_liste();
  write(dir / "klein.htm", listenseite_text(klein, fakten()));
  write(dir / "sortierung.htm", listenseite_text(sortierliste(), fakten()));
  write(dir / "gross.htm", listenseite_text(viele_bans(30000), fakten()));
  std::string suchtabelle;
  write(dir / "suche.htm", suchseite(&suchtabelle));
  write(dir / "erwartung.json", R"({
 "zeilen": )" + std::to_string(klein.size()) +
                                    R"(,
 "nick": "Zweiter", "nick_zeilen": 3,
 "server": "Dach  boden",
 "id": "STEAM_0:1:2345678",
 "id_schreibweisen": ["STEAM_0:1:2345678", "STEAM_1:1:2345678", "steam_0:1:2345678",
                      "[U:1:4691357]", "U:1:4691357", "76561197964957085"],
 "aufgehoben": "STEAM_0:1:777",
 "gross_suche": "Namen_12345",
 "sortierung": {
  "nicks": ["anna", "Ubbo", "\u00dcnal", "Uwe", "Vera", "Wolf"],
  "nicks_mit_aufgehobenen": ["anna", "Ubbo", "\u00dcbel", "\u00dcnal", "Uwe", "Vera", "Wolf"],
  "verstoesse": ["100", "10", "9", "3", "2", "1"],
  "diagramm": ["Jul 2002: 3", "Aug 2002: 3", "Sep 2002: 0"],
  "diagramm_mit_aufgehobenen": ["Jun 2002: 1", "Jul 2002: 3", "Aug 2002: 3", "Sep 2002: 0"]
 },
 "suchtabelle": )" + suchtabelle + R"(
})");

  const run_result r =
      run_program(dir.string(), {"/usr/bin/env", "python3",
                                 std::string(PV_SOURCE_DIR) + "/tests/listenseite_browser.py",
                                 dir.string(), std::string(PV_SOURCE_DIR) + "/readme.txt",
                                 std::string(PV_SOURCE_DIR) + "/docs/pellmorvane.1"});
  std::printf("%s%s", r.out.c_str(), r.err.c_str());
  // Without chromium the script still checks the documented hashes, then
  // says why it browsed nothing.
  if (r.status == 77) GTEST_SKIP() << r.out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(dir / "listenseite-desktop.png"));
  EXPECT_TRUE(fs::exists(dir / "listenseite-360px.png"));
}

}  // namespace
