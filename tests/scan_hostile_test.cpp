// Tests of the scanner on hostile and huge logs: floods of violations and
// players, a giant word between the lines, lines that must not lend their
// fields to others, and a day log past 2 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "registry/playerid.h"
#include "scan_state.h"
#include "serverdir.h"

namespace {

// Runs hostile logs over the run state that scan_state sets up. Tests that pass collect_id to
// scanlog read the connection IDs it was handed from handed_ids().
class scan_hostile : public scan_state {
protected:
  void SetUp() override {
    scan_state::SetUp();
    // Emptied apart from the base class's setup, so that a test compares just the IDs of its own
    // scan.
    handed_ids().clear();
  }
};

TEST_F(scan_hostile, hundred_thousand_violations_without_server_word) {
  // The player field is complete, but neither "server." nor "(code" follows it. Such a line raises
  // anzahlcheater and yields no record, so the flood must leave the list empty.
  const std::string line = "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught\n";
  std::string log;
  log.reserve(line.size() * 100000);
  for (int i = 0; i < 100000; ++i) log += line;
  scanlog(log, "L0726000.log");
  EXPECT_EQ(anzahlcheater, 100000);
  EXPECT_EQ(records(), std::vector<record>{});
}

TEST_F(scan_hostile, giant_word_between_violations_and_connections) {
  const std::string a = violation_line("Alpha", "1", "111", "07/26/2002 - 10:00:00");
  const std::string b = violation_line("Beta", "2", "222", "07/26/2002 - 11:00:00");
  // Holds Secure:, connected,, server. and (code together with two ID groups, but no blank and no
  // line end. Repeated, the 37 bytes make a single word of 50,000,024 bytes in which nothing may
  // match.
  const std::string piece = "Secure:connected,<12><34>server.(code";
  std::string word;
  while (word.size() < 50'000'000) word += piece;
  const std::string head = a + connection_line("333");
  const std::string log = head + word + "\n" + b + connection_line("444");
  scanlog(log, "L0726000.log", collect_id);
  EXPECT_EQ(anzahlcheater, 2);
  // The 1 is the line end after the word. A record's position is the offset just behind "Secure:",
  // which is 32 bytes into its line: 25 for "L ", the date and ": ", then 7 for the word.
  const int64_t b_at = static_cast<int64_t>(head.size() + word.size() + 1) + 32;
  EXPECT_EQ(records(),
            (std::vector<record>{{"111", 32, "Alpha", "07/26/2002 - 10:00:00", "L0726000.log"},
                                 {"222", b_at, "Beta", "07/26/2002 - 11:00:00", "L0726000.log"}}));
  EXPECT_EQ(handed_ids(), (std::vector<std::string>{"333", "444"}));
}

// A violation line without its own server word takes nothing from the next
// line behind a 50 MB word: it yields no record, the next line its own.
TEST_F(scan_hostile, giant_word_before_the_next_server_word) {
  const std::string a = "L 07/26/2002 - 10:00:00: Secure: \"Alpha<1><111><>\" was caught\n";
  const std::string b = violation_line("Beta", "2", "222", "07/26/2002 - 11:00:00");
  const std::string word(50'000'000, 'x');
  const std::string log = a + word + "\n" + b;
  scanlog(log, "L0726000.log");
  EXPECT_EQ(anzahlcheater, 2);
  const int64_t b_at = static_cast<int64_t>(a.size() + word.size() + 1) + 32;
  EXPECT_EQ(records(),
            (std::vector<record>{{"222", b_at, "Beta", "07/26/2002 - 11:00:00", "L0726000.log"}}));
}

// WON ID fields opened by '<' and never closed: each line yields no record,
// and the real violations between them keep their own fields.
TEST_F(scan_hostile, unclosed_id_fields_in_ten_thousand_lines) {
  // The line has a server word but no '>' at all, so the search for the end of a field has to give
  // up at the line end.
  const std::string open = "L 07/26/2002 - 12:00:00: Secure: \"Nick<1<4711    was caught by the "
                           "cheat check on this game server.\n";
  std::string log;
  std::vector<record> want;
  for (int i = 0; i < 10000; ++i) {
    log += open;
    // Every thousandth round adds a real violation, with the IDs 500999, 501999 and so on up to
    // 509999. Its position comes from log.size(), so it must be taken before the line is appended.
    if (i % 1000 == 999) {
      const std::string id = std::to_string(500000 + i);
      want.push_back({id, static_cast<int64_t>(log.size()) + 32, "R" + id, "07/26/2002 - 12:34:56",
                      "L0726000.log"});
      log += violation_line("R" + id, "2", id);
    }
  }
  scanlog(log, "L0726000.log");
  // 10,000 unclosed lines plus the 10 real ones.
  EXPECT_EQ(anzahlcheater, 10010);
  EXPECT_EQ(records(), want);
}

TEST_F(scan_hostile, thirty_thousand_distinct_cheaters_keep_their_order) {
  std::string log;
  std::vector<int64_t> at;
  for (int i = 0; i < 30000; ++i) {
    at.push_back(static_cast<int64_t>(log.size()) + 32);
    log += violation_line('N' + std::to_string(i), "1", std::to_string(1000000 + i * 7));
  }
  // Repeats the ID of round 0. It counts as violation 30,001 but adds no record, and the first
  // record keeps its nick N0 and its offset 32.
  log += violation_line("Again", "1", "1000000");
  scanlog(log, "L0726000.log");
  EXPECT_EQ(anzahlcheater, 30001);
  const std::vector<record> r = records();
  // Ends the test on a wrong size, since the loop below indexes r up to 29999.
  ASSERT_EQ(r.size(), 30000u);
  for (int i = 0; i < 30000; ++i) {
    ASSERT_EQ(r[i], (record{std::to_string(1000000 + i * 7), at[i], 'N' + std::to_string(i),
                            "07/26/2002 - 12:34:56", "L0726000.log"}));
  }
}

TEST_F(scan_hostile, two_hundred_thousand_distinct_players_counted_exactly) {
  std::string log;
  for (int i = 1; i <= 200000; ++i) log += connection_line(std::to_string(i * 13 + 5));
  // Hands in every third ID a second time, 66,667 in all, which must not raise the number of
  // players.
  for (int i = 1; i <= 200000; i += 3) log += connection_line(std::to_string(i * 13 + 5));
  scanlog(log, "L0726000.log");
  EXPECT_EQ(gefundeneWonID, 200000);
  EXPECT_EQ(hashgr, 321311);
  int64_t held = 0;
  // A slot of 0 holds no player, so the filled slots must equal the count. They take up about 62
  // percent of the table.
  for (int64_t i = 0; i < hashgr; ++i) held += hash[i] != 0;
  EXPECT_EQ(held, 200000);
}

// A day log of more than 2 GiB, nearly all of it a hole, with a violation
// line and a connection line behind offset 2^31.
TEST_F(scan_hostile, day_log_past_two_gibibytes) {
  serverdir d;
  const std::string path = d.logs() + "/L0726000.log";
  const int64_t line_at = (int64_t{1} << 31) + 4096;
  // The leading line end is written at line_at - 1. It closes the line of NULs that the hole reads
  // as, so that the violation starts exactly at line_at, 2147487744.
  const std::string tail =
      '\n' + violation_line("Nick", "12", "345678") + connection_line("4711815");

  struct statvfs vs;
  if (statvfs(d.logs().c_str(), &vs) != 0 ||
      static_cast<int64_t>(vs.f_bavail) * vs.f_frsize < (64 << 20))
    GTEST_SKIP() << "too little space for the test log";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0664);
  ASSERT_GE(fd, 0);
  const bool written =
      ftruncate(fd, line_at - 1) == 0 &&
      pwrite(fd, tail.data(), tail.size(), line_at - 1) == static_cast<ssize_t>(tail.size());
  struct stat st;
  // The file must have its full length and yet occupy less than 16 MiB; st_blocks counts units of
  // 512 bytes.
  const bool sparse = written && fstat(fd, &st) == 0 &&
                      st.st_size == line_at - 1 + static_cast<int64_t>(tail.size()) &&
                      static_cast<int64_t>(st.st_blocks) * 512 < (16 << 20);
  ::close(fd);
  if (!sparse) {
    ::unlink(path.c_str());
    GTEST_SKIP() << "the file system does not keep a sparse file of this size";
  }

