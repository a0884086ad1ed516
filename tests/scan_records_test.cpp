// Tests of one log's scan: which words count as violations and connections,
// the cheater records built from them, duplicates, and the duplicate notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan_state.h"

namespace {

// Fixture for scans that change the shared counters, the cheater list and the player set. It adds
// an empty list of handed-over IDs to the state the base class prepares.
class scan_records : public scan_state {
protected:
  void SetUp() override {
    // The override replaces the base SetUp, so the base must be called by hand. The ID list is
    // cleared as well, since tests compare it as a whole and IDs of an earlier test would show up
    // in it.
    scan_state::SetUp();
    handed_ids().clear();
  }
};

// The worked violation with its line end.
const std::string worked_line = worked_violation + "\n";
const std::string worked_date = "07/26/2002 - 12:34:56";

TEST_F(scan_records, worked_line_gives_one_record) {
  const std::string log = first_line + worked_line;
  scanlog(log, "L0726000.log");
  // anzahlcheater counts each violation line, verschcheater the different WON IDs that got a
  // record. The two part as soon as an ID repeats or a line yields no record.
  EXPECT_EQ(anzahlcheater, 1);
  EXPECT_EQ(verschcheater, 1);
  const int64_t p = 32 + static_cast<int64_t>(first_line.size());
  // A record holds the ID, the position just past "Secure:", the nick, the date and the log's
  // name. The position counts from the start of the log, so the length of first_line is part of
  // it.
  EXPECT_EQ(records(), (std::vector<record>{{"345678", p, "Nick", worked_date, "L0726000.log"}}));
}

// securecopy is called here without scanlog, with the offsets 32 and 104 handed in. It must refuse
// a known ID by itself: the second call leaves the first log's name in the record.
TEST_F(scan_records, securecopy_on_its_own_builds_and_refuses_duplicates) {
  securecopy(worked_line, 32, "L0726002.log", 104);
  securecopy(worked_line, 32, "L0726003.log", 104);
  EXPECT_EQ(verschcheater, 1);
  EXPECT_EQ(records(), (std::vector<record>{{"345678", 32, "Nick", worked_date, "L0726002.log"}}));
  EXPECT_TRUE(woninlist("345678"));
  // IDs are compared as whole text, so neither a leading part of a known ID nor the same number
  // with a zero in front is in the list.
  EXPECT_FALSE(woninlist("34567"));
  EXPECT_FALSE(woninlist("0345678"));
  EXPECT_FALSE(woninlist(""));
}

TEST_F(scan_records, duplicates_in_the_same_and_a_later_log_keep_the_first) {
  const std::string again = violation_line("Renamed", "4", "345678", "07/26/2002 - 13:00:00");
  const std::string log1 = worked_line + again + worked_line;
  scanlog(log1, "L0726000.log");
  EXPECT_EQ(anzahlcheater, 3);
  EXPECT_EQ(verschcheater, 1);
  // The counters and the list run on from log to log. This fourth violation raises the count, but
  // the record keeps the nick, date and log name of the first sighting.
  scanlog(again, "L0727000.log");
  EXPECT_EQ(anzahlcheater, 4);
  EXPECT_EQ(records(), (std::vector<record>{{"345678", 32, "Nick", worked_date, "L0726000.log"}}));
}

// A log that repeats its cheaters: each violation of a record counts for it,
// and the last one is its last sighting, whether it repeats the line before
// it, comes back after other lines, or changes nick and date.
TEST_F(scan_records, repeats_in_a_log_count_each_and_keep_the_last_sighting) {
  // Switches the global letzte_sichtungen on for this test only. The destructor switches it off
  // again even when an ASSERT leaves the test early, so later tests do not run with it.
  struct keep_last {
    keep_last() { letzte_sichtungen = true; }
    ~keep_last() { letzte_sichtungen = false; }
  } on;
  const std::string a1 = violation_line("Alpha", "1", "345678", "07/26/2002 - 10:00:00");
  const std::string a2 = violation_line("Alias", "1", "345678", "07/26/2002 - 10:00:05");
  const std::string b = violation_line("Beta", "2", "111", "07/26/2002 - 10:00:01");
  // No server word, so this line is counted but 222 gets no record. It must not borrow the word
  // from the a2 line that follows it.
  const std::string plain = "L 07/26/2002 - 10:00:02: Secure: \"Nick<12><222><>\" was caught\n";
  scanlog(a1 + a1 + b + a2 + plain + a2 + a2 + connection_line("4711") + a1 + b + b,
          "L0726000.log");
  // Ten violation lines: six for 345678, three for 111 and the one without a server word. The
  // connection line between them does not count.
  EXPECT_EQ(anzahlcheater, 10);
  const cheater* a = cheater_finden("345678");
  const cheater* bb = cheater_finden("111");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(a->verstoesse, 6);
  EXPECT_EQ(a->nick, "Alpha");
  // The last sighting is the last line in the log, not the latest date: the closing a1 of 10:00:00
  // replaces the a2 lines of 10:00:05 before it.
  EXPECT_EQ(a->letzt_nick, "Alpha");
  EXPECT_EQ(a->letzt_datum, "07/26/2002 - 10:00:00");
  EXPECT_EQ(bb->verstoesse, 3);
  scanlog(a2 + a2, "L0727000.log");
  // The pointer was fetched before the second scan, so this also relies on a record staying where
  // it is while more logs are read.
  EXPECT_EQ(a->verstoesse, 8);
  EXPECT_EQ(a->letzt_nick, "Alias");
  EXPECT_EQ(a->letzt_datum, "07/26/2002 - 10:00:05");
  EXPECT_EQ(a->letzt_log, "L0727000.log");
  EXPECT_EQ(verschcheater, 2);
}

TEST_F(scan_records, distinct_ids_in_first_seen_order_compared_as_text) {
  const std::string a = violation_line("Alpha", "1", "345678", "07/26/2002 - 10:00:00");
  const std::string b = violation_line("Beta", "2", "0345678", "07/26/2002 - 10:00:01");
  const std::string c = violation_line("Gamma", "3", "111", "07/26/2002 - 10:00:02");
  const std::string log = a + b + a + c + b;
  scanlog(log, "L0726001.log");
  EXPECT_EQ(anzahlcheater, 5);
  const int64_t la = static_cast<int64_t>(a.size()), lb = static_cast<int64_t>(b.size());
  // Each position is the length of the lines before it plus 32. Gamma's line follows a, b and a
  // again, hence 2 * la + lb + 32. Repeats add no entry and do not change the order.
  EXPECT_EQ(records(),
            (std::vector<record>{
                {"345678", 32, "Alpha", "07/26/2002 - 10:00:00", "L0726001.log"},
                {"0345678", la + 32, "Beta", "07/26/2002 - 10:00:01", "L0726001.log"},
                {"111", 2 * la + lb + 32, "Gamma", "07/26/2002 - 10:00:02", "L0726001.log"},
            }));
}

// A violation whose own line holds no server word is counted but yields no
// record, and it takes nothing from the lines after it.
TEST_F(scan_records, no_server_word_on_its_line_is_counted_without_a_record) {
  const std::string line = "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught\n";
  // The line is 65 bytes long, so the first copy's search start at 82 already lies inside the
  // second copy. Both are counted and neither gives a record.
  scanlog(line + line, "L0726000.log");
  EXPECT_EQ(anzahlcheater, 2);
  EXPECT_EQ(records(), std::vector<record>{});
  const std::string l2 = violation_line("Zed", "3", "111", "07/26/2002 - 12:35:00");
  scanlog(line + l2, "L0726001.log");
  // There is no reset between the two scans: two violations from the first log and two from this
  // one. Only Zed's line adds a record.
  EXPECT_EQ(anzahlcheater, 4);
  EXPECT_EQ(records(), (std::vector<record>{{"111", static_cast<int64_t>(line.size()) + 32, "Zed",
                                             "07/26/2002 - 12:35:00", "L0726001.log"}}));
}

// The status line the anti-cheat system writes when it starts, and a line cut
// off by a crash, before a real violation: the real cheater is listed with his
// own fields, and nobody else is.
TEST_F(scan_records, status_and_cut_lines_before_a_real_violation) {
  const std::string status = "L 07/26/2002 - 12:00:00: Secure: secure mode is activated.\n";
  const std::string cut = "L 07/26/2002 - 12:01:00: Secure: \"Cut<7><999";
  const std::string real = violation_line("Nick", "12", "345678");
  for (const std::string& first : {status, cut + "\n", cut + "\r\n"}) {
    // Each round expects absolute counts and a list with one entry, so counters and records must
    // start empty again.
    reset();
    scanlog(first + real, "L0726000.log");
    // The status line and the cut line both have "Secure:" at byte 25 and therefore count. Only
    // the line after them yields a record, at 59 + 32 = 91 behind the status line and 45 + 32 = 77
    // behind the cut line with a plain line end.
    EXPECT_EQ(anzahlcheater, 2);
    EXPECT_EQ(records(), (std::vector<record>{{"345678", static_cast<int64_t>(first.size()) + 32,
                                               "Nick", worked_date, "L0726000.log"}}))
        << first;
  }
}

TEST_F(scan_records, secure_as_last_word_without_line_end) {
  const std::string log = first_line + "L 07/26/2002 - 12:34:56: Secure:";
  // The end of the file closes the word as a line end would, so the violation counts. Nothing
  // follows it to read a player from, so there is no record.
  scanlog(log, "L0726000.log");
  EXPECT_EQ(anzahlcheater, 1);
  EXPECT_EQ(records(), std::vector<record>{});
}

TEST_F(scan_records, last_line_without_line_end_is_read_whole) {
  std::string log = first_line + worked_line;
  // Takes off the line end, so that "server." is closed only by the end of the file.
  log.pop_back();
  scanlog(log, "L0726000.log");
  const int64_t p = 32 + static_cast<int64_t>(first_line.size());
  EXPECT_EQ(records(), (std::vector<record>{{"345678", p, "Nick", worked_date, "L0726000.log"}}));
}

// Only the server writes "Secure:" right after the 25-byte prefix of a line
// that begins with "L "; that word elsewhere, or a word like it, is no violation.
TEST_F(scan_records, words_that_are_not_the_violation_word) {
  // Each line is one literal split in two, not two lines.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const std::vector<std::string> lines = {
      "L 07/26/2002 - 12:34:56: secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L 07/26/2002 - 12:34:56: SECURE: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L 07/26/2002 - 12:34:56: Secure:x \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L 07/26/2002 - 12:34:56: Secure \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L 07/26/2002 - 12:34:56:Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L 07/26/2002 - 12:34:5: Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L 07/26/2002 - 12:34:56:  Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "X 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L\t07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      " L 07/26/2002 - 12:34:5: Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
      "L 07/26\n/2002 - 12:34:5: Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  for (const std::string& line : lines) {
    reset();
    scanlog(first_line + line, "L0726000.log");
    // These lines must not even be counted, which is stricter than giving no record. The last one
    // has "Secure:" 25 bytes after its 'L', but a line end lies between them, so those bytes are
    // not the prefix of one line.
    EXPECT_EQ(anzahlcheater, 0) << line;
    EXPECT_EQ(verschcheater, 0) << line;
  }
}

