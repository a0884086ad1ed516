// The ban store through its interface, on both back ends: a real SQLite file
// in a temporary directory and a throwaway PostgreSQL server.
#include "store/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "registry/playerid.h"
#include "run/datenbankwert.h"
#include "serverdir.h"
#include "store/sql.h"
#include "storefix.h"

namespace {

// One store to test, of either kind.
class storetest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store_.skip().empty()) GTEST_SKIP() << store_.skip();
    wert_ = store_.wert();
  }

  banstore* open(bool schreiben = true) {
    std::string grund;
    banstore* s = store_open(wert_, schreiben, &grund);
    EXPECT_NE(s, nullptr) << grund;
    return s;
  }
  void raw(const std::string& text) { store_.raw(text); }

  teststore store_{GetParam()};
  std::string wert_;
};

sichtung seen(const std::string& id, const std::string& nick, const std::string& datum,
              int64_t n = 1, const std::string& letzt = "") {
  sichtung s;
  s.id = id;
  s.erst_datum = datum;
  s.erst_nick = nick;
  s.erst_log = "L0726000.log";
  s.beweis = "L " + datum + ": Secure: \"" + nick + "<1><" + id + "><>\" was caught\n";
  s.letzt_datum = letzt.empty() ? datum : letzt;
  s.letzt_nick = nick;
  s.letzt_log = "L0726000.log";
  s.verstoesse = n;
  return s;
}

std::vector<std::string> active_ids(banstore* s) {
  std::vector<netzban> b;
  std::string grund;
  EXPECT_TRUE(store_aktive(s, &b, &grund)) << grund;
  std::vector<std::string> ids;
  ids.reserve(b.size());
  for (const netzban& n : b) ids.push_back(n.id);
  return ids;
}

using ids = std::vector<std::string>;

TEST_P(storetest, runs_of_servers_make_one_list_and_a_second_run_changes_nothing) {
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  std::string grund;
  laufbericht b;
  // Every byte value in a nick and in the evidence comes back as it went in.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::vector<sichtung> a = {seen("345678", all, "07/26/2002 - 12:00:00"),
                                   seen("STEAM_0:1:5", "Zwei", "07/26/2002 - 12:00:01")};
  ASSERT_TRUE(store_lauf(s, "server-a", a, 1000, &b, &grund)) << grund;
  EXPECT_EQ(b.neu, 2);
  // Server B sees the same Steam account in universe 1, and one more cheater.
  const std::vector<sichtung> bseen = {seen("STEAM_1:1:5", "Zwo", "07/27/2002 - 10:00:00"),
                                       seen("999", "Drei", "07/27/2002 - 10:00:01")};
  ASSERT_TRUE(store_lauf(s, "server-b", bseen, 1001, &b, &grund)) << grund;
  EXPECT_EQ(b.neu, 2);
  EXPECT_EQ(active_ids(s), (ids{"345678", "STEAM_0:1:5", "999"}));

  std::vector<netzban> n;
  ASSERT_TRUE(store_aktive(s, &n, &grund));
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].nick, all);
  EXPECT_EQ(n[0].server, "server-a");
  EXPECT_EQ(n[2].server, "server-b");
  EXPECT_EQ(account_text(account_of(n[1].id)), "<11");

  // The same logs again: nothing but the run's own row.
  ASSERT_TRUE(store_lauf(s, "server-a", a, 2000, &b, &grund)) << grund;
  EXPECT_EQ(b.neu, 0);
  EXPECT_EQ(b.geaendert, 0);
  int64_t zeit = 0;
  ASSERT_TRUE(store_letzter_lauf(s, "server-a", &zeit, &grund));
  EXPECT_EQ(zeit, 2000);

  std::vector<suchtreffer> t;
  ASSERT_TRUE(store_suche(s, "STEAM_1:1:5", &t, &grund)) << grund;
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].sichtungen.size(), 2u);
  EXPECT_EQ(t[0].sichtungen[0].server, "server-a");
  EXPECT_EQ(t[0].sichtungen[1].id, "STEAM_1:1:5");
  ASSERT_TRUE(store_suche(s, all.substr(200, 20), &t, &grund)) << grund;
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].id, "345678");
  ASSERT_TRUE(store_suche(s, "345678", &t, &grund));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].sichtungen[0].erst_nick, all);
  EXPECT_EQ(t[0].ereignisse.size(), 1u);
  ASSERT_TRUE(store_suche(s, "niemand", &t, &grund));
  EXPECT_TRUE(t.empty());
  store_close(s);
}

