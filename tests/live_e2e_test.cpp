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

#include "io/sperre.h"
#include "live_stream.h"
#include "loglines.h"
#include "rcon_fake.h"
#include "serverdir.h"

namespace {

const std::string passwort = "Zk9-geheim-Q";

// The sums over every drop line: all, too big, unreadable, unknown sender,
// without the secret, dated before an unban.
std::vector<long> verworfen_summe(const std::string& out) {
  std::vector<long> sum(6, 0);
  for (const std::string& l : split_lines(out)) {
    if (l.rfind(" -> Live: ", 0) != 0 || !contains(l, " Datagramme verworfen (")) continue;
    // The line's six numbers, in order.
    const char* p = l.c_str();
    for (size_t i = 0; i < 6 && *p != '\0'; ++i) {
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
    dir.write_private("rcon.pw", passwort + "\n");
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
  EXPECT_EQ(verworfen_summe(out), (std::vector<long>{107, 1, 2, 101, 3, 0})) << out;
  size_t zeilen = 0;
  for (const std::string& l : split_lines(out)) zeilen += contains(l, " Datagramme verworfen (");
  EXPECT_LE(zeilen, 2u) << out;  // the first at once, the rest when the mode ends
  EXPECT_TRUE(ends_with(out, " -> Live-Modus beendet, 1 neu gebannt\n")) << out;
}

// A busy stream rests a moment once read empty; neither that rest nor a
// drop report that is not due yet may keep the stream unread.
TEST_F(live_e2e, a_burst_with_drops_leaves_the_stream_read) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl});
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender server("127.0.0.1", live.port());
  server.senden("\xff\xff\xff\xfflog kein Log");
  // The first drop is reported at once; the next report is a minute away.
  for (int i = 0; i < 1000 && !contains(live.ausgabe(), " Datagramme verworfen ("); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(contains(live.ausgabe(), " Datagramme verworfen (")) << live.ausgabe();
  for (int i = 0; i < 50; ++i) server.senden("\xff\xff\xff\xfflog kein Log");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.zeile(violation_line("Echt", "2", "2002"));
  ASSERT_TRUE(hl.warte_auf(1, 5000)) << live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  const std::string out = live.ausgabe();
  EXPECT_EQ(verworfen_summe(out), (std::vector<long>{51, 0, 51, 0, 0, 0})) << out;
  EXPECT_TRUE(ends_with(out, " -> Live-Modus beendet, 1 neu gebannt\n")) << out;
}

TEST_F(live_e2e, server_that_refuses_the_password_is_not_asked_again_until_the_file_changes) {
  fake_optionen falsch;
  falsch.passwort = "ein anderes";
  fake_rcon abweisend(rconprotokoll::hl, falsch);
  fake_rcon gut(rconprotokoll::source, o);
  konfig({&abweisend, &gut}, "logsecret s3cret\n");
  livelauf live(dir, freier_udp_port(), true);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  std::vector<std::string> erwartet;
  for (int i = 0; i < 10; ++i) {
    const std::string id = std::to_string(4711800 + i);
    von.zeile(violation_line("Kessel", "12", id), "Ss3cret");
    erwartet.push_back("banid 0 " + id + " kick");
    ASSERT_TRUE(gut.warte_auf(erwartet.size(), 5000));
  }
  // The refusing server's one attempt may come after the good one took all ten.
  for (int i = 0; i < 500 && abweisend.falsche() == 0; ++i) ::usleep(10000);
  EXPECT_EQ(abweisend.falsche(), 1);  // one attempt, whatever came after it
  EXPECT_EQ(gut.befehle(), erwartet);
  // The file changes: the bans that waited go to the server at once.
  dir.write_private("rcon.pw", "ein anderes\n");
  ASSERT_TRUE(abweisend.warte_auf(10, 5000)) << live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(abweisend.falsche(), 1);
  EXPECT_EQ(abweisend.befehle(), erwartet);
  const std::string name = "127.0.0.1:" + std::to_string(abweisend.port());
  const std::string out = live.ausgabe();
  const std::string einmal = " -> FEHLER: RCON " + name +
                             " Passwort abgelehnt, keine weiteren Versuche bis ../rcon.pw "
                             "geaendert\n";
  EXPECT_EQ(out.find(einmal), out.rfind(einmal)) << out;
  EXPECT_TRUE(contains(out, einmal +
                                " -> Live-Bann 4711800: ../pvban.cfg ergaenzt, RCON 1 von 2 "
                                "Servern, FEHLER: RCON " +
                                name + " (falsches RCON-Passwort)\n"))
      << out;
  EXPECT_TRUE(contains(out, " -> Live-Bann 4711809: ../pvban.cfg ergaenzt, RCON 1 von 2 Servern\n"))
      << out;
  // Each ban line with a failure reaches standard error from its "FEHLER: " on.
  EXPECT_EQ(live.fehlerausgabe(), problem_lines(out));
}

TEST_F(live_e2e, a_silent_server_holds_up_neither_the_others_nor_the_stream) {
  fake_optionen still = o;
  still.stumm = true;
  fake_rcon stumm(rconprotokoll::hl, still);
  fake_rcon gut(rconprotokoll::source, o);
  konfig({&stumm, &gut});
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  std::vector<std::string> erwartet;
  for (int i = 0; i < 20; ++i) {
    const std::string id = std::to_string(600000 + i);
    von.zeile(violation_line("Sturm", "7", id));
    erwartet.push_back("banid 0 " + id + " kick");
    // Each one on its own, so that the silent server's wait falls between them.
    ASSERT_TRUE(gut.warte_auf(erwartet.size(), 5000)) << i;
  }
  const std::string waehrend = live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(gut.befehle(), erwartet);
  // The classic console is asked for a challenge three times in 6 s: all 20
  // bans came while its first conversation was still waiting.
  EXPECT_FALSE(contains(waehrend, "keine Antwort")) << waehrend;
  const auto t = gut.ankunft();
  EXPECT_LT(t.back() - t.front(), std::chrono::seconds(5));
  EXPECT_EQ(banid_zeilen(dir.read("pvban.cfg")), 20);
  const std::string out = live.ausgabe();
  EXPECT_FALSE(contains(out, " Datagramme verworfen")) << out;
  EXPECT_TRUE(contains(out, " Live-Banns nicht gesendet\n")) << out;
  EXPECT_TRUE(ends_with(out, " -> Live-Modus beendet, 20 neu gebannt\n")) << out;
}

TEST_F(live_e2e, old_line_after_an_unban_bans_nobody) {
  // Without a store, the unban list decides, read again when it changes.
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl});
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  dir.write("pvunban.txt", "4711815\n");
  von.zeile(violation_line("Kessel", "12", "4711815"));
  von.zeile(violation_line("Sturm", "13", "998877"));
  ASSERT_TRUE(hl.warte_auf(1, 5000));
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(hl.befehle(), std::vector<std::string>{"banid 0 998877 kick"});
  EXPECT_FALSE(contains(dir.read("pvban.cfg"), "4711815"));
  EXPECT_EQ(verworfen_summe(live.ausgabe()), (std::vector<long>{1, 0, 0, 0, 0, 1}))
      << live.ausgabe();
}

