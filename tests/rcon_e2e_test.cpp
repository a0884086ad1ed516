// End-to-end tests of the push after a run: the real binary in a temporary
// server directory, fake servers of both protocols on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "loglines.h"
#include "rcon_fake.h"
#include "serverdir.h"

namespace {

const std::string passwort = "Zk9-geheim-Q";
const std::string kessel = violation_line("Kesselflicker", "12", "4711815");
const std::string sturm = violation_line("Sturmhaube", "13", "STEAM_0:1:42");
const std::string dritter = violation_line("Dritter", "14", "998877");

std::string rcon_zeile(const fake_rcon& s) {
  return "rcon 127.0.0.1:" + std::to_string(s.port()) +
         (s.ziel().protokoll == rconprotokoll::hl ? " hl\n" : " source\n");
}

class rcon_e2e : public ::testing::Test {
protected:
  void SetUp() override { dir.write_private("rcon.pw", passwort + "\n"); }
  void konfig(const std::vector<const fake_rcon*>& server, const std::string& mehr = "") {
    std::string cfg = "rconpasswortdatei " + dir.root() + "/rcon.pw\n";
    for (const fake_rcon* s : server) cfg += rcon_zeile(*s);
    dir.write("pvconfig.txt", cfg + mehr);
  }
  static std::string zeile(const fake_rcon& s, int n) {
    return " -> RCON 127.0.0.1:" + std::to_string(s.port()) + ": " + std::to_string(n) +
           " gesendet\n";
  }
  serverdir dir;
  static fake_optionen mit_pw() {
    fake_optionen o;
    o.passwort = passwort;
    return o;
  }
};

TEST_F(rcon_e2e, each_run_sends_exactly_the_new_bans_and_the_lifted_ones) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  fake_rcon source(rconprotokoll::source, mit_pw());
  konfig({&hl, &source});

  dir.write("logs/L0726000.log", kessel + sturm);
  run_result r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 0) << r.out;
  // Both protocols must receive the same commands, whether the id is a plain number or has the
  // STEAM_ form.
  const std::vector<std::string> erste = {"banid 0 4711815 kick", "banid 0 STEAM_0:1:42 kick"};
  EXPECT_EQ(hl.befehle(), erste);
  EXPECT_EQ(source.befehle(), erste);
  // The report lines stand at the very end of the output, in the order of the servers in the
  // configuration.
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 2) + zeile(source, 2))) << r.out;
  EXPECT_FALSE(contains(r.out, passwort));

  // A new cheater, one lifted by the unban list, and one whose log is gone
  // (rotated away): only the first two change anything on the servers.
  dir.write("logs/L0726000.log", kessel + dritter);
  // Kesselflicker is still in the log, so only the unban list can cause his removeid.
  dir.write("pvunban.txt", "4711815\n");
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 0) << r.out;
  // New bans are expected before lifted ones. There is no removeid for STEAM_0:1:42, although his
  // line has left the log.
  const std::vector<std::string> zweite = {"banid 0 998877 kick", "removeid 4711815"};
  for (fake_rcon* s : {&hl, &source}) {
    const std::vector<std::string> alle = s->befehle();
    // The fakes keep their commands across runs: 2 from the first and 2 from the second make 4.
    // The assertion must stop the test on fewer, because begin() + 2 below needs those elements.
    ASSERT_EQ(alle.size(), 4u) << r.out;
    EXPECT_EQ(std::vector<std::string>(alle.begin() + 2, alle.end()), zweite);
  }
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 2) + zeile(source, 2))) << r.out;

  // Nothing changed: nothing is sent.
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hl.befehle().size(), 4u);
  EXPECT_EQ(source.befehle().size(), 4u);
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 0) + zeile(source, 0))) << r.out;
  // One challenge request for each of the two runs that had something to send.
  EXPECT_EQ(hl.anfragen(), 2);  // the third run never asked for a challenge
}

