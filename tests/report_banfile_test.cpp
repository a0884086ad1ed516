// Tests of the ban file: entry form, which IDs are banned, order, the defused
// comment line and the file written beside the log directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "registry/unbanlist.h"
#include "report/banplan.h"
#include "report/report.h"
#include "report_state.h"
#include "serverdir.h"
#include "store/store.h"

namespace {

// Fills a list of cheaters through add() and compares what banfile_text() makes of it byte for
// byte. Records that get no ban are asked back through ungebannte_cheater(), which reads the same
// list, so the two results are checked against each other. The last two tests let banfile() write
// the real file into a server directory and read it back.
class report_banfile : public report_state {};

const record_texts kessel{"07/26/2002 - 21:15:03", "Kesselflicker", "4711815", "L0726002.log"};

TEST_F(report_banfile, no_cheaters_give_an_empty_file) {
  EXPECT_EQ(banfile_text(banplan_machen()), "");
}

TEST_F(report_banfile, one_entry_is_comment_ban_and_empty_line) {
  add(kessel);
  EXPECT_EQ(banfile_text(banplan_machen()),
            "//07/26/2002 - 21:15:03 - Nickname: Kesselflicker - Logname: L0726002.log\n"
            "banid 0.0 4711815\n"
            "\n");
}

TEST_F(report_banfile, entries_keep_list_order_and_fields_verbatim) {
  add({"07/27/2002 - 01:00:00", "Zed / - Logname: x", "999", "L0727001.log"});
  add({"07/26/2002 - 00:00:01", "  a  b  ", "0345678", "L0726000.log"});
  add({"", "", "1", ""});
  EXPECT_EQ(banfile_text(banplan_machen()),
            "//07/27/2002 - 01:00:00 - Nickname: Zed / - Logname: x - Logname: L0727001.log\n"
            "banid 0.0 999\n\n"
            "//07/26/2002 - 00:00:01 - Nickname:   a  b   - Logname: L0726000.log\n"
            "banid 0.0 0345678\n\n"
            "// - Nickname:  - Logname: \n"
            "banid 0.0 1\n\n");
}

TEST_F(report_banfile, only_won_and_steam_ids_are_banned_and_the_others_are_listed) {
  const std::vector<std::string> left_out = {"",
                                             "0",
                                             "000",
                                             "12a",
                                             " 12",
                                             "12\n",
                                             "-12",
                                             "1 2",
                                             "STEAM_ID_PENDING",
                                             "STEAM_ID_LAN",
                                             "VALVE_ID_LAN",
                                             "BOT",
                                             "HLTV",
                                             "STEAM_0:0:0",
                                             "STEAM_6:1:5",
                                             "STEAM_0:0:2147483648",
                                             "STEAM_0:1:5 "};
  const std::string good_a = "//d - Nickname: first - Logname: l\nbanid 0.0 1\n\n";
  const std::string good_b = "//d - Nickname: last - Logname: l\nbanid 0.0 2\n\n";
  for (const std::string& id : left_out) {
    clear_list();
    add({"d", "first", "1", "l"});
    add({"d", "odd", id, "l"});
    add({"d", "last", "2", "l"});
    EXPECT_EQ(banfile_text(banplan_machen()), good_a + good_b) << "wonid [" << id << "]";
    const std::vector<const cheater*> out = plan_records(banplan_machen(), urteil::ungueltig);
    ASSERT_EQ(out.size(), 1u) << "wonid [" << id << "]";
    EXPECT_EQ(out[0]->wonid, id);
    EXPECT_EQ(out[0]->nick, "odd");
  }
  clear_list();
  for (const char* id : {"STEAM_0:1:2345678", "STEAM_1:0:1", "0345678", "STEAM_0:1:2147483647"})
    add({"d", "n", id, "l"});
  EXPECT_EQ(banfile_text(banplan_machen()),
            "//d - Nickname: n - Logname: l\nbanid 0.0 STEAM_0:1:2345678\n\n"
            "//d - Nickname: n - Logname: l\nbanid 0.0 STEAM_1:0:1\n\n"
            "//d - Nickname: n - Logname: l\nbanid 0.0 0345678\n\n"
            "//d - Nickname: n - Logname: l\nbanid 0.0 STEAM_0:1:2147483647\n\n");
  EXPECT_TRUE(plan_records(banplan_machen(), urteil::ungueltig).empty());
}

// A line break would split the comment line, and the server reads the file as
// C text, so a NUL would end it there: control bytes of any field become '?'.
TEST_F(report_banfile, control_bytes_in_the_comment_line_become_question_marks) {
  add({std::string("07/26/2002\r- 21:15:03"), std::string("a\rb\nc\0d\ve\tf\x7fg\x1f", 14),
       "4711815", "L0726\n002.log"});
  add({"d", "n;x", "STEAM_0:1:5", "l"});
  EXPECT_EQ(banfile_text(banplan_machen()),
            "//07/26/2002?- 21:15:03 - Nickname: a?b?c?d?e?f?g? - Logname: L0726?002.log\n"
            "banid 0.0 4711815\n\n"
            "//d - Nickname: n,x - Logname: l\nbanid 0.0 STEAM_0:1:5\n\n");
  EXPECT_TRUE(plan_records(banplan_machen(), urteil::ungueltig).empty());
}

TEST_F(report_banfile, bytes_above_ascii_stay_raw) {
  add({"d", "\xc3\xa4rger \xe4rger \xff", "1", "l"});
  EXPECT_EQ(banfile_text(banplan_machen()),
            "//d - Nickname: \xc3\xa4rger \xe4rger \xff - Logname: l\nbanid 0.0 1\n\n");
}

TEST_F(report_banfile, walks_verschcheater_records_not_the_whole_list) {
  add(kessel);
  add({"d", "n", "2", "l"});
  verschcheater = 1;
  EXPECT_EQ(banfile_text(banplan_machen()),
            "//07/26/2002 - 21:15:03 - Nickname: Kesselflicker - Logname: "
            "L0726002.log\nbanid 0.0 4711815\n\n");
  verschcheater = 2;
}

TEST_F(report_banfile, more_entries_than_a_sixteen_bit_counter_reaches) {
  const int n = 40000;
  for (int i = 1; i <= n; ++i) add({"d", "n", std::to_string(i), "l"});
  std::string text = banfile_text(banplan_machen());
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, size_t{3} * n);
  std::string last = "banid 0.0 " + std::to_string(n) + "\n\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(report_banfile, replaces_an_older_longer_file) {
  serverdir dir;
  dir.write("pvban.cfg", std::string(5000, 'x'));
  add(kessel);
  {
    cwd_guard in(dir.logs());
    ASSERT_TRUE(banfile(banplan_machen()));
  }
  EXPECT_EQ(dir.read("pvban.cfg"), banfile_text(banplan_machen()));
}

