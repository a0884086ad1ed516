// Tests of the unban list ../pvunban.txt: its lines, and that listed cheaters
// leave the ban file and the page while every count stays that of the logs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "loglines.h"
#include "registry/unbanlist.h"
#include "serverdir.h"

namespace {

using ids = std::vector<std::string>;

TEST(registry_unbanlist, lines_give_their_ids) {
  const struct {
    const char* name;
    std::string bytes;
    ids expected;
  } cases[] = {
      {"empty", "", {}},
      {"one", "4711815\n", {"4711815"}},
      {"last_line_without_lf", "4711815\n998877", {"4711815", "998877"}},
      {"crlf_and_bom",
       "\xEF\xBB\xBF"
       "4711815\r\n998877\r\n",
       {"4711815", "998877"}},
      {"blanks_and_tabs_around", " \t4711815 \t\n\t998877\n", {"4711815", "998877"}},
      {"comments_and_empty_lines",
       "# Fehlalarm\n\n   \n4711815\n#998877\n  # eingerueckt\n",
       {"4711815"}},
      {"steam_id", "STEAM_0:1:1234\n", {"STEAM_0:1:1234"}},
      // Only one CR is the line end's; a BOM counts only at the file's start;
      // a line is one ID, blanks inside it included.
      {"second_cr_stays", "1\r\r\n", {"1\r"}},
      {"bom_inside_stays",
       "1\n\xEF\xBB\xBF"
       "2\n",
       {"1", "\xEF\xBB\xBF"
             "2"}},
      {"two_words_are_one_id", "4711815 998877\n", {"4711815 998877"}},
  };
  for (const auto& c : cases) EXPECT_EQ(unbanlist_parse(c.bytes), c.expected) << c.name;
}

TEST(registry_unbanlist, lookup_is_by_the_whole_text) {
  unbanlist_set({"998877", "4711815", "STEAM_0:1:1234"});
  EXPECT_TRUE(entbannt("4711815"));
  EXPECT_TRUE(entbannt("998877"));
  EXPECT_TRUE(entbannt("STEAM_0:1:1234"));
  EXPECT_FALSE(entbannt("471181"));
  EXPECT_FALSE(entbannt("47118150"));
  EXPECT_FALSE(entbannt("STEAM_0:1:12345"));
  EXPECT_FALSE(entbannt(""));
  unbanlist_reset();
  EXPECT_FALSE(entbannt("4711815"));
}

// A Steam account is exempt under every universe digit; a text that is no ID
// exempts nobody, not even a cheater logged with that very text.
TEST(registry_unbanlist, steam_accounts_under_every_spelling_and_no_invalid_entry) {
  unbanlist_set({"STEAM_1:1:1234", "STEAM_ID_PENDING", "0", "abc", "998877", "STEAM_1:1:1234",
                 "STEAM_0:1:1234"});
  for (const char* id : {"STEAM_0:1:1234", "STEAM_1:1:1234", "STEAM_5:1:1234", "STEAM_0:1:01234"})
    EXPECT_TRUE(entbannt(id)) << id;
  for (const char* id : {"STEAM_0:0:1234", "STEAM_6:1:1234", "STEAM_ID_PENDING", "0", "abc"})
    EXPECT_FALSE(entbannt(id)) << id;
  // Each valid text once, in list order: the ban file lifts them.
  EXPECT_EQ(unbanlist_gueltig(), (ids{"STEAM_1:1:1234", "998877", "STEAM_0:1:1234"}));
  unbanlist_reset();
  EXPECT_TRUE(unbanlist_gueltig().empty());
}

// A log with five cheaters (one of them twice, one without an ID to ban) and
// the connections of four.
class registry_unbanlist_run : public ::testing::Test {
protected:
  void SetUp() override {
    d.write("pvconfig.txt", "servername Kesselhaus\n");
    d.write("logs/L0726000.log",
            connection_line("4711815") + connection_line("998877") + connection_line("356621") +
                connection_line("5550123") +
                violation_line("Kesselflicker", "12", "4711815", "07/26/2002 - 14:12:39") +
                violation_line("Sturmhaube", "13", "998877", "07/26/2002 - 21:15:31") +
                violation_line("Kesselflicker", "12", "4711815", "07/26/2002 - 22:00:00") +
                violation_line("Dampf", "14", "STEAM_0:1:1234", "07/26/2002 - 22:10:00") +
                violation_line("Igel", "15", "356621", "07/26/2002 - 23:03:04") +
                violation_line("Bot", "16", "0", "07/26/2002 - 23:30:00"));
  }
  run_result run(const runopts& how = {}) const {
    return d.run_with(how, {"-htpfad", d.root() + "/kopie.htm"});
  }
  void expect_outputs_kept(const std::string& grund, const runopts& how = {}) const;
  serverdir d;
};

const std::string sturmhaube_entry =
    "//07/26/2002 - 21:15:31 - Nickname: Sturmhaube - Logname: L0726000.log\n"
    "banid 0.0 998877\n\n";
std::string lifted(const std::string& id) {
  return "//aufgehoben laut ../pvunban.txt\nremoveid " + id + "\n\n";
}
const std::string igel_entry =
    "//07/26/2002 - 23:03:04 - Nickname: Igel - Logname: L0726000.log\nbanid 0.0 356621\n\n";

// Listed twice, with blanks and CR LF after a byte-order mark, beside a comment
// and an ID that never cheated: the two listed cheaters are in neither output,
// and the ban file's line counts them after those it cannot ban.
TEST_F(registry_unbanlist_run, listed_cheaters_leave_both_outputs_and_the_counts_stay) {
  d.write("pvunban.txt", "\xEF\xBB\xBF# Fehlalarme vom 26.7.\r\n  4711815\t\r\n4711815\r\n555\r\n"
                         "\r\nSTEAM_0:1:1234\r\n");
  run_result r = run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), sturmhaube_entry + igel_entry + lifted("4711815") + lifted("555") +
                                     lifted("STEAM_0:1:1234"));
  const std::string page = d.read("pvban.htm");
  for (const char* gone : {"4711815", "Kesselflicker", "STEAM_0:1:1234", "Dampf"})
    EXPECT_FALSE(contains(page, gone)) << gone;
  for (const char* kept : {"998877", "Sturmhaube", "356621", "Igel"})
    EXPECT_TRUE(contains(page, kept)) << kept;
  // The server table and the statistics count what the logs hold.
  EXPECT_TRUE(contains(page, "> <b>5</b></font></div>\n</td>\n</tr>\n</table>\n")) << page;
  EXPECT_TRUE(contains(page, "> <b>4 / 5</b></font></div> </td>\n")) << page;
  EXPECT_TRUE(contains(r.out, "Es wurden 6 Secure-Violations (5 versch. Cheater) in 1 Logfiles"));
  EXPECT_TRUE(contains(r.out, " --> von 4 versch. Spielern haben 5 gecheatet (125 %)\n"));
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle Ban-Datei...done!\n"
                               " -> 1 Cheater ohne gueltige ID nicht gebannt\n"
                               " -> 2 Cheater laut ../pvunban.txt nicht gebannt\n\n"))
      << r.out;
}

