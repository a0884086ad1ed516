// Temporary bans, the nick and reason of a ban by hand, and imports of ban
// files that keep their lengths, their removeid lines and their origin, on
// both back ends. A ban's end is placed in the past by writing the store, as
// another client would: the program's clock is never faked.
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"
#include "storefix.h"

namespace {

// A time as -bannen, -liste and the page's neighbours show an end.
std::string bis_text(int64_t zeit) {
  const time_t t = static_cast<time_t>(zeit);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%d.%m.%Y %H:%M", &tm);
  return buf;
}

class store_dauer : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
    // Alpha's logs know 4711 under a nick with a ';' in it; Beta holds no
    // record of its own, so the network's bans show in its ban file.
    a.write("pvconfig.txt", "servername Alpha\ndatenbank " + store.wert() + "\n");
    a.write("logs/L0726000.log",
            violation_line("Kessel;flicker", "1", "4711", "07/26/2002 - 12:00:00"));
    b.write("pvconfig.txt",
            "servername Beta\ndatenbank " + store.wert() + "\nlistenseite ../liste.htm\n");
    ASSERT_EQ(a.run_with_threads(1).status, 0);
  }
  static run_result run(const serverdir& d, const std::vector<std::string>& args) {
    return d.run_with_threads(1, args);
  }
  // A store command's own lines, before the write phase that follows it in
  // a server's log directory.
  static std::string befehlsteil(const std::string& out) {
    const size_t leer = out.find("\n\n");
    return leer == std::string::npos ? out : out.substr(0, leer + 1);
  }
  // The end the store holds for an account's ban.
  int64_t ende(const std::string& konto) const {
    return std::stoll(store.raw("SELECT bis FROM pv_ban WHERE konto = '" + konto + "'"));
  }
  // Places the end of an account's temporary ban a minute in the past.
  void ablaufen(const std::string& konto) const {
    const std::string t = std::to_string(static_cast<int64_t>(time(nullptr)) - 60);
    store.raw("UPDATE pv_ban SET bis = " + t + " WHERE konto = '" + konto + "'");
  }
  std::string ereignisse(const std::string& konto) const {
    return store.raw("SELECT count(*) FROM pv_ereignis WHERE konto = '" + konto + "'");
  }

  teststore store{GetParam()};
  serverdir a, b;
};

