// End-to-end runs on servers of today: Steam IDs banned and counted as players,
// WON and Steam IDs mixed, cheaters without a bannable ID named by count, nicks
// in any encoding on the page.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"

namespace {

// The engine's violation and connection lines with any ID text.
std::string violation(const std::string& time, const std::string& nick, const std::string& id) {
  return violation_line(nick, "8", id, "08/05/2013 - " + time,
                        " was detected cheating and dropped from the server.");
}
std::string connection(const std::string& nick, const std::string& id) {
  return connection_line(id, nick, "08/05/2013 - 20:50:01", "8", "10.0.0.9:27005");
}

TEST(report_steam_e2e, steam_cheaters_are_banned_and_players_counted) {
  serverdir dir;
  dir.write("pvconfig.txt", "servername Kesselhaus\n");
  std::string log;
  for (const char* id : {"STEAM_0:1:2345678", "STEAM_1:1:2345678", "STEAM_0:0:11", "STEAM_0:1:5",
                         "STEAM_ID_PENDING", "STEAM_ID_LAN", "BOT", "HLTV", "STEAM_0:0:11"})
    log += connection("Blah", id);
  log += violation("20:51:40", "Blah", "STEAM_0:1:2345678");
  log += violation("20:52:00", "Other", "STEAM_0:0:11");
  log += violation("20:53:00", "Blah", "STEAM_0:1:2345678");
  dir.write("logs/L0805000.log", log);
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("pvban.cfg"),
            "//08/05/2013 - 20:51:40 - Nickname: Blah - Logname: L0805000.log\n"
            "banid 0.0 STEAM_0:1:2345678\n\n"
            "//08/05/2013 - 20:52:00 - Nickname: Other - Logname: L0805000.log\n"
            "banid 0.0 STEAM_0:0:11\n\n");
  // Three accounts: 4691357 (in two universes), 22 and 11.
  EXPECT_TRUE(ends_with(r.out, "\n -> Kesselhaus Cheaterstatistik:\n"
                               " --> von 3 versch. Spielern haben 2 gecheatet (66.6667 %)\n"
                               " --> 2 Cheater pro Tag\n"
                               "\n -> Erstelle Ban-Datei...done!\n\n"))
      << r.out;
}

// The successor engine logs an account as [U:1:N]: banned as logged, one
// account and one player with its STEAM_ spellings, exempted under any.
TEST(report_steam_e2e, successor_ids_are_banned_as_logged_and_one_account_with_steam_ids) {
  serverdir dir;
  dir.write("pvconfig.txt", "servername Kesselhaus\n");
  dir.write("pvunban.txt", "STEAM_0:0:11\n");
  dir.write("logs/L0805000.log",
            connection("Blah", "[U:1:4691357]") + connection("Blah", "STEAM_0:1:2345678") +
                connection("Other", "[U:1:22]") + connection("Third", "U:1:23") +
                violation("20:51:40", "Blah", "[U:1:4691357]") +
                violation("20:52:00", "Other", "[U:1:22]") +
                violation("20:53:00", "Blah", "STEAM_1:1:2345678") +
                violation("20:54:00", "Third", "U:1:23"));
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("pvban.cfg"),
            "//08/05/2013 - 20:51:40 - Nickname: Blah - Logname: L0805000.log\n"
            "banid 0.0 [U:1:4691357]\n\n"
            "//aufgehoben laut ../pvunban.txt\nremoveid STEAM_0:0:11\n\n");
  // Accounts 4691357, 22 and 23; "U:1:23" is no ID the ban file writes.
  EXPECT_TRUE(contains(r.out, " --> von 3 versch. Spielern haben 3 gecheatet (100 %)\n")) << r.out;
  EXPECT_TRUE(ends_with(r.out, " -> 1 Cheater ohne gueltige ID nicht gebannt\n"
                               " -> 1 Cheater laut ../pvunban.txt nicht gebannt\n\n"))
      << r.out;
}

