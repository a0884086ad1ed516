// Micro-benchmarks of the log scanner: scanlog() over generated logs held in
// memory, ordinary traffic, each hostile shape and crafted violation lines, at
// sizes four times apart.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <string>

#include "gen_core.h"
#include "registry/cheaterlist.h"
#include "registry/playerset.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/scanner.h"
#include "support/reference.h"

namespace {

struct logcase {
  const char* name;
  genmode mode;
  int64_t log_size;       // ordinary lines
  int64_t hugeword_size;  // hugeword mode only
  bool statistik;
};

// One log is kept at a time: the cases run in order, so each is made once.
const std::string& log_for(const logcase& c) {
  static std::string key;
  static std::string log;
  std::string want = std::string(c.name);
  if (want != key) {
    log.clear();
    log.shrink_to_fit();
    genparams p;
    p.mode = c.mode;
    p.log_size = c.log_size;
    p.hugeword_size = c.hugeword_size;
    log = gen_one_log(p);
    key = want;
  }
  return log;
}

// A run starts with an empty cheater list and no player table.
void fresh_run() { run_state_reset(); }

// Times scans of one log, each from a fresh run, and reports its size and what
// the last scan found; the players counter only where `players` asks for it.
void time_scans(benchmark::State& state, const std::string& log, bool statistik, bool players) {
  pcfg->statistik = statistik;
  pcfg->debug = false;
  int64_t violations = 0, cheaters = 0, found = 0;
  for (auto _ : state) {
    (void)_;
    state.PauseTiming();
    fresh_run();
    state.ResumeTiming();
    scanlog(log, "L0726000.log");
    benchmark::ClobberMemory();
    violations = anzahlcheater;
    cheaters = verschcheater;
    found = gefundeneWonID;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(log.size()));
  state.counters["MiB"] = static_cast<double>(log.size()) / (1 << 20);
  state.counters["violations"] = static_cast<double>(violations);
  state.counters["cheaters"] = static_cast<double>(cheaters);
  if (players) state.counters["players"] = static_cast<double>(found);
  fresh_run();
}

void scan(benchmark::State& state, logcase c) { time_scans(state, log_for(c), c.statistik, true); }

constexpr int64_t KiB = 1 << 10;
constexpr int64_t MiB = 1 << 20;

const logcase cases[] = {
    // One day log as the server writes it (in cache), and long ones from memory.
    {"realistic/150K", genmode::realistic, 150 * KiB, 0, true},
    {"realistic/16M", genmode::realistic, 16 * MiB, 0, true},
    {"realistic/64M", genmode::realistic, 64 * MiB, 0, true},
    {"realistic/64M/nostats", genmode::realistic, 64 * MiB, 0, false},

    {"steam/16M", genmode::steam, 16 * MiB, 0, true},
    {"steam/64M", genmode::steam, 64 * MiB, 0, true},
    // A violation every hundred lines and no server word after any of them.
    {"noserver/16M", genmode::noserver, 16 * MiB, 0, true},
    {"noserver/64M", genmode::noserver, 64 * MiB, 0, true},
    // One word without whitespace, with violation bait glued in, before the server word.
    {"hugeword/64M", genmode::hugeword, 1 * MiB, 64 * MiB, true},
    {"hugeword/256M", genmode::hugeword, 1 * MiB, 256 * MiB, true},
    // A violation every fourth line; the first 30,000 cheaters all differ.
    {"cheaters/16M", genmode::cheaters, 16 * MiB, 0, true},
    {"cheaters/64M", genmode::cheaters, 64 * MiB, 0, true},
    // Connection-heavy traffic, nearly every ID new: 2,000,000 distinct at 512M.
    {"players/128M", genmode::players, 128 * MiB, 0, true},
    {"players/512M", genmode::players, 512 * MiB, 0, true},
};

// Violation lines crafted against the walks: every line's fields must come from
// that line alone, so each costs its own length wherever it stands in the log.
enum class crafted {
  // The search from P + 50 starts inside "xserver.", so R - 55 is P + 2, and
  // the line holds no '<' for the WON ID walk to find: 90 bytes a line. A
  // first violation without a server word on its line, and a "server." on the
  // log's last line, put that walk far behind every later one.
  backwalk,
  // A WON ID field opened by '<' that no '>' in the log closes.
  unclosed,
};

struct craftcase {
  const char* name;
  crafted kind;
  int lines;
};

std::string crafted_log(const craftcase& c) {
  std::string line = "L 07/26/2002 - 12:00:00: Secure: ";
  std::string log;
  if (c.kind == crafted::backwalk) {
    line += std::string(81 - line.size(), 'a') + "xserver.\n";
    log = "L 07/26/2002 - 11:59:59: Secure: \"Lead\" was caught\n";
  } else {
    line += "\"Nick<1<4711    was caught by the cheat check on this game server.\n";
  }
  log.reserve(line.size() * static_cast<size_t>(c.lines + 1));
  for (int i = 0; i < c.lines; ++i) log += line;
  if (c.kind == crafted::backwalk) log += "L 07/26/2002 - 12:00:01: the end of this game server.\n";
  return log;
}

void scan_crafted(benchmark::State& state, craftcase c) {
  time_scans(state, crafted_log(c), true, false);
}

const craftcase craftcases[] = {
    {"backwalk/80K", crafted::backwalk, 80000},   {"backwalk/320K", crafted::backwalk, 320000},
    {"unclosed/10K", crafted::unclosed, 10000},   {"unclosed/40K", crafted::unclosed, 40000},
    {"unclosed/160K", crafted::unclosed, 160000},
};

// Connection lines whose IDs j * P + r share home slots in the table of P
// slots that their count ends in: r in [0, R), j over the signed 32-bit range,
// so the homes of all of them fill one run of slots from 0 on.
// With `spread`, the same count of IDs drawn at random instead, for comparison.
std::string homeslot_log(int connections, bool spread) {
  int64_t p = 0;
  for (int32_t g : hashgroessen)
    if (p == 0 && static_cast<int64_t>(g) * 80 / 100 > connections) p = g;
  const int64_t jmin = INT32_MIN / p + 1, jmax = INT32_MAX / p - 1;
  std::string log;
  log.reserve(static_cast<size_t>(connections) * 80);
  int made = 0;
  uint64_t seed = 4711815;
  for (int64_t r = 0; made < connections; ++r)
    for (int64_t j = jmin; j <= jmax && made < connections; ++j) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      const int64_t id = spread ? static_cast<int32_t>(seed >> 32) : j * p + r;
      if (id == 0) continue;
      log += "L 07/26/2002 - 12:30:01: \"Nick<12><" + std::to_string(id) +
             "><>\" connected, address \"10.0.0.2:27005\"\n";
      ++made;
    }
  return log;
}

void scan_homeslot(benchmark::State& state, int connections, bool spread) {
  time_scans(state, homeslot_log(connections, spread), true, true);
}

}  // namespace

int main(int argc, char** argv) {
  for (const logcase& c : cases) {
    benchmark::RegisterBenchmark((std::string("scanlog/") + c.name).c_str(), scan, c)
        ->Unit(benchmark::kMillisecond);
  }
  for (const craftcase& c : craftcases) {
    benchmark::RegisterBenchmark((std::string("scanlog/crafted/") + c.name).c_str(), scan_crafted,
                                 c)
        ->Unit(benchmark::kMillisecond);
  }
  for (const bool spread : {false, true})
    for (int k : {64, 128, 256, 512}) {
      const std::string name =
          std::string(spread ? "scanlog/random/" : "scanlog/crafted/homeslot/") +
          std::to_string(k) + "K";
      benchmark::RegisterBenchmark(name.c_str(), scan_homeslot, k * 1024, spread)
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