// A 30-minute ban is written for its minutes left with its end in the
// comment, shown by -liste and the page, and gone after its end without a
// removeid; -suche then calls it ended.
TEST_P(store_dauer, a_temporary_ban_runs_its_minutes_and_ends_without_a_removeid) {
  ASSERT_EQ(run(a, {"-entbannen", "4711", "Irrtum"}).status, 0);
  const run_result r = run(a, {"-bannen", "4711", "Wall<b>hack</b>", "30m"});
  ASSERT_EQ(r.status, 0) << r.out;
  const int64_t bis = ende("4711");
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  EXPECT_GE(bis, jetzt + 1790);
  EXPECT_LE(bis, jetzt + 1800);
  const std::vector<std::string> lines = split_lines(befehlsteil(r.out));
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0],
            " -> 4711 im Netz gebannt bis " + bis_text(bis) + " (Grund: Wall<b>hack</b>)");
  // The logs' ban counts as one earlier ban, dated when the store took it.
  EXPECT_TRUE(lines[1].starts_with(" -> 4711 war schon 1 mal gebannt (zuletzt ")) << lines[1];
  EXPECT_TRUE(ends_with(lines[1], ": Verstoss in L0726000.log)")) << lines[1];

  ASSERT_EQ(run(b, {}).status, 0);
  const std::string cfg = b.read("pvban.cfg");
  // The nick is the newest the store has seen, defused as every nick.
  EXPECT_TRUE(contains(cfg, "//07/26/2002 - 12:00:00 - Nickname: Kessel,flicker - Server: Alpha"
                            " - bis "))
      << cfg;
  EXPECT_TRUE(contains(cfg, "\nbanid 30 4711\n\n")) << cfg;
  const std::string liste = run(b, {"-liste"}).out;
  EXPECT_TRUE(contains(liste, "\tHerkunft\tGrund\tbis\n")) << liste;
  // The ban keeps its origin, the logs'.
  EXPECT_TRUE(contains(liste, "\tKessel;flicker\t1\tlog\tWall<b>hack</b>\t" + bis_text(bis) + "\n"))
      << liste;
  const std::string page = b.read("liste.htm");
  EXPECT_TRUE(contains(page, "<button type=\"button\">Grund</button>")) << page;
  EXPECT_TRUE(contains(page, "<button type=\"button\">bis</button>")) << page;
  EXPECT_TRUE(contains(page, "Wall&lt;b&gt;hack&lt;/b&gt;")) << page;
  EXPECT_FALSE(contains(page, "<b>hack")) << page;
  EXPECT_TRUE(contains(run(b, {"-suche", "4711"}).out, " -> 4711 (gebannt bis " + bis_text(bis)));

  // A run that cannot reach the store keeps the ban from the file, for the
  // minutes it has left, and drops it once the end its comment names is past.
  const std::vector<std::string> fehlt = {"-datenbank", "../fehlt/netz.db"};
  ASSERT_EQ(run(b, fehlt).status, 2);
  EXPECT_TRUE(contains(b.read("pvban.cfg"), " - bis ")) << b.read("pvban.cfg");
  EXPECT_TRUE(contains(b.read("pvban.cfg"), "\nbanid 30 4711\n\n")) << b.read("pvban.cfg");
  const std::string alt = b.read("pvban.cfg");
  const size_t m = alt.find(" - bis ") + 7;
  b.write("pvban.cfg", alt.substr(0, m) + "2001-01-01 00:00:00 +0000" + alt.substr(m + 25));
  ASSERT_EQ(run(b, fehlt).status, 2);
  EXPECT_FALSE(contains(b.read("pvban.cfg"), "4711")) << b.read("pvban.cfg");

  // Alpha's own logs hold the violation from before the unban: the ban for
  // a time decides there too.
  ASSERT_EQ(run(a, {}).status, 0);
  EXPECT_TRUE(contains(a.read("pvban.cfg"), "\nbanid 30 4711\n\n")) << a.read("pvban.cfg");
  EXPECT_FALSE(contains(a.read("pvban.cfg"), "banid 0.0 4711")) << a.read("pvban.cfg");

  ablaufen("4711");
  ASSERT_EQ(run(a, {}).status, 0);
  EXPECT_FALSE(contains(a.read("pvban.cfg"), "4711")) << a.read("pvban.cfg");
  ASSERT_EQ(run(b, {}).status, 0);
  const std::string danach = b.read("pvban.cfg");
  EXPECT_FALSE(contains(danach, "4711")) << danach;
  EXPECT_EQ(run(b, {"-liste"}).status, 3);
  EXPECT_TRUE(contains(run(b, {"-suche", "4711"}).out, " -> 4711 (abgelaufen): erstmals "));
  // Ended, it is no ban to lift, and a new ban is taken again.
  EXPECT_EQ(befehlsteil(run(b, {"-entbannen", "4711", "x"}).out), " -> 4711 ist nicht gebannt\n");
  EXPECT_EQ(run(b, {"-bannen", "4711", "wieder", "12h"}).status, 0);
}

