// Faults of the ban store's own: a path that is no regular file or is reached
// through another user's link, a full disk under an SQLite store, and the
// library's own text of a failure, shown only under -debug.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"

namespace {

// A run that would hang on a FIFO is cut off and fails the test.
run_result lauf(const serverdir& d, std::vector<std::string> args) {
  runopts how;
  how.timeout_ms = 30000;
  how.env = {"PELLMORVANE_THREADS=1"};
  args.insert(args.begin(), PV_BINARY);
  return run_program(d.logs(), args, how);
}

const std::vector<std::vector<std::string>> befehle = {
    {},
    {"-liste"},
    {"-suche", "Kessel"},
    {"-bannen", "4711", "Test"},
    {"-entbannen", "4711", "Test"},
    {"-import", "../import.cfg"},
};

// Every command and a check run on a store path of the given kind: the
// failure line `zeile`, status 2, and a finding `befund` of -check.
void alle_befehle(const serverdir& d, const std::string& zeile, const std::string& befund) {
  for (const auto& args : befehle) {
    SCOPED_TRACE(args.empty() ? "run" : args[0]);
    const run_result r = lauf(d, args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.out;
    // A run says that it keeps the network's part of its previous outputs.
    std::string erwartet = zeile;
    if (args.empty()) {
      if (erwartet.ends_with('\n')) erwartet.pop_back();
      erwartet += ", Netz-Bans vom letzten Lauf behalten";
    }
    EXPECT_TRUE(contains(r.out, erwartet)) << r.out;
    EXPECT_EQ(r.err, problem_lines(r.out));
  }
  const run_result c = lauf(d, {"-check"});
  EXPECT_FALSE(c.timed_out);
  EXPECT_EQ(c.status, 3) << c.out;
  EXPECT_TRUE(contains(c.out, " --> " + befund + "\n")) << c.out;
}

class store_pfad : public ::testing::Test {
protected:
  void SetUp() override {
    d.write("pvconfig.txt", "servername Alpha\ndatenbank ../netz.db\n");
    d.write("logs/L0726000.log", violation_line("Kessel", "1", "4711"));
    d.write("import.cfg", "banid 0.0 4712\n");
  }
  std::string pfad(const std::string& rel) const { return d.root() + "/" + rel; }
  serverdir d;
};

TEST_F(store_pfad, a_fifo_a_directory_or_a_socket_is_no_file_and_nothing_waits_on_it) {
  const std::string keine = " -> FEHLER: Datenbank ../netz.db ist keine Datei\n";
  const std::string befund = "Datenbank \"../netz.db\" ist keine Datei";
  {
    SCOPED_TRACE("fifo");
    ASSERT_EQ(mkfifo(pfad("netz.db").c_str(), 0600), 0);
    alle_befehle(d, keine, befund);
    unlink(pfad("netz.db").c_str());
  }
  {
    SCOPED_TRACE("directory");
    ASSERT_EQ(mkdir(pfad("netz.db").c_str(), 0700), 0);
    alle_befehle(d, keine, befund);
    rmdir(pfad("netz.db").c_str());
  }
  {
    SCOPED_TRACE("socket");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string p = pfad("netz.db");
    ASSERT_LT(p.size(), sizeof a.sun_path);
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    alle_befehle(d, keine, befund);
    close(fd);
    unlink(p.c_str());
  }
  // SQLite's own file beside the store, a FIFO, would block its open as well.
  {
    SCOPED_TRACE("wal fifo");
    ASSERT_EQ(lauf(d, {}).status, 0);
    ASSERT_EQ(mkfifo(pfad("netz.db-wal").c_str(), 0600), 0);
    alle_befehle(d, " -> FEHLER: Datenbank ../netz.db-wal ist keine Datei\n",
                 "Datenbank \"../netz.db-wal\" ist keine Datei");
    unlink(pfad("netz.db-wal").c_str());
  }
  EXPECT_EQ(lauf(d, {}).status, 0);
}

TEST_F(store_pfad, a_fifo_in_place_of_the_store_keeps_the_networks_bans_of_the_last_run) {
  ASSERT_EQ(lauf(d, {"-import", "../import.cfg"}).status, 0);
  ASSERT_EQ(lauf(d, {}).status, 0);
  const std::string vorher = d.read("pvban.cfg");
  ASSERT_TRUE(contains(vorher, "banid 0.0 4712\n")) << vorher;
  ASSERT_EQ(rename(pfad("netz.db").c_str(), pfad("weg.db").c_str()), 0);
  ASSERT_EQ(mkfifo(pfad("netz.db").c_str(), 0600), 0);
  const run_result r = lauf(d, {});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(contains(r.out, " -> FEHLER: Datenbank ../netz.db ist keine Datei, Netz-Bans vom "
                              "letzten Lauf behalten\n"))
      << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), vorher);
}