TEST(report_steam_e2e, won_and_steam_ids_mixed_and_unbannable_ones_counted) {
  serverdir dir;
  dir.write("pvconfig.txt", "servername Kesselhaus\n");
  dir.write("logs/L0726000.log",
            connection("Old", "11") + connection("New", "STEAM_0:1:5") + connection("Zero", "0") +
                violation("12:00:00", "Old", "11") + violation("12:00:01", "New", "STEAM_0:1:5") +
                violation("12:00:02", "Zero", "0") + violation("12:00:03", "Zeros", "000") +
                violation("12:00:04", "Pending", "STEAM_ID_PENDING") +
                violation("12:00:05", "Last", "4711815"));
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("pvban.cfg"),
            "//08/05/2013 - 12:00:00 - Nickname: Old - Logname: L0726000.log\nbanid 0.0 11\n\n"
            "//08/05/2013 - 12:00:01 - Nickname: New - Logname: L0726000.log\n"
            "banid 0.0 STEAM_0:1:5\n\n"
            "//08/05/2013 - 12:00:05 - Nickname: Last - Logname: L0726000.log\n"
            "banid 0.0 4711815\n\n");
  // WON ID 11 and Steam account 11 are two players; ID 0 is none.
  EXPECT_NE(r.out.find(" --> von 2 versch. Spielern haben 6 gecheatet (300 %)\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(ends_with(r.out, "\n -> Erstelle Ban-Datei...done!\n"
                               " -> 3 Cheater ohne gueltige ID nicht gebannt\n\n"))
      << r.out;
}

// Whatever a nick holds, every line of the ban file is empty, a comment, or a
// ban of one valid ID, and no cheater is left out for his nick.
TEST(report_steam_e2e, hostile_nicks_leave_every_line_in_its_place) {
  serverdir dir;
  dir.write("pvconfig.txt", "servername Kesselhaus\n");
  const std::string nicks[] = {"cr\rnick", std::string("nul\0nick", 8), "vt\vnick",
                               "semi;quit;nick", "del\x7f\x1bnick"};
  std::string log;
  for (size_t i = 0; i < std::size(nicks); ++i)
    log += violation("12:00:0" + std::to_string(i), nicks[i], "STEAM_0:1:" + std::to_string(i + 1));
  dir.write("logs/L0726000.log", log);
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string ban = dir.read("pvban.cfg");
  const std::vector<std::string> lines = split_lines(ban);
  ASSERT_EQ(lines.size(), 15u) << ban;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    for (unsigned char c : l) EXPECT_TRUE(c >= 0x20 && c != 0x7f && c != ';') << l;
    if (i % 3 == 0) {
      EXPECT_EQ(l.substr(0, 2), "//") << l;
    } else if (i % 3 == 1) {
      EXPECT_EQ(l, "banid 0.0 STEAM_0:1:" + std::to_string(i / 3 + 1));
    } else {
      EXPECT_EQ(l, "");
    }
  }
  EXPECT_EQ(lines[3], "//08/05/2013 - 12:00:01 - Nickname: nul?nick - Logname: L0726000.log");
  EXPECT_EQ(lines[9], "//08/05/2013 - 12:00:03 - Nickname: semi,quit,nick - Logname: L0726000.log");
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle Ban-Datei...done!\n\n")) << r.out;
}

// Nicks of old and new clients and a setting reach the page as ASCII with
// numeric references; the ban file and the console keep the raw bytes.
TEST(report_steam_e2e, page_carries_every_nick_as_ascii) {
  serverdir dir;
  dir.write("pvconfig.txt", "servername K\xe4sselhaus\nhtmlpfad " + dir.root() + "/www/\n");
  dir.write("www/.keep", "");
  struct nickcase {
    std::string bytes;
    std::string cell;
  };
  const nickcase nicks[] = {
      {"M\xfcller", "M&#252;ller"},       // Latin-1
      {"J\xc3\xa4ger", "J&#228;ger"},     // UTF-8
      {"x\xe2\x82y", "x&#226;&#8218;y"},  // broken UTF-8
      {"\xc0\xaf", "&#192;&#175;"},       // overlong UTF-8
      {"\xf0\x9f\x98\x80", "&#128512;"},  // four bytes
  };
  std::string log;
  for (size_t i = 0; i < std::size(nicks); ++i)
    log += violation("21:00:0" + std::to_string(i), nicks[i].bytes,
                     "STEAM_0:0:" + std::to_string(i + 1));
  dir.write("logs/L0805000.log", log);
  run_result r = dir.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = dir.read("pvban.htm");
  for (unsigned char c : page) ASSERT_LT(c, 0x80) << page;
  for (const nickcase& n : nicks)
    EXPECT_TRUE(contains(page, "<font size=>" + n.cell + "</font>")) << n.cell << "\n" << page;
  EXPECT_TRUE(contains(page, "> <b>K&#228;sselhaus</b>"));
  const std::string ban = dir.read("pvban.cfg");
  for (const nickcase& n : nicks)
    EXPECT_TRUE(contains(ban, "Nickname: " + n.bytes + " - Logname")) << n.bytes;
  EXPECT_TRUE(contains(r.out, " -> Servername : K\xe4sselhaus\n")) << r.out;
}

}  // namespace
