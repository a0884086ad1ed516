// End-to-end runs of a server whose ban store cannot be reached: the run
// keeps the network's part of its previous ban file and list page, pushes
// nothing the store did not decide, and the next run that reaches the store
// records what it missed.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "loglines.h"
#include "pgserver.h"
#include "rcon_fake.h"
#include "serverdir.h"
#include "storefix.h"

namespace {

const std::string pw = "Zk9-geheim-Q";

class store_ausfall : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
  }
  teststore store{GetParam()};
};

// What makes the store unreachable, and its end: an SQLite file held by
// another client's exclusive transaction past the busy timeout, or the
// PostgreSQL server stopped.
struct ausfall {
  explicit ausfall(const teststore& s) : postgres(s.postgres()) {
    if (postgres) {
      std::string why;
      pg = pgserver::get(&why);
      EXPECT_EQ(pg->stop(), "");
    } else {
      EXPECT_EQ(sqlite3_open(s.wert().c_str(), &db), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }
  ~ausfall() { ende(); }
  void ende() {
    if (pg != nullptr) {
      EXPECT_EQ(pg->resume(), "");
    }
    pg = nullptr;
    sqlite3_close(db);
    db = nullptr;
  }
  bool postgres;
  pgserver* pg = nullptr;
  sqlite3* db = nullptr;
};

TEST_P(store_ausfall, keeps_the_network_part_and_bans_no_unbanned_player_again) {
  fake_optionen o;
  o.passwort = pw;
  fake_rcon konsole(rconprotokoll::hl, o);
  serverdir a, b;
  a.write("pvconfig.txt", "servername Alpha\ndatenbank " + store.wert() + "\n");
  a.write("logs/L0726000.log",
          violation_line("Kessel", "1", "4711") +
              violation_line("Zwei", "3", "STEAM_0:1:5", "07/26/2002 - 13:00:00"));
  ASSERT_EQ(a.run_with_threads(1).status, 0);
  // B saw 4711 too, and a cheater of its own; it pushes to its console and
  // makes a list page.
  b.write("rcon.pw", pw + "\n");
  ::chmod((b.root() + "/rcon.pw").c_str(), 0600);
  b.write("pvconfig.txt",
          "servername Beta\ndatenbank " + store.wert() +
              "\nrconpasswortdatei ../rcon.pw\nrcon 127.0.0.1:" + std::to_string(konsole.port()) +
              " hl\nlistenseite " + b.root() + "/liste.htm\n");
  const std::string logs_b = violation_line("Kessel", "1", "4711", "07/27/2002 - 10:00:00") +
                             violation_line("Drei", "4", "999", "07/27/2002 - 10:00:01");
  b.write("logs/L0726000.log", logs_b);
  run_result r = b.run_with_threads(1);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(b.run_with_threads(1, {"-entbannen", "4711", "Fehlmeldung"}).status, 0);
  r = b.run_with_threads(1);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string netzteil = "//07/26/2002 - 13:00:00 - Nickname: Zwei - Server: Alpha\n"
                               "banid 0.0 STEAM_0:1:5\n\n"
                               "//aufgehoben laut Datenbank\nremoveid 4711\n\n";
  const std::string vorher = b.read("pvban.cfg");
  ASSERT_EQ(vorher, "//07/27/2002 - 10:00:01 - Nickname: Drei - Logname: L0726000.log\n"
                    "banid 0.0 999\n\n" +
                        netzteil);
  const std::vector<std::string> gesendet = {"banid 0 4711 kick", "banid 0 999 kick",
                                             "banid 0 STEAM_0:1:5 kick", "removeid 4711"};
  ASSERT_EQ(konsole.befehle(), gesendet);
  const std::string seite = b.read("liste.htm");
  ASSERT_TRUE(contains(seite, "STEAM_0:1:5")) << seite;

  // The store is gone; B sees a new cheater meanwhile.
  ausfall weg(store);
  b.write("logs/L0726000.log",
          logs_b + violation_line("Neu", "5", "5555", "07/27/2002 - 11:00:00"));
  r = b.run_with_threads(1);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(contains(r.out, " -> FEHLER: Datenbank nicht erreichbar ("));
  EXPECT_TRUE(contains(r.out, "), Netz-Bans vom letzten Lauf behalten\n")) << r.out;
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_EQ(b.read("pvban.cfg"),
            "//07/27/2002 - 10:00:01 - Nickname: Drei - Logname: L0726000.log\n"
            "banid 0.0 999\n\n"
            "//07/27/2002 - 11:00:00 - Nickname: Neu - Logname: L0726000.log\n"
            "banid 0.0 5555\n\n" +
                netzteil);
  EXPECT_TRUE(contains(r.out, " -> 1 Cheater laut Datenbank entbannt\n")) << r.out;
  EXPECT_TRUE(contains(r.out, " -> 1 Cheater aus dem Netz gebannt\n")) << r.out;
  // Only what the run itself decided reaches the console: the new ban.
  std::vector<std::string> danach = gesendet;
  danach.emplace_back("banid 0 5555 kick");
  EXPECT_EQ(konsole.befehle(), danach);
  // The page keeps the network's rows, the lifted one among them.
  const std::string neue_seite = b.read("liste.htm");
  EXPECT_TRUE(contains(neue_seite, "STEAM_0:1:5")) << neue_seite;
  EXPECT_TRUE(contains(neue_seite, "5555"));
  EXPECT_TRUE(contains(neue_seite, "<td>4711<td>")) << neue_seite;

  // A second run without the store keeps the same.
  r = b.run_with_threads(1);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(b.read("pvban.cfg"), netzteil));
  EXPECT_EQ(konsole.befehle(), danach);

  // The store is back: the next run records the sighting it missed.
  weg.ende();
  r = b.run_with_threads(1);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_sichtung WHERE id = '5555'"), "1");
  EXPECT_TRUE(ends_with(b.read("pvban.cfg"), netzteil));
  EXPECT_EQ(konsole.befehle(), danach);
}

INSTANTIATE_TEST_SUITE_P(store, store_ausfall, ::testing::Values("sqlite", "postgres"));

}  // namespace
