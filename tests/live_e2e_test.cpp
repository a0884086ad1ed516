// End-to-end tests of live mode: the real binary receives a log stream over
// UDP on loopback and pushes each new ban to fake servers of both protocols.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "live_stream.h"
#include "loglines.h"
#include "rcon_fake.h"
#include "serverdir.h"

namespace {

const std::string passwort = "Zk9-geheim-Q";

// The sums over every drop line: all, too big, unreadable, unknown sender,
// without the secret.
std::vector<long> verworfen_summe(const std::string& out) {
  std::vector<long> sum(5, 0);
  for (const std::string& l : split_lines(out)) {
    if (l.rfind(" -> Live: ", 0) != 0 || !contains(l, " Datagramme verworfen (")) continue;
    // The line's five numbers, in order.
    const char* p = l.c_str();
    for (size_t i = 0; i < 5 && *p != '\0'; ++i) {
      while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
      char* end = nullptr;
      sum[i] += std::strtol(p, &end, 10);
      p = end;
    }
  }
  return sum;
}

class live_e2e : public ::testing::Test {
protected:
  void SetUp() override {
    dir.write("rcon.pw", passwort + "\n");
    ::chmod((dir.root() + "/rcon.pw").c_str(), 0600);
    o.passwort = passwort;
  }
  void konfig(const std::vector<const fake_rcon*>& server, const std::string& mehr = "") {
    std::string cfg = "rconpasswortdatei " + dir.root() + "/rcon.pw\n";
    for (const fake_rcon* s : server)
      cfg += "rcon 127.0.0.1:" + std::to_string(s->port()) +
             (s->ziel().protokoll == rconprotokoll::hl ? " hl\n" : " source\n");
    dir.write("pvconfig.txt", cfg + mehr);
  }
  serverdir dir;
  fake_optionen o;
};

TEST_F(live_e2e, new_cheater_is_banned_on_every_server_and_in_the_ban_file) {
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  konfig({&hl, &source});
  const std::string vorher = "//07/25/2002 - 10:00:00 - Nickname: Alt - Logname: L0725000.log\n"
                             "banid 0.0 111\n\n";
  dir.write("pvban.cfg", vorher);

  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  // A run replaces the file meanwhile, and pushes its new ban itself.
  const std::string lauf = vorher + "//07/26/2002 - 09:00:00 - Nickname: Lauf - Logname: "
                                    "L0726000.log\nbanid 0.0 5555\n\n";
  dir.write("pvban.cfg", lauf);
  logsender von("127.0.0.1", live.port());
  von.zeile(violation_line("Lauf", "4", "5555"));
  von.zeile(connection_line("4711815"));
  von.zeile(violation_line("Alt", "3", "111"));  // banned by the file already
  von.zeile(violation_line("Kessel;quit", "12", "4711815", "07/26/2002 - 14:12:39"));
  von.zeile(violation_line("Kessel", "12", "4711815"));  // once is enough
  ASSERT_TRUE(hl.warte_auf(1, 5000));
  ASSERT_TRUE(source.warte_auf(1, 5000));
  // A sync point: once this one is through, every datagram before it is too.
  von.zeile(violation_line("Zweiter", "13", "STEAM_0:0:99"));
  ASSERT_TRUE(hl.warte_auf(2, 5000));
  ASSERT_TRUE(source.warte_auf(2, 5000));
  EXPECT_EQ(live.beenden(SIGTERM), 0);

  const std::vector<std::string> erwartet = {"banid 0 4711815 kick", "banid 0 STEAM_0:0:99 kick"};
  EXPECT_EQ(hl.befehle(), erwartet);
  EXPECT_EQ(source.befehle(), erwartet);
  EXPECT_EQ(dir.read("pvban.cfg"),
            lauf + "//07/26/2002 - 14:12:39 - Nickname: Kessel,quit - Logname: live\n"
                   "banid 0.0 4711815\n\n"
                   "//07/26/2002 - 12:34:56 - Nickname: Zweiter - Logname: live\n"
                   "banid 0.0 STEAM_0:0:99\n\n");
  const std::string out = live.ausgabe();
  EXPECT_TRUE(contains(out, " -> Live-Modus: empfange Logs auf 127.0.0.1 Port " +
                                std::to_string(live.port()) + " von 2 Servern\n"));
  EXPECT_TRUE(ends_with(out,
                        " -> Live-Bann 4711815: ../pvban.cfg ergaenzt, RCON 2 von 2 Servern\n"
                        " -> Live-Bann STEAM_0:0:99: ../pvban.cfg ergaenzt, RCON 2 von 2 Servern\n"
                        " -> Live-Modus beendet, 2 neu gebannt\n"))
      << out;
  EXPECT_FALSE(contains(out, passwort));
}

TEST_F(live_e2e, forged_and_broken_datagrams_ban_nobody) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl}, "logsecret s3cret\n");
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();

  logsender fremd("127.0.0.2", live.port());  // anyone on the network but the server
  fremd.zeile(violation_line("Opfer", "1", "1001"), "Ss3cret");
  logsender server("127.0.0.1", live.port());
  server.zeile(violation_line("Opfer", "1", "1002"));             // without the secret
  server.zeile(violation_line("Opfer", "1", "1003"), "Sfalsch");  // with another one
  server.zeile(violation_line("Opfer", "1", "1004"), "Ss3cre");   // with a part of it
  server.senden(std::string("\xff\xff\xff\xffSs3cret") + std::string(1500, 'L'));  // too big
  server.senden("\xff\xff\xff\xffSs3cretkein Log");
  server.zeile(violation_line("Opfer", "1", "1005") + "L 07/26/2002 - 12:00:00: zweite\n",
               "Ss3cret");  // two lines in one datagram
  // Not a violation of its own line: "Secure:" in chat.
  server.zeile("L 07/26/2002 - 12:00:00: \"Troll<5><1006><>\" say \"Secure: \"Opfer<1><1007><>\" "
               "was caught by the cheat check on this game server.\"\n",
               "Ss3cret");
  // A flood of forgeries: counted, and reported on one line a minute at most.
  for (int i = 0; i < 100; ++i) fremd.zeile(violation_line("Opfer", "1", "1008"), "Ss3cret");
  server.zeile(violation_line("Echt", "2", "2002"), "Ss3cret");
  ASSERT_TRUE(hl.warte_auf(1, 5000));
  EXPECT_EQ(live.beenden(SIGINT), 0);

  EXPECT_EQ(hl.befehle(), std::vector<std::string>{"banid 0 2002 kick"});
  const std::string datei = dir.read("pvban.cfg");
  EXPECT_TRUE(contains(datei, "banid 0.0 2002\n"));
  EXPECT_EQ(banid_zeilen(datei), 1);
  // The first drops are reported at once, the rest at the end: how they
  // fall on the two lines depends on timing, their sums do not.
  const std::string out = live.ausgabe();
  EXPECT_EQ(verworfen_summe(out), (std::vector<long>{107, 1, 2, 101, 3})) << out;
  size_t zeilen = 0;
  for (const std::string& l : split_lines(out)) zeilen += contains(l, " Datagramme verworfen (");
  EXPECT_LE(zeilen, 2u) << out;  // the first at once, the rest when the mode ends
  EXPECT_TRUE(ends_with(out, " -> Live-Modus beendet, 1 neu gebannt\n")) << out;
}

