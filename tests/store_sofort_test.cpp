// A ban, an unban or an import by hand, run in a server's log directory, acts
// at once: that server's ban file and list page are written again (its own
// part as it stands, the network's from the store) and its consoles get the
// change; elsewhere the command works on the store alone. The real binary,
// both store kinds and fake consoles of both protocols on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loglines.h"
#include "rcon_fake.h"
#include "serverdir.h"
#include "storefix.h"

namespace {

const std::string passwort = "Zk9-geheim-Q";

std::string name_von(const fake_rcon& s) { return "127.0.0.1:" + std::to_string(s.port()); }

// What the consoles took after the first `vorher` commands.
std::vector<std::string> danach(fake_rcon& s, size_t vorher) {
  std::vector<std::string> b = s.befehle();
  b.erase(b.begin(), b.begin() + static_cast<long>(std::min(vorher, b.size())));
  return b;
}

// The list page without its line of the time it was made.
std::string ohne_stand(const std::string& seite) {
  std::string out;
  for (const std::string& l : split_lines(seite))
    if (!contains(l, "class=\"stand\"")) out += l + '\n';
  return out;
}

class store_sofort : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
    a.write("pvconfig.txt", "servername Alpha\ndatenbank " + store.wert() + "\n");
    a.write("logs/L0726000.log",
            violation_line("Kessel", "1", "4711") + violation_line("Zwei", "2", "STEAM_0:1:5"));
    b.write("rcon.pw", passwort + "\n");
    ::chmod((b.root() + "/rcon.pw").c_str(), 0600);
    // Beta's own cheaters: one with a nick the ban file defuses, one its
    // unban list exempts; and players seen, for the list page's numbers.
    b.write("logs/L0726000.log",
            connection_line("998877") + connection_line("5555") + connection_line("123") +
                violation_line("Drei;x", "4", "998877", "07/27/2002 - 10:00:01") +
                violation_line("Frei", "5", "5555", "07/27/2002 - 10:00:02"));
    b.write("pvunban.txt", "5555\n");
  }
  void konfig(const std::vector<const fake_rcon*>& server, const std::string& mehr = "") {
    std::string cfg = "servername Beta\ndatenbank " + store.wert() +
                      "\nlistenseite ../liste.htm\nrconpasswortdatei " + b.root() + "/rcon.pw\n";
    for (const fake_rcon* s : server)
      cfg += "rcon " + name_von(*s) +
             (s->ziel().protokoll == rconprotokoll::hl ? " hl\n" : " source\n");
    b.write("pvconfig.txt", cfg + mehr);
  }
  static fake_optionen mit_pw() {
    fake_optionen o;
    o.passwort = passwort;
    return o;
  }
  static run_result run(const serverdir& d, const std::vector<std::string>& args = {}) {
    return d.run_with_threads(1, args);
  }

  teststore store{GetParam()};
  serverdir a, b;
};

const std::string own_b = "//07/27/2002 - 10:00:01 - Nickname: Drei,x - Logname: L0726000.log\n"
                          "banid 0.0 998877\n\n";
const std::string unban_b = "//aufgehoben laut ../pvunban.txt\nremoveid 5555\n\n";