TEST_F(rcon_e2e, failed_push_ends_with_status_2_after_the_outputs) {
  fake_optionen stumm = mit_pw();
  stumm.stumm = true;
  fake_rcon tot(rconprotokoll::source, stumm);
  fake_optionen falsch;
  falsch.passwort = "ein anderes";
  fake_rcon abweisend(rconprotokoll::hl, falsch);
  fake_rcon gut(rconprotokoll::hl, mit_pw());
  konfig({&tot, &abweisend, &gut});
  dir.write("logs/L0726000.log", kessel);
  const run_result r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2);
  // What the failed ones did not take waits in the outbox.
  const std::string t = "127.0.0.1:" + std::to_string(tot.port());
  const std::string a = "127.0.0.1:" + std::to_string(abweisend.port());
  EXPECT_TRUE(ends_with(r.out, " -> FEHLER: RCON " + t + " (keine Antwort)\n -> RCON " + t +
                                   ": 0 gesendet, 1 offen\n -> FEHLER: RCON " + a +
                                   " Passwort abgelehnt, keine weiteren Versuche bis ../rcon.pw "
                                   "geaendert\n -> RCON " +
                                   a + ": 0 gesendet, 1 offen\n" + zeile(gut, 1)))
      << r.out;
  const std::string offen = dir.read("pvrcon.offen");
  EXPECT_TRUE(contains(offen, "\n" + t + " ")) << offen;
  EXPECT_TRUE(contains(offen, " banid 4711815\n")) << offen;
  EXPECT_TRUE(contains(offen, "\nabgelehnt " + a + " ")) << offen;
  // The failures reach standard error too, for the cron mail.
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(contains(r.err, "pellmorvane: FEHLER: RCON 127.0.0.1:")) << r.err;
  EXPECT_EQ(abweisend.falsche(), 1);
  EXPECT_TRUE(contains(dir.read("pvban.cfg"), "banid 0.0 4711815\n"));
}

// The push sends what the ban file the run left holds: one that is held
// back keeps the old bans on the servers too, and the next run that writes
// it sends the change then.
TEST_F(rcon_e2e, a_ban_file_held_back_pushes_none_of_its_changes) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl});
  dir.write("logs/L0726000.log", kessel);
  run_result r = dir.run_with_threads(1);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(hl.befehle(), std::vector<std::string>{"banid 0 4711815 kick"});

  // An unban list that cannot be read holds the ban file back.
  dir.write("logs/L0726000.log", kessel + dritter);
  const std::string unban = dir.root() + "/pvunban.txt";
  ASSERT_EQ(::mkdir(unban.c_str(), 0755), 0);
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(hl.befehle().size(), 1u) << r.out;
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 0))) << r.out;
  EXPECT_FALSE(contains(dir.read("pvban.cfg"), "998877"));

  ASSERT_EQ(::rmdir(unban.c_str()), 0);
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(hl.befehle(),
            (std::vector<std::string>{"banid 0 4711815 kick", "banid 0 998877 kick"}));
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 1))) << r.out;
}

