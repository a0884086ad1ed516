// Tests of the ban file: entry form, record test, order, the ';' defusing and
// the file written beside the log directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report.h"
#include "report_state.h"
#include "serverdir.h"

namespace {

class report_banfile : public report_state {};

const record_texts kessel{"07/26/2002 - 21:15:03", "Kesselflicker", "4711815", "L0726002.log"};

TEST_F(report_banfile, NoCheatersGiveAnEmptyFile) { EXPECT_EQ(banfile_text(), ""); }

TEST_F(report_banfile, OneEntryIsCommentBanAndEmptyLine) {
  add(kessel);
  EXPECT_EQ(banfile_text(),
            "//07/26/2002 - 21:15:03 - Nickname: Kesselflicker - Logname: L0726002.log\n"
            "banid 0.0 4711815\n"
            "\n");
}

TEST_F(report_banfile, EntriesKeepListOrderAndFieldsVerbatim) {
  add({"07/27/2002 - 01:00:00", "Zed / - Logname: x", "999", "L0727001.log"});
  add({"07/26/2002 - 00:00:01", "  a  b  ", "0345678", "L0726000.log"});
  add({"", "", "1", ""});
  EXPECT_EQ(banfile_text(),
            "//07/27/2002 - 01:00:00 - Nickname: Zed / - Logname: x - Logname: L0727001.log\n"
            "banid 0.0 999\n\n"
            "//07/26/2002 - 00:00:01 - Nickname:   a  b   - Logname: L0726000.log\n"
            "banid 0.0 0345678\n\n"
            "// - Nickname:  - Logname: \n"
            "banid 0.0 1\n\n");
}

TEST_F(report_banfile, RecordsFailingTheTestAreLeftOutAlone) {
  const std::vector<record_texts> bad = {
      {"d", "n", "", "l"},         {"d", "n", "12a", "l"},     {"d", "n", " 12", "l"},
      {"d", "n", "12\n", "l"},     {"d", "n", "-12", "l"},     {"d", "n", "1 2", "l"},
      {"d", "ni\nck", "12", "l"},  {"d", "nick\r", "12", "l"}, {"da\rtum", "n", "12", "l"},
      {"\ndatum", "n", "12", "l"}, {"d", "n", "12", "log\n"},  {"d", "n", "12", "lo\rg"},
  };
  const std::string good_a = "//d - Nickname: first - Logname: l\nbanid 0.0 1\n\n";
  const std::string good_b = "//d - Nickname: last - Logname: l\nbanid 0.0 2\n\n";
  for (const record_texts& r : bad) {
    clear_list();
    add({"d", "first", "1", "l"});
    add(r);
    add({"d", "last", "2", "l"});
    EXPECT_EQ(banfile_text(), good_a + good_b)
        << "wonid [" << r.wonid << "] nick [" << r.nick << "] datum [" << r.datum << "] logname ["
        << r.logname << "]";
  }
}

TEST_F(report_banfile, SemicolonsInTheCommentLineBecomeCommas) {
  // The server's console would run the text after a ';' as a command.
  add({"07/26;2002", "x;quit;rcon_password y", "42", "L0726;.log"});
  EXPECT_EQ(banfile_text(),
            "//07/26,2002 - Nickname: x,quit,rcon_password y - Logname: L0726,.log\n"
            "banid 0.0 42\n\n");
}

TEST_F(report_banfile, WalksVerschcheaterRecordsNotTheWholeList) {
  add(kessel);
  add({"d", "n", "2", "l"});
  verschcheater = 1;
  EXPECT_EQ(banfile_text(), "//07/26/2002 - 21:15:03 - Nickname: Kesselflicker - Logname: "
                            "L0726002.log\nbanid 0.0 4711815\n\n");
  verschcheater = 2;
}

TEST_F(report_banfile, MoreEntriesThanASixteenBitCounterReaches) {
  const int n = 40000;
  for (int i = 0; i < n; ++i) add({"d", "n", std::to_string(i), "l"});
  std::string text = banfile_text();
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, size_t{3} * n);
  std::string last = "banid 0.0 " + std::to_string(n - 1) + "\n\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(report_banfile, ReplacesAnOlderLongerFile) {
  serverdir dir;
  dir.write("pvban.cfg", std::string(5000, 'x'));
  add(kessel);
  {
    cwd_guard in(dir.logs());
    ASSERT_TRUE(banfile());
  }
  EXPECT_EQ(dir.read("pvban.cfg"), banfile_text());
}

TEST_F(report_banfile, NoCheatersLeaveAnEmptyFile) {
  serverdir dir;
  dir.write("pvban.cfg", "banid 0.0 1\n\n");
  {
    cwd_guard in(dir.logs());
    ASSERT_TRUE(banfile());
  }
  bool found = false;
  EXPECT_EQ(dir.read("pvban.cfg", &found), "");
  EXPECT_TRUE(found);
}

}  // namespace