TEST_P(store_sofort, a_ban_and_unbans_by_hand_reach_the_consoles_and_the_ban_file_at_once) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  fake_rcon source(rconprotokoll::source, mit_pw());
  konfig({&hl, &source});
  ASSERT_EQ(run(a).status, 0);
  const run_result erst = run(b);
  ASSERT_EQ(erst.status, 0) << erst.out;
  const std::string netz_a = "//07/26/2002 - 12:34:56 - Nickname: Kessel - Server: Alpha\n"
                             "banid 0.0 4711\n\n"
                             "//07/26/2002 - 12:34:56 - Nickname: Zwei - Server: Alpha\n"
                             "banid 0.0 STEAM_0:1:5\n\n";
  ASSERT_EQ(b.read("pvban.cfg"), own_b + netz_a + unban_b);
  const size_t vorher = hl.befehle().size();
  ASSERT_EQ(source.befehle().size(), vorher);

  struct schritt {
    std::vector<std::string> befehl;
    std::string ausgabe;                // the command's own line
    std::vector<std::string> gesendet;  // what each console gets at once
    std::string datei;                  // Beta's ban file then
  };
  const std::string gebannt_77 = " - Nickname:  - Server: Beta\nbanid 0.0 STEAM_0:0:77\n\n";
  const schritt schritte[] = {
      {{"-bannen", "STEAM_0:0:77", "Wallhack"},
       " -> STEAM_0:0:77 im Netz gebannt (Grund: Wallhack)\n",
       {"banid 0 STEAM_0:0:77 kick"},
       ""},
      // Another server's ban, lifted: the removeid line as a run writes it.
      {{"-entbannen", "4711", "Fehlalarm"},
       " -> 4711 im Netz entbannt (Grund: Fehlalarm)\n",
       {"removeid 4711"},
       "//aufgehoben laut Datenbank\nremoveid 4711\n\n"},
      // Beta's own record, lifted: its entry leaves the own part.
      {{"-entbannen", "998877", "Irrtum"},
       " -> 998877 im Netz entbannt (Grund: Irrtum)\n",
       {"removeid 998877"},
       "//aufgehoben laut Datenbank\nremoveid 998877\n\n"},
  };
  for (const schritt& s : schritte) {
    SCOPED_TRACE(s.befehl[0] + " " + s.befehl[1]);
    const size_t n = hl.befehle().size();
    const run_result r = run(b, s.befehl);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with(s.ausgabe + "\n -> Erstelle Ban-Datei...done!\n")) << r.out;
    EXPECT_TRUE(ends_with(r.out, " -> Erstelle Listenseite...done!\n\n -> RCON " + name_von(hl) +
                                     ": 1 gesendet\n -> RCON " + name_von(source) +
                                     ": 1 gesendet\n"))
        << r.out;
    EXPECT_EQ(danach(hl, n), s.gesendet);
    EXPECT_EQ(danach(source, n), s.gesendet);
    const std::string datei = b.read("pvban.cfg");
    if (!s.datei.empty()) {
      EXPECT_TRUE(contains(datei, s.datei)) << datei;
    }
    EXPECT_TRUE(contains(datei, gebannt_77)) << datei;
    EXPECT_TRUE(ends_with(datei, unban_b)) << datei;
    // The next full run writes the same bytes and has nothing to send; the
    // list page differs only in its time.
    const std::string seite = b.read("liste.htm");
    EXPECT_TRUE(contains(seite, "STEAM_0:0:77")) << seite;
    // The network's figures, from the store's runs, without a sweep.
    EXPECT_TRUE(contains(seite, "<li><b>3</b> Spieler gesehen im Netz</li>")) << seite;
    const run_result voll = run(b);
    EXPECT_EQ(voll.status, 0) << voll.out;
    EXPECT_EQ(b.read("pvban.cfg"), datei);
    EXPECT_EQ(ohne_stand(b.read("liste.htm")), ohne_stand(seite));
    EXPECT_EQ(danach(hl, n), s.gesendet);
  }
  // The own record's entry came back the bytes it had until the store lifted it.
  EXPECT_FALSE(contains(b.read("pvban.cfg"), "Drei,x"));
  EXPECT_EQ(danach(hl, vorher).size(), 3u);
}

TEST_P(store_sofort, an_import_writes_the_ban_file_again_and_pushes_what_it_adds) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl});
  ASSERT_EQ(run(b).status, 0);
  const size_t vorher = hl.befehle().size();
  b.write("banned.cfg", "banid 0 STEAM_0:1:234\nbanid 0.0 998877 kick\n");
  const run_result r = run(b, {"-import", "../banned.cfg"});
  EXPECT_EQ(r.status, 0) << r.out;
  // 998877 is Beta's own: its entry stays as it is, and nothing is sent for it.
  EXPECT_EQ(danach(hl, vorher), std::vector<std::string>{"banid 0 STEAM_0:1:234 kick"});
  const std::string datei = b.read("pvban.cfg");
  EXPECT_TRUE(datei.starts_with(own_b + "//")) << datei;
  EXPECT_TRUE(contains(datei, "banid 0.0 STEAM_0:1:234\n")) << datei;
  ASSERT_EQ(run(b).status, 0);
  EXPECT_EQ(b.read("pvban.cfg"), datei);
}

// A console that never answers: the ban waits in the outbox, and the
// command says so; the ban file is written all the same.
TEST_P(store_sofort, a_silent_console_keeps_the_ban_in_the_outbox) {
  fake_optionen o = mit_pw();
  o.stumm = true;
  fake_rcon still(rconprotokoll::hl, o);
  konfig({&still}, "rcontimeout 1\n");
  ASSERT_EQ(run(b).status, 2);  // the run's own ban waits too
  const run_result r = run(b, {"-bannen", "4711815", "Aimbot"});
  EXPECT_EQ(r.status, 2);
  const std::string n = name_von(still);
  EXPECT_TRUE(ends_with(r.out, " -> RCON " + n + ": 0 gesendet, 2 offen\n")) << r.out;
  EXPECT_EQ(r.err, problem_lines(r.out));
  EXPECT_TRUE(contains(b.read("pvban.cfg"), "banid 0.0 4711815\n"));
  const run_result c = run(b, {"-check"});
  EXPECT_TRUE(contains(c.out, " -> RCON-Ausgang: 2 offen\n")) << c.out;
  EXPECT_TRUE(contains(c.out, " --> " + n + ": banid 0 998877 kick (seit ")) << c.out;
  EXPECT_TRUE(contains(c.out, " --> " + n + ": banid 0 4711815 kick (seit ")) << c.out;
}