// A password file others may read or write, or a stranger's link at its
// path: nothing is sent, the run ends with status 2, and the check run
// names it.
TEST_F(rcon_e2e, unusable_password_file_sends_nothing) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl});
  dir.write("logs/L0726000.log", kessel);
  const std::string pfad = dir.root() + "/rcon.pw";
  dir.write("privat", passwort + "\n");
  ::chmod((dir.root() + "/privat").c_str(), 0600);
  const struct {
    const char* was;
    const char* grund;
  } faelle[] = {
      {"0644", "auch fuer andere lesbar"},
      {"0640", "auch fuer andere lesbar"},
      {"0622", "auch fuer andere beschreibbar"},
      {"link", "Link eines anderen Benutzers"},
  };
  for (const auto& f : faelle) {
    if (std::string(f.was) == "link") {
      if (::geteuid() != 0) {
        std::cout << "[ SKIPPED  ] a stranger's link needs root to be made\n";
        continue;
      }
      ASSERT_EQ(::unlink(pfad.c_str()), 0);
      ASSERT_EQ(::symlink("privat", pfad.c_str()), 0);
      ASSERT_EQ(::lchown(pfad.c_str(), unprivileged_uid, unprivileged_gid), 0);
    } else {
      ASSERT_EQ(::chmod(pfad.c_str(), static_cast<mode_t>(std::stoi(f.was, nullptr, 8))), 0);
    }
    const std::string zeile = "RCON-Passwortdatei " + pfad + " unbrauchbar (" + f.grund + ")";
    const run_result r = dir.run_with_threads(1);
    EXPECT_EQ(r.status, 2) << f.was;
    EXPECT_TRUE(ends_with(r.out, " -> FEHLER: " + zeile + ", nichts gesendet\n" +
                                     " -> RCON 127.0.0.1:" + std::to_string(hl.port()) +
                                     ": 0 gesendet, 1 offen\n"))
        << r.out;
    EXPECT_EQ(r.err, problem_lines(r.out));
    EXPECT_FALSE(contains(r.out + r.err, passwort));
    EXPECT_EQ(hl.anfragen(), 0);
    EXPECT_TRUE(contains(dir.read("pvban.cfg"), "banid 0.0 4711815\n"));
    const run_result pruefung = dir.run_with_threads(1, {"-check"});
    EXPECT_EQ(pruefung.status, 3) << f.was;
    EXPECT_TRUE(contains(pruefung.out, " --> " + zeile + "\n")) << pruefung.out;
  }
}

// A console that answers only after 1.9 s and a deadline of one second: the
// run ends at the deadline, nothing counts as sent, and the ban file stands.
TEST_F(rcon_e2e, the_push_ends_at_rcontimeout) {
  fake_optionen langsam = mit_pw();
  langsam.verzoegerung_ms = 1900;
  fake_rcon hl(rconprotokoll::hl, langsam);
  konfig({&hl}, "rcontimeout 1\n");
  dir.write("logs/L0726000.log", kessel + sturm);
  const run_result r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.out, " -> RCON-Timeout : 1 s\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "RCON 127.0.0.1:" + std::to_string(hl.port())) &&
              contains(r.out, "rcontimeout abgelaufen"))
      << r.out;
  EXPECT_TRUE(hl.befehle().empty());
  EXPECT_TRUE(contains(dir.read("pvban.cfg"), "banid 0.0 4711815\n"));

  konfig({&hl}, "rcontimeout 0\nrcontimeout 30 s\n");
  const run_result pruefung = dir.run_with_threads(1, {"-check"});
  for (const char* wert : {"0", "30 s"})
    EXPECT_TRUE(contains(pruefung.out, std::string(": rcontimeout \"") + wert +
                                           "\" wird verworfen (erwartet: Sekunden von 1 bis "
                                           "3600, es gilt 30)\n"))
        << pruefung.out;
}