// A ban file of many pieces goes to its file as it is made: the file holds
// exactly the text made whole, and a run that makes the same text again
// leaves it as it is.
TEST_F(report_banfile, long_file_written_in_pieces_is_the_text_whole) {
  serverdir dir;
  for (int i = 1; i <= 5000; ++i)
    add({"07/26/2002 - 21:15:03", "Nick " + std::to_string(i), std::to_string(i), "L0726002.log"});
  const std::string text = banfile_text(banplan_machen());
  ASSERT_GT(text.size(), 4 * abgabe_stueck);
  struct stat before {
  }, after{};
  {
    cwd_guard in(dir.logs());
    ASSERT_TRUE(banfile(banplan_machen()));
    ASSERT_EQ(stat("../pvban.cfg", &before), 0);
    ASSERT_TRUE(banfile(banplan_machen()));
    ASSERT_EQ(stat("../pvban.cfg", &after), 0);
  }
  EXPECT_EQ(dir.read("pvban.cfg"), text);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(report_banfile, no_cheaters_leave_an_empty_file) {
  serverdir dir;
  dir.write("pvban.cfg", "banid 0.0 1\n\n");
  {
    cwd_guard in(dir.logs());
    ASSERT_TRUE(banfile(banplan_machen()));
  }
  bool found = false;
  EXPECT_EQ(dir.read("pvban.cfg", &found), "");
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

// This server's own part, which a ban by hand keeps: the entries whose later
// marker is the log's (live mode's "live" among them), one per account, and
// the unban list's lines; written again, it is the same bytes.
TEST_F(report_banfile, the_own_part_reads_back_and_is_written_again_byte_for_byte) {
  const std::string eigen =
      "//07/26/2002 - 12:34:56 - Nickname: a - Server: b - Logname: L0726000.log\n"
      "banid 0.0 1\n\n"
      "//07/26/2002 - 12:34:58 - Nickname: ?x, - Nickname: y - Logname: L0726001.log\n"
      "banid 0.0 STEAM_1:1:5\n\n"
      "//07/26/2002 - 12:34:59 - Nickname: Live - Logname: live\n"
      "banid 0.0 STEAM_0:0:9\n\n";
  const std::string unban = "//aufgehoben laut ../pvunban.txt\nremoveid 4712\n\n";
  const std::string datei =
      eigen +
      "//07/26/2002 - 12:34:57 - Nickname: x - Logname: y - Server: Alpha - Nord\n"
      "banid 0.0 2\n\n"
      "//07/26/2002 - 13:00:01 - Nickname: Dopplung - Logname: L0726000.log\n"
      "banid 0.0 STEAM_0:1:5\n\n"
      "//07/26/2002 - 13:00:02 - Nickname: Kaputt - Logname: L0726000.log\n"
      "banid 0.0 STEAM_ID_PENDING\n\n"
      "banid 0.0 3\n\n"
      "//aufgehoben laut Datenbank\nremoveid 4711\n\n" +
      unban;
  std::vector<eigeneintrag> e;
  std::vector<std::string> u;
  banfile_eigenteil(datei, &e, &u);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].nick, "a - Server: b");
  EXPECT_EQ(e[1].datum, "07/26/2002 - 12:34:58");
  EXPECT_EQ(e[1].logname, "L0726001.log");
  EXPECT_EQ(e[2].logname, "live");
  EXPECT_EQ(u, std::vector<std::string>{"4712"});
  eigenes_vom_letzten_lauf(datei);
  EXPECT_EQ(banfile_text(banplan_machen()), eigen + unban);
}

