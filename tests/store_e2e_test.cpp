// End-to-end runs with a ban store: servers that share one store get each
// other's cheaters; bans and unbans by hand, the queries and the import; a
// store that cannot be used leaves every output as a run without one writes it.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"
#include "storefix.h"
#include "suchtabelle.h"

namespace {

const std::string steam_line = violation_line("Zwei", "3", "STEAM_0:1:5", "07/26/2002 - 13:00:00");

// A server directory of the network: its name and its store.
void netzserver(serverdir& d, const std::string& name, const std::string& wert,
                const std::string& logs) {
  d.write("pvconfig.txt", "servername " + name + "\ndatenbank " + wert + "\n");
  d.write("logs/L0726000.log", logs);
}

class store_e2e : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
  }
  static run_result run(const serverdir& d, const std::vector<std::string>& args = {}) {
    return d.run_with_threads(1, args);
  }
  teststore store{GetParam()};
};

TEST_P(store_e2e, a_server_gets_the_cheaters_of_the_others_and_a_second_run_changes_nothing) {
  serverdir a, b;
  netzserver(a, "Alpha", store.wert(), violation_line("Kessel", "1", "4711") + steam_line);
  // B sees the same Steam account spelt in universe 1, and a cheater of its own.
  netzserver(b, "Beta", store.wert(),
             violation_line("Zwo", "2", "STEAM_1:1:5", "07/27/2002 - 10:00:00") +
                 violation_line("Drei;x", "4", "999", "07/27/2002 - 10:00:01"));
  const run_result ra = run(a);
  ASSERT_EQ(ra.status, 0) << ra.out;
  EXPECT_FALSE(contains(ra.out, "aus dem Netz"));
  const run_result rb = run(b);
  ASSERT_EQ(rb.status, 0) << rb.out;
  const std::string own_b = "//07/27/2002 - 10:00:00 - Nickname: Zwo - Logname: L0726000.log\n"
                            "banid 0.0 STEAM_1:1:5\n\n"
                            "//07/27/2002 - 10:00:01 - Nickname: Drei,x - Logname: L0726000.log\n"
                            "banid 0.0 999\n\n";
  EXPECT_EQ(b.read("pvban.cfg"), own_b +
                                     "//07/26/2002 - 12:34:56 - Nickname: Kessel - Server: Alpha\n"
                                     "banid 0.0 4711\n\n");
  EXPECT_TRUE(contains(rb.out, " -> Erstelle Ban-Datei...done!\n"
                               " -> 1 Cheater aus dem Netz gebannt\n\n"))
      << rb.out;
  // The page and the statistics stay this server's own.
  EXPECT_TRUE(contains(rb.out, "haben 2 gecheatet")) << rb.out;

  const run_result ra2 = run(a);
  ASSERT_EQ(ra2.status, 0) << ra2.out;
  EXPECT_TRUE(ends_with(a.read("pvban.cfg"),
                        "//07/27/2002 - 10:00:01 - Nickname: Drei,x - Server: Beta\n"
                        "banid 0.0 999\n\n"))
      << a.read("pvban.cfg");
  const std::string events = store.raw("SELECT count(*) FROM pv_ereignis");
  const run_result rb2 = run(b);
  EXPECT_EQ(rb2.out, rb.out);
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_ereignis"), events);
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_sichtung"), "4");

  // A check run reads the store, finds nothing wrong, and compares with the
  // network's bans too.
  b.write("pvban.cfg", own_b);
  const run_result check = run(b, {"-check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_TRUE(contains(check.out, " -> keine Befunde\n")) << check.out;
  EXPECT_TRUE(contains(check.out, " -> Ban-Datei gegenueber ../pvban.cfg: 1 neu, 0 entfernt\n"
                                  " --> neu: 4711 (Kessel)\n"))
      << check.out;
  EXPECT_EQ(b.read("pvban.cfg"), own_b);
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_ereignis"), events);

  // Without the store, B's outputs are today's bytes.
  b.write("pvconfig.txt", "servername Beta\n");
  const run_result alone = run(b);
  EXPECT_EQ(b.read("pvban.cfg"), own_b);
  EXPECT_FALSE(contains(alone.out, "Datenbank"));
}

TEST_P(store_e2e, an_unban_lifts_the_ban_everywhere_until_a_new_violation) {
  serverdir a, b;
  netzserver(a, "Alpha", store.wert(), violation_line("Kessel", "1", "4711"));
  netzserver(b, "Beta", store.wert(), "");
  ASSERT_EQ(run(a).status, 0);
  ASSERT_EQ(run(b).status, 0);
  EXPECT_TRUE(contains(b.read("pvban.cfg"), "banid 0.0 4711\n"));

  const run_result un = run(b, {"-entbannen", "4711", "Fehlalarm; laut\tDemo"});
  EXPECT_EQ(un.status, 0) << un.out;
  // B's ban file lifts it at once; A's at its next run.
  EXPECT_EQ(un.out, " -> 4711 im Netz entbannt (Grund: Fehlalarm; laut?Demo)\n\n"
                    " -> Erstelle Ban-Datei...done!\n\n");
  const std::string lifted = "//aufgehoben laut Datenbank\nremoveid 4711\n\n";
  EXPECT_EQ(b.read("pvban.cfg"), lifted);
  const run_result ra = run(a);
  EXPECT_EQ(ra.status, 0);
  EXPECT_EQ(a.read("pvban.cfg"), lifted);
  EXPECT_TRUE(contains(ra.out, " -> 1 Cheater laut Datenbank entbannt\n")) << ra.out;
  ASSERT_EQ(run(b).status, 0);
  EXPECT_EQ(b.read("pvban.cfg"), lifted);
  EXPECT_EQ(run(b, {"-liste"}).status, 3);

  // An old log that turns up after the unban does not undo it...
  a.write("logs/L0727000.log", violation_line("Kessel2", "1", "4711", "07/27/2002 - 09:00:00"));
  ASSERT_EQ(run(a).status, 0);
  EXPECT_EQ(a.read("pvban.cfg"), lifted);
  // ...but a violation logged after the unban bans again, and the store keeps both.
  const time_t soon = time(nullptr) + 120;
  struct tm tm;
  localtime_r(&soon, &tm);
  char datum[32], name[32];
  strftime(datum, sizeof datum, "%m/%d/%Y - %H:%M:%S", &tm);
  strftime(name, sizeof name, "logs/L%m%d000.log", &tm);
  a.write(name, violation_line("Kessel2", "1", "4711", datum));
  ASSERT_EQ(run(a).status, 0);
  EXPECT_EQ(a.read("pvban.cfg"),
            "//07/26/2002 - 12:34:56 - Nickname: Kessel - Logname: L0726000.log\n"
            "banid 0.0 4711\n\n");
  const run_result l = run(b, {"-liste"});
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.out, "ID\tErstmals gesehen\tServer\tNick\tVerstoesse\tHerkunft\n"
                   "4711\t07/26/2002 - 12:34:56\tAlpha\tKessel\t3\tlog\n");
  const run_result s = run(b, {"-suche", "essel2"});
  EXPECT_EQ(s.status, 0);
  const std::vector<std::string> lines = split_lines(s.out);
  ASSERT_EQ(lines.size(), 5u) << s.out;
  const std::string letzter = std::string(datum) + " \"Kessel2\" in " + (name + 5);
  EXPECT_EQ(lines[0], " -> 4711 (gebannt): erstmals 07/26/2002 - 12:34:56 auf Alpha, Nick "
                      "\"Kessel\", Herkunft log");
  EXPECT_TRUE(contains(lines[2], " entbannt von ")) << s.out;
  EXPECT_TRUE(ends_with(lines[2], " auf Beta, Grund: Fehlalarm; laut?Demo")) << s.out;
  EXPECT_EQ(lines[4], " --> Server Alpha: 3 Verstoesse als 4711, erster 07/26/2002 - 12:34:56 "
                      "\"Kessel\" in L0726000.log, letzter " +
                          letzter);
  const run_result none = run(b, {"-suche", "Niemand"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.out, " -> nichts gefunden\n");

  // A ban by hand, in any spelling of a Steam account.
  const run_result ban = run(a, {"-bannen", "STEAM_1:0:21", "Wallhack im Demo"});
  EXPECT_EQ(ban.status, 0);
  EXPECT_EQ(ban.out, " -> STEAM_1:0:21 im Netz gebannt (Grund: Wallhack im Demo)\n\n"
                     " -> Erstelle Ban-Datei...done!\n -> 1 Cheater aus dem Netz gebannt\n\n");
  EXPECT_EQ(run(b, {"-suche", "STEAM_0:0:21"}).status, 0);
  ASSERT_EQ(run(b).status, 0);
  EXPECT_TRUE(
      contains(b.read("pvban.cfg"), " - Nickname:  - Server: Alpha\nbanid 0.0 STEAM_1:0:21\n"));
}

TEST_P(store_e2e, import_reads_a_ban_file_once_and_names_the_lines_it_cannot_read) {
  serverdir d;
  netzserver(d, "Alpha", store.wert(), "");
  d.write("banned.cfg",
          "banid 0 STEAM_0:1:234\nbanid 0.0 4711815 kick\nexec x.cfg\n\nbanid 0 STEAM_ID_LAN\n");
  const run_result r = run(d, {"-import", "../banned.cfg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " -> Zeile 3 nicht gelesen: \"exec x.cfg\"\n"
                   " -> Zeile 5 nicht gelesen: \"banid 0 STEAM_ID_LAN\"\n"
                   " -> 2 Bans importiert, 0 schon in der Datenbank\n\n"
                   " -> Erstelle Ban-Datei...done!\n -> 2 Cheater aus dem Netz gebannt\n\n");
  EXPECT_TRUE(contains(d.read("pvban.cfg"), "\nbanid 0.0 STEAM_0:1:234\n"));
  const run_result again = run(d, {"-import", "../banned.cfg"});
  EXPECT_TRUE(contains(again.out, " -> 0 Bans importiert, 2 schon in der Datenbank\n"));
  const run_result l = run(d, {"-liste"});
  EXPECT_TRUE(contains(l.out, "\nSTEAM_0:1:234\t")) << l.out;
  EXPECT_TRUE(contains(l.out, "\tAlpha\t\t0\timport\n")) << l.out;
  const run_result missing = run(d, {"-import", "../fehlt.cfg"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, " -> FEHLER: ../fehlt.cfg kann nicht gelesen werden (Datei fehlt)\n");
}

// Another client of a shared store can write any bytes into it: the queries
// show its control bytes as '?' in every field, not only in the nicks.
TEST_P(store_e2e, the_queries_defuse_every_field_another_client_wrote) {
  serverdir d;
  const std::string line = violation_line("Kessel", "1", "4711");
  netzserver(d, "Alpha", store.wert(), connection_line("4711") + line);
  ASSERT_EQ(run(d).status, 0);
  // The evidence is the violation's line, without its line end.
  EXPECT_EQ(store.raw(store.postgres() ? "SELECT convert_from(beweis, 'UTF8') FROM pv_sichtung"
                                       : "SELECT CAST(beweis AS TEXT) FROM pv_sichtung"),
            line.substr(0, line.size() - 1));
  const std::string esc = store.postgres() ? "chr(27)" : "char(27)";
  store.raw("UPDATE pv_ban SET herkunft = 'log' || " + esc + " || '[2J'");
  store.raw("UPDATE pv_sichtung SET id = '4711' || " + esc + " || '[2J'");
  const run_result l = run(d, {"-liste"});
  EXPECT_TRUE(ends_with(l.out, "\tKessel\t1\tlog?[2J\n")) << l.out;
  const run_result s = run(d, {"-suche", "4711"});
  EXPECT_TRUE(contains(s.out, ", Herkunft log?[2J\n")) << s.out;
  EXPECT_TRUE(contains(s.out, " Verstoesse als 4711?[2J, erster ")) << s.out;
}

TEST_P(store_e2e, the_network_fills_the_ban_file_only_up_to_the_servers_limit) {
  serverdir d;
  netzserver(d, "Alpha", store.wert(),
             violation_line("A", "1", "1") +
                 violation_line("B", "2", "2", "07/26/2002 - 12:34:57"));
  std::string file;
  for (int i = 0; i < 32768; ++i) file += "banid 0 " + std::to_string(100000 + i) + "\n";
  d.write("viele.cfg", file);
  ASSERT_EQ(run(d, {"-import", "../viele.cfg"}).status, 0);
  const run_result r = run(d);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, " -> 32766 Cheater aus dem Netz gebannt\n"
                              " -> WARNUNG: 2 Bans aus dem Netz ueber der Grenze des Servers "
                              "(32768) nicht in ../pvban.cfg\n"))
      << r.out.substr(r.out.size() - 300);
  const std::string cfg = d.read("pvban.cfg");
  // The own records come first and whole; of the network's, the oldest are left out.
  EXPECT_EQ(
      cfg.rfind("//07/26/2002 - 12:34:56 - Nickname: A - Logname: L0726000.log\nbanid 0.0 1\n\n",
                0),
      0u);
  EXPECT_FALSE(contains(cfg, "banid 0.0 100000\n"));
  EXPECT_FALSE(contains(cfg, "banid 0.0 100001\n"));
  EXPECT_TRUE(contains(cfg, "banid 0.0 100002\n"));
  EXPECT_TRUE(ends_with(cfg, "banid 0.0 132767\n\n"));
}

// The IDs of -suche's hits, sorted.
std::vector<std::string> treffer_ids(const std::string& out) {
  std::vector<std::string> ids;
  for (const std::string& l : split_lines(out))
    if (l.starts_with(" -> ") && l.find(" (") != std::string::npos)
      ids.push_back(l.substr(4, l.find(" (") - 4));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The table of queries that the page's search is tested with in the browser
// finds the same bans here; so do Latin-1 queries and reasons.
TEST_P(store_e2e, suche_finds_what_the_page_finds) {
  std::string grund;
  banstore* s = store_open(store.wert(), true, &grund);
  ASSERT_NE(s, nullptr) << grund;
  ASSERT_TRUE(suchstore_fuellen(s, &grund)) << grund;
  store_close(s);
  serverdir d;
  netzserver(d, "Buero", store.wert(), "");
  for (const suchfall& f : suchfaelle) {
    const run_result r = run(d, {"-suche", f.text});
    EXPECT_EQ(r.status, f.ids.empty() ? 3 : 0) << f.text;
    EXPECT_EQ(treffer_ids(r.out), f.ids) << f.text << "\n" << r.out;
  }
  EXPECT_EQ(treffer_ids(run(d, {"-suche", "\xd6LKANNE"}).out), (std::vector<std::string>{"12345"}));
  EXPECT_EQ(treffer_ids(run(d, {"-suche", "gr\xf6\xdf"}).out),
            (std::vector<std::string>{"[U:1:424242]"}));
  const run_result k = run(d, {"-suche", "J\xc3\xa4ger"});
  EXPECT_TRUE(contains(k.out,
                       " -> 4711815 (gebannt): erstmals 07/26/2002 - 12:00:01 auf Kesselhaus "
                       "(10.0.0.1:27015), Nick \"J\xc3\xa4ger\", Herkunft log\n"))
      << k.out;
  EXPECT_TRUE(contains(k.out, " --> Server Kesselhaus (10.0.0.1:27015): 1 Verstoesse als 4711815"))
      << k.out;
  // A reason of a ban by hand, whatever its case.
  ASSERT_EQ(run(d, {"-bannen", "STEAM_0:0:77",
                    "Aimbot laut \xc3\x9c"
                    "bersicht"})
                .status,
            0);
  for (const char* q : {"AIMBOT",
                        "\xc3\xbc"
                        "bersicht",
                        "\xfc"
                        "BERSICHT"})
    EXPECT_EQ(treffer_ids(run(d, {"-suche", q}).out), (std::vector<std::string>{"STEAM_0:0:77"}))
        << q;
}

// A ban's first sighting is the earliest by log time across the network,
// whichever server ran first; each server is shown by its name, with its
// serverip beside it where it has one.
TEST_P(store_e2e, the_earliest_sighting_is_the_first_in_either_order_of_runs) {
  const std::string alpha_logs =
      violation_line("X-Alpha", "1", "4711", "07/26/2002 - 12:00:00") +
      violation_line("Y-Alpha", "2", "STEAM_0:1:9", "07/28/2002 - 10:00:00");
  const std::string beta_logs = violation_line("X-Beta", "3", "4711", "07/27/2002 - 09:00:00") +
                                violation_line("Y-Beta", "4", "[U:1:19]", "07/25/2002 - 08:00:00");
  const std::string x =
      "//07/26/2002 - 12:00:00 - Nickname: X-Alpha - Server: Alpha (10.0.0.1:27015)\n"
      "banid 0.0 4711\n\n";
  const std::string y_alpha = "//07/25/2002 - 08:00:00 - Nickname: Y-Beta - Server: Beta\n"
                              "banid 0.0 STEAM_0:1:9\n\n";
  const std::string y_beta = "//07/25/2002 - 08:00:00 - Nickname: Y-Beta - Server: Beta\n"
                             "banid 0.0 [U:1:19]\n\n";
  for (const bool alpha_zuerst : {true, false}) {
    teststore st{GetParam()};
    serverdir a, b, c;
    a.write("pvconfig.txt",
            "servername Alpha\nserverip 10.0.0.1:27015\ndatenbank " + st.wert() + "\n");
    a.write("logs/L0726000.log", alpha_logs);
    netzserver(b, "Beta", st.wert(), beta_logs);
    netzserver(c, "Gamma", st.wert(), "");
    if (alpha_zuerst) {
      ASSERT_EQ(run(a).status, 0);
      ASSERT_EQ(run(b).status, 0);
    } else {
      ASSERT_EQ(run(b).status, 0);
      ASSERT_EQ(run(a).status, 0);
    }
    ASSERT_EQ(run(c).status, 0);
    // The ID stays the one the store first saw.
    EXPECT_EQ(c.read("pvban.cfg"), x + (alpha_zuerst ? y_alpha : y_beta)) << alpha_zuerst;
    const run_result l = run(c, {"-liste"});
    EXPECT_TRUE(
        contains(l.out, "4711\t07/26/2002 - 12:00:00\tAlpha (10.0.0.1:27015)\tX-Alpha\t2\tlog\n"))
        << l.out;
    EXPECT_TRUE(contains(l.out, "\t07/25/2002 - 08:00:00\tBeta\tY-Beta\t2\tlog\n")) << l.out;
  }
}

INSTANTIATE_TEST_SUITE_P(store, store_e2e, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// The outputs of a run whose store cannot be used: its own records alone, as
// without a store, the failure line, and status 2.
struct fault {
  const char* name;
  std::string wert;  // "" : the test's SQLite file
  std::string reason;
};

TEST(store_faults, a_store_that_cannot_be_used_leaves_the_outputs_of_a_run_without_one) {
  serverdir d;
  d.write("pvconfig.txt", "servername Alpha\n");
  d.write("logs/L0726000.log", violation_line("Kessel", "1", "4711"));
  const run_result alone = d.run_with_threads(1);
  const std::string own = d.read("pvban.cfg");
  teststore lite("sqlite");
  d.write("kaputt.db", std::string(4096, 'x'));
  // A store of a newer schema.
  {
    serverdir n;
    n.write("pvconfig.txt", "datenbank " + lite.wert() + "\n");
    ASSERT_EQ(n.run_with_threads(1).status, 0);
    lite.raw("UPDATE pv_version SET version = 9");
  }
  const std::vector<fault> faults = {
      {"corrupt", "../kaputt.db", "Datei beschaedigt"},
      {"no directory", "../fehlt/netz.db", "Verzeichnis fehlt"},
      {"newer schema", lite.wert(), "Schema neuer als dieses Programm"},
      {"password", "postgresql://pv:geheim@localhost/bans",
       "Passwort in der URI abgelehnt, es gehoert in ~/.pgpass"},
      {"no server", "postgresql:///bans?host=" + lite.dir() + "&connect_timeout=2",
       "Server antwortet nicht"},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.name);
    d.write("pvconfig.txt", "servername Alpha\ndatenbank " + f.wert + "\n");
    d.write("pvban.cfg", "alt\n");
    const run_result r = d.run_with_threads(1);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(d.read("pvban.cfg"), own);
    const std::string line = " -> FEHLER: Datenbank nicht erreichbar (" + f.reason + ")";
    EXPECT_TRUE(contains(r.out, line)) << r.out;
    EXPECT_FALSE(contains(r.out, "geheim")) << r.out;
    // The failure reaches standard error too, for the cron mail, and so do
    // the outputs' failure lines it causes.
    EXPECT_TRUE(contains(r.err, "pellmorvane: FEHLER: Datenbank nicht erreichbar (" + f.reason))
        << r.err;
    EXPECT_EQ(r.err, problem_lines(r.out));
    // Everything else is the run without a store: the failure line stands
    // after the sweep's summary, and the listing names the store.
    std::string rest;
    for (const std::string& l : split_lines(r.out))
      if (!l.starts_with(" -> FEHLER: Datenbank") && !l.starts_with(" -> Datenbank : "))
        rest += l + "\n";
    EXPECT_EQ(rest, alone.out);
    EXPECT_TRUE(contains(r.out, "Tage insgesamt)\n -> FEHLER: Datenbank nicht erreichbar ("))
        << r.out;
    const run_result check = d.run_with_threads(1, {"-check"});
    EXPECT_EQ(check.status, 3);
    EXPECT_TRUE(contains(check.out, " --> Datenbank \"" +
                                        (f.wert.find("geheim") != std::string::npos
                                             ? std::string("postgresql://pv:***@localhost/bans")
                                             : f.wert) +
                                        "\" nicht erreichbar (" + f.reason))
        << check.out;
  }
}

// libpq is loaded only when a PostgreSQL store is opened: with a libpq that
// cannot be loaded first in the search path, runs without one or with an
// SQLite store go as ever (a library the binary needed at start would stop
// it before main), and a run with one fails as for a store that is down.
TEST(store_faults, libpq_is_loaded_only_for_a_postgresql_store) {
  serverdir d;
  d.write("logs/L0726000.log", violation_line("Kessel", "1", "4711"));
  d.write("lib/libpq.so.5", "no library\n");
  runopts how;
  how.env = {"LD_LIBRARY_PATH=" + d.root() + "/lib"};
  d.write("pvconfig.txt", "servername Alpha\n");
  run_result r = d.run_with(how);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string own = d.read("pvban.cfg");
  // Once only: the store file records the time of the run, so two runs
  // a second apart would leave different bytes in it.
  d.write("pvconfig.txt", "servername Alpha\ndatenbank ../netz.db\n");
  r = run_program(d.logs(), {PV_BINARY}, how);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  d.write("pvconfig.txt", "servername Alpha\ndatenbank postgresql:///bans\n");
  d.write("pvban.cfg", "alt\n");
  r = d.run_with(how);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), own);
  EXPECT_TRUE(contains(r.out, " -> FEHLER: Datenbank nicht erreichbar (libpq nicht geladen: "))
      << r.out;
  EXPECT_EQ(r.err, problem_lines(r.out));
}

// A store locked past the busy timeout by another client, of each kind.
TEST_P(store_e2e, a_store_locked_past_the_timeout_is_not_reached) {
  serverdir d;
  netzserver(d, "Alpha", store.wert(), violation_line("Kessel", "1", "4711"));
  ASSERT_EQ(run(d).status, 0);
  const std::string own = d.read("pvban.cfg");
  sqlite3* db = nullptr;
  PGconn* pg = nullptr;
  if (store.postgres()) {
    pg = PQconnectdb(store.wert().c_str());
    PQclear(PQexec(pg, "BEGIN"));
    PQclear(PQexec(pg, "SELECT pg_advisory_xact_lock(7364021)"));
  } else {
    ASSERT_EQ(sqlite3_open(store.wert().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  const run_result r = run(d);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.out, " -> FEHLER: Datenbank nicht erreichbar (gesperrt (seit 10 s)), "
                              "Netz-Bans vom letzten Lauf behalten\n"))
      << r.out;
  EXPECT_EQ(d.read("pvban.cfg"), own);
  PQfinish(pg);
  sqlite3_close(db);
  // Free again, the next run reaches it.
  EXPECT_EQ(run(d).status, 0);
}

TEST(store_commands, need_a_store_and_valid_ids) {
  serverdir d;
  d.write("pvconfig.txt", "servername Alpha\n");
  struct fall {
    std::vector<std::string> args;
    std::string out;
  } faelle[] = {
      {{"-liste"},
       " -> FEHLER: keine Datenbank eingestellt (datenbank in ../pvconfig.txt oder "
       "-datenbank, siehe readme.txt)\n"},
      {{"-datenbank", "../n.db", "-bannen", "STEAM_ID_PENDING", "x"},
       " -> FEHLER: \"STEAM_ID_PENDING\" ist keine WonID und keine Steam-ID\n"},
      {{"-datenbank", "../n.db", "-entbannen", "0", "x"},
       " -> FEHLER: \"0\" ist keine WonID und keine Steam-ID\n"},
      {{"-datenbank", "../n.db", "-bannen", "4711"},
       " -> FEHLER: -bannen braucht eine ID und einen Grund\n"},
      {{"-datenbank", "../n.db", "-suche"}, " -> FEHLER: -suche braucht einen Suchtext\n"},
      {{"-datenbank", "../n.db", "-liste"},
       " -> FEHLER: Datenbank nicht erreichbar (Datei fehlt)\n"},
  };
  for (const fall& f : faelle) {
    const run_result r = d.run_with_threads(1, f.args);
    EXPECT_EQ(r.status, 2) << f.args[0];
    EXPECT_EQ(r.out, f.out);
  }
  EXPECT_FALSE(d.exists("n.db"));
  // The values of a command are never options: a reason "-debug" is a reason.
  const run_result r =
      d.run_with_threads(1, {"-datenbank", "../n.db", "-bannen", "4711", "-debug"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, " -> 4711 im Netz gebannt (Grund: -debug)\n")) << r.out;
  // Unbanning what the store does not hold.
  const run_result u = d.run_with_threads(1, {"-datenbank", "../n.db", "-entbannen", "99", "x"});
  EXPECT_EQ(u.status, 3);
  EXPECT_EQ(u.out, " -> 99 ist nicht gebannt\n\n"
                   " -> Erstelle Ban-Datei...done!\n -> 1 Cheater aus dem Netz gebannt\n\n");
}

}  // namespace