TEST_P(storetest, an_unban_lifts_until_a_later_violation_and_the_history_keeps_both) {
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  std::string grund;
  const std::vector<sichtung> first = {seen("4711", "Kessel", "07/26/2002 - 12:00:00", 2)};
  ASSERT_TRUE(store_lauf(s, "a", first, 10, nullptr, &grund)) << grund;
  // Unbanned on 27 July 2002 at noon, local time as the logs'.
  struct tm noon = {};
  noon.tm_year = 102;
  noon.tm_mon = 6;
  noon.tm_mday = 27;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const int64_t mittag = static_cast<int64_t>(mktime(&noon));
  bool unbekannt = true;
  ASSERT_TRUE(store_entbannen(s, "4711", "Fehlalarm", "admin", "a", mittag, &unbekannt, &grund));
  EXPECT_FALSE(unbekannt);
  ASSERT_TRUE(store_entbannen(s, "4712", "x", "admin", "a", mittag, &unbekannt, &grund));
  EXPECT_TRUE(unbekannt);
  EXPECT_EQ(active_ids(s), ids{});
  std::vector<aufhebung> lifted;
  ASSERT_TRUE(store_aufgehoben(s, &lifted, &grund));
  ASSERT_EQ(lifted.size(), 1u);
  EXPECT_EQ(lifted[0].id, "4711");
  std::vector<std::string> since;
  ASSERT_TRUE(store_entbannt_seit(s, mittag - 5, &since, &grund));
  EXPECT_EQ(since, ids{"4711"});
  ASSERT_TRUE(store_entbannt_seit(s, mittag, &since, &grund));
  EXPECT_EQ(since, ids{});

  // The same logs again, and another server's sighting from before the
  // unban: still lifted.
  ASSERT_TRUE(store_lauf(s, "a", first, 30, nullptr, &grund));
  ASSERT_TRUE(
      store_lauf(s, "b", {seen("4711", "Alt", "07/27/2002 - 11:59:59")}, 35, nullptr, &grund));
  EXPECT_EQ(active_ids(s), ids{});
  // A later violation bans again.
  const std::vector<sichtung> later = {
      seen("4711", "Kessel", "07/26/2002 - 12:00:00", 3, "07/28/2002 - 08:00:00")};
  ASSERT_TRUE(store_lauf(s, "a", later, 40, nullptr, &grund));
  EXPECT_EQ(active_ids(s), ids{"4711"});
  // A ban by hand after another unban bans too; a live sighting adds up.
  ASSERT_TRUE(store_entbannen(s, "4711", "nochmal", "admin", "a", 50, &unbekannt, &grund));
  ASSERT_TRUE(store_bannen(s, "4711", "doch", "op", "b", 60, &grund)) << grund;
  EXPECT_EQ(active_ids(s), ids{"4711"});
  ASSERT_TRUE(store_sichten(s, "a", seen("4711", "K", "07/28/2002 - 09:00:00"), 70, &grund))
      << grund;

  std::vector<suchtreffer> t;
  ASSERT_TRUE(store_suche(s, "4711", &t, &grund));
  ASSERT_EQ(t.size(), 1u);
  std::vector<std::string> was;
  for (const auto& e : t[0].ereignisse) was.push_back(e.was);
  EXPECT_EQ(was, (ids{"sichtung", "entbann", "sichtung", "entbann", "bann", "sichtung"}));
  EXPECT_EQ(t[0].ereignisse[1].grund, "Fehlalarm");
  EXPECT_EQ(t[0].ereignisse[4].benutzer, "op");
  ASSERT_EQ(t[0].sichtungen.size(), 2u);
  EXPECT_EQ(t[0].sichtungen[1].erst_nick, "Alt");
  EXPECT_EQ(t[0].sichtungen[0].verstoesse, 4);
  EXPECT_EQ(t[0].sichtungen[0].letzt_nick, "K");
  EXPECT_TRUE(t[0].aktiv);
  store_close(s);
}