// The network's part of a ban file, as a run whose store is down keeps it:
// of the two markers behind a nick the later one says whose entry it is, so
// no nick can turn an own record into a network ban or hide one.
TEST(report_banfile_netzteil, reads_the_network_bans_and_the_stores_unbans_only) {
  const std::string datei =
      "//07/26/2002 - 12:34:56 - Nickname: a - Server: b - Logname: L0726000.log\n"
      "banid 0.0 1\n\n"
      "//07/26/2002 - 12:34:57 - Nickname: x - Logname: y - Server: Alpha - Nord\n"
      "banid 0.0 2\n\n"
      "//07/26/2002 - 13:00:00 - Nickname: Zwei - Server: Alpha\n"
      "banid 0.0 STEAM_0:1:5\n\n"
      "//07/26/2002 - 13:00:01 - Nickname: Dopplung - Server: Beta\n"
      "banid 0.0 STEAM_1:1:5\n\n"
      "//07/26/2002 - 13:00:02 - Nickname: Kaputt - Server: Beta\n"
      "banid 0.0 STEAM_ID_PENDING\n\n"
      "banid 0.0 3\n\n"
      "//aufgehoben laut Datenbank\nremoveid 4711\n\n"
      "//aufgehoben laut ../pvunban.txt\nremoveid 4712\n\n";
  std::vector<netzban> n;
  std::vector<aufhebung> h;
  banfile_netzteil(datei, &n, &h);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].id, "2");
  EXPECT_EQ(n[0].nick, "x - Logname: y");
  EXPECT_EQ(n[0].server, "Alpha - Nord");
  EXPECT_EQ(n[0].datum, "07/26/2002 - 12:34:57");
  EXPECT_EQ(n[1].id, "STEAM_0:1:5");  // one per account: the other spelling is passed over
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].id, "4711");
}

}  // namespace

namespace {

// Live mode's bans in the old file, which a run keeps: only an entry whose
// last marker is "Logname: live", one per account, none that an own record
// holds or the unban list exempts; they follow the own records.
TEST_F(report_banfile, keeps_live_modes_bans_that_no_record_holds) {
  add(kessel);
  add({"07/26/2002 - 21:16:00", "Eigen", "STEAM_0:0:9", "L0726002.log"});
  unbanlist_set({"702"});
  banfile_live_behalten(
      "//07/26/2002 - 22:00:00 - Nickname: Bleibt - Logname: live\nbanid 0.0 700\n\n"
      "//07/26/2002 - 22:00:01 - Nickname: Doppelt - Logname: live\nbanid 0.0 STEAM_1:0:9\n\n"
      "//07/26/2002 - 22:00:02 - Nickname: Ausgenommen - Logname: live\nbanid 0.0 702\n\n"
      "//07/26/2002 - 22:00:03 - Nickname: x - Logname: live - Logname: L0726002.log\n"
      "banid 0.0 703\n\n"
      "//07/26/2002 - 22:00:04 - Nickname: y - Logname: live - Server: Beta\nbanid 0.0 704\n\n"
      "//07/26/2002 - 22:00:05 - Nickname: Zweimal - Logname: live\nbanid 0.0 700\n\n"
      "//07/26/2002 - 22:00:06 - Nickname: Kaputt - Logname: live\nbanid 0.0 STEAM_ID_PENDING\n\n");
  const std::string text = banfile_text(banplan_machen());
  banfile_live_behalten("");
  unbanlist_reset();
  EXPECT_EQ(text, "//07/26/2002 - 21:15:03 - Nickname: Kesselflicker - Logname: L0726002.log\n"
                  "banid 0.0 4711815\n\n"
                  "//07/26/2002 - 21:16:00 - Nickname: Eigen - Logname: L0726002.log\n"
                  "banid 0.0 STEAM_0:0:9\n\n"
                  "//07/26/2002 - 22:00:00 - Nickname: Bleibt - Logname: live\nbanid 0.0 700\n\n"
                  "//aufgehoben laut ../pvunban.txt\nremoveid 702\n\n");
}

}  // namespace