// A list that names no cheater of the logs changes nothing but the lifted
// entries at the ban file's end, and says nothing.
TEST_F(registry_unbanlist_run, list_without_a_cheater_of_the_logs_only_lifts_its_entries) {
  run_result plain = run();
  ASSERT_EQ(plain.status, 0);
  const std::string ban = d.read("pvban.cfg");
  const std::string page = d.read("pvban.htm");
  d.write("pvunban.txt", "# niemand\n555\n");
  run_result r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(d.read("pvban.cfg"), ban + lifted("555"));
  EXPECT_EQ(d.read("pvban.htm"), page);
  EXPECT_FALSE(contains(r.out, "../pvunban.txt"));
}

// The account logged as STEAM_0 and as STEAM_1 is one cheater, exempted by a
// third spelling; STEAM_ID_PENDING in the list hides nobody from the page.
TEST_F(registry_unbanlist_run, one_account_under_two_spellings_and_an_invalid_entry) {
  d.write("logs/L0726001.log",
          violation_line("Dampf2", "14", "STEAM_1:1:1234", "07/26/2002 - 23:40:00") +
              violation_line("Warten", "17", "STEAM_ID_PENDING", "07/26/2002 - 23:50:00"));
  d.write("pvunban.txt", "STEAM_ID_PENDING\nSTEAM_5:1:1234\n");
  run_result r = run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Es wurden 8 Secure-Violations (6 versch. Cheater) in 2 Logfiles"))
      << r.out;
  const std::string page = d.read("pvban.htm");
  EXPECT_TRUE(contains(page, "Warten")) << page;
  for (const char* gone : {"Dampf", "STEAM_0:1:1234", "STEAM_1:1:1234"})
    EXPECT_FALSE(contains(page, gone)) << gone;
  const std::string ban = d.read("pvban.cfg");
  EXPECT_TRUE(ends_with(ban, igel_entry + lifted("STEAM_5:1:1234"))) << ban;
  EXPECT_FALSE(contains(ban, "STEAM_ID_PENDING")) << ban;
}