TEST_F(scan_records, line_ends_and_blanks_around_the_violation_word) {
  // A tab, a vertical tab or a carriage return closes "Secure:" as a blank does. Each takes the
  // one byte between the word and the quote, so the nick still starts two bytes past the position.
  // CRLF line ends and an empty first line are covered as well.
  const std::vector<std::string> logs = {
      "L 07/26/2002 - 12:34:56: Secure:\t\"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\r\n",
      "x\r\nL 07/26/2002 - 12:34:56: Secure:\v\"Nick<12><345678><>\" was caught by the cheat check "
      "on this game server.\n",
      "\nL 07/26/2002 - 12:34:56: Secure:\r\"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n",
  };
  for (const std::string& log : logs) {
    reset();
    scanlog(log, "L0726000.log");
    EXPECT_EQ(anzahlcheater, 1) << log;
    // The lines below read the record through start, so the test has to stop here when the list
    // does not hold exactly one.
    ASSERT_EQ(verschcheater, 1) << log;
    EXPECT_EQ(start->wonid, "345678");
    EXPECT_EQ(start->nick, "Nick");
    EXPECT_EQ(start->datum, worked_date);
  }
}

// Chat and nicks can carry the text of a violation; only the server's own
// violation lines count, and the genuine ones around them keep their fields.
TEST_F(scan_records, forged_violations_in_chat_and_nicks) {
  // The three forgeries differ in how the word stands: right behind a quote here, between blanks
  // in chat2, and without a quote around the message in team. In none of them does it stand at
  // byte 25 of the line.
  const std::string chat1 = "L 07/26/2002 - 12:35:56: \"Troll<7><111><>\" say \"Secure: "
                            "\"X<1><999999><>\" was caught by the cheat check on "
                            "this game server.\"\n";
  const std::string chat2 = "L 07/26/2002 - 12:35:57: \"Troll<7><111><>\" say \"hey Secure: "
                            "\"X<1><999999><>\" was caught by the cheat check "
                            "on this game server.\"\n";
  const std::string team = "L 07/26/2002 - 12:35:58: \"Troll<7><111><>\" say_team Secure: "
                           "\"X<1><888888><>\" was caught by the cheat check "
                           "on this game server.\n";
  // The nick of a connecting player carries the word. The line must not count as a violation, and
  // its ID 222 must still be handed over.
  const std::string forged_nick_conn = connection_line("222", "a Secure: b");
  const std::string genuine_a = violation_line("Nick", "12", "345678");
  const std::string genuine_b =
      violation_line("x Secure: y", "5", "424242", "07/26/2002 - 12:36:00");
  const std::string log =
      genuine_a + chat1 + forged_nick_conn + chat2 + genuine_b + team + genuine_a;
  scanlog(log, "L0726000.log", collect_id);
  // The two genuine_a lines and genuine_b. The "Secure:" inside genuine_b's nick does not make
  // that line count twice.
  EXPECT_EQ(anzahlcheater, 3);
  const int64_t b_at = static_cast<int64_t>(log.find(genuine_b)) + 32;
  EXPECT_EQ(records(), (std::vector<record>{
                           {"345678", 32, "Nick", worked_date, "L0726000.log"},
                           {"424242", b_at, "x Secure: y", "07/26/2002 - 12:36:00", "L0726000.log"},
                       }));
  EXPECT_EQ(handed_ids(), std::vector<std::string>{"222"});
}