// A ban by hand of an account banned already records nothing unless it
// lengthens a temporary ban; an unban of one not banned records nothing.
TEST_P(store_dauer, bans_by_hand_only_lengthen_and_unbans_only_lift) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // its first line
  } schritte[] = {
      {{"-bannen", "8888", "A", "7d"}, 0, " -> 8888 im Netz gebannt bis "},
      {{"-bannen", "8888", "B", "1d"}, 3, " -> 8888 ist bereits gebannt"},
      {{"-bannen", "8888", "C", "4w"}, 0, " -> 8888 im Netz gebannt bis "},
      {{"-bannen", "8888", "D"}, 0, " -> 8888 im Netz gebannt (Grund: D)"},
      {{"-bannen", "8888", "E", "30m"}, 3, " -> 8888 ist bereits gebannt"},
      {{"-bannen", "8888", "F", "0"}, 3, " -> 8888 ist bereits gebannt"},
      {{"-bannen", "4711", "G"}, 3, " -> 4711 ist bereits gebannt"},  // by the logs
      {{"-entbannen", "8888", "H"}, 0, " -> 8888 im Netz entbannt (Grund: H)"},
      {{"-entbannen", "8888", "I"}, 3, " -> 8888 ist nicht gebannt"},
      {{"-entbannen", "9999", "J"}, 3, " -> 9999 ist nicht gebannt"},
      {{"-bannen", "8888", "K", "12x"},
       2,
       " -> FEHLER: Dauer \"12x\" ist nicht 30m, 12h, 7d, 4w oder 0"},
      {{"-bannen", "8888", "L", "5300w"},
       2,
       " -> FEHLER: Dauer \"5300w\" ist nicht 30m, 12h, 7d, 4w oder 0"},
      {{"-bannen", "8888", "L", "0m"},
       2,
       " -> FEHLER: Dauer \"0m\" ist nicht 30m, 12h, 7d, 4w oder 0"},
  };
  for (const auto& s : schritte) {
    SCOPED_TRACE(testing::PrintToString(s.args));
    const run_result r = run(b, s.args);
    EXPECT_EQ(r.status, s.status) << r.out;
    EXPECT_EQ(split_lines(r.out).at(0).substr(0, s.out.size()), s.out) << r.out;
  }
  // A, C, D and H.
  EXPECT_EQ(ereignisse("8888"), "4");
  EXPECT_EQ(ende("8888"), 0);
  // The repeat offender's line names the latest earlier ban and its reason.
  const run_result r = run(b, {"-bannen", "8888", "M", "30m"});
  EXPECT_TRUE(contains(r.out, "\n -> 8888 war schon 3 mal gebannt (zuletzt ")) << r.out;
  EXPECT_TRUE(ends_with(befehlsteil(r.out), ": D)\n")) << r.out;
  // A later violation in a server's logs makes a temporary ban permanent.
  ASSERT_NE(ende("8888"), 0);
  b.write("logs/L0726000.log", violation_line("Zurueck", "9", "8888", "12/01/2031 - 10:00:00"));
  ASSERT_EQ(run(b, {}).status, 0);
  EXPECT_EQ(ende("8888"), 0);
  EXPECT_TRUE(contains(b.read("pvban.cfg"), "\nbanid 0.0 8888\n")) << b.read("pvban.cfg");
}

// An import keeps a ban's length, lifts a ban of the file by its later
// removeid line, and names the line each came from; a second import of the
// same file adds nothing.
TEST_P(store_dauer, an_import_keeps_lengths_removeid_lines_and_its_origin) {
  b.write("banned.cfg", "banid 60 STEAM_0:0:7000004\n"
                        "banid 5 4242 kick\n"
                        "banid 0.0 5151\n"
                        "removeid 4242\n"
                        "removeid 4711\n"  // the logs' ban: no ban of this file
                        "banid 0 4711\n");
  const run_result r = run(b, {"-import", "../banned.cfg", "Altliste"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(befehlsteil(r.out),
            " -> 3 Bans importiert, 1 schon in der Datenbank, 1 per removeid aufgehoben\n");
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  EXPECT_GE(ende("14000008"), jetzt + 3590);
  EXPECT_LE(ende("14000008"), jetzt + 3600);
  EXPECT_EQ(ende("5151"), 0);
  const std::string such = run(b, {"-suche", "4242"}).out;
  EXPECT_TRUE(contains(such, " -> 4242 (aufgehoben): ")) << such;
  EXPECT_TRUE(contains(such, " importiert ")) << such;
  EXPECT_TRUE(contains(such, ", aus ../banned.cfg:2\n")) << such;
  EXPECT_TRUE(contains(such, ", aus ../banned.cfg:4\n")) << such;
  EXPECT_TRUE(contains(run(b, {"-liste"}).out, "\timport\tAltliste\t")) << run(b, {"-liste"}).out;
  EXPECT_TRUE(contains(run(b, {"-suche", "4711"}).out, " -> 4711 (gebannt)"));

  ASSERT_EQ(run(b, {}).status, 0);
  const std::string cfg = b.read("pvban.cfg");
  EXPECT_TRUE(contains(cfg, "\nbanid 60 STEAM_0:0:7000004\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "\nbanid 0.0 5151\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "//aufgehoben laut Datenbank\nremoveid 4242\n")) << cfg;

  const std::string vorher = store.raw("SELECT count(*) FROM pv_ereignis");
  const run_result zwei = run(b, {"-import", "../banned.cfg"});
  EXPECT_EQ(befehlsteil(zwei.out), " -> 0 Bans importiert, 4 schon in der Datenbank\n");
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_ereignis"), vorher);
  // A reason belongs to a ban file only.
  EXPECT_EQ(run(b, {"-import", store.wert(), "Grund"}).status, 2);
}

INSTANTIATE_TEST_SUITE_P(store, store_dauer, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
