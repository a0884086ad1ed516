// End-to-end tests of the reports in real runs: what the files hold, the
// failure messages and status 2, and that a failed write loses nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "loglines.h"
#include "serverdir.h"

namespace {

// Both lines carry nick Nick, slot 12 and ID 345678, and the connection at 12:30:00 comes before
// the violation, which the ban file dates 12:34:56. The default log therefore holds one player who
// is also its one cheater.
const std::string violation = violation_line("Nick", "12", "345678");
const std::string connection =
    connection_line("345678", "Nick", "07/26/2002 - 12:30:00", "12", "10.0.0.9:27005");

// A path that does not exist gives false, so a directory that a run removed fails the check just
// like one replaced by a file.
bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A server directory whose configuration sets the copy target <root>/www/pvban.htm.
class report_e2e : public ::testing::Test {
protected:
  void SetUp() override {
    ::mkdir((dir.root() + "/www").c_str(), 0755);
    // The trailing slash makes htmlpfad a directory, to which the program adds pvban.htm. A path
    // without the slash is taken as the target file itself.
    dir.write("pvconfig.txt", "htmlpfad " + dir.root() + "/www/\nservername Kesselhaus\n");
    dir.write("logs/L0726000.log", connection + violation);
  }
  std::string target() const { return dir.root() + "/www/pvban.htm"; }
  serverdir dir;
};

TEST_F(report_e2e, cheater_reaches_ban_file_and_page) {
  // The second cheater's nick contains angle brackets of its own, so slot 13 and ID 42 have to be
  // found from the end of the quoted text. No connection line is written for this cheater.
  dir.write("logs/L0726000.log",
            connection + violation +
                "L 07/26/2002 - 13:00:00: Secure: \"x;quit</td><b><13><42><>\" was caught by the "
                "cheat check on this game server.\n");
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, problem_lines(r.out));
  // The semicolon of the nick becomes a comma in the comment line, while the angle brackets stay
  // raw.
  EXPECT_EQ(dir.read("pvban.cfg"),
            "//07/26/2002 - 12:34:56 - Nickname: Nick - Logname: L0726000.log\n"
            "banid 0.0 345678\n\n"
            "//07/26/2002 - 13:00:00 - Nickname: x,quit</td><b> - Logname: L0726000.log\n"
            "banid 0.0 42\n\n");
  std::string page = dir.read("pvban.htm");
  // The page treats the same nick the other way round: the semicolon stays and the angle brackets
  // become entities, so the nick cannot close the table cell.
  EXPECT_TRUE(contains(page, "<font size=>x;quit&lt;/td&gt;&lt;b&gt;</font>")) << page;
  EXPECT_TRUE(contains(page, "<font size=>345678</font>"));
  // One connection against two cheaters gives 2 / 1 = 200 %, and both violations fall on one day,
  // hence 2 per day.
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle HTM-Datei...done!\n"
                               "\n -> Kesselhaus Cheaterstatistik:\n"
                               " --> von 1 versch. Spielern haben 2 gecheatet (200 %)\n"
                               " --> 2 Cheater pro Tag\n"
                               "\n -> Erstelle Ban-Datei...done!\n\n"))
      << r.out;
}

TEST_F(report_e2e, ban_file_that_is_a_directory_fails_with_status_2) {
  ::mkdir((dir.root() + "/pvban.cfg").c_str(), 0755);
  run_result r = dir.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(ends_with(
      r.out, " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht geschrieben werden "
             "(ist ein Verzeichnis)\n\n"))
      << r.out;
  // The failed write must not remove or replace the directory that stands in the file's place.
  EXPECT_TRUE(is_dir(dir.root() + "/pvban.cfg"));
  // The page was still written before the ban file.
  EXPECT_TRUE(contains(r.out, " -> Erstelle HTM-Datei...done!\n"));
  EXPECT_TRUE(contains(dir.read("pvban.htm"), "345678"));
}

