// Tests of the offset rules on literal log text: the server-word search, the
// connection walk and the fields cut out of a violation line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "loglines.h"
#include "registry/cheaterlist.h"
#include "scan/scanner.h"
#include "support/reference.h"

namespace {

// Position 32 is the blank after "Secure:", so the search starts at 82, inside the word "check".
// The line's "server." fills offsets 97 to 103, and the result is the offset just past it, 104. A
// line feed after the full stop changes nothing.
TEST(scan_nextserverfind, worked_line_gives_104_shifted_by_its_line_start) {
  EXPECT_EQ(nextserverfind(worked_violation, 32), 104);
  EXPECT_EQ(nextserverfind(worked_violation + "\n", 32), 104);
  // Offsets count from the start of the whole log, not of the line, so a line in front must move
  // position and result by the same s.
  const int64_t s = static_cast<int64_t>(first_line.size());
  EXPECT_EQ(nextserverfind(first_line + worked_violation + "\n", 32 + s), 104 + s);
}

// One call of nextserverfind and its result. An expected value of 0 means that no word was found.
// Otherwise it is the offset just past "server." or the offset of the '(' in "(code", so the two
// words report different ends of themselves.
struct server_case {
  const char* name;
  std::string log;
  int64_t position;
  int64_t expected;
};

// Each log below is read from position + 50 = 60.
std::vector<server_case> server_cases() {
  // The two lengths place the text around the start at 60. After pad60 the next byte is the first
  // one read. After pad59 one byte lies before the start, so in "xserver." the x at 59 goes
  // unseen, "server." fills 60 to 66 and the result is 67.
  const std::string pad59(59, '-'), pad60(60, '-');
  std::vector<server_case> v = {
      {"code_gives_offset_of_its_paren", pad60 + " (code 5)\n", 10, 61},
      {"code_as_tail_at_the_start", pad60 + "(code 5)\n", 10, 60},
      {"tail_of_longer_word_counts", pad59 + "xserver. more\n", 10, 67},
      {"server_at_the_very_end_without_line_end", pad60 + "server.", 10, 67},
      {"tail_starting_before_the_start_is_no_server", pad60 + "-server.\n", 10, 0},
      {"word_that_merely_ends_in_server", pad59 + " xserver.\n", 10, 0},
      {"server_without_full_stop", pad59 + " server is full\n", 10, 0},
      {"server_with_more_characters", pad59 + " server.x server.,\n", 10, 0},
      {"server_in_other_case", pad59 + " Server. SERVER.\n", 10, 0},
      {"code_variants", pad59 + " (code5 (code) (Code code\n", 10, 0},
      {"non_ascii_byte_is_no_blank", pad59 + " \xa0server.\n", 10, 0},
      {"search_starts_at_exactly_60", pad59 + " server.\n", 10, 67},
      {"search_starts_after_an_earlier_server", " server. " + std::string(52, '-') + " server. x",
       10, 69},
      {"vt_ff_cr_separate_words", pad60 + "\v\f\rserver.\r\n", 10, 70},
      {"tab_separates_words", pad60 + "\t(code\t", 10, 61},
      {"code_before_server_wins", pad60 + " (code 1) server.\n", 10, 61},
      {"server_before_code_wins", pad60 + " server. (code 1)\n", 10, 68},
      {"start_at_end_of_file", pad60, 10, 0},
      {"start_past_end_of_file", pad60, 40, 0},
  };
  // The tail of "server." from its 'e' on is "erver.": the next whole word counts.
  const std::string partial = std::string(58, '-') + " server. end server. ";
  // The first 's' sits at 59, one byte before the start, so that word is cut. The second "server."
  // begins at 71, which rfind picks out, and the expected result is 78.
  v.push_back({"tail_erver_is_passed_over", partial, 10,
               static_cast<int64_t>(partial.rfind("server.")) + 7});
  // No server word in its own line: a later line's word is not taken.
  const std::string later =
      "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the cheat check\n"
      "L 07/26/2002 - 12:34:57: World triggered \"Round_End\" by the server.\n";
  // The search starts at 82 on the last letter of "check", and the line feed at 83 ends it.
  // Without that stop the violation would borrow the full "server." of the World line.
  v.push_back({"server_only_on_a_later_line_is_not_taken", later, 32, 0});
  const std::string status =
      "L 07/26/2002 - 12:00:00: Secure: secure mode is activated.\n" + worked_violation + "\n";
  // The status line's line feed is at 58, so position + 50 = 82 already lies in the violation
  // line, 23 bytes in. Stopping at the next line feed is not enough here: the search must also see
  // that its start has left the line of position, or it would return 59 + 104 = 163.
  v.push_back({"status_line_before_a_violation_finds_none", status, 32, 0});
  // The line ends exactly where the search would start.
  v.push_back({"line_ends_at_the_search_start", pad60 + "\nserver.", 10, 0});
  // The line feed ends the word as a blank would: "server." fills 61 to 67, giving 68.
  v.push_back({"server_word_ending_its_line", pad60 + " server.\nx", 10, 68});
  const std::string none =
      "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the cheat check\n"
      "L 07/26/2002 - 12:34:57: World triggered \"Round_End\" (server)\n";
  // This would give 0 even if the search ran on into the second line, as "(server)" is neither of
  // the two words.
  v.push_back({"no_server_word_at_all", none, 32, 0});
  // A nick that holds the server word lies before position + 50 and is not read.
  const std::string nick = "L 07/26/2002 - 12:34:56: Secure: \"a server. b\" was caught by the "
                           "cheat check on this game server.\n";
  // The nick's "server." ends at 43, well before the start at 82. The line's own word begins at
  // 90, so the expected result is 97, and rfind is needed to skip the one in the nick.
  v.push_back({"server_word_in_the_nick_is_not_read", nick, 32,
               static_cast<int64_t>(nick.rfind("server.")) + 7});
  return v;
}

// The rows are checked with EXPECT, so one wrong row does not hide the others, and the name tells
// which row failed.
TEST(scan_nextserverfind, cases) {
  for (const server_case& c : server_cases())
    EXPECT_EQ(nextserverfind(c.log, c.position), c.expected) << c.name;
}

// The caller passes the offset just past "connected,", and the ID comes from the player field in
// front of that word on the same line.
TEST(scan_connection_id, worked_line_and_field_layouts) {
  struct conn_case {
    const char* name;
    std::string log;
    std::optional<std::string> expected;  // none: no ID for the player set
  };
  // An empty ID group and a missing field are different results: the first yields a value holding
  // empty text, the second yields no value. A nick that contains the field's own end, a '>'
  // followed by a quote and a blank, also yields no value, while loose brackets in a nick do no
  // harm.
  const std::vector<conn_case> cases = {
      {"worked_line", worked_connection, "345678"},
      {"worked_line_with_rest_of_line", worked_connection + " address \"10.0.0.2:27005\"\n",
       "345678"},
      {"one_digit_id_walk_starts_on_its_lt",
       "L 07/26/2002 - 12:30:01: \"Nick<12><7><>\" connected,", "7"},
      {"empty_id_group_hands_over_empty_text",
       "L 07/26/2002 - 12:30:01: \"Nick<12><><>\" connected,", ""},
      {"team_in_third_group_is_not_the_id",
       "L 07/26/2002 - 12:30:01: \"Nick<12><345678><BLUE>\" connected,", "345678"},
      {"long_id", "L 07/26/2002 - 12:30:01: \"Nick<12><1234567890123><>\" connected,",
       "1234567890123"},
      {"nick_with_brackets", "L 07/26/2002 - 12:30:01: \"<a>b<<12><5><>\" connected,", "5"},
      {"nick_with_field_close_is_passed_over",
       "L 07/26/2002 - 12:30:01: \"a>\" b<12><5><>\" connected,", std::nullopt},
      {"no_event_line", "no field at all here, connected,", std::nullopt},
      {"word_at_the_start", "a connected,", std::nullopt},
      {"chat_forgery", "L 07/26/2002 - 12:30:01: \"Bob<3><111><>\" say \"<11>a connected,",
       std::nullopt},
      {"forged_field_in_chat",
       "L 07/26/2002 - 12:30:01: \"Bob<3><111><>\" say \"x<1><2><>\" connected,", std::nullopt},
      {"quote_not_at_25", "L 07/26/2002 - 12:30:01:  \"Nick<12><5><>\" connected,", std::nullopt},
      {"line_not_starting_with_L", "X 07/26/2002 - 12:30:01: \"Nick<12><5><>\" connected,",
       std::nullopt},
      {"two_groups_only", "L 07/26/2002 - 12:30:01: \"Nick<5><>\" connected,", std::nullopt},
      {"gap_between_groups", "L 07/26/2002 - 12:30:01: \"Nick<12> <5><>\" connected,",
       std::nullopt},
      {"line_of_the_field_before", "L 07/26/2002 - 12:30:01: \"Old<11><222><>\"\nab connected,",
       std::nullopt},
      {"after_nul_run_and_mark",
       std::string(4, '\0') + "\xef\xbb\xbfL 07/26/2002 - 12:30:01: \"N<1><9><>\" connected,", "9"},
  };
  for (const conn_case& c : cases) {
    // The 10 is the length of "connected,". Here find takes the first match, so a new row must not
    // hold that word earlier in its log, for example in the nick.
    const int64_t after = static_cast<int64_t>(c.log.find("connected,")) + 10;
    const std::optional<std::string_view> got = connection_id(c.log, after);
    // Presence is compared first and the text only when both sides have one, since dereferencing
    // an empty optional is undefined.
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got && c.expected) {
      EXPECT_EQ(*got, *c.expected) << c.name;
    }
  }
  // The worked line's "connected," ends at 56; after a first line the walk shifts with it.
  EXPECT_EQ(connection_id(worked_connection, 56), "345678");
  const int64_t s = static_cast<int64_t>(first_line.size());
  EXPECT_EQ(connection_id(first_line + worked_connection, 56 + s), "345678");
}

