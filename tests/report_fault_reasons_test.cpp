// Fault tests of the reasons on failure lines: a read-only file system, a FIFO
// in an output's place, missing permissions and an unreadable previous page,
// each named in the line that reports it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "report_fault.h"
#include "serverdir.h"

namespace {

const std::string old_ban = "banid 0.0 1\n\n";
const std::string old_page = "<html>vorige Seite</html>\n";

// The end of a run's output when the copy to `copy`, the page and the ban
// file all fail for the same reason.
std::string every_write_fails(const std::string& copy, const std::string& grund) {
  return " -> HTML Copy aktiviert\n\n -> FEHLER: " + copy + " konnte nicht geschrieben werden (" +
         grund +
         ")\n -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht geschrieben werden (" +
         grund +
         ")\n\n -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht geschrieben werden (" +
         grund + ")\n\n";
}

// The server directory bound read-only onto itself, for the test's lifetime.
class readonly_bind {
public:
  explicit readonly_bind(const std::string& dir) : dir_(dir) {
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    bound_ = true;
    ok_ = mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~readonly_bind() {
    if (bound_) umount2(dir_.c_str(), MNT_DETACH);
  }
  readonly_bind(const readonly_bind&) = delete;
  readonly_bind& operator=(const readonly_bind&) = delete;
  bool ok() const { return ok_; }

private:
  std::string dir_;
  bool bound_ = false;
  bool ok_ = false;
};

// Every output on a read-only file system: the copy (a new file), the page and
// the ban file (both replacing old ones) fail, each saying why.
TEST(report_fault_reasons, read_only_file_system_is_named) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  serverdir d;
  d.write("pvconfig.txt", "servername Kesselhaus\nstatistik nein\n");
  d.write("logs/L0726000.log", violation_line("Nick", 345678, 45296));
  d.write("pvban.cfg", old_ban);
  d.write("pvban.htm", old_page);
  const std::vector<std::string> before = entries(d.root());
  run_result r;
  {
    readonly_bind ro(d.root());
    if (!ro.ok()) GTEST_SKIP() << "cannot bind-mount read-only here";
    r = d.run({"-htpfad", d.root() + "/kopie.htm"});
  }
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(
      ends_with(r.out, every_write_fails(d.root() + "/kopie.htm", "Dateisystem nur lesbar")))
      << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), old_ban);
  EXPECT_EQ(d.read("pvban.htm"), old_page);
  EXPECT_EQ(entries(d.root()), before);
}

// A FIFO where the ban file belongs is no file to replace, and nobody waits on it.
TEST(report_fault_reasons, fifo_in_the_ban_files_place_is_named) {
  serverdir d;
  d.write("pvconfig.txt", "");
  d.write("logs/L0726000.log", violation_line("Nick", 345678, 45296));
  ASSERT_EQ(mkfifo((d.root() + "/pvban.cfg").c_str(), 0644), 0);
  run_result r = d.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(ends_with(r.out,
                        " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht geschrieben "
                        "werden (keine regulaere Datei)\n\n"))
      << r.out;
  struct stat st;
  ASSERT_EQ(lstat((d.root() + "/pvban.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A FIFO where the previous page belongs holds no page: the copy is skipped as
// on a first run instead of waiting for a writer, and the target stays.
TEST(report_fault_reasons, fifo_in_the_pages_place_is_no_previous_page) {
  serverdir d;
  d.write("pvconfig.txt", "");
  d.write("www/pvban.htm", old_page);
  ASSERT_EQ(mkfifo((d.root() + "/pvban.htm").c_str(), 0644), 0);
  runopts limited;
  limited.timeout_ms = 20000;
  run_result r = d.run_with(limited, {"-htpfad", d.root() + "/www/pvban.htm"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.out, " -> HTML Copy aktiviert\n\n -> Erstelle HTM-Datei...FEHLER: "
                              "../pvban.htm konnte nicht geschrieben werden "
                              "(keine regulaere Datei)\n"))
      << r.out;
  EXPECT_EQ(d.read("www/pvban.htm"), old_page);
}

// A server directory handed to an unprivileged user, who runs the binary with
// a copy target in www/.
class report_fault_reasons_user : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = unprivileged_run(&how); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = d.hand_to_unprivileged(); !why.empty()) GTEST_SKIP() << why;
    d.write("pvconfig.txt", "statistik nein\n");
    d.write("logs/L0726000.log", violation_line("Nick", 345678, 45296));
  }
  run_result run() const { return d.run_with(how, {"-htpfad", d.root() + "/www/pvban.htm"}); }
  serverdir d;
  runopts how;
};

// A server directory the run's user may not write in: each output says so,
// and the old files stay.
TEST_F(report_fault_reasons_user, no_write_permission_is_named) {
  d.write("pvban.cfg", old_ban);
  d.write("pvban.htm", old_page);
  d.write("www/pvban.htm", old_page);
  ASSERT_EQ(chmod(d.root().c_str(), 0555), 0);
  ASSERT_EQ(chmod((d.root() + "/www").c_str(), 0555), 0);
  run_result r = run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(
      ends_with(r.out, every_write_fails(d.root() + "/www/pvban.htm", "keine Schreibrechte")))
      << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), old_ban);
  EXPECT_EQ(d.read("www/pvban.htm"), old_page);
}

// A previous page that is there but cannot be read is no first run: the copy
// has failed, and its target keeps what it holds.
TEST_F(report_fault_reasons_user, unreadable_previous_page_fails_the_copy) {
  d.write("pvban.htm", old_page);
  d.write("www/pvban.htm", "<html>alte Kopie</html>\n");
  ASSERT_EQ(chmod((d.root() + "/pvban.htm").c_str(), 0), 0);
  run_result r = run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(contains(r.out, " -> HTML Copy aktiviert\n\n -> FEHLER: " + d.root() +
                                  "/www/pvban.htm konnte nicht geschrieben werden "
                                  "(../pvban.htm: keine Leserechte)\n"
                                  " -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht "
                                  "geschrieben werden (keine Schreibrechte)\n"))
      << r.out;
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle Ban-Datei...done!\n\n")) << r.out;
  EXPECT_EQ(d.read("www/pvban.htm"), "<html>alte Kopie</html>\n");
  EXPECT_TRUE(contains(d.read("pvban.cfg"), "banid 0.0 345678\n"));
}

}  // namespace
