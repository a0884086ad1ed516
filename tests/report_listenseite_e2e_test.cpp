// The ban list page in real runs: beside the unchanged old page, from the
// setting or the option, with each ban's violations and last sighting, and
// its failures, holds and check-run findings like every other output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loglines.h"
#include "report/report.h"
#include "run/cfgvalues.h"
#include "run/options.h"
#include "run/run_state.h"
#include "serverdir.h"
#include "storefix.h"

#ifdef PV_HAVE_GUMBO
#include "html_parse.h"
#endif

namespace {

std::string violation(const std::string& when, const std::string& nick, const std::string& id) {
  return "L " + when + ": Secure: \"" + nick + "<12><" + id +
         "><>\" was caught by the cheat check on this game server.\n";
}

// The page without its one line that changes from run to run.
std::string ohne_stand(std::string page) {
  const size_t at = page.find("<p class=\"stand\">");
  if (at != std::string::npos) page.erase(at, page.find('\n', at) - at);
  return page;
}

TEST(report_listenseite_e2e, example_gives_the_page_beside_the_unchanged_old_one) {
  serverdir ohne;
  copy_example(ohne);
  const run_result alt = ohne.run_with_threads(1, {"-htpfad", "../kopie.htm"});
  ASSERT_EQ(alt.status, 0) << alt.out;

  for (int threads : {1, 8}) {
    serverdir mit;
    copy_example(mit);
    const run_result r =
        mit.run_with_threads(threads, {"-htpfad", "../kopie.htm", "-listenseite", "../liste.htm"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    // The console: the listing names the page, and it is written last.
    std::string erwartet = alt.out;
    const std::string servername = " -> Servername : Kesselhaus\n";
    ASSERT_NE(erwartet.find(servername), std::string::npos);
    erwartet.insert(erwartet.find(servername) + servername.size(),
                    " -> Listenseite : ../liste.htm\n");
    erwartet += " -> Erstelle Listenseite...done!\n\n";
    EXPECT_EQ(r.out, erwartet);
    EXPECT_EQ(mit.read("pvban.cfg"), ohne.read("pvban.cfg"));
    EXPECT_EQ(mit.read("pvban.htm"), ohne.read("pvban.htm"));

    const std::string page = mit.read("liste.htm");
    for (const std::string& id : banfile_ids(mit.read("pvban.cfg")))
      EXPECT_NE(page.find(">" + id + "<"), std::string::npos) << id;
#ifdef PV_HAVE_GUMBO
    parsed p(page);
    EXPECT_EQ(p.errors(), 0u);
    const std::vector<std::vector<std::string>> rows = cells(by_id(p.root(), "liste"));
    ASSERT_EQ(rows.size(), 1 + banfile_ids(mit.read("pvban.cfg")).size());
    // Newest first; the cheater of three violations shows them and his last.
    EXPECT_EQ(rows[1][0], "05.08.2013 21:33");
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"26.07.2002 14:12", "Kesselflicker", "4711815",
                                                     "Kesselhaus", "3", "27.07.2002 20:30"}));
#endif
  }
}

class report_listenseite_run : public ::testing::Test {
protected:
  void SetUp() override {
    dir.write("pvconfig.txt",
              "servername Kesselhaus\nlistenseite " + dir.root() + "/www/statistik/liste.htm\n");
    ::mkdir((dir.root() + "/www").c_str(), 0755);
    ::mkdir((dir.root() + "/www/statistik").c_str(), 0755);
    dir.write("logs/L0726000.log",
              violation("07/26/2002 - 12:34:56", "Erster", "STEAM_0:1:5") +
                  violation("07/26/2002 - 13:00:00", "Zweiter", "4711") +
                  violation("07/26/2002 - 18:00:00", "Erster2", "STEAM_0:1:5"));
    dir.write("logs/L0801000.log", violation("08/01/2002 - 09:30:00", "Erster3", "STEAM_0:1:5"));
  }
  std::string seite() const { return dir.read("www/statistik/liste.htm"); }
  serverdir dir;
};

// A path with another key's name in it belongs to the page, at 1 and 8 threads alike.
TEST_F(report_listenseite_run, from_the_setting_with_counts_and_last_sightings) {
  const run_result eins = dir.run_with_threads(1);
  ASSERT_EQ(eins.status, 0) << eins.out;
  EXPECT_TRUE(contains(eins.out, " -> Statistik : 1\n"));
  const std::string page = seite();
  EXPECT_TRUE(contains(page,
                       "<td>Erster<td><a href=76561197960265739 title=[U:1:11]>STEAM_0:1:5</a>"
                       "<td>Kesselhaus<td>3<td>01.08.2002 09:30\n"))
      << page;
  EXPECT_TRUE(contains(page, "<td>Zweiter<td>4711<td>Kesselhaus<td>1<td>26.07.2002 13:00\n"));
  const run_result acht = dir.run_with_threads(8);
  EXPECT_EQ(acht.out, eins.out);
  EXPECT_EQ(ohne_stand(seite()), ohne_stand(page));
}