TEST_F(live_e2e, server_that_refuses_a_ban_is_not_asked_again_within_the_minute) {
  fake_optionen falsch;
  falsch.passwort = "ein anderes";
  fake_rcon abweisend(rconprotokoll::hl, falsch);
  fake_rcon gut(rconprotokoll::source, o);
  konfig({&abweisend, &gut});
  livelauf live(dir, freier_udp_port(), true);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  von.zeile(violation_line("Kessel", "12", "4711815"));
  von.zeile(violation_line("Kessel", "12", "4711815"));
  von.zeile(violation_line("Sturm", "13", "998877"));
  ASSERT_TRUE(gut.warte_auf(2, 5000));
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(abweisend.falsche(), 2);  // one attempt for each ID, none again
  EXPECT_EQ(gut.befehle(),
            (std::vector<std::string>{"banid 0 4711815 kick", "banid 0 998877 kick"}));
  const std::string fehler = ", FEHLER: RCON 127.0.0.1:" + std::to_string(abweisend.port()) +
                             " (falsches RCON-Passwort)\n";
  EXPECT_TRUE(ends_with(live.ausgabe(),
                        " -> Live-Bann 4711815: ../pvban.cfg ergaenzt, RCON 1 von 2 Servern" +
                            fehler +
                            " -> Live-Bann 998877: ../pvban.cfg ergaenzt, RCON 1 von 2 Servern" +
                            fehler + " -> Live-Modus beendet, 2 neu gebannt\n"))
      << live.ausgabe();
  // Each ban line with a failure reaches standard error from its "FEHLER: " on.
  EXPECT_EQ(live.fehlerausgabe(), problem_lines(live.ausgabe()));
  EXPECT_EQ(live.fehlerausgabe(),
            "pellmorvane: " + fehler.substr(2) + "pellmorvane: " + fehler.substr(2));
}