TEST_F(report_e2e, page_that_cannot_be_written_keeps_the_old_one) {
  // Files of the run may not grow beyond 512 bytes: the old page and the ban
  // file fit, the new page does not. A cause without words of its own is
  // named by the system's message.
  const std::string old_page = "<html>old page</html>\n";
  dir.write("pvban.htm", old_page);
  // Going over the file size limit normally kills the process with SIGXFSZ. The ignored signal
  // stays ignored across exec, so the write fails with an error that the program can report. The
  // binary's path is the argument after the script, which the shell sees as $0.
  run_result r = run_program(
      dir.logs(), {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\"", PV_BINARY});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(contains(r.out, " -> HTML Copy aktiviert\n\n"
                              " -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht "
                              "geschrieben werden (File too large)\n\n"
                              " -> Kesselhaus Cheaterstatistik:\n"))
      << r.out;
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle Ban-Datei...done!\n\n"));
  EXPECT_EQ(dir.read("pvban.htm"), old_page);
  // The copy is made from the old page before the new one is tried, so it succeeds although the
  // page then fails.
  EXPECT_EQ(dir.read("www/pvban.htm"), old_page);
  EXPECT_TRUE(contains(dir.read("pvban.cfg"), "banid 0.0 345678\n"));
  // No temporary was left behind.
  size_t entries = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.root())) {
    ++entries;
    EXPECT_FALSE(contains(e.path().filename().string(), ".tmp-")) << e.path();
  }
  // logs, its log, www, its copy, pvconfig.txt, pvban.htm, pvban.cfg, and the
  // writer lock's file
  EXPECT_EQ(entries, 8u);
}

TEST_F(report_e2e, copy_target_in_a_missing_directory_fails_but_the_page_is_written) {
  dir.write("pvconfig.txt", "htmlpfad " + dir.root() + "/missing/\n");
  // The copy step needs a previous page to carry; a first run without one writes no copy at all.
  dir.write("pvban.htm", "previous page\n");
  run_result r = dir.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(contains(r.out, " -> HTML Copy aktiviert\n\n -> FEHLER: " + dir.root() +
                                  "/missing/pvban.htm konnte nicht geschrieben werden "
                                  "(Verzeichnis fehlt)\n"
                                  " -> Erstelle HTM-Datei...done!\n"))
      << r.out;
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle Ban-Datei...done!\n\n"));
  // The run reports the missing directory and does not create it.
  EXPECT_FALSE(dir.exists("missing"));
  EXPECT_TRUE(contains(dir.read("pvban.htm"), "345678"));
}

TEST_F(report_e2e, copy_target_that_is_a_directory_fails) {
  dir.write("pvban.htm", "previous page\n");
  // The option takes the place of the configured htmlpfad. Without a trailing slash, /www is
  // itself the target, and it is a directory.
  run_result r = dir.run({"-htpfad", dir.root() + "/www"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.out, " -> FEHLER: " + dir.root() +
                                  "/www konnte nicht geschrieben werden (ist ein Verzeichnis)\n"
                                  " -> Erstelle HTM-Datei...done!\n"))
      << r.out;
  EXPECT_TRUE(is_dir(dir.root() + "/www"));
  // This is the target from the configuration, so its absence also shows that the run did not fall
  // back to it.
  EXPECT_FALSE(dir.exists("www/pvban.htm"));
}

TEST_F(report_e2e, copy_carries_the_page_of_the_previous_run) {
  run_result first = dir.run();
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(contains(first.out, " -> HTML Copy aktiviert\n\n -> Erstelle HTM-Datei...done!\n"));
  // With no earlier page there is nothing to copy, and that is no failure: the status above is 0.
  EXPECT_FALSE(dir.exists("www/pvban.htm"));
  const std::string page1 = dir.read("pvban.htm");
  ASSERT_TRUE(contains(page1, ">Nick<"));

  // A longer leftover at the target is replaced whole, and the second run's
  // page shows the second cheater while the copy still shows the first page.
  dir.write("www/pvban.htm", std::string(50000, 'x'));
  dir.write("logs/L0727000.log",
            "L 07/27/2002 - 09:00:00: Secure: \"Zweiter<3><4242><>\" was caught by the cheat "
            "check on this game server.\n");
  run_result second = dir.run();
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(dir.read("www/pvban.htm"), page1);
  const std::string page2 = dir.read("pvban.htm");
  EXPECT_TRUE(contains(page2, ">Zweiter<"));
  EXPECT_FALSE(contains(page1, ">Zweiter<"));

  // No log was added since the second run, yet the copy moves on by one page, because each run
  // first copies the page it finds.
  run_result third = dir.run();
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(dir.read("www/pvban.htm"), page2);
}

TEST_F(report_e2e, empty_previous_page_empties_the_target) {
  // An empty page counts as a page and is copied, unlike a missing one, which leaves the target
  // alone.
  dir.write("pvban.htm", "");
  dir.write("www/pvban.htm", "old copy\n");
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0);
  // Set by the read below, it tells an emptied target from one that was deleted.
  bool found = false;
  EXPECT_EQ(dir.read("www/pvban.htm", &found), "");
  EXPECT_TRUE(found);
  EXPECT_TRUE(contains(dir.read("pvban.htm"), "</html>\n"));
}

}  // namespace
