// -import of a whole store: an SQLite store with its history moved to
// PostgreSQL answers every query as before, and a second import adds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"
#include "store/store.h"
#include "storefix.h"

namespace {

sichtung gesehen(const std::string& id, const std::string& nick, int tag, int64_t n) {
  char datum[32];
  std::snprintf(datum, sizeof datum, "07/%02d/2002 - 12:%02d:00", 1 + tag % 28, tag % 60);
  sichtung s;
  s.id = id;
  s.erst_datum = datum;
  s.erst_nick = nick;
  s.erst_log = "L0701000.log";
  s.beweis = "L " + std::string(datum) + ": Secure: \"" + nick + "<1><" + id + "><>\" was caught";
  s.letzt_datum = datum;
  s.letzt_nick = nick + "2";
  s.letzt_log = "L0702000.log";
  s.verstoesse = n;
  return s;
}

// 1,000 bans: 900 of two servers' runs (the Steam accounts of Beta in the
// other universe), 60 of them lifted and 20 of those banned again by a later
// run; 50 by hand, 50 imported; Latin-1 and UTF-8 nicks among them.
void fuellen(const std::string& wert) {
  std::string grund;
  banstore* s = store_open(wert, true, &grund);
  ASSERT_NE(s, nullptr) << grund;
  std::vector<sichtung> alpha, beta;
  for (int i = 0; i < 900; ++i) {
    const std::string nick = (i % 7 == 0   ? "M\xfcller"
                              : i % 7 == 1 ? "J\xc3\xa4ger"
                                           : "Spieler") +
                             std::to_string(i);
    if (i % 3 == 0)
      beta.push_back(gesehen("STEAM_1:1:" + std::to_string(1000 + i), nick, i, 2));
    else
      alpha.push_back(gesehen(std::to_string(100000 + i), nick, i, 1 + i % 4));
  }
  // Both servers saw some of Alpha's cheaters.
  for (int i = 1; i < 900; i += 30) beta.push_back(gesehen(std::to_string(100000 + i), "X", i, 3));
  ASSERT_TRUE(store_lauf(s, "Alpha", alpha, 1000000000, nullptr, &grund, "", 600)) << grund;
  ASSERT_TRUE(store_lauf(s, "10.0.0.2:27015", beta, 1000000100, nullptr, &grund, "", 400)) << grund;
  bool unbekannt = false;
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(store_entbannen(s, std::to_string(100000 + 3 * i + 1), "Fehlalarm \xe4", "op",
                                "Alpha", 1000000200 + i, &unbekannt, &grund))
        << grund;
  // Ten of the bans by hand and half the imported ones end, long after now.
  for (int i = 0; i < 50; ++i) {
    bannbericht b;
    ASSERT_TRUE(store_bannen_fuer(s, "STEAM_0:0:" + std::to_string(500000 + i),
                                  "Wallhack " + std::to_string(i), i < 10 ? 2000000000 + i : 0,
                                  "op", "Beta", 1000000300 + i, &b, &grund));
  }
  std::vector<importzeile> zeilen;
  zeilen.reserve(50);
  for (int i = 0; i < 50; ++i)
    zeilen.push_back({i + 1, std::to_string(700000 + i), i % 2 == 0 ? 2000000000 : 0, false});
  importbericht ib;
  ASSERT_TRUE(store_import_datei(s, zeilen, "../alt.cfg", "Altliste", "op", "Alpha", 1000000400,
                                 &ib, &grund));
  ASSERT_EQ(ib.neu, 50);
  // A later run bans 20 of the lifted ones again.
  std::vector<sichtung> wieder;
  for (int i = 0; i < 20; ++i) {
    sichtung x = gesehen(std::to_string(100000 + 3 * i + 1), "Wieder", 5, 9);
    x.letzt_datum = "12/01/2031 - 10:00:00";
    wieder.push_back(x);
  }
  ASSERT_TRUE(store_lauf(s, "Alpha", wieder, 1000000500, nullptr, &grund, "", 650)) << grund;
  store_close(s);
}

run_result befehl(const serverdir& d, const std::string& wert, std::vector<std::string> args) {
  args.insert(args.begin(), {PV_BINARY, "-datenbank", wert});
  runopts how;
  how.env = {"LC_ALL=C", "TZ=UTC"};
  return run_program(d.logs(), args, how);
}

TEST(store_umzug, an_sqlite_store_moves_to_postgresql_with_its_whole_history) {
  teststore lite("sqlite"), pg("postgres");
  if (!pg.skip().empty()) GTEST_SKIP() << pg.skip();
  fuellen(lite.wert());
  ASSERT_EQ(lite.raw("SELECT count(*) FROM pv_ban"), "1000");
  // Run where no server lives: on the stores alone, no file written.
  serverdir d;

  const run_result r = befehl(d, pg.wert(), {"-import", lite.wert()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, " -> aus " + lite.wert() +
                       " uebernommen: 1000 Bans, 1110 Ereignisse, 930 Sichtungen, 2 Laeufe\n");
  EXPECT_FALSE(d.exists("pvban.cfg"));
  for (const char* t : {"pv_ban", "pv_sichtung", "pv_ereignis", "pv_lauf"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(pg.raw(std::string("SELECT count(*) FROM ") + t),
              lite.raw(std::string("SELECT count(*) FROM ") + t));
  }
  // The players each server's last run saw, for the ban list page.
  EXPECT_EQ(pg.raw("SELECT sum(spieler) FROM pv_lauf"), "1050");
  // Every answer the same, of the whole list and of searches by ID and by nick.
  const std::vector<std::vector<std::string>> fragen = {
      {"-liste", "--aufgehoben", "--json"},
      {"-liste"},
      {"-suche", "100001"},  // seen by both servers, lifted, banned again
      {"-suche", "100004", "--json"},
      {"-suche", "STEAM_0:1:1000"},
      {"-suche", "M\xfcller1"},
      {"-suche", "STEAM_0:0:500007"},
      {"-suche", "700049"},
      {"-suche", "700048"},
      {"-suche", "STEAM_0:0:500003"},
  };
  for (const auto& f : fragen) {
    SCOPED_TRACE(testing::PrintToString(f));
    const run_result a = befehl(d, lite.wert(), f), b = befehl(d, pg.wert(), f);
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(b.out, a.out);
    EXPECT_GT(a.out.size(), 100u);
  }
  const std::string auf = befehl(d, pg.wert(), {"-suche", "100001"}).out;
  EXPECT_TRUE(contains(auf, " -> 100001 (gebannt): erstmals 07/02/2002 - 12:01:00 auf Alpha"))
      << auf;
  EXPECT_TRUE(contains(auf, " entbannt von op auf Alpha, Grund: Fehlalarm \xe4\n")) << auf;
  EXPECT_TRUE(contains(auf, " --> Server 10.0.0.2:27015: 3 Verstoesse als 100001")) << auf;
  EXPECT_EQ(pg.raw("SELECT count(*) FROM pv_ban WHERE entbannt_an IS NOT NULL AND aktiv_an < "
                   "entbannt_an"),
            "40");
  // The ends and the origins came along.
  for (const char* q : {"SELECT count(*) FROM pv_ban WHERE bis > 0", "SELECT sum(bis) FROM pv_ban",
                        "SELECT sum(bis) FROM pv_ereignis",
                        "SELECT count(*) FROM pv_ereignis WHERE length(quelle) > 0"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(pg.raw(q), lite.raw(q));
  }
  EXPECT_EQ(pg.raw("SELECT count(*) FROM pv_ban WHERE bis > 0"), "35");
  const std::string imp = befehl(d, pg.wert(), {"-suche", "700048"}).out;
  EXPECT_TRUE(contains(imp, ", Grund: Altliste, bis 24.01.2065 05:26, aus ../alt.cfg:49\n")) << imp;

  // Twice adds nothing, from either spelling of the source.
  const run_result again = befehl(d, pg.wert(), {"-import", lite.wert()});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, " -> aus " + lite.wert() +
                           " uebernommen: 0 Bans, 0 Ereignisse, 0 Sichtungen, 0 Laeufe\n");
  EXPECT_EQ(pg.raw("SELECT count(*) FROM pv_ereignis"), "1110");
  const run_result back = befehl(d, lite.wert(), {"-import", pg.wert()});
  EXPECT_EQ(back.out, " -> aus " + pg.wert() +
                          " uebernommen: 0 Bans, 0 Ereignisse, 0 Sichtungen, 0 Laeufe\n");
}

// Into a store that is in use: the history of both, one row per account,
// and the source's events after the store's own.
TEST(store_umzug, into_a_store_in_use_both_histories_are_kept) {
  teststore alt("sqlite"), neu("sqlite");
  serverdir a, b;
  a.write("pvconfig.txt", "servername Alpha\ndatenbank " + alt.wert() + "\n");
  a.write("logs/L0726000.log",
          violation_line("Kessel", "1", "4711") + violation_line("Zwei", "2", "STEAM_0:1:5"));
  b.write("pvconfig.txt", "servername Beta\ndatenbank " + neu.wert() + "\n");
  b.write("logs/L0726000.log", violation_line("Zwo", "2", "STEAM_1:1:5", "07/27/2002 - 10:00:00"));
  ASSERT_EQ(a.run_with_threads(1).status, 0);
  ASSERT_EQ(a.run_with_threads(1, {"-entbannen", "STEAM_0:1:5", "Fehlalarm"}).status, 0);
  ASSERT_EQ(b.run_with_threads(1).status, 0);
  // Beta's ban file takes the result at once: its own record lifted, Alpha's ban added.
  const run_result r = b.run_with_threads(1, {"-import", alt.wert()});
  EXPECT_EQ(r.out, " -> aus " + alt.wert() +
                       " uebernommen: 2 Bans, 3 Ereignisse, 2 Sichtungen, 1 Laeufe\n\n"
                       " -> Erstelle Ban-Datei...done!\n -> 1 Cheater laut Datenbank entbannt\n"
                       " -> 1 Cheater aus dem Netz gebannt\n\n");
  EXPECT_EQ(b.read("pvban.cfg"),
            "//07/26/2002 - 12:34:56 - Nickname: Kessel - Server: Alpha\nbanid 0.0 4711\n\n"
            "//aufgehoben laut Datenbank\nremoveid STEAM_1:1:5\n\n");
  // The account both hold is lifted: the unban came after Beta's sighting.
  const run_result l = b.run_with_threads(1, {"-liste", "--aufgehoben"});
  const std::vector<std::string> lines = split_lines(l.out);
  ASSERT_EQ(lines.size(), 3u) << l.out;
  EXPECT_TRUE(lines[1].starts_with("STEAM_1:1:5\t07/27/2002 - 10:00:00\tBeta\tZwo\t2\tlog\t") &&
              !ends_with(lines[1], "\t"))
      << l.out;
  EXPECT_TRUE(lines[2].starts_with("4711\t07/26/2002 - 12:34:56\tAlpha\tKessel\t1\tlog\t"))
      << l.out;
  EXPECT_TRUE(b.run_with_threads(1, {"-import", alt.wert()})
                  .out.starts_with(" -> aus " + alt.wert() +
                                   " uebernommen: 0 Bans, 0 Ereignisse, 0 Sichtungen, 0 Laeufe\n"));
  // A source that is no store says why; one that is a ban file is read as one.
  const run_result fehlt = b.run_with_threads(1, {"-import", "postgresql:///x?host=/nirgends"});
  EXPECT_EQ(fehlt.status, 2);
  EXPECT_TRUE(contains(fehlt.out, " -> FEHLER: Datenbank postgresql:///x?host=/nirgends kann "
                                  "nicht gelesen werden ("))
      << fehlt.out;
}

}  // namespace