// A violation that live mode sees counts once more on the sighting its own
// server holds of the account, and is its last one unless it is older than
// the last one held; on a server that holds none it starts a sighting of
// that server's own. Another server's sighting is never touched.
TEST_P(storetest, a_live_sighting_counts_on_its_own_servers_sighting) {
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  std::string grund;
  ASSERT_TRUE(
      store_lauf(s, "a", {seen("4711", "Ada", "07/26/2002 - 12:00:00", 3)}, 10, nullptr, &grund))
      << grund;
  ASSERT_TRUE(store_sichten(s, "b", seen("4711", "Bob", "07/27/2002 - 12:00:00"), 20, &grund))
      << grund;
  ASSERT_TRUE(store_sichten(s, "a", seen("4711", "Ada neu", "07/28/2002 - 12:00:00"), 30, &grund))
      << grund;
  // An earlier violation than the one held counts, and keeps the last one.
  ASSERT_TRUE(store_sichten(s, "b", seen("4711", "Bob alt", "07/20/2002 - 12:00:00"), 40, &grund))
      << grund;
  std::vector<suchtreffer> t;
  ASSERT_TRUE(store_suche(s, "4711", &t, &grund)) << grund;
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].sichtungen.size(), 2u);
  const auto& a = t[0].sichtungen[0];
  const auto& b = t[0].sichtungen[1];
  EXPECT_EQ(std::tie(a.server, a.verstoesse, a.letzt_nick, a.letzt_datum),
            std::make_tuple(std::string("a"), int64_t{4}, std::string("Ada neu"),
                            std::string("07/28/2002 - 12:00:00")));
  EXPECT_EQ(std::tie(b.server, b.verstoesse, b.erst_nick, b.letzt_datum),
            std::make_tuple(std::string("b"), int64_t{2}, std::string("Bob"),
                            std::string("07/27/2002 - 12:00:00")));
  store_close(s);
}

TEST_P(storetest, import_twice_adds_nothing_and_the_list_shows_the_origin) {
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  std::string grund;
  ASSERT_TRUE(
      store_lauf(s, "a", {seen("100", "N", "07/26/2002 - 12:00:00", 5)}, 1, nullptr, &grund));
  importbericht b;
  const std::vector<importzeile> file = {{1, "100", 0, false},
                                         {2, "STEAM_0:0:7", 0, false},
                                         {3, "STEAM_1:0:7", 0, false},
                                         {4, "200", 0, false}};
  ASSERT_TRUE(store_import_datei(s, file, "f", "", "op", "a", 2, &b, &grund)) << grund;
  EXPECT_EQ(b.neu, 2);
  EXPECT_EQ(b.gehalten, 2);
  ASSERT_TRUE(store_import_datei(s, file, "f", "", "op", "a", 3, &b, &grund));
  EXPECT_EQ(b.neu, 0);
  std::vector<listeneintrag> l;
  ASSERT_TRUE(store_liste(s, &l, &grund)) << grund;
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].id, "100");
  EXPECT_EQ(l[0].verstoesse, 5);
  EXPECT_EQ(l[0].herkunft, "log");
  EXPECT_EQ(l[1].id, "STEAM_0:0:7");
  EXPECT_EQ(l[1].herkunft, "import");
  EXPECT_EQ(l[2].verstoesse, 0);
  store_close(s);
}

