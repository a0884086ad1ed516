// Live mode and the nightly runs on one ban file: a stream of live bans while
// the real binary runs again and again, with an unban in between. The writer
// lock and live mode's reading of the file under it keep every ban and the
// unban, whichever of the two writes last.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "live_stream.h"
#include "loglines.h"
#include "rcon_fake.h"
#include "serverdir.h"

namespace {

// The IDs of the ban file's banid lines, in file order.
std::vector<std::string> gebannte(const std::string& datei) {
  std::vector<std::string> ids;
  for (const std::string& l : split_lines(datei))
    if (l.starts_with("banid 0.0 ")) ids.push_back(l.substr(10));
  return ids;
}

TEST(live_laeufe, stream_of_live_bans_during_runs_loses_no_ban_and_no_unban) {
  serverdir dir;
  const std::string pw = "Zk9-geheim-Q";
  dir.write_private("rcon.pw", pw + "\n");
  fake_optionen o;
  o.passwort = pw;
  fake_rcon hl(rconprotokoll::hl, o);
  dir.write("pvconfig.txt", "rconpasswortdatei " + dir.root() +
                                "/rcon.pw\nrcon 127.0.0.1:" + std::to_string(hl.port()) + " hl\n");
  // 900 is lifted halfway, 901 stays banned.
  const std::string log = dir.logs() + "/L0726000.log";
  dir.write("logs/L0726000.log", first_line + violation_line("Entbannt", "2", "900") +
                                     violation_line("Bleibt", "3", "901"));
  ASSERT_EQ(dir.run_with_threads(1).status, 0);
  ASSERT_EQ(gebannte(dir.read("pvban.cfg")), (std::vector<std::string>{"900", "901"}));

  livelauf live(dir);
  ASSERT_TRUE(live.bereit()) << live.ausgabe();
  logsender von("127.0.0.1", live.port());
  constexpr int runden = 20;
  std::set<std::string> erwartet = {"901"};
  for (int i = 0; i < runden; ++i) {
    if (i == runden / 2) dir.write("pvunban.txt", "900\n");
    // The run starts while the stream goes on: the server writes each line
    // to its day log and sends it, the run sweeps the log meanwhile. Every
    // other line reaches the day log only later than any run's sweep (a
    // server that flushes its log late): the ban that live mode appends
    // is then in no run's records, and every run must keep it.
    run_result r;
    std::thread lauf([&] { r = dir.run_with_threads(1); });
    const std::string id = std::to_string(5000 + i);
    const std::string zeile = violation_line("Strom" + std::to_string(i), "7", id);
    if (i % 2 == 0) std::ofstream(log, std::ios::app) << zeile;
    von.zeile(zeile);
    // After the unban an old line of the lifted ID comes too: it bans nobody.
    if (i > runden / 2) von.zeile(violation_line("Entbannt", "2", "900"));
    lauf.join();
    EXPECT_EQ(r.status, 0) << i << "\n" << r.out;
    erwartet.insert(id);
  }
  // One more ban after the last run, appended to the file that run left.
  von.zeile(violation_line("Zuletzt", "8", "6000"));
  erwartet.insert("6000");
  bool alle = false;
  for (int t = 0; t < 500 && !alle; ++t) {
    alle = contains(live.ausgabe(), " -> Live-Bann 6000: ");
    if (!alle) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(alle) << live.ausgabe();
  EXPECT_EQ(live.beenden(SIGTERM), 0);

  const std::string datei = dir.read("pvban.cfg");
  const std::vector<std::string> ids = gebannte(datei);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), erwartet) << datei;
  EXPECT_EQ(ids.size(), erwartet.size()) << datei;  // each once
  EXPECT_TRUE(contains(datei, "//aufgehoben laut ../pvunban.txt\nremoveid 900\n")) << datei;
  // The check run's comparison keeps the live bans as the run would.
  const run_result c = dir.run_with_threads(1, {"-check"});
  EXPECT_TRUE(contains(c.out, " -> Ban-Datei gegenueber ../pvban.cfg: 0 neu, 0 entfernt\n"))
      << c.out;
  // The lifted ID was pushed as lifted and never banned again by live mode.
  const std::vector<std::string> b = hl.befehle();
  EXPECT_EQ(std::count(b.begin(), b.end(), "removeid 900"), 1);
  const auto bann900 = std::find(b.begin(), b.end(), "banid 0 900 kick");
  EXPECT_TRUE(bann900 == b.end() ||
              bann900 < std::find(b.begin(), b.end(), std::string("removeid 900")));
}

}  // namespace