  // Starts as -1, so that the check for 0 shows that securesearch set it.
  int err = -1;
  EXPECT_TRUE(securesearch(path.c_str(), &err));
  EXPECT_EQ(err, 0);
  ::unlink(path.c_str());
  EXPECT_EQ(anzahlcheater, 1);
  // The position, 2147487776, does not fit a signed 32-bit number. The log name is the whole path,
  // as handed to securesearch.
  EXPECT_EQ(records(),
            (std::vector<record>{{"345678", line_at + 32, "Nick", "07/26/2002 - 12:34:56", path}}));
  EXPECT_EQ(gefundeneWonID, 1);
  ASSERT_NE(hash, nullptr);
  EXPECT_EQ(hash[11], won_key(4711815));
}

// Whole runs: the status line and a cut line before real violations, and ten
// thousand unclosed WON ID fields; every real cheater is banned, nobody else,
// and the page stays small.
TEST(scan_hostile_run, lines_that_must_not_lend_their_fields) {
  serverdir d;
  ::mkdir((d.root() + "/www").c_str(), 0755);
  d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www/\n");
  d.write("logs/L0726000.log", "L 07/26/2002 - 12:00:00: Secure: secure mode is activated.\n" +
                                   violation_line("Nick", "12", "345678") +
                                   "L 07/26/2002 - 12:01:00: Secure: \"Cut<7><999\n" +
                                   violation_line("Zed", "3", "111", "07/26/2002 - 12:02:00"));
  std::string flood;
  for (int i = 0; i < 10000; ++i)
    flood += "L 07/27/2002 - 12:00:00: Secure: \"Nick<1<4711    was caught by the cheat check on "
             "this game server.\n";
  d.write("logs/L0727000.log", flood + violation_line("Last", "4", "4242"));
  const run_result r = d.run();
  EXPECT_EQ(r.status, 0) << r.out;
  // The first log has 4 violations, counting the status line and the cut one, and the second has
  // 10,001. The cheaters are Nick, Zed and Last.
  EXPECT_NE(r.out.find(" -> Es wurden 10005 Secure-Violations (3 versch. Cheater) in 2 Logfiles"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(d.read("pvban.cfg"),
            "//07/26/2002 - 12:34:56 - Nickname: Nick - Logname: L0726000.log\n"
            "banid 0.0 345678\n\n"
            "//07/26/2002 - 12:02:00 - Nickname: Zed - Logname: L0726000.log\n"
            "banid 0.0 111\n\n"
            "//07/26/2002 - 12:34:56 - Nickname: Last - Logname: L0727000.log\n"
            "banid 0.0 4242\n\n");
  EXPECT_LT(d.read("pvban.htm").size(), 16u << 10);
}

}  // namespace