TEST_P(storetest, schema_of_a_newer_version_is_refused_and_reading_creates_nothing) {
  std::string grund;
  EXPECT_EQ(store_open(wert_, false, &grund), nullptr);
  EXPECT_FALSE(grund.empty());
  if (std::string(GetParam()) == "sqlite") {
    EXPECT_FALSE(std::filesystem::exists(wert_));
  }
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  store_close(s);
  s = open(false);
  ASSERT_NE(s, nullptr);
  store_close(s);
  const int neuer = sql_schema_version + 1;
  raw("UPDATE pv_version SET version = " + std::to_string(neuer));
  for (const bool schreiben : {true, false}) {
    EXPECT_EQ(store_open(wert_, schreiben, &grund), nullptr);
    EXPECT_EQ(grund, "Schema neuer als dieses Programm");
  }
}

// A store of version 1, from before the remote console's outbox: reading
// it asks for the next run, which adds the outbox and keeps every ban.
TEST_P(storetest, a_store_of_version_1_gets_the_outbox) {
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  std::string grund;
  ASSERT_TRUE(store_bannen(s, "4711", "Test", "op", "Alpha", 100, &grund)) << grund;
  store_close(s);
  raw("DROP TABLE pv_rcon");
  raw("DROP TABLE pv_rcon_abgelehnt");
  raw("ALTER TABLE pv_ban DROP COLUMN erst_schluessel");
  raw("DROP TABLE pv_server");
  raw("DROP TABLE pv_folge");
  raw("ALTER TABLE pv_lauf DROP COLUMN spieler");
  raw("ALTER TABLE pv_ban DROP COLUMN bis");
  raw("ALTER TABLE pv_ereignis DROP COLUMN bis");
  raw("ALTER TABLE pv_ereignis DROP COLUMN quelle");
  raw("UPDATE pv_version SET version = 1");
  EXPECT_EQ(store_open(wert_, false, &grund), nullptr);
  EXPECT_EQ(grund, "Schema-Version 1 veraltet, der naechste Lauf erneuert es");
  s = open();
  ASSERT_NE(s, nullptr);
  std::vector<rconauftrag> offen;
  std::vector<rconablehnung> abgelehnt;
  EXPECT_TRUE(store_ausgang_schreiben(s, {}, {}, {{0, "127.0.0.1:27015", "banid", "4711", 5}},
                                      {"127.0.0.1:27015"}, {{"127.0.0.1:27015", "1:2:3:4.5"}}, 7,
                                      &grund))
      << grund;
  EXPECT_TRUE(store_ausgang(s, &offen, &abgelehnt, &grund)) << grund;
  ASSERT_EQ(offen.size(), 1u);
  EXPECT_EQ(offen[0].id, "4711");
  EXPECT_GT(offen[0].nr, 0);
  ASSERT_EQ(abgelehnt.size(), 1u);
  EXPECT_EQ(abgelehnt[0].kennung, "1:2:3:4.5");
  // Acknowledged, it waits no more, and stays recorded as sent.
  EXPECT_TRUE(
      store_ausgang_schreiben(s, {}, {offen[0].nr}, {}, {"127.0.0.1:27015"}, {}, 8, &grund));
  EXPECT_TRUE(store_ausgang(s, &offen, &abgelehnt, &grund));
  EXPECT_TRUE(offen.empty());
  EXPECT_TRUE(abgelehnt.empty());
  std::vector<netzban> aktive;
  EXPECT_TRUE(store_aktive(s, &aktive, &grund));
  EXPECT_EQ(aktive.size(), 1u);
  store_close(s);
  EXPECT_EQ(store_.raw("SELECT quittiert FROM pv_rcon"), "8");
}

