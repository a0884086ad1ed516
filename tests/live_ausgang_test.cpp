// Live mode and the remote console's outbox: what a server did not take by
// the end waits in it, live mode sends what waits there at start, takes out
// what a server took, and honours a refused password recorded there, as the
// runs do; with a store the outbox is the store's and a command that both
// the outbox and the store's history hold reaches a console once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "live_stream.h"
#include "loglines.h"
#include "rcon_fake.h"
#include "serverdir.h"
#include "storefix.h"

namespace {

const std::string passwort = "Zk9-geheim-Q";
const std::string abgelehnt_text =
    " Passwort abgelehnt, keine weiteren Versuche bis ../rcon.pw geaendert\n";

std::string name(const fake_rcon& s) { return "127.0.0.1:" + std::to_string(s.port()); }

template <class F> bool bis(F f, int ms = 5000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

class live_ausgang : public ::testing::Test {
protected:
  void SetUp() override {
    passwort_setzen(passwort);
    o.passwort = passwort;
  }
  void passwort_setzen(const std::string& pw) const { dir.write_private("rcon.pw", pw + "\n"); }
  void konfig(const std::vector<const fake_rcon*>& server, const std::string& mehr = "") const {
    std::string cfg = "rconpasswortdatei ../rcon.pw\n" + mehr;
    for (const fake_rcon* s : server)
      cfg +=
          "rcon " + name(*s) + (s->ziel().protokoll == rconprotokoll::hl ? " hl\n" : " source\n");
    dir.write("pvconfig.txt", cfg);
  }
  serverdir dir;
  fake_optionen o;
};

TEST_F(live_ausgang, what_a_silent_console_did_not_take_waits_and_goes_out_at_the_next_start) {
  fake_optionen still = o;
  still.stumm = true;
  const std::vector<std::string> erwartet = {"banid 0 4711 kick"};
  std::string offen;
  {
    fake_rcon stumm(rconprotokoll::hl, still);
    fake_rcon gut(rconprotokoll::source, o);
    konfig({&stumm, &gut});
    livelauf live(dir);
    ASSERT_TRUE(live.bereit()) << live.ausgabe();
    logsender von("127.0.0.1", live.port());
    von.zeile(violation_line("Kessel", "12", "4711"));
    ASSERT_TRUE(gut.warte_auf(1, 5000)) << live.ausgabe();
    EXPECT_EQ(live.beenden(SIGTERM), 0);
    const std::string out = live.ausgabe();
    EXPECT_TRUE(contains(out, " -> RCON-Ausgang: 1 offen in ../pvrcon.offen\n")) << out;
    // Only the silent one's, in the runs' form.
    offen = dir.read("pvrcon.offen");
    EXPECT_TRUE(offen.starts_with("pellmorvane rcon-ausgang 1\n" + name(stumm) + " ")) << offen;
    EXPECT_TRUE(ends_with(offen, " banid 4711\n")) << offen;
    EXPECT_EQ(split_lines(offen).size(), 2u) << offen;
    const run_result c = dir.run_with_threads(1, {"-check"});
    EXPECT_TRUE(contains(c.out, " -> RCON-Ausgang: 1 offen\n --> " + name(stumm) +
                                    ": banid 0 4711 kick (seit "))
        << c.out;
    // The server is back, answering now (a new console in its place).
    fake_rcon zurueck(rconprotokoll::hl, o);
    const std::string alt = name(stumm);
    offen.replace(offen.find(alt), alt.size(), name(zurueck));
    dir.write("pvrcon.offen", offen);
    konfig({&zurueck, &gut});
    livelauf wieder(dir);
    ASSERT_TRUE(wieder.bereit()) << wieder.ausgabe();
    ASSERT_TRUE(zurueck.warte_auf(1, 5000)) << wieder.ausgabe();
    // Taken out at once: the file goes, and the next start sends nothing.
    EXPECT_TRUE(bis([&] { return !dir.exists("pvrcon.offen"); })) << dir.read("pvrcon.offen");
    EXPECT_EQ(wieder.beenden(SIGTERM), 0);
    EXPECT_FALSE(contains(wieder.ausgabe(), "RCON-Ausgang")) << wieder.ausgabe();
    livelauf dritter(dir);
    ASSERT_TRUE(dritter.bereit()) << dritter.ausgabe();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(dritter.beenden(SIGTERM), 0);
    EXPECT_EQ(zurueck.befehle(), erwartet);
    EXPECT_EQ(gut.befehle(), erwartet);
  }
}

TEST_F(live_ausgang, waiting_commands_go_out_oldest_first_and_a_run_queues_more_meanwhile) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl});
  dir.write("pvrcon.offen", "pellmorvane rcon-ausgang 1\n" + name(hl) + " 1700000000 banid 4711\n" +
                                name(hl) + " 1700000001 removeid 4712\n" + name(hl) +
                                " 1700000002 banid STEAM_0:1:9\n");
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  ASSERT_TRUE(hl.warte_auf(3, 5000)) << live.ausgabe();
  EXPECT_EQ(hl.befehle(), (std::vector<std::string>{"banid 0 4711 kick", "removeid 4712",
                                                    "banid 0 STEAM_0:1:9 kick"}));
  ASSERT_TRUE(bis([&] { return !dir.exists("pvrcon.offen"); })) << dir.read("pvrcon.offen");
  // What a run queues while live mode runs goes out within 30 s.
  dir.write("pvrcon.offen", "pellmorvane rcon-ausgang 1\n" + name(hl) + " 1700000003 banid 4713\n");
  ASSERT_TRUE(hl.warte_auf(4, 35000)) << live.ausgabe();
  EXPECT_TRUE(bis([&] { return !dir.exists("pvrcon.offen"); }));
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(hl.befehle().size(), 4u);
}