TEST_F(rcon_e2e, debug_shows_no_secret_and_check_sends_nothing) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl}, "logsecret Geheimnis-7\n");
  dir.write("logs/L0726000.log", kessel);
  // An empty file to start from, so that the comparison after the check run proves that -check
  // left it alone.
  dir.write("pvban.cfg", "");

  const run_result pruefung = dir.run_with_threads(1, {"-check", "-debug"});
  EXPECT_EQ(pruefung.status, 0) << pruefung.out;
  EXPECT_TRUE(contains(pruefung.out, " -> RCON 127.0.0.1:" + std::to_string(hl.port()) +
                                         ": 1 wuerden gesendet, es wird nichts gesendet\n"
                                         " --> banid 0 4711815 kick\n"))
      << pruefung.out;
  EXPECT_EQ(hl.anfragen(), 0);
  EXPECT_EQ(dir.read("pvban.cfg"), "");

  // The check run must not have recorded the ban as sent; otherwise this run would find nothing
  // new and the server would get no command.
  const run_result r = dir.run_with_threads(1, {"-debug"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(hl.befehle(), std::vector<std::string>{"banid 0 4711815 kick"});
  for (const run_result* x : {&pruefung, &r}) {
    // The output of both runs is searched for the two secrets themselves, in addition to the
    // placeholder lines expected below.
    EXPECT_FALSE(contains(x->out, passwort));
    EXPECT_FALSE(contains(x->out, "Geheimnis-7"));
    EXPECT_TRUE(contains(x->out, " -DEBUG- -> Logsecret : <verborgen>\n"));
    EXPECT_TRUE(contains(x->out, " -> Logsecret : <verborgen>\n"));
  }
  EXPECT_TRUE(contains(r.out, " -DEBUG- RCON-Passwort : <verborgen>\n"));
}

TEST_F(rcon_e2e, check_run_finds_an_unusable_password_file_and_a_bad_rcon_line) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl}, "rcon 127.0.0.1 hl\n");
  ::chmod((dir.root() + "/rcon.pw").c_str(), 0640);
  const run_result r = dir.run_with_threads(1, {"-check"});
  // A check run that finds problems ends with 3, whereas a real run with a failed push ends with
  // 2.
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(contains(r.out, " --> ../pvconfig.txt Zeile 3: rcon \"127.0.0.1 hl\" wird verworfen "
                              "(erwartet: <host>:<port> hl oder <host>:<port> source)\n"))
      << r.out;
  // Mode 0640 opens the file to the group only, and that is already enough for the rejection.
  EXPECT_TRUE(contains(r.out, " --> RCON-Passwortdatei " + dir.root() +
                                  "/rcon.pw unbrauchbar (auch fuer andere lesbar)\n"));
  EXPECT_EQ(hl.anfragen(), 0);
}

}  // namespace

namespace {

TEST_F(rcon_e2e, unban_in_the_ban_store_is_pushed_as_removeid) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl}, "datenbank ../netz.db\n");
  dir.write("logs/L0726000.log", kessel + dritter);
  run_result r = dir.run_with_threads(1);
  ASSERT_EQ(r.status, 0) << r.out;
  // The unban by hand sends it at once; the next run has nothing to send.
  const run_result weg = dir.run_with_threads(1, {"-entbannen", "4711815", "Fehlmeldung"});
  ASSERT_EQ(weg.status, 0) << weg.out;
  EXPECT_TRUE(ends_with(weg.out, zeile(hl, 1))) << weg.out;
  const std::vector<std::string> gesendet = {"banid 0 4711815 kick", "banid 0 998877 kick",
                                             "removeid 4711815"};
  EXPECT_EQ(hl.befehle(), gesendet);
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(hl.befehle(), gesendet);
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 0))) << r.out;
}

}  // namespace