// The inputs of one read_violation call, position and serverpos, with the three texts it must cut
// out. Rows that must give no record leave the texts empty.
struct field_case {
  const char* name;
  std::string log;
  int64_t position;
  int64_t serverpos;
  std::string wonid, nick, datum;
};

// Lines built in the server's layout, with the offsets the scanner would find.
field_case built(const char* name, const std::string& nick, const std::string& user,
                 const std::string& wonid) {
  // The text before the nick has a fixed width, so position is 32 for each nick. The server word
  // is looked up with find, which takes the first match, so a nick passed in here must not contain
  // "server.".
  const std::string line = "L 07/26/2002 - 12:34:56: Secure: \"" + nick + "<" + user + "><" +
                           wonid + "><>\" was caught by the cheat check on this game server.\n";
  return {name,
          line,
          32,
          static_cast<int64_t>(line.find("server.")) + 7,
          wonid,
          nick,
          "07/26/2002 - 12:34:56"};
}

// In the worked line serverpos - 55 = 49 is the '>' that closes the ID, and the nearest '<' to its
// left is at 42. A shorter or longer ID moves serverpos along with that '>', so the same distance
// still fits while the team is empty.
TEST(scan_read_violation, fields_of_well_formed_lines) {
  const std::vector<field_case> cases = {
      {"worked_line", worked_violation, 32, 104, "345678", "Nick", "07/26/2002 - 12:34:56"},
      built("one_digit_id", "Nick", "12", "7"),
      built("empty_id", "Nick", "12", ""),
      built("long_id", "Nick", "3", "12345678901234567890"),
      built("nick_with_blanks_and_brackets", "A <b> c >>", "12", "345678"),
      built("nick_with_secure_word", "x Secure: y", "12", "345678"),
      built("empty_user_number_field", "Nick", "", "345678"),
      built("empty_nick", "", "12", "345678"),
  };
  for (const field_case& c : cases) {
    const violation v = read_violation(c.log, c.position, c.serverpos);
    EXPECT_EQ(v.wonid, c.wonid) << c.name;
    EXPECT_EQ(v.nick, c.nick) << c.name;
    EXPECT_EQ(v.datum, c.datum) << c.name;
  }
  const violation w = read_violation(worked_violation, 32, 104);
  // wonid_at is the offset of the '<' that opens the ID field, not of the first digit, which is at
  // 43.
  EXPECT_EQ(w.wonid_at, 42);
}

