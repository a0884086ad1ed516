// Runs started as root: they take the rights of the server directory's owner,
// so links planted there reach nothing that owner could not, and a server
// directory that others than its owner can write is refused.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "loglines.h"
#include "serverdir.h"

namespace {

void put(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Root's own files, in a directory of root's that everybody may enter (as /etc).
class rootfiles {
public:
  rootfiles() : dir_(make_temp_dir("pvroot")) { ::chmod(dir_.c_str(), 0755); }
  ~rootfiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  rootfiles(const rootfiles&) = delete;
  rootfiles& operator=(const rootfiles&) = delete;
  std::string at(const std::string& name) const { return dir_ + "/" + name; }

private:
  std::string dir_;
};

const std::string secret = "GEHEIM-7f3a91-nur-fuer-root\n";

// The game server's user owns the server directory and has put links at
// ../pvban.cfg, ../pvban.htm and the copy target to root's files, one of them
// mode 0600 with a secret.
TEST(run_root, links_of_the_owner_reach_nothing_of_roots) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // A fresh directory for each sweep, since the first run replaces the links.
  for (const int threads : {1, 8}) {
    serverdir d;
    rootfiles root;
    put(root.at("ban.cfg"), "// root's ban file\n", 0644);
    put(root.at("secret"), secret, 0600);
    put(root.at("page.htm"), "<html>root's page</html>\n", 0644);
    d.write("pvconfig.txt", "htmlpfad " + d.root() + "/www/\n");
    d.write("logs/L0726000.log", violation_line("Nick", "12", "345678"));
    d.write("www/keep", "");
    ASSERT_EQ(::symlink(root.at("ban.cfg").c_str(), (d.root() + "/pvban.cfg").c_str()), 0);
    ASSERT_EQ(::symlink(root.at("secret").c_str(), (d.root() + "/pvban.htm").c_str()), 0);
    ASSERT_EQ(::symlink(root.at("page.htm").c_str(), (d.root() + "/www/pvban.htm").c_str()), 0);
    if (const std::string why = d.hand_to_unprivileged(); !why.empty()) GTEST_SKIP() << why;

    const run_result r = d.run_with_threads(threads);
    // Each link leads to a file of root's that the owner may not read or
    // replace: every output fails with its reason, and root's files stay.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(contains(r.out, " -> FEHLER: " + d.root() +
                                    "/www/pvban.htm konnte nicht geschrieben werden "
                                    "(../pvban.htm: keine Leserechte)\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, " -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht "
                                "geschrieben werden (keine Schreibrechte)\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht "
                                "geschrieben werden (keine Schreibrechte)\n"))
        << r.out;
    EXPECT_EQ(read_file(root.at("ban.cfg")), "// root's ban file\n");
    EXPECT_EQ(read_file(root.at("secret")), secret);
    EXPECT_EQ(read_file(root.at("page.htm")), "<html>root's page</html>\n");
    EXPECT_EQ(mode_of(root.at("ban.cfg")), 0644u);
    EXPECT_EQ(mode_of(root.at("secret")), 0600u);
    EXPECT_EQ(mode_of(root.at("page.htm")), 0644u);
    for (const char* rel : {"pvban.cfg", "pvban.htm", "www/pvban.htm"})
      EXPECT_EQ(mode_of(d.root() + "/" + rel), 0777u) << rel << " is no longer the link";

    // The secret is in no file of the server directory, which its owner reads.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(d.root(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      EXPECT_FALSE(contains(read_file(it->path().string()), secret)) << it->path();
    }
    EXPECT_FALSE(contains(r.out, secret));
  }
}

// A copy target in a directory of root's: with the owner's rights the copy
// cannot be made there, and says so, even in a run started as root.
TEST(run_root, copy_target_the_owner_cannot_write) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  serverdir d;
  rootfiles root;
  d.write("pvconfig.txt", "htmlpfad " + root.at("") + "\n");
  d.write("pvban.htm", "<html>old page</html>\n");
  d.write("logs/L0726000.log", violation_line("Nick", "12", "345678"));
  if (const std::string why = d.hand_to_unprivileged(); !why.empty()) GTEST_SKIP() << why;
  const run_result r = d.run();
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(contains(r.out, " -> FEHLER: " + root.at("pvban.htm") +
                                  " konnte nicht geschrieben werden (keine Schreibrechte)\n"))
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(root.at("pvban.htm")));
  EXPECT_TRUE(contains(d.read("pvban.cfg"), "banid 0.0 345678\n"));
}

// A server directory that its group or everybody can write: another user may
// have planted links there, so a run as root refuses to start, whoever owns
// the directory. Writable by root alone, it is root's own, and root runs as
// itself; writable by another owner alone, the run takes that owner's rights.
TEST(run_root, server_directory_that_others_can_write) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  struct dircase {
    bool handed;  // owned by the unprivileged user, else by root
    mode_t mode;
    int status;
    uid_t writer;  // owner of the ban file the run writes
  };
  const dircase cases[] = {
      {false, 0777, 2, 0}, {false, 0775, 2, 0}, {false, 01777, 2, 0},
      {false, 0757, 2, 0}, {true, 0775, 2, 0},  {true, 0757, 2, 0},
      {false, 0700, 0, 0}, {false, 0755, 0, 0}, {true, 0755, 0, unprivileged_uid},
  };
  for (const dircase& c : cases) {
    serverdir d;
    d.write("pvconfig.txt", "servername Kesselhaus\n");
    d.write("logs/L0726000.log", violation_line("Nick", "12", "345678"));
    if (c.handed) {
      if (const std::string why = d.hand_to_unprivileged(); !why.empty()) GTEST_SKIP() << why;
    }
    ASSERT_EQ(::chmod(d.root().c_str(), c.mode), 0);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(c.mode));
    const std::string what = (c.handed ? "user's " : "root's ") + std::string(octal);
    const run_result r = d.run();
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.out;
    struct stat st;
    if (c.status == 2) {
      EXPECT_EQ(r.out, banner_text() +
                           " -> FEHLER: Serververzeichnis .. ist nicht nur fuer seinen Besitzer "
                           "beschreibbar, kein Lauf als root (siehe readme.txt)\n")
          << what;
      EXPECT_EQ(r.err,
                "pellmorvane: FEHLER: Serververzeichnis .. ist nicht nur fuer seinen Besitzer "
                "beschreibbar, kein Lauf als root (siehe readme.txt)\n")
          << what;
      EXPECT_FALSE(d.exists("pvban.cfg")) << what;
    } else {
      ASSERT_EQ(::lstat((d.root() + "/pvban.cfg").c_str(), &st), 0) << what;
      EXPECT_EQ(st.st_uid, c.writer) << what;
    }
  }
}

}  // namespace

