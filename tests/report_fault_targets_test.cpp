// Fault tests of unusual output targets in real runs: the ban file and the page
// behind symbolic links, links that lead nowhere, and targets that are directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "report_fault.h"
#include "serverdir.h"

namespace {

using names = std::vector<std::string>;

const std::string log_text = violation_line("Nick", 345678, 45296);
const std::string ban_text =
    "//07/26/2002 - 12:34:56 - Nickname: Nick - Logname: L0726000.log\nbanid 0.0 345678\n\n";
const std::string ban_done = " -> Erstelle Ban-Datei...done!\n\n";
const std::string ban_failed =
    " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht geschrieben werden (";

// The text of a symbolic link, or "" when the path is none.
std::string link_text(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

void make_link(const std::string& text, const std::string& path) {
  ASSERT_EQ(symlink(text.c_str(), path.c_str()), 0) << path;
}

struct link_case {
  const char* name;
  // Lays out <root>/pvban.cfg and whatever it leads to; returns the file that gets the bytes.
  std::function<std::string(const serverdir&)> setup;
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class report_fault_ban_link : public ::testing::TestWithParam<link_case> {};

// The link stays as it was, its final target gets the new file, and no
// temporary is left in either directory.
TEST_P(report_fault_ban_link, link_survives_and_its_target_gets_the_ban_file) {
  serverdir d;
  d.write("pvconfig.txt", "");
  d.write("logs/L0726000.log", log_text);
  ASSERT_EQ(mkdir((d.root() + "/real").c_str(), 0755), 0);
  const std::string final_file = GetParam().setup(d);
  const std::string link = link_text(d.root() + "/pvban.cfg");
  ASSERT_NE(link, "");
  const names root_before = entries(d.root());

  run_result r = d.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.out, ban_done)) << r.out;
  EXPECT_EQ(link_text(d.root() + "/pvban.cfg"), link);
  bool found = false;
  EXPECT_EQ(d.read(final_file, &found), ban_text);
  EXPECT_TRUE(found);
  EXPECT_EQ(entries(d.root()), root_before);
  EXPECT_EQ(entries(d.root() + "/real"), names{final_file.substr(final_file.rfind('/') + 1)});
}

const link_case link_cases[] = {
    {"absolute",
     [](const serverdir& d) {
       d.write("real/ban.cfg", std::string(9000, 'o'));
       make_link(d.root() + "/real/ban.cfg", d.root() + "/pvban.cfg");
       return std::string("real/ban.cfg");
     }},
    {"relative",
     [](const serverdir& d) {
       d.write("real/ban.cfg", "banid 0.0 1\n\n");
       make_link("real/ban.cfg", d.root() + "/pvban.cfg");
       return std::string("real/ban.cfg");
     }},
    {"dangling_creates_its_target",
     [](const serverdir& d) {
       make_link("real/neu.cfg", d.root() + "/pvban.cfg");
       return std::string("real/neu.cfg");
     }},
    {"chain_through_the_log_directory",
     [](const serverdir& d) {
       d.write("real/ban.cfg", "alt\n");
       make_link("logs/weiter.cfg", d.root() + "/pvban.cfg");
       make_link("../real/ban.cfg", d.root() + "/logs/weiter.cfg");
       return std::string("real/ban.cfg");
     }},
};

INSTANTIATE_TEST_SUITE_P(kinds, report_fault_ban_link, ::testing::ValuesIn(link_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Links that cannot lead to a file: the run reports the ban file, ends with
// status 2, and the link and everything around it stay as they were.
TEST(report_fault_ban_target, links_that_lead_nowhere_fail_and_stay_as_they_were) {
  struct failing {
    const char* name;
    std::function<void(const serverdir&)> setup;
    const char* grund;
  };
  const failing cases[] = {
      {"dangling_into_a_missing_directory",
       [](const serverdir& d) { make_link("fehlt/ban.cfg", d.root() + "/pvban.cfg"); },
       "Verzeichnis fehlt"},
      {"loop", [](const serverdir& d) { make_link("pvban.cfg", d.root() + "/pvban.cfg"); },
       "zu viele symbolische Links"},
      {"to_a_directory",
       [](const serverdir& d) {
         d.write("real/inhalt", "bleibt");
         make_link("real", d.root() + "/pvban.cfg");
       },
       "ist ein Verzeichnis"},
  };
  for (const failing& c : cases) {
    SCOPED_TRACE(c.name);
    serverdir d;
    d.write("pvconfig.txt", "");
    d.write("logs/L0726000.log", log_text);
    c.setup(d);
    const std::string link = link_text(d.root() + "/pvban.cfg");
    const names root_before = entries(d.root());
    run_result r = d.run();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, problem_lines(r.out));
    EXPECT_TRUE(ends_with(r.out, ban_failed + c.grund + ")\n\n")) << r.out;
    EXPECT_EQ(link_text(d.root() + "/pvban.cfg"), link);
    EXPECT_EQ(entries(d.root()), root_before);
    EXPECT_FALSE(d.exists("fehlt"));
    if (d.exists("real")) {
      EXPECT_EQ(entries(d.root() + "/real"), names{"inhalt"});
      EXPECT_EQ(d.read("real/inhalt"), "bleibt");
    }
  }
}

// The page behind a relative link, and a copy target behind an absolute one:
// the copy reads the old page through its link and writes through the other,
// the new page replaces the file behind its link, and both links stay.
TEST(report_fault_page_target, page_and_copy_target_behind_links) {
  serverdir d;
  d.write("logs/L0726000.log", log_text);
  d.write("www/echt.htm", "alte Kopie\n");
  d.write("seiten/pvban.htm", "<html>vorige Seite</html>\n");
  ASSERT_EQ(mkdir((d.root() + "/web").c_str(), 0755), 0);
  make_link("seiten/pvban.htm", d.root() + "/pvban.htm");
  make_link(d.root() + "/www/echt.htm", d.root() + "/web/pvban.htm");
  d.write("pvconfig.txt", "htmlpfad " + d.root() + "/web/\n");

  run_result r = d.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, " -> HTML Copy aktiviert\n\n -> Erstelle HTM-Datei...done!\n"))
      << r.out;
  EXPECT_EQ(link_text(d.root() + "/pvban.htm"), "seiten/pvban.htm");
  EXPECT_EQ(link_text(d.root() + "/web/pvban.htm"), d.root() + "/www/echt.htm");
  EXPECT_EQ(d.read("www/echt.htm"), "<html>vorige Seite</html>\n");
  const std::string page = d.read("seiten/pvban.htm");
  EXPECT_TRUE(contains(page, "> <font size=>345678</font>")) << page;
  EXPECT_TRUE(ends_with(page, "</html>\n"));
  EXPECT_EQ(entries(d.root() + "/seiten"), names{"pvban.htm"});
  EXPECT_EQ(entries(d.root() + "/www"), names{"echt.htm"});
  EXPECT_EQ(d.read("pvban.cfg"), ban_text);
}

// A directory in the page's place: nothing is copied from it, the page fails
// with its message, the ban file is still written, and the status is 2.
TEST(report_fault_page_target, page_that_is_a_directory_fails_but_the_ban_file_is_written) {
  serverdir d;
  d.write("logs/L0726000.log", log_text);
  d.write("pvban.htm/inhalt", "bleibt");
  d.write("www/pvban.htm", "alte Kopie\n");
  d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www/\n");
  run_result r = d.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(contains(
      r.out, " -> HTML Copy aktiviert\n\n"
             " -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht geschrieben werden "
             "(ist ein Verzeichnis)\n"))
      << r.out;
  EXPECT_TRUE(ends_with(r.out, ban_done)) << r.out;
  EXPECT_EQ(d.read("www/pvban.htm"), "alte Kopie\n");
  EXPECT_EQ(entries(d.root() + "/pvban.htm"), names{"inhalt"});
  EXPECT_EQ(d.read("pvban.cfg"), ban_text);
}

}  // namespace