TEST_F(store_pfad, another_users_link_or_file_is_refused_an_own_link_is_followed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  ASSERT_EQ(lauf(d, {}).status, 0);
  ASSERT_EQ(rename(pfad("netz.db").c_str(), pfad("echt.db").c_str()), 0);
  ASSERT_EQ(symlink("echt.db", pfad("netz.db").c_str()), 0);
  // The run's own link leads to the store.
  run_result r = lauf(d, {"-liste"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "4711\t")) << r.out;
  // Another user's link is not followed, in any command.
  ASSERT_EQ(lchown(pfad("netz.db").c_str(), unprivileged_uid, unprivileged_gid), 0);
  alle_befehle(d, " -> FEHLER: Datenbank nicht erreichbar (Link eines anderen Benutzers)",
               "Datenbank \"../netz.db\" nicht erreichbar (Link eines anderen Benutzers)");
  // Nor one of a directory on the way.
  unlink(pfad("netz.db").c_str());
  ASSERT_EQ(mkdir(pfad("db").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../db", pfad("logs/fremd").c_str()), 0);
  ASSERT_EQ(lchown(pfad("logs/fremd").c_str(), unprivileged_uid, unprivileged_gid), 0);
  d.write("pvconfig.txt", "servername Alpha\ndatenbank fremd/netz.db\n");
  r = lauf(d, {});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(contains(r.out, "(Link eines anderen Benutzers)")) << r.out;
  EXPECT_FALSE(std::filesystem::exists(pfad("db/netz.db")));
  // Another user's file itself is refused too.
  d.write("pvconfig.txt", "servername Alpha\ndatenbank ../echt.db\n");
  ASSERT_EQ(chown(pfad("echt.db").c_str(), unprivileged_uid, unprivileged_gid), 0);
  r = lauf(d, {"-liste"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out, " -> FEHLER: Datenbank nicht erreichbar (Datei eines anderen Benutzers)\n");
}

// The library's own text of a failure follows the reason only under -debug.
TEST_F(store_pfad, the_librarys_text_only_under_debug) {
  d.write("netz.db", std::string(4096, 'x'));
  run_result r = lauf(d, {"-liste"});
  EXPECT_EQ(r.out, " -> FEHLER: Datenbank nicht erreichbar (Datei beschaedigt)\n");
  r = lauf(d, {"-debug"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.out, " -> FEHLER: Datenbank nicht erreichbar (Datei beschaedigt (file is "
                              "not a database)), Netz-Bans vom letzten Lauf behalten\n"))
      << r.out;
}

// An SQLite store on a disk that is full.
TEST_F(store_pfad, a_full_disk_under_the_store_says_so) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string voll = pfad("voll");
  ASSERT_EQ(mkdir(voll.c_str(), 0700), 0);
  if (mount("tmpfs", voll.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  d.write("pvconfig.txt", "servername Alpha\ndatenbank ../voll/netz.db\n");
  ASSERT_EQ(lauf(d, {}).status, 0);
  // Every block taken, and a run with 2,000 new cheaters.
  struct statvfs fs;
  ASSERT_EQ(statvfs(voll.c_str(), &fs), 0);
  d.write("voll/fuellung", std::string(fs.f_bavail * fs.f_bsize, 'f'));
  std::string log;
  for (int i = 0; i < 2000; ++i) log += violation_line("Spieler", "1", std::to_string(5000000 + i));
  d.write("logs/L0727000.log", log);
  const run_result r = lauf(d, {});
  umount2(voll.c_str(), MNT_DETACH);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(contains(r.out,
                       " -> FEHLER: Datenbank nicht erreichbar (kein Platz auf dem Datentraeger), "
                       "Netz-Bans vom letzten Lauf behalten\n"))
      << r.out;
}

}  // namespace