// Every field comes from the violation's own line: a walk that would leave it,
// a WON ID field it does not close or a server word outside it gives no record.
TEST(scan_read_violation, walks_that_leave_the_line_give_no_record) {
  const std::string& v = worked_violation;
  std::string no_user_lt = v;
  no_user_lt[38] = '-';  // "Nick-12><345678><>": nothing opens the user-number field
  // There is no '<' anywhere in this line, so the walk back for the ID finds nothing to stop on.
  // The text ends with "server.", which is why its size serves as serverpos below.
  const std::string no_fields = "L 07/26/2002 - 12:34:56: Secure: Nick without fields was caught "
                                "by the cheat check on this game server.";
  // Here serverpos 58 leads to offset 3, inside the ID field, whose '<' is offset 0. The ID itself
  // can be found, but no byte is left in front of it for a user number or a nick.
  const std::string id_at_start = "<345678>" + std::string(60, ' ');
  const std::string before = "L 07/26/2002 - 12:00:00: \"Old<1><2><>\"\n";  // 40 bytes
  std::string nick_walk_leaves = before + v;
  nick_walk_leaves[40 + 38] = '-';
  const std::string unclosed = "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678   was caught by "
                               "the cheat check on this game server.\n>\n";
  // Position stays on the first line while serverpos, 209, is the end of the second line's server
  // word. Mixing the two must not pair one line's date with another line's ID.
  const std::string two = v + "\n" + v;
  const std::vector<field_case> cases = {
      {"serverpos_0", v, 32, 0, "", "", ""},
      {"serverpos_below_55", v, 32, 54, "", "", ""},
      {"serverpos_55_walks_off_offset_0", v, 32, 55, "", "", ""},
      {"no_lt_before_serverpos_minus_55", no_fields, 32, static_cast<int64_t>(no_fields.size()), "",
       "", ""},
      {"no_user_number_lt", no_user_lt, 32, 104, "", "", ""},
      {"nick_walk_would_reach_the_line_before", nick_walk_leaves, 40 + 32, 40 + 104, "", "", ""},
      {"id_field_at_offset_0_nick_walk_before_the_file", id_at_start, 40, 58, "", "", ""},
      {"id_cut_by_end_of_file", v.substr(0, 46), 32, 99, "", "", ""},
      {"id_field_closed_only_on_the_next_line", unclosed, 32, 104, "", "", ""},
      {"server_word_of_the_next_line", two, 32, 104 + 1 + 104, "", "", ""},
      {"position_below_30_leaves_the_line_for_the_date", v.substr(5), 27, 99, "", "", ""},
      {"position_past_end_of_file", v, static_cast<int64_t>(v.size()) + 5, 104, "", "", ""},
  };
  // A refused line is marked by wonid_at -1, and the texts must be empty as well, so no half-read
  // field is left behind.
  for (const field_case& c : cases) {
    const violation r = read_violation(c.log, c.position, c.serverpos);
    EXPECT_EQ(r.wonid_at, -1) << c.name;
    EXPECT_EQ(r.wonid, "") << c.name;
    EXPECT_EQ(r.nick, "") << c.name;
    EXPECT_EQ(r.datum, "") << c.name;
  }
}

