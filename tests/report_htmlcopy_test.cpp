// Tests of the page copy: what reaches the target, and that a missing or
// unreadable previous page leaves the target alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "report/report.h"
#include "report_state.h"
#include "serverdir.h"

namespace {

// The tests place pvban.htm in the root of a serverdir, point pcfg->htmlpfad at a target and call
// copy(), then read both files back.
class report_htmlcopy : public report_state {
protected:
  // The guard lives until htmlcopy has returned, so relative paths are resolved from the log
  // directory. Callers that expect success can leave grund null.
  bool copy(std::string* grund = nullptr) {
    cwd_guard in(dir.logs());
    return htmlcopy(grund);
  }
  serverdir dir;
};

TEST_F(report_htmlcopy, without_a_previous_page_the_target_is_not_created) {
  pcfg->htmlpfad = dir.root() + "/copy.htm";
  // A missing page counts as success, not as a failure to report.
  EXPECT_TRUE(copy());
  EXPECT_FALSE(dir.exists("copy.htm"));
}

TEST_F(report_htmlcopy, page_that_is_a_directory_leaves_the_target_alone) {
  ::mkdir((dir.root() + "/pvban.htm").c_str(), 0755);
  dir.write("copy.htm", "kept");
  pcfg->htmlpfad = dir.root() + "/copy.htm";
  EXPECT_TRUE(copy());
  EXPECT_EQ(dir.read("copy.htm"), "kept");
}

TEST_F(report_htmlcopy, target_gets_the_page_byte_for_byte) {
  // The length 14 is needed because the literal holds a NUL, at which a plain C string would end.
  // With the blanks, the CR LF and the trailing newlines, it exposes any text-mode handling or
  // trimming.
  const std::string page = std::string("<html> \r\n\0x  \n", 14) + std::string(70000, 'p') + "\n\n";
  dir.write("pvban.htm", page);
  // The old target is longer than the 70016-byte page, so a copy that did not truncate would leave
  // a tail of o's.
  dir.write("copy.htm", std::string(200000, 'o'));
  pcfg->htmlpfad = dir.root() + "/copy.htm";
  EXPECT_TRUE(copy());
  EXPECT_EQ(dir.read("copy.htm"), page);
  EXPECT_EQ(dir.read("pvban.htm"), page);
}

TEST_F(report_htmlcopy, empty_page_empties_the_target) {
  dir.write("pvban.htm", "");
  dir.write("copy.htm", "old copy");
  pcfg->htmlpfad = dir.root() + "/copy.htm";
  EXPECT_TRUE(copy());
  // The empty string alone would not prove that the target still exists.
  bool found = false;
  EXPECT_EQ(dir.read("copy.htm", &found), "");
  EXPECT_TRUE(found);
}

TEST_F(report_htmlcopy, relative_target_counts_from_the_log_directory) {
  dir.write("pvban.htm", "page");
  pcfg->htmlpfad = "copy.htm";
  EXPECT_TRUE(copy());
  EXPECT_EQ(dir.read("logs/copy.htm"), "page");
}

TEST_F(report_htmlcopy, unwritable_targets_fail) {
  dir.write("pvban.htm", "page");
  ::mkdir((dir.root() + "/www").c_str(), 0755);
  // Each target fails for a different reason: it is a directory, its parent is absent, or the path
  // is empty.
  const std::pair<std::string, std::string> cases[] = {
      {dir.root() + "/www", "ist ein Verzeichnis"},
      {dir.root() + "/missing/pvban.htm", "Verzeichnis fehlt"},
      {"", "kein Pfad angegeben"},
  };
  for (const auto& [target, grund] : cases) {
    pcfg->htmlpfad = target;
    std::string why;
    EXPECT_FALSE(copy(&why)) << "[" << target << "]";
    EXPECT_EQ(why, grund) << "[" << target << "]";
  }
  // A failed copy must not create the absent parent directory.
  EXPECT_FALSE(dir.exists("missing"));
  EXPECT_EQ(dir.read("pvban.htm"), "page");
}

}  // namespace