TEST_F(live_e2e, old_line_after_an_unban_in_the_store_bans_nobody) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl}, "datenbank ../netz.db\n");
  // The ban and the unban by hand reach the console at once.
  ASSERT_EQ(dir.run_with_threads(1, {"-bannen", "4711815", "Test"}).status, 0);
  ASSERT_EQ(dir.run_with_threads(1, {"-entbannen", "4711815", "Irrtum"}).status, 0);
  ASSERT_EQ(hl.befehle(), (std::vector<std::string>{"banid 0 4711815 kick", "removeid 4711815"}));
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  von.zeile(violation_line("Kessel", "12", "4711815"));  // of 2002, before the unban
  von.zeile(violation_line("Sturm", "13", "998877"));
  ASSERT_TRUE(hl.warte_auf(3, 5000));
  von.zeile(violation_line("Kessel", "12", "4711815", "01/01/2099 - 00:00:00"));  // after it
  ASSERT_TRUE(hl.warte_auf(4, 5000));
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(hl.befehle(),
            (std::vector<std::string>{"banid 0 4711815 kick", "removeid 4711815",
                                      "banid 0 998877 kick", "banid 0 4711815 kick"}));
  const std::string out = live.ausgabe();
  EXPECT_EQ(verworfen_summe(out), (std::vector<long>{1, 0, 0, 0, 0, 1})) << out;
  // The drop report comes once the store's verdict is in, between the two bans or before.
  EXPECT_TRUE(contains(out, " -> Live-Bann 998877: Datenbank ergaenzt, ../pvban.cfg ergaenzt, "
                            "RCON 1 von 1 Servern\n"))
      << out;
  EXPECT_TRUE(contains(out, " -> Live: 1 Datagramme verworfen (0 zu gross, 0 unlesbar, 0 fremder "
                            "Absender, 0 ohne Logsecret, 1 veraltet)\n"))
      << out;
  EXPECT_TRUE(ends_with(out, " -> Live-Bann 4711815: Datenbank ergaenzt, ../pvban.cfg ergaenzt, "
                             "RCON 1 von 1 Servern\n"
                             " -> Live-Modus beendet, 2 neu gebannt\n"))
      << out;
  EXPECT_EQ(banid_zeilen(dir.read("pvban.cfg")), 2);
}