// Offsets that keep every walk on the line give a record, however odd.
TEST(scan_read_violation, odd_offsets_inside_the_line) {
  const std::string& v = worked_violation;
  // The nick starts at position + 2 and runs to the user number's '<' at 38, and the date is the
  // 21 bytes from position - 30. So position 35 gives the nick from 37, just "k", and a date from
  // offset 5, while position 36 starts on the '<' itself and gives an empty nick.
  const std::vector<field_case> cases = {
      {"position_30_reads_datum_from_offset_0", v.substr(2), 30, 102, "345678", "Nick",
       "07/26/2002 - 12:34:56"},
      {"nick_starting_one_before_its_stop", v, 35, 104, "345678", "k", v.substr(5, 21)},
      {"nick_starting_at_its_stop_is_empty", v, 36, 104, "345678", "", v.substr(6, 21)},
      {"second_of_two_lines", v + "\n" + v, 105 + 32, 105 + 104, "345678", "Nick",
       "07/26/2002 - 12:34:56"},
  };
  for (const field_case& c : cases) {
    const violation r = read_violation(c.log, c.position, c.serverpos);
    EXPECT_GE(r.wonid_at, 0) << c.name;
    EXPECT_EQ(r.wonid, c.wonid) << c.name;
    EXPECT_EQ(r.nick, c.nick) << c.name;
    EXPECT_EQ(r.datum, c.datum) << c.name;
  }
}

// "(code" in place of "server.": R is the offset of its '(' (97 here), and
// R - 55 is then the WON ID field's '<' itself.
TEST(scan_read_violation, code_word_line) {
  const std::string line = "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by "
                           "the cheat check on this game (code 7)\n";
  // The '(' stands where the 's' of "server." would, so the result is 97 and not 104. The literal
  // 97 is used in the next call, hence ASSERT.
  ASSERT_EQ(nextserverfind(line, 32), 97);
  const violation v = read_violation(line, 32, 97);
  EXPECT_EQ(v.wonid_at, 42);
  EXPECT_EQ(v.wonid, "345678");
  EXPECT_EQ(v.nick, "Nick");
  EXPECT_EQ(v.datum, "07/26/2002 - 12:34:56");
}