TEST_F(live_ausgang, a_refusal_recorded_by_either_holds_for_the_other_until_the_file_changes) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl});
  dir.write("logs/L0726000.log", first_line);
  passwort_setzen("falsch");
  // Live mode meets the refusal: once, and the outbox records it.
  {
    livelauf live(dir);
    ASSERT_TRUE(live.bereit()) << live.ausgabe();
    logsender von("127.0.0.1", live.port());
    von.zeile(violation_line("Kessel", "12", "4711"));
    ASSERT_TRUE(bis([&] { return hl.falsche() == 1; })) << live.ausgabe();
    von.zeile(violation_line("Zweiter", "13", "4712"));
    ASSERT_TRUE(bis([&] { return contains(live.ausgabe(), " -> Live-Bann 4712: "); }));
    EXPECT_EQ(live.beenden(SIGTERM), 0);
    EXPECT_TRUE(contains(live.ausgabe(), " -> RCON-Ausgang: 2 offen in ../pvrcon.offen\n"))
        << live.ausgabe();
  }
  EXPECT_EQ(hl.falsche(), 1);
  EXPECT_TRUE(contains(dir.read("pvrcon.offen"), "\nabgelehnt " + name(hl) + " "));
  // A run tries the password no more.
  const run_result r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(ends_with(r.out, " -> FEHLER: RCON " + name(hl) + abgelehnt_text + " -> RCON " +
                                   name(hl) + ": 0 gesendet, 2 offen\n"))
      << r.out;
  EXPECT_EQ(hl.anfragen(), 1);
  // Nor does live mode at its start; it says so once.
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  ASSERT_TRUE(bis([&] { return contains(live.ausgabe(), abgelehnt_text); })) << live.ausgabe();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(hl.anfragen(), 1);
  // Mended: both go out, oldest first, once, and the outbox is empty.
  passwort_setzen(passwort);
  ASSERT_TRUE(hl.warte_auf(2, 5000)) << live.ausgabe();
  EXPECT_TRUE(bis([&] { return !dir.exists("pvrcon.offen"); })) << dir.read("pvrcon.offen");
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  const std::string out = live.ausgabe();
  const std::string einmal = " -> FEHLER: RCON " + name(hl) + abgelehnt_text;
  EXPECT_EQ(out.find(einmal), out.rfind(einmal)) << out;
  EXPECT_EQ(hl.befehle(), (std::vector<std::string>{"banid 0 4711 kick", "banid 0 4712 kick"}));
  EXPECT_EQ(hl.falsche(), 1);
}

TEST_F(live_ausgang, with_the_store_out_of_reach_what_waits_goes_to_the_file) {
  fake_optionen still = o;
  still.stumm = true;
  fake_rcon stumm(rconprotokoll::source, still);
  // A directory where the store should be: it cannot be opened, ever.
  ASSERT_EQ(::mkdir((dir.root() + "/netz.db").c_str(), 0700), 0);
  konfig({&stumm}, "datenbank ../netz.db\n");
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  von.zeile(violation_line("Kessel", "12", "4711"));
  ASSERT_TRUE(bis([&] { return contains(live.ausgabe(), " -> Live-Bann 4711: "); }, 10000))
      << live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0) << live.ausgabe();
  const std::string out = live.ausgabe();
  EXPECT_TRUE(contains(out, " -> RCON-Ausgang: 1 offen in ../pvrcon.offen\n")) << out;
  const std::string offen = dir.read("pvrcon.offen");
  EXPECT_TRUE(ends_with(offen, " banid 4711\n")) << offen;
  EXPECT_TRUE(contains(offen, "\n" + name(stumm) + " ")) << offen;
}