// A command the store refuses rewrites nothing and sends nothing new.
TEST_P(store_sofort, a_failed_command_leaves_the_ban_file_as_it_is) {
  fake_rcon hl(rconprotokoll::hl, mit_pw());
  konfig({&hl});
  ASSERT_EQ(run(b).status, 0);
  const std::string vorher = b.read("pvban.cfg");
  const size_t n = hl.befehle().size();
  const run_result r = run(b, {"-bannen", "STEAM_ID_PENDING", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(contains(r.out, "Ban-Datei")) << r.out;
  EXPECT_EQ(b.read("pvban.cfg"), vorher);
  EXPECT_EQ(hl.befehle().size(), n);
  // A store that is no file: the same.
  ::mkdir((b.root() + "/kein.db").c_str(), 0700);
  const run_result d = run(b, {"-datenbank", "../kein.db", "-bannen", "4711815", "x"});
  EXPECT_EQ(d.status, 2);
  EXPECT_TRUE(contains(d.out, " -> FEHLER: Datenbank ../kein.db ist keine Datei\n")) << d.out;
  EXPECT_FALSE(contains(d.out, "Ban-Datei")) << d.out;
  EXPECT_EQ(b.read("pvban.cfg"), vorher);
  EXPECT_EQ(hl.befehle().size(), n);
  // An old ban file that cannot be read: its own bans would be lost, it stays.
  ::unlink((b.root() + "/pvban.cfg").c_str());
  ::mkdir((b.root() + "/pvban.cfg").c_str(), 0700);
  const run_result u = run(b, {"-bannen", "4711815", "x"});
  EXPECT_EQ(u.status, 2);
  EXPECT_TRUE(contains(u.out, " -> FEHLER: ../pvban.cfg kann nicht gelesen werden (")) << u.out;
  EXPECT_FALSE(contains(u.out, "Ban-Datei")) << u.out;
  EXPECT_EQ(u.err, problem_lines(u.out));
  EXPECT_EQ(hl.befehle().size(), n);
}

// Where no server lives, the store's commands need only -datenbank: they
// answer from the store and write no file there.
TEST_P(store_sofort, elsewhere_a_command_works_on_the_store_alone) {
  serverdir woanders;
  auto dort = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-datenbank", store.wert()});
    return run(woanders, args);
  };
  const run_result ban = dort({"-bannen", "STEAM_0:0:77", "Wallhack"});
  EXPECT_EQ(ban.status, 0) << ban.out;
  EXPECT_EQ(ban.out, " -> STEAM_0:0:77 im Netz gebannt (Grund: Wallhack)\n");
  const run_result liste = dort({"-liste"});
  EXPECT_EQ(liste.status, 0) << liste.out;
  EXPECT_TRUE(contains(liste.out, "\nSTEAM_0:0:77\t")) << liste.out;
  EXPECT_EQ(dort({"-suche", "STEAM_1:0:77"}).status, 0);
  const run_result un = dort({"-entbannen", "STEAM_0:0:77", "Irrtum"});
  EXPECT_EQ(un.status, 0) << un.out;
  EXPECT_EQ(un.out, " -> STEAM_0:0:77 im Netz entbannt (Grund: Irrtum)\n");
  for (const char* f : {"pvban.cfg", "pvban.lock", "pvrcon.offen", "pvliste.netz"})
    EXPECT_FALSE(woanders.exists(f)) << f;
  // Without a store named there is nothing to work on.
  const run_result ohne = run(woanders, {"-liste"});
  EXPECT_EQ(ohne.status, 1);
  EXPECT_EQ(ohne.out, " -> Keine Config file gefunden, bitte anlegen (siehe readme.txt)\n");
  // A server's run then takes the ban and the unban from the store.
  ASSERT_EQ(run(a).status, 0);
  EXPECT_TRUE(
      contains(a.read("pvban.cfg"), "//aufgehoben laut Datenbank\nremoveid STEAM_0:0:77\n"));
}

INSTANTIATE_TEST_SUITE_P(store, store_sofort, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