// A link at the page's path stays a link; the file it names gets the page.
TEST_F(report_listenseite_run, a_link_at_its_path_stays_a_link) {
  const std::string pfad = dir.root() + "/www/statistik/liste.htm";
  ASSERT_EQ(::symlink("../echt.htm", pfad.c_str()), 0);
  ASSERT_EQ(dir.run_with_threads(1).status, 0);
  struct stat st;
  ASSERT_EQ(::lstat(pfad.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(contains(dir.read("www/echt.htm"), "<td>Zweiter<td>4711<td>"));
}

// Without a store every figure is this server's, and says so.
TEST_F(report_listenseite_run, unban_list_shows_the_ban_as_lifted) {
  dir.write("pvunban.txt", "4711\n");
  dir.write("logs/L0727000.log", connection_line("4711") + connection_line("STEAM_0:1:5") +
                                     connection_line("1234") + connection_line("5678"));
  const run_result r = dir.run_with_threads(1);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, " --> von 4 versch. Spielern haben 2 gecheatet")) << r.out;
  EXPECT_TRUE(contains(seite(), "<tr class=x><td>26.07.2002 13:00<td>Zweiter<td>4711<td>"));
  EXPECT_TRUE(contains(seite(),
                       "<ul class=\"zahlen\">\n<li><b>1</b> Bans auf diesem Server</li>\n"
                       "<li><b>1</b> aufgehoben auf diesem Server</li>\n"
                       "<li><b>1</b> Server, nur dieser</li>\n"
                       "<li><b>4</b> Spieler gesehen auf diesem Server</li>\n"
                       "<li><b>50,0 %</b> Cheater unter den Spielern auf diesem Server</li>\n"
                       "</ul>\n"))
      << seite();
}

TEST_F(report_listenseite_run, failures_and_holds_as_for_every_output) {
  // A directory in its place: the failure line, status 2, the ban file written.
  ::mkdir((dir.root() + "/www/statistik/liste.htm").c_str(), 0755);
  run_result r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2);
  const std::string pfad = dir.root() + "/www/statistik/liste.htm";
  EXPECT_TRUE(ends_with(r.out, " -> Erstelle Listenseite...FEHLER: " + pfad +
                                   " konnte nicht geschrieben werden (ist ein Verzeichnis)\n\n"))
      << r.out;
  EXPECT_TRUE(contains(dir.read("pvban.cfg"), "banid 0.0 4711\n"));
  // The check run finds it without writing.
  r = dir.run_with_threads(1, {"-check"});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(contains(r.out, pfad + " kann nicht geschrieben werden (ist ein Verzeichnis)"))
      << r.out;
  ::rmdir(pfad.c_str());

  // An unban list that cannot be read holds the page back with the ban file.
  dir.write("www/statistik/liste.htm", "alte Seite\n");
  ::mkdir((dir.root() + "/pvunban.txt").c_str(), 0755);
  r = dir.run_with_threads(1);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.out, " -> Erstelle Listenseite...FEHLER: " + pfad +
                                  " konnte nicht geschrieben werden (../pvunban.txt: "))
      << r.out;
  EXPECT_EQ(seite(), "alte Seite\n");
}

// With a ban store the page lists every ban of the network, each with its
// server, its violations over all servers and its latest sighting; a ban
// lifted in the store waits behind the toggle. Its figures are the
// network's: both servers' players and cheaters, each server's last run.
class report_listenseite_netz : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
  }
  teststore store{GetParam()};
};