// With a store: the outbox is the store's. Bans that a run queued for a
// console that refused the password are also in the store's history after
// that console's position; once the file is mended each reaches the console
// once, and both the outbox and the position let go of it. An unban made
// meanwhile replaces its waiting ban: only the newer command goes out.
class live_ausgang_store : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
    o.passwort = passwort;
  }
  void passwort_setzen(const std::string& pw) const { dir.write_private("rcon.pw", pw + "\n"); }
  teststore store{GetParam()};
  serverdir dir, woanders;
  fake_optionen o;
};

TEST_P(live_ausgang_store, a_command_in_the_outbox_and_the_history_reaches_the_console_once) {
  woanders.write("pvconfig.txt", "");
  fake_rcon hl(rconprotokoll::hl, o);
  dir.write("pvconfig.txt", "rconpasswortdatei ../rcon.pw\ndatenbank " + store.wert() + "\nrcon " +
                                name(hl) + " hl\n");
  passwort_setzen(passwort);
  auto folgt = [](const livelauf& l) {
    return bis([&] { return contains(l.ausgabe(), " -> Live-Modus: folgt der Datenbank, "); });
  };
  {
    // The console's position is set.
    livelauf live(dir);
    ASSERT_TRUE(live.bereit()) << live.ausgabe();
    ASSERT_TRUE(folgt(live)) << live.ausgabe();
    EXPECT_EQ(live.beenden(SIGTERM), 0);
  }
  passwort_setzen("falsch");
  dir.write("logs/L0726000.log",
            violation_line("Kessel", "12", "4711") + violation_line("Zweiter", "13", "4712"));
  const run_result r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(contains(r.out, " -> RCON " + name(hl) + ": 0 gesendet, 2 offen\n")) << r.out;
  EXPECT_FALSE(dir.exists("pvrcon.offen"));
  EXPECT_EQ(hl.falsche(), 1);
  const run_result e =
      woanders.run_with_threads(1, {"-entbannen", "4712", "Irrtum", "-datenbank", store.wert()});
  ASSERT_EQ(e.status, 0) << e.out;

  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  ASSERT_TRUE(folgt(live)) << live.ausgabe();
  ASSERT_TRUE(bis([&] { return contains(live.ausgabe(), abgelehnt_text); })) << live.ausgabe();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(hl.anfragen(), 1);
  passwort_setzen(passwort);
  const std::vector<std::string> erwartet = {"banid 0 4711 kick", "removeid 4712"};
  ASSERT_TRUE(hl.warte_auf(2, 5000)) << live.ausgabe();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(hl.befehle(), erwartet) << live.ausgabe();
  const run_result c = dir.run_with_threads(1, {"-check"});
  EXPECT_TRUE(contains(c.out, " -> RCON-Ausgang: 0 offen\n")) << c.out;
  // Nor does the next start send it again, from either.
  livelauf wieder(dir);
  ASSERT_TRUE(wieder.bereit()) << wieder.ausgabe();
  ASSERT_TRUE(folgt(wieder)) << wieder.ausgabe();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(wieder.beenden(SIGTERM), 0);
  EXPECT_EQ(hl.befehle(), erwartet);
}

TEST_P(live_ausgang_store, a_kick_no_console_took_waits_in_the_stores_outbox) {
  fake_optionen still = o;
  still.stumm = true;
  fake_rcon stumm(rconprotokoll::source, still);
  // A ban by hand, then its player joins: the kick finds the console silent.
  dir.write("pvconfig.txt", "datenbank " + store.wert() + "\n");
  ASSERT_EQ(dir.run_with_threads(1, {"-bannen", "STEAM_0:1:77", "Aimbot"}).status, 0);
  dir.write("pvconfig.txt", "rconpasswortdatei ../rcon.pw\ndatenbank " + store.wert() + "\nrcon " +
                                name(stumm) + " source\n");
  passwort_setzen(passwort);
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  ASSERT_TRUE(bis([&] { return contains(live.ausgabe(), " -> Live-Modus: folgt der Datenbank"); }));
  logsender von("127.0.0.1", live.port());
  von.zeile(connection_line("STEAM_0:1:77"));
  ASSERT_TRUE(bis([&] { return contains(live.ausgabe(), " -> Live-Kick STEAM_0:1:77 auf "); }))
      << live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  const std::string out = live.ausgabe();
  EXPECT_TRUE(contains(out, " -> RCON-Ausgang: 1 offen in der Datenbank\n")) << out;
  EXPECT_FALSE(dir.exists("pvrcon.offen"));
  const run_result c = dir.run_with_threads(1, {"-check"});
  EXPECT_TRUE(contains(c.out, " --> " + name(stumm) + ": banid 0 STEAM_0:1:77 kick (seit "))
      << c.out;
}

INSTANTIATE_TEST_SUITE_P(live, live_ausgang_store, ::testing::Values("sqlite", "postgres"));

}  // namespace