// The network's figures of the ban list page: every server that ran or
// banned, and the players and cheaters of each server's last run; a run
// recorded before the players were counted counts none.
TEST_P(storetest, network_figures_from_each_servers_last_run) {
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  std::string grund;
  std::vector<listenban> l;
  netzzahlen z;
  ASSERT_TRUE(store_listenseite(s, &l, &grund, &z)) << grund;
  EXPECT_EQ(z.server, 0);
  EXPECT_EQ(z.spieler, -1);
  ASSERT_TRUE(store_lauf(
      s, "a",
      {seen("4711", "A", "07/26/2002 - 12:00:00"), seen("4712", "B", "07/26/2002 - 12:00:00")}, 10,
      nullptr, &grund, "", 50));
  ASSERT_TRUE(store_lauf(s, "b", {seen("4711", "A", "07/26/2002 - 12:00:00")}, 20, nullptr, &grund,
                         "", 30));
  ASSERT_TRUE(store_bannen(s, "4713", "Wallhack", "op", "c", 25, &grund)) << grund;
  // A's next run saw fewer: its last run counts, not the sum of its runs.
  ASSERT_TRUE(store_lauf(s, "a", {seen("4711", "A", "07/26/2002 - 12:00:00")}, 30, nullptr, &grund,
                         "", 40));
  ASSERT_TRUE(store_listenseite(s, &l, &grund, &z)) << grund;
  EXPECT_EQ(l.size(), 3u);
  EXPECT_EQ(z.server, 3);
  EXPECT_EQ(z.spieler, 70);
  EXPECT_EQ(z.cheater, 2);
  store_close(s);

  // Back to the version before the count: b's run counted nothing then.
  raw("ALTER TABLE pv_lauf DROP COLUMN spieler");
  raw("ALTER TABLE pv_ban DROP COLUMN bis");
  raw("ALTER TABLE pv_ereignis DROP COLUMN bis");
  raw("ALTER TABLE pv_ereignis DROP COLUMN quelle");
  raw("ALTER TABLE pv_rcon DROP COLUMN bis");
  raw("UPDATE pv_version SET version = 4");
  s = open();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(store_lauf(s, "a", {seen("4711", "A", "07/26/2002 - 12:00:00")}, 40, nullptr, &grund,
                         "", 45));
  ASSERT_TRUE(store_listenseite(s, &l, &grund, &z)) << grund;
  EXPECT_EQ(z.server, 3);
  EXPECT_EQ(z.spieler, 45);
  EXPECT_EQ(z.cheater, 1);
  store_close(s);
}

// A store of version 1 held a ban's first sighting as its first server
// recorded it: the upgrade moves it back to the earliest of its sightings,
// and a later run's earlier sighting moves it again.
TEST_P(storetest, the_upgrade_moves_first_sightings_back_to_the_earliest) {
  banstore* s = open();
  ASSERT_NE(s, nullptr);
  std::string grund;
  ASSERT_TRUE(store_lauf(s, "b", {seen("4711", "Beta", "07/27/2002 - 09:00:00")}, 10, nullptr,
                         &grund, "Beta"));
  ASSERT_TRUE(
      store_lauf(s, "a", {seen("4711", "Alpha", "07/26/2002 - 12:00:00")}, 20, nullptr, &grund));
  store_close(s);
  // Back to version 1, with the ban as its first server recorded it.
  const bool lite = std::string(GetParam()) == "sqlite";
  raw(std::string("UPDATE pv_ban SET datum = ") +
      (lite ? "CAST('07/27/2002 - 09:00:00' AS BLOB), nick = CAST('Beta' AS BLOB), server = "
              "CAST('b' AS BLOB)"
            : "'07/27/2002 - 09:00:00'::bytea, nick = 'Beta'::bytea, server = 'b'::bytea"));
  raw("ALTER TABLE pv_ban DROP COLUMN erst_schluessel");
  raw("DROP TABLE pv_server");
  raw("DROP TABLE pv_rcon");
  raw("DROP TABLE pv_rcon_abgelehnt");
  raw("DROP TABLE pv_folge");
  raw("ALTER TABLE pv_lauf DROP COLUMN spieler");
  raw("ALTER TABLE pv_ban DROP COLUMN bis");
  raw("ALTER TABLE pv_ereignis DROP COLUMN bis");
  raw("ALTER TABLE pv_ereignis DROP COLUMN quelle");
  raw("UPDATE pv_version SET version = 1");
  s = open();
  ASSERT_NE(s, nullptr);
  std::vector<netzban> n;
  ASSERT_TRUE(store_aktive(s, &n, &grund)) << grund;
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].datum, "07/26/2002 - 12:00:00");
  EXPECT_EQ(n[0].nick, "Alpha");
  EXPECT_EQ(n[0].server, "a");  // no name recorded yet
  ASSERT_TRUE(store_lauf(s, "c", {seen("4711", "Gamma", "07/25/2002 - 08:00:00")}, 30, nullptr,
                         &grund, "Gamma"));
  ASSERT_TRUE(store_lauf(s, "d", {seen("4711", "Delta", "07/29/2002 - 08:00:00")}, 40, nullptr,
                         &grund, "Delta"));
  ASSERT_TRUE(store_aktive(s, &n, &grund)) << grund;
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].datum, "07/25/2002 - 08:00:00");
  EXPECT_EQ(n[0].nick, "Gamma");
  EXPECT_EQ(n[0].server, "Gamma (c)");
  store_close(s);
}