// A violation line without its own server word takes nothing from the next
// line: no server word, and the next line's R gives no record either.
TEST(scan_read_violation, server_word_on_a_later_line) {
  const std::string l1 = "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught\n";
  const std::string l2 = "L 07/26/2002 - 12:35:00: Secure: \"Zed<3><111><>\" was caught by the "
                         "cheat check on this game server.\n";
  const std::string log = l1 + l2;
  // The first line's line feed is at 64, so the start at 82 already falls in the second line, and
  // nothing there may be taken.
  EXPECT_EQ(nextserverfind(log, 32), 0);
  const int64_t r2 = static_cast<int64_t>(log.find("server.")) + 7;
  // Even when handed the second line's valid offset, 164, the reader must refuse it, because
  // position 32 belongs to the first line.
  EXPECT_EQ(read_violation(log, 32, r2).wonid_at, -1);
  const int64_t p2 = static_cast<int64_t>(l1.size()) + 32;
  // With position moved to the second line, 65 + 32 = 97, the same offset 164 is found and
  // accepted.
  ASSERT_EQ(nextserverfind(log, p2), r2);
  const violation v = read_violation(log, p2, r2);
  EXPECT_EQ(v.wonid, "111");
  EXPECT_EQ(v.nick, "Zed");
  EXPECT_EQ(v.datum, "07/26/2002 - 12:35:00");
}

// The fields come from the structure of the player field, whatever the tail,
// the ID's length, the team and what the nick holds.
TEST(scan_violation_of_line, fields_over_tails_id_lengths_teams_and_nicks) {
  // Unlike read_violation, violation_of_line gets no offsets. A fixed distance would not do here:
  // with nick Nick, a six-digit ID and team TERRORIST the server word ends at 113, and 113 - 55 =
  // 58 lies inside the team field, not the ID.
  const char* const tails[] = {"was caught by the cheat check on this game server.",
                               "was caught by the cheat check on this game (code 7)",
                               "was detected cheating and dropped from the server."};
  const char* const teams[] = {"", "CT", "TERRORIST"};
  // The later nicks imitate parts of the player field: its end, an ID in brackets, and a complete
  // set of groups with the closing quote. Each must come back whole as the nick, with the ID taken
  // from the real groups after it.
  const char* const nicks[] = {"Nick",   "",     "a<b",           "a>b",
                               "x>\" y", "<<>>", "a<x<4711815>c", "<1><2><>\" "};
  int lines = 0;
  for (const char* tail : tails)
    for (size_t len = 0; len <= 20; ++len)
      for (const char* team : teams)
        for (const char* nick : nicks) {
          const std::string id = std::string(len, '7').substr(0, len);
          const std::string line = std::string("L 07/26/2002 - 12:34:56: Secure: \"") + nick +
                                   "<12><" + id + "><" + team + ">\" " + tail;
          violation v;
          ASSERT_TRUE(violation_of_line(line, v)) << line;
          // With len 0 the ID is empty and still counts as a record, so only wonid_at, never an
          // empty wonid, tells whether there is one.
          EXPECT_GE(v.wonid_at, 0) << line;
          EXPECT_EQ(v.wonid, id) << line;
          EXPECT_EQ(v.nick, nick) << line;
          EXPECT_EQ(v.datum, "07/26/2002 - 12:34:56") << line;
          ++lines;
        }
  // 1512 lines in all. The count fails if a list is changed or a loop no longer covers each
  // combination.
  EXPECT_EQ(lines, 3 * 21 * 3 * 8);
}

// Two answers are kept apart: the return value says whether the line counts as a violation, and
// wonid_at whether its fields could be read. In the first line a second blank moves "Secure:" from
// offset 25 to 26, which is enough for false.
TEST(scan_violation_of_line, lines_that_are_no_violation_or_yield_no_record) {
  violation v;
  EXPECT_FALSE(violation_of_line("L 07/26/2002 - 12:34:56:  Secure: \"N<1><2><>\" server.", v));
  EXPECT_FALSE(violation_of_line(worked_connection, v));
  EXPECT_FALSE(violation_of_line("", v));
  // Counted, but without the shape: no record.
  for (const char* field : {"N<1><2>", "N<1>x<2><>", "N<1><2><> ", "N<1><<2>><>", "N<1><2><>x"}) {
    // In turn: only two groups, a byte between groups, a blank before the closing quote, a doubled
    // '<', and a byte after the last group. The groups must touch each other and the quote.
    const std::string line = std::string("L 07/26/2002 - 12:34:56: Secure: \"") + field +
                             "\" was caught by the cheat check on this game server.";
    ASSERT_TRUE(violation_of_line(line, v)) << line;
    EXPECT_EQ(v.wonid_at, -1) << line;
  }
  // After a rotation's NUL run and a byte-order mark, the line's text begins.
  const std::string rotated = std::string(3, '\0') + "\xef\xbb\xbf" + worked_violation;
  // Six bytes, three NULs and the three of the mark, stand before the 'L', so the fixed offsets
  // hold only once these are skipped.
  ASSERT_TRUE(violation_of_line(rotated, v));
  EXPECT_EQ(v.wonid, "345678");
  EXPECT_EQ(v.nick, "Nick");
}

}  // namespace
