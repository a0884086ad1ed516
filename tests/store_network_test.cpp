// A network of 20 servers on one ban store, all run at once for 5 rounds,
// some runs killed at random moments: every ban file ends up with the union of
// the network's cheaters minus the unbans, and the store holds every sighting
// exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "loglines.h"
#include "serverdir.h"
#include "storefix.h"

namespace {

constexpr int servers = 20;
constexpr int rounds = 5;
constexpr int pool = 60;

// The account of cheater k, and how server i spells its ID: Steam accounts
// appear in universe 0 on some servers and 1 on others.
std::string account(int k) {
  if (k % 2 == 0) return std::to_string(10000 + k);
  std::string a = std::to_string(k);
  a.insert(a.begin(), 'S');
  return a;
}
std::string id_on(int k, int server) {
  if (k % 2 == 0) return std::to_string(10000 + k);
  return "STEAM_" + std::to_string(server % 2) + ":1:" + std::to_string(k / 2);
}
std::string account_of_id(const std::string& id) {
  if (!id.starts_with("STEAM_")) return id;
  const int z = std::stoi(id.substr(10));
  return std::string(1, 'S') + std::to_string(2 * z + 1);
}

// The cheaters in server i's log of round r: eight of the pool, overlapping
// with the neighbouring servers'; in round 1 the first six servers each
// catch one more, whom no later round sees.
std::vector<int> cheaters(int i, int r) {
  std::vector<int> ks;
  ks.reserve(9);
  for (int j = 0; j < 8; ++j) ks.push_back((i * 3 + r * 11 + j) % pool);
  if (r == 1 && i < 6) ks.push_back(pool + i);
  return ks;
}

std::string round_log(int i, int r) {
  std::string log;
  const std::string datum = "07/" + std::to_string(20 + r) + "/2002 - 12:00:";
  int s = 10;
  for (int k : cheaters(i, r)) {
    log +=
        violation_line("Nick" + std::to_string(k), "1", id_on(k, i), datum + std::to_string(s++));
    // Every third cheater is caught twice in the log.
    if (k % 3 == 0)
      log +=
          violation_line("Nick" + std::to_string(k), "1", id_on(k, i), datum + std::to_string(s++));
  }
  return log;
}

std::string logname(int r) { return "logs/L07" + std::to_string(20 + r) + "000.log"; }

// The accounts a ban file bans, and those it lifts.
void read_banfile(const std::string& cfg, std::set<std::string>* banned,
                  std::set<std::string>* lifted) {
  for (const std::string& l : split_lines(cfg)) {
    if (l.starts_with("banid 0.0 ")) banned->insert(account_of_id(l.substr(10)));
    if (l.starts_with("removeid ")) lifted->insert(account_of_id(l.substr(9)));
  }
}

class store_network : public ::testing::TestWithParam<const char*> {};

TEST_P(store_network, twenty_servers_at_once_lose_nothing_even_when_killed) {
  teststore store(GetParam());
  if (!store.skip().empty()) GTEST_SKIP() << store.skip();
  std::vector<std::unique_ptr<serverdir>> dirs;
  for (int i = 0; i < servers; ++i) {
    dirs.push_back(std::make_unique<serverdir>());
    dirs[i]->write("pvconfig.txt",
                   "servername Server " + std::to_string(i) + "\ndatenbank " + store.wert() + "\n");
  }
  std::mt19937 rng(20);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed repeats the test
  // Three of those that only round 1 holds are unbanned after it.
  const std::vector<int> unbanned = {pool, pool + 2, pool + 5};

  int killed = 0;
  for (int r = 1; r <= rounds; ++r) {
    for (int i = 0; i < servers; ++i) dirs[i]->write(logname(r), round_log(i, r));
    // Rounds 2 to 4 kill a third of the runs at a random moment.
    const bool killing = r >= 2 && r <= 4;
    // Round 1 finds no store: its twenty runs create the schema together.
    const std::string before_bans = r == 1 ? "0" : store.raw("SELECT count(*) FROM pv_ban");
    const std::string before_seen = r == 1 ? "0" : store.raw("SELECT count(*) FROM pv_sichtung");
    std::vector<std::thread> runs;
    runs.reserve(servers);
    std::vector<run_result> results(servers);
    for (int i = 0; i < servers; ++i) {
      runopts how;
      if (killing && i % 3 == 0) how.timeout_ms = static_cast<int>(rng() % 60);
      runs.emplace_back(
          [&, i, how] { results[i] = run_program(dirs[i]->logs(), {PV_BINARY}, how); });
    }
    for (std::thread& t : runs) t.join();
    for (int i = 0; i < servers; ++i) {
      killed += results[i].timed_out ? 1 : 0;
      if (!results[i].timed_out) {
        EXPECT_EQ(results[i].status, 0) << "round " << r << ", server " << i << "\n"
                                        << results[i].out;
      }
    }
    // Readable after the kills, and nothing recorded before them is gone.
    if (!store.postgres()) {
      EXPECT_EQ(store.raw("PRAGMA integrity_check"), "ok");
    }
    EXPECT_GE(std::stoi(store.raw("SELECT count(*) FROM pv_ban")), std::stoi(before_bans));
    EXPECT_GE(std::stoi(store.raw("SELECT count(*) FROM pv_sichtung")), std::stoi(before_seen));
    if (r == 1)
      for (int k : unbanned) {
        const run_result u = dirs[0]->run_with_threads(1, {"-entbannen", id_on(k, 0), "Test"});
        EXPECT_EQ(u.status, 0) << u.out;
      }
  }

  EXPECT_GT(killed, 0) << "no run was killed";

  // One more round that nobody interrupts writes every ban file from the final store.
  std::vector<std::thread> runs;
  runs.reserve(servers);
  for (int i = 0; i < servers; ++i)
    runs.emplace_back([&, i] { EXPECT_EQ(dirs[i]->run_with_threads(1).status, 0); });
  for (std::thread& t : runs) t.join();

  std::set<std::string> all, lifted;
  std::map<std::pair<std::string, int>, int> seen;  // (account, server): violations
  for (int i = 0; i < servers; ++i)
    for (int r = 1; r <= rounds; ++r)
      for (int k : cheaters(i, r)) {
        all.insert(account(k));
        seen[{account(k), i}] += k % 3 == 0 ? 2 : 1;
      }
  for (int k : unbanned) lifted.insert(account(k));
  std::set<std::string> expected;
  std::set_difference(all.begin(), all.end(), lifted.begin(), lifted.end(),
                      std::inserter(expected, expected.end()));
  for (int i = 0; i < servers; ++i) {
    std::set<std::string> banned, removed;
    read_banfile(dirs[i]->read("pvban.cfg"), &banned, &removed);
    EXPECT_EQ(banned, expected) << "server " << i;
    EXPECT_EQ(removed, lifted) << "server " << i;
  }
  // Every sighting once, with the violations of its server's logs.
  int64_t total = 0;
  for (const auto& [key, n] : seen) total += n;
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_sichtung"), std::to_string(seen.size()));
  EXPECT_EQ(store.raw("SELECT sum(verstoesse) FROM pv_sichtung"), std::to_string(total));
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_ban"), std::to_string(all.size()));
}

// Twenty first runs at the same moment on one new store, each with 1,500
// cheaters of its own: every run waits its turn for the write lock, none
// fails, and every ban file holds the whole network.
TEST_P(store_network, twenty_first_runs_at_once_all_succeed) {
  teststore store(GetParam());
  if (!store.skip().empty()) GTEST_SKIP() << store.skip();
  constexpr int own = 1500;
  std::vector<std::unique_ptr<serverdir>> dirs;
  for (int i = 0; i < servers; ++i) {
    dirs.push_back(std::make_unique<serverdir>());
    dirs[i]->write("pvconfig.txt",
                   "servername Server " + std::to_string(i) + "\ndatenbank " + store.wert() + "\n");
    std::string log;
    log.reserve(static_cast<size_t>(own) * 120);
    for (int j = 0; j < own; ++j) {
      char datum[32], nick[16], id[16];
      std::snprintf(datum, sizeof datum, "07/26/2002 - %02d:%02d:%02d", 10 + j / 3600, j / 60 % 60,
                    j % 60);
      std::snprintf(nick, sizeof nick, "N%d", j);
      std::snprintf(id, sizeof id, "%d", 2000000 + i * own + j);
      log += violation_line(nick, "1", id, datum);
    }
    dirs[i]->write("logs/L0726000.log", log);
  }
  std::vector<run_result> results(servers);
  std::vector<std::thread> runs;
  runs.reserve(servers);
  for (int i = 0; i < servers; ++i)
    runs.emplace_back([&, i] { results[i] = dirs[i]->run_with_threads(1); });
  for (std::thread& t : runs) t.join();
  for (int i = 0; i < servers; ++i) {
    EXPECT_EQ(results[i].status, 0) << "server " << i << "\n" << results[i].out;
    EXPECT_EQ(results[i].err, "") << "server " << i;
  }
  const std::string total = std::to_string(servers * own);
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_sichtung"), total);
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_ban"), total);
  EXPECT_EQ(store.raw("SELECT count(DISTINCT aktiv_an) FROM pv_ban"), total);
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_ereignis WHERE was = 'sichtung'"), total);
  // Each ban's event is its sighting's, and every server's bans keep the
  // order of its log.
  EXPECT_EQ(store.raw("SELECT count(*) FROM pv_ban b JOIN pv_ereignis e ON e.nr = b.aktiv_an "
                      "AND e.art = b.art AND e.konto = b.konto AND e.server = b.server"),
            total);
  EXPECT_EQ(store.raw("SELECT count(*) FROM (SELECT konto, lag(konto) OVER (PARTITION BY server "
                      "ORDER BY nr) AS vor FROM pv_ban) t WHERE CAST(vor AS BIGINT) > "
                      "CAST(konto AS BIGINT)"),
            "0");
  // The next run of any server writes the whole network.
  ASSERT_EQ(dirs[0]->run_with_threads(1).status, 0);
  const std::string cfg = dirs[0]->read("pvban.cfg");
  size_t bans = 0;
  for (size_t at = cfg.find("banid 0.0 "); at != std::string::npos;
       at = cfg.find("banid 0.0 ", at + 1))
    ++bans;
  EXPECT_EQ(bans, static_cast<size_t>(servers * own));
}

INSTANTIATE_TEST_SUITE_P(store, store_network, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