TEST_F(scan_records, connection_words_in_order_and_near_misses) {
  const std::string log = connection_line("345678") +
                          "L 07/26/2002 - 12:30:02: \"Nick<12><7><>\" connected,\n" +
                          "L 07/26/2002 - 12:30:03: \"Nick<12><><>\" connected,\n" +
                          "L 07/26/2002 - 12:30:04: \"Nick<12><345678><BLUE>\" connected,\n" +
                          "L 07/26/2002 - 12:30:05: \"Nick<12><1><>\" Connected,\n" +
                          "L 07/26/2002 - 12:30:06: \"Nick<12><2><>\" connected\n" +
                          "L 07/26/2002 - 12:30:07: \"Nick<12><3><>\" connected,x\n" +
                          "L 07/26/2002 - 12:30:08: \"Nick<12><4><>\" xconnected,\n" +
                          "L 07/26/2002 - 12:30:09: \"Nick<12><5><>\"\tconnected,\t\n" +
                          "L 07/26/2002 - 12:30:10: \"Nick<12><6><>\" connected,";
  scanlog(log, "L0726000.log", collect_id);
  // IDs arrive in log order, repeated and empty ones included, so sorting out duplicates is left
  // to the receiver. Number 5 is missing because a tab instead of a blank stands before
  // "connected,"; number 6 shows that the end of the file may close the word.
  EXPECT_EQ(handed_ids(), (std::vector<std::string>{"345678", "7", "", "345678", "6"}));
  EXPECT_EQ(anzahlcheater, 0);
}