namespace {

// A server that refused the password gets no command again until the
// password file changes; what waited then arrives once. The outbox is the
// file beside the ban file, or the ban store when one is set.
class rcon_ausgang_e2e : public rcon_e2e, public ::testing::WithParamInterface<bool> {};

TEST_P(rcon_ausgang_e2e, a_refused_password_waits_for_the_mended_file_then_sends_once) {
  const bool mit_store = GetParam();
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  fake_rcon source(rconprotokoll::source, mit_pw());
  konfig({&hl, &source}, mit_store ? "datenbank ../netz.db\n" : "");
  dir.write_private("rcon.pw", "falsch\n");
  dir.write("logs/L0726000.log", kessel);
  const std::string abgelehnt =
      " Passwort abgelehnt, keine weiteren Versuche bis ../rcon.pw geaendert\n";
  auto name = [](const fake_rcon& s) { return "127.0.0.1:" + std::to_string(s.port()); };
  run_result r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(ends_with(r.out, " -> FEHLER: RCON " + name(hl) + abgelehnt + " -> RCON " + name(hl) +
                                   ": 0 gesendet, 1 offen\n -> FEHLER: RCON " + name(source) +
                                   abgelehnt + " -> RCON " + name(source) +
                                   ": 0 gesendet, 1 offen\n"))
      << r.out;
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_EQ(hl.falsche(), 1);
  EXPECT_EQ(source.falsche(), 1);
  EXPECT_EQ(dir.exists("pvrcon.offen"), !mit_store);

  // Unchanged file: no attempt at all, the same lines again; a new ban waits too.
  dir.write("logs/L0726000.log", kessel + dritter);
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(ends_with(r.out, " -> FEHLER: RCON " + name(hl) + abgelehnt + " -> RCON " + name(hl) +
                                   ": 0 gesendet, 2 offen\n -> FEHLER: RCON " + name(source) +
                                   abgelehnt + " -> RCON " + name(source) +
                                   ": 0 gesendet, 2 offen\n"))
      << r.out;
  EXPECT_EQ(hl.falsche(), 1);
  EXPECT_EQ(hl.anfragen(), 1);
  EXPECT_EQ(source.falsche(), 1);
  EXPECT_EQ(source.anfragen(), 1);
  const run_result check = dir.run_with_threads(1, {"-check"});
  EXPECT_TRUE(contains(check.out, " -> RCON-Ausgang: 4 offen\n --> " + name(hl) + ":" + abgelehnt))
      << check.out;
  EXPECT_TRUE(contains(check.out, " --> " + name(source) + ": banid 0 998877 kick (seit "));

  // Mended: both waiting bans arrive, oldest first, once.
  dir.write_private("rcon.pw", passwort + "\n");
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> beide = {"banid 0 4711815 kick", "banid 0 998877 kick"};
  EXPECT_EQ(hl.befehle(), beide);
  EXPECT_EQ(source.befehle(), beide);
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 2) + zeile(source, 2))) << r.out;
  EXPECT_FALSE(dir.exists("pvrcon.offen"));
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hl.befehle(), beide);
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 0) + zeile(source, 0))) << r.out;
  const run_result check2 = dir.run_with_threads(1, {"-check"});
  EXPECT_TRUE(contains(check2.out, " -> RCON-Ausgang: 0 offen\n")) << check2.out;
}

INSTANTIATE_TEST_SUITE_P(ort, rcon_ausgang_e2e, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "store" : "datei"; });

// A ban by hand sends what waits, and an unban replaces a waiting ban of
// the same ID: only the newest of the two goes out.
TEST_F(rcon_e2e, a_ban_by_hand_sends_the_outbox_and_the_newest_command_of_an_id_wins) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl});
  const std::string name = "127.0.0.1:" + std::to_string(hl.port());
  dir.write("pvrcon.offen", "pellmorvane rcon-ausgang 1\n" + name + " 100 banid 4711815\n" + name +
                                " 101 banid 998877\n" + name +
                                " 102 removeid 4711815\nkaputt; rm -rf /\n" + name +
                                " 103 banid 1;quit\n");
  const run_result r =
      dir.run_with_threads(1, {"-datenbank", "../netz.db", "-bannen", "555", "Test"});
  EXPECT_EQ(r.status, 0) << r.out;
  // What waited first, then the ban the new ban file adds.
  EXPECT_EQ(hl.befehle(), (std::vector<std::string>{"banid 0 998877 kick", "removeid 4711815",
                                                    "banid 0 555 kick"}));
  EXPECT_TRUE(contains(r.out, " -> WARNUNG: 2 Zeilen in ../pvrcon.offen nicht gelesen\n")) << r.out;
  EXPECT_TRUE(ends_with(r.out, zeile(hl, 3))) << r.out;
  EXPECT_FALSE(dir.exists("pvrcon.offen"));
}

}  // namespace