INSTANTIATE_TEST_SUITE_P(store, storetest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// A database whose owner set bytea_output to the older escape format still
// gives back every byte as it went in.
TEST(store, bytes_come_back_whatever_the_database_sets_for_their_output) {
  const teststore store("postgres");
  if (!store.skip().empty()) GTEST_SKIP() << store.skip();
  store.raw("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET bytea_output = ''escape''', "
            "current_database()); END $$");
  std::string grund;
  banstore* s = store_open(store.wert(), true, &grund);
  ASSERT_NE(s, nullptr) << grund;
  const std::string nick = "a\\b\xff\x01\xc3\xa4";
  ASSERT_TRUE(store_lauf(s, "server-\\x", {seen("345678", nick, "07/26/2002 - 12:00:00")}, 1000,
                         nullptr, &grund))
      << grund;
  std::vector<netzban> n;
  ASSERT_TRUE(store_aktive(s, &n, &grund)) << grund;
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].nick, nick);
  EXPECT_EQ(n[0].server, "server-\\x");
  store_close(s);
}

TEST(store, uri_passwords_are_found_and_masked) {
  struct fall {
    const char* wert;
    bool passwort;
    const char* anzeige;
  } faelle[] = {
      {"../netz.db", false, "../netz.db"},
      {"postgresql://pv@db.example/bans", false, "postgresql://pv@db.example/bans"},
      {"postgresql://pv:geheim@db.example/bans", true, "postgresql://pv:***@db.example/bans"},
      {"postgres://db.example/bans?user=pv&password=geheim&sslmode=require", true,
       "postgres://db.example/bans?user=pv&password=***&sslmode=require"},
      {"postgresql:///bans?passfile=/home/pv/.pgpass", false,
       "postgresql:///bans?passfile=/home/pv/.pgpass"},
      // libpq decodes the keywords too, and takes everything up to the '@'
      // before the path as user and password, a '?' included.
      {"postgresql://db.example/bans?pass%77ord=geheim", true,
       "postgresql://db.example/bans?pass%77ord=***"},
      {"postgresql://pv:geh?eim@db.example/bans?password=x", true,
       "postgresql://pv:***@db.example/bans?password=***"},
  };
  for (const fall& f : faelle) {
    EXPECT_EQ(store_uri_mit_passwort(f.wert), f.passwort) << f.wert;
    EXPECT_EQ(passwort_verdeckt(f.wert), f.anzeige);
  }
  std::string grund;
  EXPECT_EQ(store_open(faelle[2].wert, true, &grund), nullptr);
  EXPECT_EQ(grund, "Passwort in der URI abgelehnt, es gehoert in ~/.pgpass");
  // libpq's messages about a URI it cannot read quote the URI or its parts.
  for (const char* unlesbar :
       {"postgresql://pv:geheim@[::1/bans", "postgresql://pv:ge%zzheim@h/db"}) {
    EXPECT_EQ(store_open(unlesbar, true, &grund), nullptr);
    EXPECT_EQ(grund, "URI nicht lesbar");
  }
}