TEST_P(report_listenseite_netz, lists_every_ban_of_the_store) {
  serverdir a, b;
  a.write("pvconfig.txt", "servername Alpha\ndatenbank " + store.wert() + "\n");
  a.write("logs/L0726000.log", violation_line("Kessel", "1", "4711", "07/26/2002 - 12:34:56") +
                                   violation_line("Kessel", "1", "4711", "07/26/2002 - 20:00:00") +
                                   connection_line("4711") + connection_line("1001") +
                                   connection_line("1002"));
  b.write("pvconfig.txt",
          "servername Beta\ndatenbank " + store.wert() + "\nlistenseite ../liste.htm\n");
  b.write("logs/L0727000.log", violation_line("Zwo", "2", "STEAM_0:1:5", "07/27/2002 - 10:00:00") +
                                   violation_line("Kessel", "1", "4711", "07/27/2002 - 11:00:00") +
                                   connection_line("STEAM_0:1:5") + connection_line("4711") +
                                   connection_line("2001") + connection_line("2002"));
  ASSERT_EQ(a.run_with_threads(1).status, 0);
  const run_result r = b.run_with_threads(1);
  ASSERT_EQ(r.status, 0) << r.out;
  // The console keeps this server's own figures.
  EXPECT_TRUE(contains(r.out, " --> von 4 versch. Spielern haben 2 gecheatet")) << r.out;
  std::string page = b.read("liste.htm");
  // The ban as the store first saw it, on Alpha, with all three violations.
  EXPECT_TRUE(contains(
      page, "<tr><td>26.07.2002 12:34<td>Kessel<td>4711<td>Alpha<td>3<td>27.07.2002 11:00\n"))
      << page;
  EXPECT_TRUE(contains(page, "<td>Zwo<td><a href=76561197960265739 title=[U:1:11]>STEAM_0:1:5</a>"
                             "<td>Beta<td>1<td>27.07.2002 10:00\n"));
  // 3 + 4 players, 1 + 2 cheaters.
  const std::string netzzahlen =
      "<li><b>2</b> Server im Netz</li>\n<li><b>7</b> Spieler gesehen im Netz</li>\n"
      "<li><b>42,9 %</b> Cheater unter den Spielern im Netz</li>\n</ul>\n";
  EXPECT_TRUE(
      contains(page, "<ul class=\"zahlen\">\n<li><b>2</b> Bans im Netz</li>\n" + netzzahlen))
      << page;

  ASSERT_EQ(b.run_with_threads(1, {"-entbannen", "4711", "Fehlalarm"}).status, 0);
  ASSERT_EQ(b.run_with_threads(1).status, 0);
  page = b.read("liste.htm");
  EXPECT_TRUE(contains(page, "<tr class=x><td>26.07.2002 12:34<td>Kessel<td>4711<td>Alpha<td>"))
      << page;
  EXPECT_TRUE(contains(
      page, "<li><b>1</b> Bans im Netz</li>\n<li><b>1</b> aufgehoben im Netz</li>\n" + netzzahlen))
      << page;

  // A store that cannot be reached: the page keeps the network's rows and
  // figures of the last run that reached it.
  b.write("pvconfig.txt", "servername Beta\ndatenbank " +
                              std::string(store.postgres() ? "postgresql:///x?host=/nirgends"
                                                           : b.root() + "/kein/store.db") +
                              "\nlistenseite ../liste.htm\n");
  const run_result weg = b.run_with_threads(1);
  EXPECT_EQ(weg.status, 2) << weg.out;
  EXPECT_TRUE(contains(b.read("liste.htm"), "<li><b>1</b> Bans im Netz</li>\n<li><b>1</b> "
                                            "aufgehoben im Netz</li>\n" +
                                                netzzahlen))
      << b.read("liste.htm");
}

INSTANTIATE_TEST_SUITE_P(store, report_listenseite_netz, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

// The key counts at the line's start only, and there before every other key;
// the option matches only as the whole word and its value is never an option.
TEST(report_listenseite_e2e, setting_and_option) {
  struct linecase {
    const char* line;
    const char* listenseite;
    const char* servername;
  };
  const linecase cases[] = {
      {"listenseite /var/www/servername/bans.htm", "/var/www/servername/bans.htm", ""},
      {"listenseite=../bans.htm", "../bans.htm", ""},
      {"servername Die listenseite", "", "Die listenseite"},
      {" listenseite ../bans.htm", "", ""},
      {"Listenseite ../bans.htm", "", ""},
  };
  for (const linecase& c : cases) {
    run_state_reset();
    loadvalues_from(std::string(c.line) + "\n");
    EXPECT_EQ(pcfg->listenseite, c.listenseite) << c.line;
    EXPECT_EQ(pcfg->servername, c.servername) << c.line;
    EXPECT_TRUE(pcfg->statistik) << c.line;
  }
  run_state_reset();
  loadvalues_from("htmlpfad /var/www/listenseite/\n");
  EXPECT_EQ(pcfg->htmlpfad, "/var/www/listenseite/pvban.htm");
  EXPECT_EQ(pcfg->listenseite, "");
  // The check run's notes know the key too: a usable line, a miswritten one.
  run_state_reset();
  loadvalues_from("listenseite /var/www/statistik/bans.htm\nListenseite x\n");
  ASSERT_EQ(cfghinweise.size(), 1u);
  EXPECT_EQ(cfghinweise[0].zeile, 2);
  EXPECT_EQ(cfghinweise[0].was, cfghinweis::art::falsch_geschrieben);
  EXPECT_EQ(cfghinweise[0].schluessel, "listenseite");

  struct argcase {
    std::vector<std::string> args;
    const char* listenseite;
  };
  const argcase args[] = {
      {{"-listenseite", "../l.htm"}, "../l.htm"},
      {{"-listenseit", "../l.htm"}, ""},
      {{"-listenseiten", "../l.htm"}, ""},
      {{"-listenseite", "-help"}, "-help"},
      {{"-listenseite"}, ""},
  };
  for (const argcase& a : args) {
    run_state_reset();
    std::vector<std::string> words = {"pellmorvane"};
    words.insert(words.end(), a.args.begin(), a.args.end());
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& w : words) argv.push_back(w.data());
    const int argc = static_cast<int>(argv.size());
    // Never help: the value "-help" is no option.
    EXPECT_FALSE(first_pass(argc, argv.data())) << a.args[0];
    second_pass(argc, argv.data());
    EXPECT_EQ(pcfg->listenseite, a.listenseite) << a.args[0];
  }
  run_state_reset();
}

}  // namespace