TEST_F(live_e2e, refuses_to_start_without_what_it_needs) {
  struct fall {
    std::string cfg;
    std::vector<std::string> args;
    std::string meldung;
  };
  const std::string pw = "rconpasswortdatei " + dir.root() + "/rcon.pw\n";
  const fall faelle[] = {
      {pw,
       {"-live", "27500"},
       " -> FEHLER: Live-Modus ohne rcon-Server in ../pvconfig.txt (siehe readme.txt)\n"},
      {pw + "rcon 127.0.0.1:27015 hl\n",
       {"-live", "70000"},
       " -> FEHLER: -live braucht einen Port von 1 bis 65535\n"},
      {pw + "rcon 127.0.0.1:27015 hl\n",
       {"-live"},
       " -> FEHLER: -live braucht einen Port von 1 bis 65535\n"},
      {"rcon 127.0.0.1:27015 hl\n",
       {"-live", "27500"},
       " -> FEHLER: keine RCON-Passwortdatei (rconpasswortdatei fehlt in ../pvconfig.txt)\n"},
      {pw + "rcon 127.0.0.1:27015 hl\nlivebind keine.adresse\n",
       {"-live", "27500"},
       " -> FEHLER: Live-Modus kann keine.adresse Port 27500 nicht oeffnen (keine Adresse)\n"},
  };
  for (const fall& f : faelle) {
    dir.write("pvconfig.txt", f.cfg);
    const run_result r = dir.run_with_threads(1, f.args);
    EXPECT_EQ(r.status, 2) << f.cfg;
    EXPECT_TRUE(ends_with(r.out, f.meldung)) << r.out;
    EXPECT_EQ(r.err, "pellmorvane: " + f.meldung.substr(4)) << r.err;
    EXPECT_FALSE(dir.exists("pvban.cfg"));
  }
}

}  // namespace

namespace {

TEST_F(live_e2e, new_cheater_is_recorded_in_the_ban_store) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl}, "datenbank ../netz.db\n");
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  von.zeile(violation_line("Kessel", "12", "4711815"));
  ASSERT_TRUE(hl.warte_auf(1, 5000));
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_TRUE(contains(live.ausgabe(), " -> Live-Bann 4711815: Datenbank ergaenzt, ../pvban.cfg "
                                       "ergaenzt, RCON 1 von 1 Servern\n"))
      << live.ausgabe();
  const run_result liste = dir.run_with_threads(1, {"-liste"});
  EXPECT_EQ(liste.status, 0) << liste.out;
  EXPECT_TRUE(contains(liste.out, "4711815")) << liste.out;
  EXPECT_TRUE(contains(liste.out, "Kessel")) << liste.out;
}

}  // namespace