TEST_F(scan_records, connections_go_to_the_player_set) {
  const std::string log = connection_line("345678") + connection_line("4711815") +
                          connection_line("345678") + connection_line("0345678") + worked_line;
  scanlog(log, "L0726000.log");
  // Four connections with three different texts give two players, because the player set compares
  // IDs as numbers, while the cheater list compares them as text.
  EXPECT_EQ(gefundeneWonID, 2);  // 0345678 is the number 345678
  EXPECT_NE(hash, nullptr);
  EXPECT_EQ(hashgr, 151);
  EXPECT_EQ(anzahlcheater, 1);
}

TEST_F(scan_records, statistics_off_leaves_connections_alone) {
  pcfg->statistik = false;
  const std::string log = connection_line("345678") + worked_line + connection_line("4711815");
  // The first scan hands IDs to collect_id, the second uses the default receiver, the player set.
  // With statistik off neither gets any: the list stays empty, hash stays null and hashgr stays 1.
  scanlog(log, "L0726000.log", collect_id);
  EXPECT_TRUE(handed_ids().empty());
  scanlog(log, "L0726001.log");
  EXPECT_EQ(hash, nullptr);
  EXPECT_EQ(hashgr, 1);
  EXPECT_EQ(gefundeneWonID, 0);
  EXPECT_EQ(anzahlcheater, 2);  // violations are counted all the same
  EXPECT_EQ(verschcheater, 1);
}

TEST_F(scan_records, duplicate_notice_with_debug_on) {
  pcfg->debug = true;
  cout_capture out;
  scanlog(worked_line + worked_line, "L0726000.log");
  securecopy(worked_line, 32, "L0726001.log", 104);
  // The first sighting is silent. One notice comes from the repeat within the log and one from the
  // direct securecopy call under another log name. Each notice begins with a line end and has none
  // behind it, so the expected text starts with '\n' and stops at the ID.
  EXPECT_EQ(out.text(), "\n-> WONID bereits vorhanden, ignoriere 345678"
                        "\n-> WONID bereits vorhanden, ignoriere 345678");
  EXPECT_EQ(verschcheater, 1);
}

TEST_F(scan_records, duplicate_is_silent_with_debug_off) {
  cout_capture out;
  scanlog(worked_line + worked_line, "L0726000.log");
  EXPECT_EQ(out.text(), "");
  // The debug setting governs only the notice; the repeat is counted with or without it.
  EXPECT_EQ(anzahlcheater, 2);
}

}  // namespace