TEST(store, a_corrupt_or_unreachable_store_says_why) {
  const std::string dir = make_temp_dir("pvstore");
  std::string grund;
  { std::ofstream(dir + "/kaputt.db") << std::string(8192, 'x'); }
  EXPECT_EQ(store_open(dir + "/kaputt.db", true, &grund), nullptr);
  EXPECT_EQ(grund, "Datei beschaedigt");
  EXPECT_EQ(store_open(dir + "/fehlt/netz.db", true, &grund), nullptr);
  EXPECT_EQ(grund, "Verzeichnis fehlt");
  EXPECT_EQ(store_open(dir + "/nichtda.db", false, &grund), nullptr);
  EXPECT_EQ(grund, "Datei fehlt");
  EXPECT_EQ(store_open("postgresql:///x?host=" + dir + "&connect_timeout=2", true, &grund),
            nullptr);
  EXPECT_EQ(grund, "Server antwortet nicht");
  std::filesystem::remove_all(dir);
}

TEST(store, import_reads_banid_lines_and_names_the_others) {
  const std::string file = "\xef\xbb\xbf"
                           "banid 0 STEAM_0:1:234\n"
                           "banid 0.0 4711815 kick\r\n"
                           "//07/26/2002 - 21:15:03 - Nickname: K - Logname: L0726002.log\n"
                           "\n"
                           "  banid\t30 STEAM_1:0:9\n"
                           "removeid 555\n"
                           "banid 0 STEAM_ID_PENDING\n"
                           "banid x 12\n"
                           "banid 0 12 kick extra\n"
                           "writeid\n"
                           "banid 0 0";
  std::vector<importzeile> ids, bad;
  import_lesen(file, &ids, &bad);
  std::vector<std::pair<int, std::string>> gotbad;
  std::vector<std::tuple<int, std::string, int64_t, bool>> got;
  got.reserve(ids.size());
  gotbad.reserve(bad.size());
  for (const auto& z : ids) got.emplace_back(z.zeile, z.text, z.sekunden, z.entbann);
  for (const auto& z : bad) gotbad.emplace_back(z.zeile, z.text);
  // A ban's minutes are its length (rounded up to whole seconds), removeid lifts.
  EXPECT_EQ(got, (std::vector<std::tuple<int, std::string, int64_t, bool>>{
                     {1, "STEAM_0:1:234", 0, false},
                     {2, "4711815", 0, false},
                     {5, "STEAM_1:0:9", 1800, false},
                     {6, "555", 0, true}}));
  import_lesen("banid 2.5 7\nbanid 0.001 8\nbanid 1440 9 kick\nremoveid BOT\n", &ids, &bad);
  ASSERT_EQ(ids.size(), 7u);
  EXPECT_EQ(ids[4].sekunden, 150);
  EXPECT_EQ(ids[5].sekunden, 1);
  EXPECT_EQ(ids[6].sekunden, 86400);
  EXPECT_EQ(gotbad, (std::vector<std::pair<int, std::string>>{{7, "banid 0 STEAM_ID_PENDING"},
                                                              {8, "banid x 12"},
                                                              {9, "banid 0 12 kick extra"},
                                                              {10, "writeid"},
                                                              {11, "banid 0 0"}}));
}

}  // namespace

// Twenty servers that find no store file start it at the same moment: each
// turns the new file to WAL mode and the first creates the schema. SQLite
// answers some of them "busy" at once where waiting could deadlock; every
// one of them must get its store all the same.
TEST(store, twenty_servers_create_a_new_store_file_at_once) {
  const std::string dir = make_temp_dir("pvstore");
  for (int round = 0; round < 25; ++round) {
    const std::string file = dir + "/netz" + std::to_string(round) + ".db";
    std::vector<pid_t> kids;
    for (int i = 0; i < 20; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        std::string grund;
        banstore* s = store_open(file, true, &grund);
        if (s == nullptr) {
          std::fprintf(stderr, "round %d, server %d: %s\n", round, i, grund.c_str());
          _exit(1);
        }
        store_close(s);
        _exit(0);
      }
      kids.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : kids) {
      int st = 0;
      waitpid(pid, &st, 0);
      failed += WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
    }
    ASSERT_EQ(failed, 0) << "round " << round;
  }
  std::filesystem::remove_all(dir);
}
