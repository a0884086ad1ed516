// End-to-end tests of live mode on a ban store: bans and unbans made
// anywhere reach every console once, across restarts, and a banned account
// is kicked when it connects, on both back ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <tuple>
#include <vector>

#include "live_stream.h"
#include "loglines.h"
#include "rcon_fake.h"
#include "serverdir.h"
#include "store/sql.h"
#include "store/store.h"
#include "storefix.h"

namespace {

const std::string passwort = "Zk9-geheim-Q";

class live_folge : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
    dir.write_private("rcon.pw", passwort + "\n");
    o.passwort = passwort;
    // The store's schema, as a first run leaves it.
    std::string grund;
    banstore* s = store_open(store.wert(), true, &grund);
    ASSERT_NE(s, nullptr) << grund;
    store_close(s);
  }
  void konfig(const serverdir& d, const std::vector<const fake_rcon*>& server) const {
    std::string cfg =
        "rconpasswortdatei " + dir.root() + "/rcon.pw\ndatenbank " + store.wert() + "\n";
    for (const fake_rcon* s : server)
      cfg += "rcon 127.0.0.1:" + std::to_string(s->port()) +
             (s->ziel().protokoll == rconprotokoll::hl ? " hl\n" : " source\n");
    d.write("pvconfig.txt", cfg);
  }
  // A store command run elsewhere, on the store alone.
  run_result anderswo(const std::vector<std::string>& args) const {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-datenbank", store.wert()});
    return woanders.run_with_threads(1, a);
  }
  static bool folgt(const livelauf& l) {
    for (int i = 0; i < 1000; ++i) {
      if (contains(l.ausgabe(), " -> Live-Modus: folgt der Datenbank, ")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  teststore store{GetParam()};
  serverdir dir, woanders;
  fake_optionen o;
};

TEST_P(live_folge, bans_made_elsewhere_reach_every_console_once_across_restarts) {
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  konfig(dir, {&hl, &source});
  woanders.write("pvconfig.txt", "");
  std::vector<std::string> erwartet;
  {
    livelauf live(dir);
    ASSERT_TRUE(live.bereit()) << live.ausgabe();
    ASSERT_TRUE(folgt(live)) << live.ausgabe();
    const run_result b = anderswo({"-bannen", "STEAM_0:1:4711", "Wallhack"});
    ASSERT_EQ(b.status, 0) << b.out;
    erwartet.emplace_back("banid 0 STEAM_0:1:4711 kick");
    ASSERT_TRUE(hl.warte_auf(1, 5000)) << live.ausgabe();
    ASSERT_TRUE(source.warte_auf(1, 5000)) << live.ausgabe();
    // The unban reaches them the same way, in the form the ban has.
    ASSERT_EQ(anderswo({"-entbannen", "STEAM_1:1:4711", "Irrtum"}).status, 0);
    erwartet.emplace_back("removeid STEAM_0:1:4711");
    ASSERT_TRUE(hl.warte_auf(2, 5000)) << live.ausgabe();
    ASSERT_TRUE(source.warte_auf(2, 5000)) << live.ausgabe();
    EXPECT_EQ(live.beenden(SIGTERM), 0);
    EXPECT_TRUE(contains(live.ausgabe(),
                         " -> Live: aus der Datenbank 1 Banns und 0 Entbanns an die Server\n"))
        << live.ausgabe();
  }
  // Made while no instance runs: the next one sends it, and nothing of before.
  ASSERT_EQ(anderswo({"-bannen", "4711815", "Aimbot"}).status, 0);
  erwartet.emplace_back("banid 0 4711815 kick");
  {
    livelauf live(dir);
    ASSERT_TRUE(live.bereit()) << live.ausgabe();
    ASSERT_TRUE(hl.warte_auf(3, 5000)) << live.ausgabe();
    ASSERT_TRUE(source.warte_auf(3, 5000)) << live.ausgabe();
    // This instance's own ban goes to the store first, and to its consoles once.
    logsender von("127.0.0.1", live.port());
    von.zeile(violation_line("Kessel", "12", "998877"));
    erwartet.emplace_back("banid 0 998877 kick");
    ASSERT_TRUE(hl.warte_auf(4, 5000)) << live.ausgabe();
    ASSERT_TRUE(source.warte_auf(4, 5000)) << live.ausgabe();
    EXPECT_EQ(live.beenden(SIGTERM), 0);
    EXPECT_TRUE(contains(live.ausgabe(), " -> Live-Bann 998877: Datenbank ergaenzt, "
                                         "../pvban.cfg ergaenzt, RCON 2 von 2 Servern\n"))
        << live.ausgabe();
  }
  {
    livelauf live(dir);
    ASSERT_TRUE(live.bereit()) << live.ausgabe();
    ASSERT_TRUE(folgt(live)) << live.ausgabe();
    // A sync point: once this one is through, anything resent would be too.
    ASSERT_EQ(anderswo({"-bannen", "STEAM_0:0:5", "Speedhack"}).status, 0);
    erwartet.emplace_back("banid 0 STEAM_0:0:5 kick");
    ASSERT_TRUE(hl.warte_auf(5, 5000)) << live.ausgabe();
    ASSERT_TRUE(source.warte_auf(5, 5000)) << live.ausgabe();
    // An import too; an ID the store bans already sends nothing again.
    woanders.write("banned.cfg", "banid 0 STEAM_0:0:5\nbanid 0 [U:1:77] kick\nbanid 0 31337\n");
    ASSERT_EQ(anderswo({"-import", "../banned.cfg"}).status, 0);
    erwartet.insert(erwartet.end(), {"banid 0 [U:1:77] kick", "banid 0 31337 kick"});
    ASSERT_TRUE(hl.warte_auf(7, 5000)) << live.ausgabe();
    ASSERT_TRUE(source.warte_auf(7, 5000)) << live.ausgabe();
    EXPECT_EQ(live.beenden(SIGTERM), 0);
  }
  EXPECT_EQ(hl.befehle(), erwartet);
  EXPECT_EQ(source.befehle(), erwartet);
}

TEST_P(live_folge, a_ban_of_one_instance_reaches_the_consoles_of_another) {
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  serverdir zweiter;
  konfig(dir, {&hl});
  konfig(zweiter, {&source});
  livelauf a(dir);
  livelauf b(zweiter);
  ASSERT_TRUE(a.bereit() && b.bereit()) << a.ausgabe() << b.ausgabe();
  ASSERT_TRUE(folgt(a) && folgt(b)) << a.ausgabe() << b.ausgabe();
  logsender von("127.0.0.1", a.port());
  von.zeile(violation_line("Kessel", "12", "STEAM_0:1:99"));
  ASSERT_TRUE(hl.warte_auf(1, 5000)) << a.ausgabe();
  ASSERT_TRUE(source.warte_auf(1, 5000)) << b.ausgabe();
  EXPECT_EQ(a.beenden(SIGTERM), 0);
  EXPECT_EQ(b.beenden(SIGTERM), 0);
  const std::vector<std::string> erwartet = {"banid 0 STEAM_0:1:99 kick"};
  EXPECT_EQ(hl.befehle(), erwartet);
  EXPECT_EQ(source.befehle(), erwartet);
}

// 33,000 bans, more than the ban file holds: the oldest is kicked at join
// under every spelling of its account.
TEST_P(live_folge, a_banned_account_is_kicked_at_join_under_any_spelling) {
  store.raw("WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 33999) "
            "INSERT INTO pv_ereignis (nr, art, konto, id, was, grund, benutzer, server, zeit) "
            "SELECT i - 999, 1, CAST(2 * i + 1 AS TEXT), 'STEAM_0:1:' || CAST(i AS TEXT), "
            "'sichtung', 'L0726000.log', '', 'alt', 1000000000 + i FROM n");
  store.raw("INSERT INTO pv_ban (art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an) "
            "SELECT art, konto, id, '07/26/2002 - 12:34:56', 'Nick', 'alt', 'log', zeit, nr "
            "FROM pv_ereignis ORDER BY nr");
  // One banned and unbanned again.
  store.raw("INSERT INTO pv_ereignis (nr, art, konto, id, was, grund, benutzer, server, zeit) "
            "VALUES (33001, 1, '1555', 'STEAM_0:1:777', 'bann', 'x', '', '', 1), "
            "(33002, 1, '1555', 'STEAM_0:1:777', 'entbann', 'Irrtum', '', '', 2)");
  store.raw("INSERT INTO pv_ban (art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an, "
            "entbannt_an) VALUES (1, '1555', 'STEAM_0:1:777', '', '', '', 'manuell', 1, 33001, "
            "33002)");
  if (store.postgres())
    store.raw("SELECT setval(pg_get_serial_sequence('pv_ereignis', 'nr'), 33002)");
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  konfig(dir, {&hl, &source});
  // The ban file's own records count too.
  dir.write("pvban.cfg", "//07/25/2002 - 10:00:00 - Nickname: Alt - Logname: L0725000.log\n"
                         "banid 0.0 4711815\n\n");
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  ASSERT_TRUE(folgt(live)) << live.ausgabe();
  EXPECT_TRUE(contains(live.ausgabe(), " -> Live-Modus: folgt der Datenbank, 33000 aktive Banns\n"))
      << live.ausgabe();
  // The stream of the successor's server, from its own port.
  logsender von("127.0.0.1", live.port(), source.port());
  von.zeile(connection_line("STEAM_0:1:777"));  // unbanned: nothing
  von.zeile(connection_line("STEAM_1:1:1000"));
  von.zeile("L 07/26/2002 - 12:30:02: \"Nick<12><76561197960267729><>\" STEAM USERID validated");
  von.zeile(connection_line("[U:1:2003]"));         // STEAM_0:1:1001
  von.zeile(connection_line("76561197960333727"));  // STEAM_0:1:33999, the newest
  von.zeile(connection_line("4711815"));
  ASSERT_TRUE(source.warte_auf(4, 5000)) << live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  // The same account again within the minute is not kicked twice.
  EXPECT_EQ(source.befehle(),
            (std::vector<std::string>{"banid 0 STEAM_1:1:1000 kick", "banid 0 [U:1:2003] kick",
                                      "banid 0 76561197960333727 kick", "banid 0 4711815 kick"}));
  EXPECT_TRUE(hl.befehle().empty());  // the line came from the other server
  const std::string name = "127.0.0.1:" + std::to_string(source.port());
  const std::string out = live.ausgabe();
  EXPECT_TRUE(contains(out, " -> Live-Kick STEAM_1:1:1000 auf " + name +
                                ": gebannt seit 07/26/2002 - 12:34:56 (L0726000.log)\n"))
      << out;
  EXPECT_TRUE(contains(out, " -> Live-Kick 4711815 auf " + name +
                                ": gebannt seit 07/25/2002 - 10:00:00 (L0725000.log)\n"))
      << out;
  EXPECT_FALSE(contains(out, "STEAM_0:1:777")) << out;
}

// A temporary ban reaches the consoles for its minutes left, and is kicked at
// join for them; at its end its account joins freely.
TEST_P(live_folge, a_temporary_ban_goes_out_for_its_minutes_left_and_ends) {
  // STEAM_0:1:1000 ends in three seconds, STEAM_0:1:1001 in ten minutes.
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  for (const auto& [konto, id, bis] :
       {std::tuple<std::string, std::string, int64_t>{"2001", "STEAM_0:1:1000", jetzt + 3},
        {"2003", "STEAM_0:1:1001", jetzt + 600}}) {
    const std::string b = std::to_string(bis);
    store.raw("INSERT INTO pv_ereignis (art, konto, id, was, grund, benutzer, server, zeit, bis) "
              "VALUES (1, '" +
              konto + "', '" + id + "', 'bann', 'Test', '', '', 1, " + b + ")");
    store.raw("INSERT INTO pv_ban (art, konto, id, datum, nick, server, herkunft, erfasst, "
              "aktiv_an, bis) SELECT 1, '" +
              konto + "', '" + id +
              "', '', '', '', 'manuell', 1, "
              "MAX(nr), " +
              b + " FROM pv_ereignis");
  }
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  konfig(dir, {&hl, &source});
  woanders.write("pvconfig.txt", "");
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  ASSERT_TRUE(folgt(live)) << live.ausgabe();
  EXPECT_TRUE(contains(live.ausgabe(), " -> Live-Modus: folgt der Datenbank, 2 aktive Banns\n"))
      << live.ausgabe();
  // Made elsewhere, for thirty minutes.
  ASSERT_EQ(anderswo({"-bannen", "STEAM_0:1:4711", "Wallhack", "30m"}).status, 0);
  ASSERT_TRUE(hl.warte_auf(1, 5000)) << live.ausgabe();
  EXPECT_EQ(hl.befehle(), std::vector<std::string>{"banid 30 STEAM_0:1:4711 kick"});
  std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(jetzt + 4));
  logsender von("127.0.0.1", live.port(), source.port());
  von.zeile(connection_line("STEAM_0:1:1000"));  // its end has passed
  von.zeile(connection_line("STEAM_0:1:1001"));
  ASSERT_TRUE(source.warte_auf(2, 5000)) << live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(source.befehle(), (std::vector<std::string>{"banid 30 STEAM_0:1:4711 kick",
                                                        "banid 10 STEAM_0:1:1001 kick"}));
  EXPECT_FALSE(contains(live.ausgabe(), "STEAM_0:1:1000")) << live.ausgabe();
}

// A store of the version before gets the consoles' positions in place; a
// console new to the store starts at the history's end and moves only forward.
TEST_P(live_folge, the_consoles_positions_come_with_an_upgrade_and_only_move_forward) {
  store.raw("DROP TABLE pv_folge");
  store.raw("ALTER TABLE pv_lauf DROP COLUMN spieler");
  store.raw("ALTER TABLE pv_ban DROP COLUMN bis");
  store.raw("ALTER TABLE pv_ereignis DROP COLUMN bis");
  store.raw("ALTER TABLE pv_ereignis DROP COLUMN quelle");
  store.raw("ALTER TABLE pv_rcon DROP COLUMN bis");
  store.raw("UPDATE pv_version SET version = 3");
  std::string grund;
  banstore* s = store_open(store.wert(), true, &grund);
  ASSERT_NE(s, nullptr) << grund;
  EXPECT_EQ(store.raw("SELECT version FROM pv_version"), std::to_string(sql_schema_version));
  ASSERT_TRUE(store_bannen(s, "STEAM_0:1:5", "Test", "root", "", 100, &grund)) << grund;
  std::vector<int64_t> staende;
  ASSERT_TRUE(store_folge(s, {"127.0.0.1:27015"}, &staende, &grund)) << grund;
  EXPECT_EQ(staende, std::vector<int64_t>{1});
  ASSERT_TRUE(store_bannen(s, "STEAM_0:1:6", "Test", "root", "", 101, &grund)) << grund;
  bool unbekannt = false;
  ASSERT_TRUE(store_entbannen(s, "STEAM_0:1:6", "Irrtum", "root", "", 102, &unbekannt, &grund))
      << grund;
  std::vector<bannaenderung> a;
  int64_t bis = 0;
  ASSERT_TRUE(store_aenderungen(s, 1, 100, &a, &bis, &grund)) << grund;
  EXPECT_EQ(bis, 3);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(a[0].bann);
  EXPECT_EQ(a[0].grund, "Test");
  EXPECT_FALSE(a[1].bann);
  EXPECT_EQ(a[1].id, "STEAM_0:1:6");
  ASSERT_TRUE(store_folge_setzen(s, {{"127.0.0.1:27015", 3}}, &grund)) << grund;
  ASSERT_TRUE(store_folge_setzen(s, {{"127.0.0.1:27015", 2}}, &grund)) << grund;
  ASSERT_TRUE(store_folge(s, {"127.0.0.1:27015", "[::1]:27016"}, &staende, &grund)) << grund;
  EXPECT_EQ(staende, (std::vector<int64_t>{3, 3}));
  store_close(s);
}

INSTANTIATE_TEST_SUITE_P(live, live_folge, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
