// End-to-end tests of the paths the operator sets for the ban list page and
// the page's copy: one that names a file of the program's own, by any name,
// is no output; the run says so, writes the rest and ends with status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"

namespace {

struct own_case {
  const char* name;
  const char* setting;   // "listenseite" or "htmlpfad"
  std::string path;      // as the option gives it; "<root>" is the server directory
  std::string file;      // the program's file it names, from the server directory
  std::string link;      // a hard link to `file` made there first; "" for none
  bool store = false;    // with an SQLite store at ../netz.db
  bool symlink = false;  // `link` is a symbolic link to ../<file> instead
  bool absent = false;   // `file` is removed first: named before it is made
};

void PrintTo(const own_case& c, std::ostream* os) { *os << c.name; }

std::string rooted(std::string s, const std::string& root) {
  for (size_t at; (at = s.find("<root>")) != std::string::npos;) s.replace(at, 6, root);
  return s;
}

class report_own_files : public ::testing::TestWithParam<own_case> {};

TEST_P(report_own_files, are_no_output_and_stay_as_they_are) {
  const own_case& c = GetParam();
  serverdir d;
  d.write("pvconfig.txt", std::string("servername Kesselhaus\nrconpasswortdatei ../rcon.pw\n") +
                              (c.store ? "datenbank ../netz.db\n" : ""));
  d.write("logs/L0726000.log", violation_line("Kesselflicker", "12", "4711815"));
  d.write("pvunban.txt", "998877\n");
  d.write("pvrcon.offen", "offen\n");
  d.write("pvban.lock", "sperre\n");
  d.write("rcon.pw", "geheim\n");
  ASSERT_EQ(chmod((d.root() + "/rcon.pw").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((d.root() + "/www").c_str(), 0755), 0);
  // A run without the slip writes the ban file, the page and the store.
  // A store records each run's time to the second, so two runs of one thread
  // and of eight may differ in it: a run with a store goes once.
  const auto lauf = [&](const std::vector<std::string>& args) {
    return c.store ? d.run_with_threads(1, args) : d.run(args);
  };
  ASSERT_EQ(lauf({"-htpfad", d.root() + "/www/kopie.htm"}).status, 0);
  if (!c.link.empty()) {
    const std::string link = d.root() + "/" + c.link;
    const int made = c.symlink ? ::symlink(("../" + c.file).c_str(), link.c_str())
                               : ::link((d.root() + "/" + c.file).c_str(), link.c_str());
    ASSERT_EQ(made, 0) << link;
  }
  if (c.absent) {
    ASSERT_EQ(unlink((d.root() + "/" + c.file).c_str()), 0);
  }
  bool was_there = false;
  const std::string before = d.read(c.file, &was_there);
  // Every run records its cheaters in the store: there its bans must stay.
  const std::string bans_before = c.store ? d.run({"-liste"}).out : "";
  const std::string path = rooted(c.path, d.root());
  const std::string option = std::string(c.setting) == "listenseite" ? "-listenseite" : "-htpfad";
  const std::string line = std::string(c.setting) + " " + path + " ist eine Datei des Programms";

  const run_result check = d.run({"-check", option, path});
  EXPECT_TRUE(contains(check.out, "\n --> " + line + "\n -> 1 Befund\n")) << check.out;
  EXPECT_EQ(check.status, 3);

  const run_result r = lauf({option, path});
  EXPECT_EQ(r.err, "pellmorvane: FEHLER: " + line + "\n");
  if (option == "-listenseite") {
    EXPECT_TRUE(ends_with(r.out, " -> Erstelle Ban-Datei...done!\n\n -> FEHLER: " + line + "\n\n"))
        << r.out;
  } else {
    EXPECT_TRUE(contains(r.out, "\n -> FEHLER: " + line + "\n\n -> Erstelle HTM-Datei...done!\n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "HTML Copy")) << r.out;
  }
  EXPECT_EQ(r.status, 2);
  bool is_there = false;
  const std::string after = d.read(c.file, &is_there);
  EXPECT_EQ(is_there, was_there);
  if (c.store) {
    EXPECT_TRUE(after.starts_with(std::string("SQLite format 3\0", 16)));
    EXPECT_TRUE(contains(bans_before, "\n4711815\t")) << bans_before;
    EXPECT_EQ(d.run({"-liste"}).out, bans_before);
  } else {
    EXPECT_EQ(after, before);
  }
}

const own_case own_cases[] = {
    {"ban_file", "listenseite", "../pvban.cfg", "pvban.cfg", ""},
    {"ban_file_spelt_otherwise", "listenseite", "./../pvban.cfg", "pvban.cfg", ""},
    {"ban_file_absolute", "listenseite", "<root>/logs/../pvban.cfg", "pvban.cfg", ""},
    {"ban_file_by_hard_link", "listenseite", "<root>/www/bans.htm", "pvban.cfg", "www/bans.htm"},
    {"ban_file_by_symbolic_link", "listenseite", "<root>/www/bans.htm", "pvban.cfg", "www/bans.htm",
     false, true},
    {"page", "listenseite", "../pvban.htm", "pvban.htm", ""},
    {"page_by_hard_link", "listenseite", "<root>/www/bans.htm", "pvban.htm", "www/bans.htm"},
    {"configuration", "listenseite", "../pvconfig.txt", "pvconfig.txt", ""},
    {"configuration_by_hard_link", "listenseite", "<root>/www/bans.htm", "pvconfig.txt",
     "www/bans.htm"},
    {"unban_list", "listenseite", "../pvunban.txt", "pvunban.txt", ""},
    {"unban_list_by_hard_link", "listenseite", "<root>/www/bans.htm", "pvunban.txt",
     "www/bans.htm"},
    {"store", "listenseite", "<root>/www/../netz.db", "netz.db", "", true},
    {"store_by_hard_link", "listenseite", "<root>/www/bans.htm", "netz.db", "www/bans.htm", true},
    {"outbox", "listenseite", "../pvrcon.offen", "pvrcon.offen", ""},
    {"outbox_by_hard_link", "listenseite", "<root>/www/bans.htm", "pvrcon.offen", "www/bans.htm"},
    {"lock", "listenseite", "../pvban.lock", "pvban.lock", ""},
    {"lock_by_hard_link", "listenseite", "<root>/www/bans.htm", "pvban.lock", "www/bans.htm"},
    // Not there yet: the directory and the name tell.
    {"unban_list_not_there", "listenseite", "<root>/www/../pvunban.txt", "pvunban.txt", "", false,
     false, true},
    // Every run makes the lock file, so the outbox stands for a file not there yet.
    {"outbox_not_there", "htmlpfad", "<root>/logs/../pvrcon.offen", "pvrcon.offen", "", false,
     false, true},
    {"password_file", "listenseite", "../rcon.pw", "rcon.pw", ""},
    {"password_file_by_hard_link", "listenseite", "<root>/www/bans.htm", "rcon.pw", "www/bans.htm"},
    {"day_log", "listenseite", "L0726000.log", "logs/L0726000.log", ""},
    {"day_log_by_hard_link", "listenseite", "<root>/www/bans.htm", "logs/L0726000.log",
     "www/bans.htm"},
    {"day_log_not_there_yet", "listenseite", "<root>/logs/L0726001.log", "logs/L0726001.log", ""},
    {"copy_onto_the_page", "htmlpfad", "<root>/pvban.htm", "pvban.htm", ""},
    {"copy_onto_the_configuration", "htmlpfad", "../pvconfig.txt", "pvconfig.txt", ""},
    {"copy_onto_the_ban_file_by_hard_link", "htmlpfad", "<root>/www/kopie2.htm", "pvban.cfg",
     "www/kopie2.htm"},
    {"copy_onto_a_day_log_by_hard_link", "htmlpfad", "<root>/www/kopie2.htm", "logs/L0726000.log",
     "www/kopie2.htm"},
    {"copy_onto_the_lock", "htmlpfad", "./../pvban.lock", "pvban.lock", ""},
};

INSTANTIATE_TEST_SUITE_P(table, report_own_files, ::testing::ValuesIn(own_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The list page and the copy set to one file: each names the other, so
// neither is written; the page and the ban file are.
TEST(report_own_files_pair, list_page_and_copy_on_one_file) {
  serverdir d;
  d.write("pvconfig.txt", "servername Kesselhaus\n");
  d.write("logs/L0726000.log", violation_line("Kesselflicker", "12", "4711815"));
  ASSERT_EQ(mkdir((d.root() + "/www").c_str(), 0755), 0);
  const std::string path = d.root() + "/www/bans.htm";
  const run_result r = d.run({"-listenseite", path, "-htpfad", path});
  EXPECT_EQ(r.err, "pellmorvane: FEHLER: htmlpfad " + path +
                       " ist eine Datei des Programms\npellmorvane: FEHLER: listenseite " + path +
                       " ist eine Datei des Programms\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(d.exists("www/bans.htm"));
  EXPECT_TRUE(d.exists("pvban.htm"));
  EXPECT_TRUE(contains(d.read("pvban.cfg"), "banid 0.0 4711815\n"));
  // Another file for each is two outputs again.
  const run_result ok = d.run({"-listenseite", path, "-htpfad", d.root() + "/www/kopie.htm"});
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(ok.status, 0);
  EXPECT_TRUE(d.exists("www/bans.htm"));
}

}  // namespace