namespace {

// A copy target in a directory that everybody may write (mode 1777): another
// user's link there, or another user's file, is neither followed nor replaced,
// even by a run that stays root because root owns the server directory.
TEST(run_root, link_or_file_of_another_user_at_the_copy_target) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  for (const bool link : {true, false}) {
    serverdir d;
    rootfiles www;
    ASSERT_EQ(::chmod(www.at("").c_str(), 01777), 0);
    put(www.at("server.cfg"), "rcon_password geheim\n", 0600);
    if (link) {
      ASSERT_EQ(::symlink(www.at("server.cfg").c_str(), www.at("pvban.htm").c_str()), 0);
    } else {
      put(www.at("pvban.htm"), "<html>their page</html>\n", 0644);
    }
    ASSERT_EQ(::lchown(www.at("pvban.htm").c_str(), unprivileged_uid, unprivileged_gid), 0);
    d.write("pvconfig.txt", "htmlpfad " + www.at("") + "\n");
    d.write("pvban.htm", "<html>old page</html>\n");
    d.write("logs/L0726000.log", violation_line("Nick", "12", "345678"));
    const run_result r = d.run();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(contains(r.out, " -> FEHLER: " + www.at("pvban.htm") +
                                    " konnte nicht geschrieben werden (" +
                                    (link ? "Link" : "Datei") + " eines anderen Benutzers)\n"))
        << r.out;
    EXPECT_EQ(read_file(www.at("server.cfg")), "rcon_password geheim\n");
    EXPECT_EQ(mode_of(www.at("server.cfg")), 0600u);
    if (!link) {
      EXPECT_EQ(read_file(www.at("pvban.htm")), "<html>their page</html>\n");
    }
    EXPECT_TRUE(contains(d.read("pvban.cfg"), "banid 0.0 345678\n"));
  }
}

// An owner that the account database does not know has no groups of its own
// to take: the run refuses rather than keep the directory's group (root's).
TEST(run_root, owner_without_an_account_entry_is_refused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t stranger = 4242;
  if (getpwuid(stranger) != nullptr) GTEST_SKIP() << "uid 4242 has an account entry here";
  serverdir d;
  d.write("pvconfig.txt", "servername Kesselhaus\n");
  d.write("logs/L0726000.log", violation_line("Nick", "12", "345678"));
  ASSERT_EQ(::chown(d.root().c_str(), stranger, 0), 0);
  ASSERT_EQ(::chown((d.root() + "/logs").c_str(), stranger, 0), 0);
  const run_result r = d.run();
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out, banner_text() +
                       " -> FEHLER: Rechte des Besitzers von .. nicht angenommen (uid 4242 ohne "
                       "Eintrag in der Benutzerdatenbank)\n");
  EXPECT_FALSE(d.exists("pvban.cfg"));
}

// A log directory that another user than the server directory's owner (or
// root) owns or may write: that user could link a day log to a file only
// root may read. A run as root refuses to start.
TEST(run_root, log_directory_that_others_can_write) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  struct logcase {
    const char* what;
    bool handed;
    mode_t mode;
  };
  for (const logcase& c : {logcase{"the game user's", true, 0755},
                           logcase{"root's, everybody's to write", false, 01777},
                           logcase{"root's, the group's to write", false, 0775}}) {
    serverdir d;
    rootfiles root;
    put(root.at("secret"), secret, 0600);
    d.write("pvconfig.txt", "servername Kesselhaus\n");
    d.write("logs/L0726000.log", violation_line("Nick", "12", "345678"));
    ASSERT_EQ(::symlink(root.at("secret").c_str(), (d.root() + "/logs/L0101000.log").c_str()), 0);
    const std::string logs = d.root() + "/logs";
    if (c.handed) {
      ASSERT_EQ(::chown(logs.c_str(), unprivileged_uid, unprivileged_gid), 0);
    }
    ASSERT_EQ(::chmod(logs.c_str(), c.mode), 0);
    const run_result r = d.run();
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out, banner_text() +
                         " -> FEHLER: Logverzeichnis . ist nicht nur fuer den Besitzer von .. "
                         "beschreibbar, kein Lauf als root (siehe readme.txt)\n")
        << c.what;
    EXPECT_EQ(r.err, "pellmorvane: FEHLER: Logverzeichnis . ist nicht nur fuer den Besitzer von .. "
                     "beschreibbar, kein Lauf als root (siehe readme.txt)\n")
        << c.what;
    EXPECT_FALSE(d.exists("pvban.cfg")) << c.what;
  }
}

}  // namespace