// A list that is there but cannot be read keeps both outputs as they are: a ban
// file without it would ban the exempted players again. The copy is still made.
void registry_unbanlist_run::expect_outputs_kept(const std::string& grund,
                                                 const runopts& how) const {
  d.write("pvban.cfg", "banid 0.0 1\n\n");
  d.write("pvban.htm", "<html>vorige Seite</html>\n");
  run_result r = run(how);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(contains(r.out, " -> HTML Copy aktiviert\n\n -> Erstelle HTM-Datei...FEHLER: "
                              "../pvban.htm konnte nicht geschrieben werden (" +
                                  grund + ")\n"))
      << r.out;
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht "
                               "geschrieben werden (" +
                                   grund + ")\n\n"))
      << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), "banid 0.0 1\n\n");
  EXPECT_EQ(d.read("pvban.htm"), "<html>vorige Seite</html>\n");
  EXPECT_EQ(d.read("kopie.htm"), "<html>vorige Seite</html>\n");
}

TEST_F(registry_unbanlist_run, list_that_is_a_directory_keeps_both_outputs) {
  ASSERT_EQ(mkdir((d.root() + "/pvunban.txt").c_str(), 0755), 0);
  expect_outputs_kept("../pvunban.txt: ist ein Verzeichnis");
}

// A FIFO in the list's place is no list, and the run does not wait for a writer.
TEST_F(registry_unbanlist_run, list_that_is_a_fifo_keeps_both_outputs) {
  ASSERT_EQ(mkfifo((d.root() + "/pvunban.txt").c_str(), 0644), 0);
  runopts limited;
  limited.timeout_ms = 20000;
  expect_outputs_kept("../pvunban.txt: keine regulaere Datei", limited);
}

// A list the run's user may not read, as for a list of another user's.
TEST_F(registry_unbanlist_run, list_without_read_permission_keeps_both_outputs) {
  runopts how;
  if (const std::string why = unprivileged_run(&how); !why.empty()) GTEST_SKIP() << why;
  if (const std::string why = d.hand_to_unprivileged(); !why.empty()) GTEST_SKIP() << why;
  d.write("pvunban.txt", "4711815\n");
  ASSERT_EQ(chmod((d.root() + "/pvunban.txt").c_str(), 0), 0);
  expect_outputs_kept("../pvunban.txt: keine Leserechte", how);
}

}  // namespace