TEST_F(live_e2e, bans_wait_for_the_writer_lock_and_none_is_lost) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl});
  dir.write("pvban.cfg", "banid 0.0 111\n");
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  schreibsperre sp;
  long halter = 0;
  std::string grund;
  ASSERT_EQ(sperre_nehmen((dir.root() + "/pvban.lock").c_str(), 0, &sp, &halter, &grund),
            sperrstand::genommen)
      << grund;
  logsender von("127.0.0.1", live.port());
  for (int i = 0; i < 5; ++i) von.zeile(violation_line("Sturm", "7", std::to_string(700 + i)));
  // The pushes do not wait for the file.
  ASSERT_TRUE(hl.warte_auf(5, 5000));
  // A run holding the lock replaces the file meanwhile: live mode appends
  // to that file, not to the one it read before.
  dir.write("pvban.cfg", "banid 0.0 111\nbanid 0.0 222\n");
  EXPECT_EQ(banid_zeilen(dir.read("pvban.cfg")), 2);
  sperre_freigeben(&sp);
  for (int i = 0; i < 500 && banid_zeilen(dir.read("pvban.cfg")) < 7; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  const std::string datei = dir.read("pvban.cfg");
  EXPECT_TRUE(datei.starts_with("banid 0.0 111\nbanid 0.0 222\n")) << datei;
  EXPECT_EQ(banid_zeilen(datei), 7) << datei;
  const std::string out = live.ausgabe();
  EXPECT_TRUE(contains(out, " -> WARNUNG: kein logsecret gesetzt, jeder Absender mit der Adresse "
                            "eines Servers wird angenommen\n"))
      << out;
  EXPECT_TRUE(ends_with(out, " -> Live-Bann 704: ../pvban.cfg ergaenzt, RCON 1 von 1 Servern\n"
                             " -> Live-Modus beendet, 5 neu gebannt\n"))
      << out;
}

TEST_F(live_e2e, ban_file_at_the_servers_limit_takes_no_more) {
  fake_rcon hl(rconprotokoll::hl, o);
  konfig({&hl});
  std::string voll;
  for (int i = 0; i < 32767; ++i) voll += "banid 0.0 " + std::to_string(100000 + i) + "\n";
  dir.write("pvban.cfg", voll);
  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  for (int i = 0; i < 3; ++i) {
    von.zeile(violation_line("Sturm", "7", std::to_string(700 + i)));
    ASSERT_TRUE(hl.warte_auf(static_cast<size_t>(i) + 1, 5000));  // kicked all the same
  }
  EXPECT_EQ(live.beenden(SIGTERM), 0);
  EXPECT_EQ(banid_zeilen(dir.read("pvban.cfg")), 32768);
  const std::string out = live.ausgabe();
  const std::string warnung =
      " -> WARNUNG: Bans ueber der Grenze des Servers (32768) nicht in ../pvban.cfg: Live-Banns "
      "verdraengen die aeltesten aus dem Netz, dann keine mehr\n";
  EXPECT_TRUE(contains(out, warnung)) << out;
  EXPECT_EQ(out.find(warnung), out.rfind(warnung));
  EXPECT_TRUE(contains(out, " -> Live-Bann 700: ../pvban.cfg ergaenzt, RCON 1 von 1 Servern\n"));
  EXPECT_TRUE(contains(out, " -> Live-Bann 702: ../pvban.cfg voll, RCON 1 von 1 Servern\n"));
}

TEST_F(live_e2e, refuses_to_start_without_what_it_needs) {
  struct fall {
    std::string cfg;
    std::vector<std::string> args;
    std::string meldung;
    // A file of the server directory that is there but cannot be read: a
    // directory, or with `fifo` a FIFO, in its place for this case.
    std::string unlesbar = {};
    bool fifo = false;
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
      // The reason stands alone: the line names the file once.
      {pw + "rcon 127.0.0.1:27015 hl\n",
       {"-live", "27500"},
       " -> FEHLER: ../pvunban.txt konnte nicht gelesen werden (ist ein Verzeichnis)\n",
       "pvunban.txt"},
      {pw + "rcon 127.0.0.1:27015 hl\n",
       {"-live", "27500"},
       " -> FEHLER: ../pvban.cfg konnte nicht gelesen werden (keine regulaere Datei)\n",
       "pvban.cfg",
       true},
  };
  for (const fall& f : faelle) {
    dir.write("pvconfig.txt", f.cfg);
    const std::string statt = dir.root() + "/" + f.unlesbar;
    if (!f.unlesbar.empty()) {
      ASSERT_EQ(f.fifo ? ::mkfifo(statt.c_str(), 0644) : ::mkdir(statt.c_str(), 0755), 0);
    }
    const run_result r = dir.run_with_threads(1, f.args);
    EXPECT_EQ(r.status, 2) << f.cfg;
    EXPECT_TRUE(ends_with(r.out, f.meldung)) << r.out;
    EXPECT_EQ(r.err, "pellmorvane: " + f.meldung.substr(4)) << r.err;
    // Nothing was written in the ban file's place.
    struct stat st {};
    if (f.unlesbar == "pvban.cfg")
      EXPECT_TRUE(::lstat(statt.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    else
      EXPECT_FALSE(dir.exists("pvban.cfg"));
    if (!f.unlesbar.empty()) {
      ASSERT_EQ(::remove(statt.c_str()), 0);
    }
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
