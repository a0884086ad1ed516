// The threaded sweep: thousands of logs, a huge log among small ones, thread
// counts, mapped logs cut on several threads at once, and logs that vanish or
// shrink while the sweep runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "report/report.h"
#include "scan/logfile.h"
#include "scan/pipeline.h"
#include "scan/sweep.h"
#include "scan_expect.h"
#include "scan_state.h"
#include "serverdir.h"

namespace {

std::string datum_of(int month, int day) {
  char b[22];
  std::snprintf(b, sizeof b, "%02d/%02d/2002 - 12:34:56", month, day);
  return b;
}

// The WON IDs of the ban file's entries, in file order.
std::vector<std::string> banned(const serverdir& d) { return banfile_ids(d.read("pvban.cfg")); }

// A year of small logs, 3,650 of them: every log holds connections and a
// violation, cheaters come back in later logs, so the order in which logs
// are applied shows in the ban file's order and in every count.
TEST(scan_threads, thousands_of_small_logs_in_sweep_order) {
  serverdir d;
  d.write("pvconfig.txt", "statistik ja\n");
  std::vector<std::string> first_seen;
  std::vector<bool> seen(400, false);
  int logs = 0, days = 0;
  for (int m = 1; m <= 12; ++m)
    for (int day = 1; day <= 31; ++day) {
      if ((m * 31 + day) % 31 == 0) continue;  // a day without logs now and then
      ++days;
      for (int c = 0; c < 10; ++c, ++logs) {
        const int who = (logs * 7919) % 397;  // cheaters met again in later logs
        const std::string wonid = std::to_string(100000 + who);
        if (!seen[static_cast<size_t>(who)]) first_seen.push_back(wonid);
        seen[static_cast<size_t>(who)] = true;
        d.write("logs/" + day_log_name(m, day, c),
                connection_line(std::to_string(500000 + logs)) + connection_line(wonid) +
                    violation_line('P' + std::to_string(who), "3", wonid, datum_of(m, day)));
      }
    }
  ASSERT_GT(logs, 3000);
  const run_result r = d.run();  // one thread, then eight, compared
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, sweep_summary(logs, static_cast<int>(first_seen.size()), logs, days)))
      << r.out;
  EXPECT_EQ(banned(d), first_seen);
  // Players: one new ID in every log, and the cheaters.
  EXPECT_TRUE(contains(r.out, " --> von " +
                                  std::to_string(logs + static_cast<int>(first_seen.size())) +
                                  " versch. Spielern haben "))
      << r.out;
  for (int threads : {2, 3, 64}) {
    const run_result other = d.run_with_threads(threads);
    EXPECT_EQ(other.out, r.out) << threads << " threads";
    EXPECT_EQ(other.status, r.status);
    EXPECT_EQ(banned(d), first_seen) << threads << " threads";
  }
}

// One log of 24 MiB, mapped by any thread, between small ones that are read:
// its violations and players land between those of its neighbours.
TEST(scan_threads, huge_log_among_small_ones) {
  serverdir d;
  d.write("pvconfig.txt", "statistik ja\n");
  for (int c = 0; c < 20; ++c)
    d.write("logs/" + day_log_name(7, 1, c),
            violation_line("Small", "1", std::to_string(2000 + c)) +
                connection_line(std::to_string(3000 + c)));
  std::string huge = violation_line("HugeFirst", "2", "9001");
  const std::string filler = connection_line("4711") + connection_line("4712");
  while (huge.size() < (24u << 20)) huge += filler;
  huge += violation_line("HugeLast", "2", "9002") + violation_line("Again", "2", "2000");
  d.write("logs/" + day_log_name(7, 1, 20), huge);
  for (int c = 21; c < 40; ++c)
    d.write("logs/" + day_log_name(7, 1, c),
            violation_line("Small", "1", std::to_string(2000 + c)));
  const run_result r = d.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, sweep_summary(42, 41, 40, 1))) << r.out;
  std::vector<std::string> want;
  want.reserve(41);
  for (int c = 0; c < 20; ++c) want.emplace_back(std::to_string(2000 + c));
  want.emplace_back("9001");
  want.emplace_back("9002");
  for (int c = 21; c < 40; ++c) want.emplace_back(std::to_string(2000 + c));
  EXPECT_EQ(banned(d), want);
  const run_result four = d.run_with_threads(4);
  EXPECT_EQ(four.out, r.out);
}

// The thread count: a number from 1 to 256; anything else leaves the default.
TEST(scan_threads, thread_count_from_the_environment) {
  struct restore {
    ~restore() { unsetenv("PELLMORVANE_THREADS"); }
  } restore_env;
  unsetenv("PELLMORVANE_THREADS");
  const int fallback = sweep_threads();
  EXPECT_GE(fallback, 1);
  const struct {
    const char* value;
    int threads;
  } cases[] = {{"1", 1},
               {"8", 8},
               {"256", 256},
               {"257", fallback},
               {"0", fallback},
               {"", fallback},
               {"-2", fallback},
               {"4x", fallback},
               {" 4", fallback},
               {"0004", fallback},
               {"99999999999", fallback}};
  for (const auto& c : cases) {
    setenv("PELLMORVANE_THREADS", c.value, 1);
    EXPECT_EQ(sweep_threads(), c.threads) << "'" << c.value << "'";
  }
}

// Writes an 8 MiB log of violations and cuts it to its first two lines after
// it was opened and sized, as a rotation would; the open log is returned.
openlog cut_log(const std::string& path) {
  const std::string line = violation_line("Nick", "12", "345678");
  const size_t size = 8u << 20;  // mapped by any thread
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(out, 0);
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += line;
  for (size_t at = 0; at + chunk.size() <= size; at += chunk.size())
    EXPECT_EQ(write(out, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  close(out);
  openlog l;
  EXPECT_TRUE(log_open(path.c_str(), l));
  EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(2 * line.size())), 0);
  return l;
}

// Each thread guards its own mapping: cut logs scanned on four threads at
// once each read zeros where their lost pages were.
TEST(scan_threads, mapped_logs_cut_on_several_threads_at_once) {
  const std::string dir = make_temp_dir("pvcut");
  constexpr int n = 4;
  std::vector<openlog> open_logs;
  open_logs.reserve(n);
  for (int i = 0; i < n; ++i) open_logs.push_back(cut_log(dir + "/L072600" + std::to_string(i)));
  std::vector<logresult> results(n);
  std::vector<char> mapped(n, 0);  // one byte each: the threads write them at once
  std::vector<std::thread> threads;
  threads.reserve(n);
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      openlog& l = open_logs[static_cast<size_t>(i)];
      scanlog_into(log_bytes(l, map_bytes), true, results[static_cast<size_t>(i)]);
      mapped[static_cast<size_t>(i)] = l.map != nullptr ? 1 : 0;
      log_close(l);
    });
  for (std::thread& t : threads) t.join();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(mapped[static_cast<size_t>(i)], 1) << i;
    EXPECT_EQ(results[static_cast<size_t>(i)].violation_count(), 2u) << i;
  }
}

// Logs removed, cut and written again while eight threads sweep them: the
// run ends normally and counts no more than the directory can hold.
TEST(scan_threads, logs_vanish_and_shrink_during_the_sweep) {
  serverdir d;
  d.write("pvconfig.txt", "statistik ja\n");
  std::vector<std::string> names;
  std::string big;
  while (big.size() < (5u << 20)) big += violation_line("Big", "1", "777") + connection_line("1");
  for (int day = 1; day <= 28; ++day)
    for (int c = 0; c < 40; ++c) {
      names.push_back(d.logs() + "/" + day_log_name(3, day, c));
      d.write("logs/" + day_log_name(3, day, c),
              day % 7 == 0 && c % 13 == 5
                  ? big
                  : violation_line("N", "1", std::to_string(day * 100 + c)));
    }
  std::atomic<bool> running{true};
  std::thread spoiler([&] {
    // Until the run ends: removes logs, cuts them, writes them again, and
    // cuts the big ones and lets them grow back (as zeros).
    std::error_code ec;
    for (size_t round = 0; running; ++round)
      for (size_t i = names.size(); running && i-- > 0;) {
        const bool is_big = std::filesystem::file_size(names[i], ec) >= (4u << 20);
        switch ((i + round) % 4) {
          case 0:
            if (!is_big) std::filesystem::remove(names[i], ec);
            break;
          case 1: std::filesystem::resize_file(names[i], 40, ec); break;
          case 2:
            if (!is_big)
              d.write("logs/" + names[i].substr(names[i].size() - 12),
                      violation_line("M", "1", "5"));
            break;
          default:
            if (is_big || std::filesystem::file_size(names[i], ec) == 40)
              std::filesystem::resize_file(names[i], 5u << 20, ec);
            break;
        }
      }
  });
  const run_result r = d.run_with_threads(8);
  running = false;
  spoiler.join();
  EXPECT_EQ(r.status, 0);
  // Logs removed while the sweep ran may leave others of their day untried;
  // that warning is all standard error may hold.
  EXPECT_EQ(r.err, problem_lines(r.out));
  for (const std::string& l : split_lines(r.err))
    EXPECT_TRUE(l.starts_with("pellmorvane: WARNUNG: ") && contains(l, " Logs nicht gelesen, "))
        << l;
  const size_t at = r.out.find(" -> Es wurden ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The four numbers of the summary line, in their order.
  std::vector<long> numbers;
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  for (const char* p = line.c_str(); *p != '\0';) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end != p && *p >= '0' && *p <= '9') {
      numbers.push_back(v);
      p = end;
    } else {
      ++p;
    }
  }
  ASSERT_EQ(numbers.size(), 4u) << line;
  EXPECT_EQ(line, sweep_summary(static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                                static_cast<int>(numbers[2]), static_cast<int>(numbers[3]))
                      .substr(0, line.size()));
  const long violations = numbers[0], cheaters = numbers[1], logs = numbers[2], days = numbers[3];
  EXPECT_LE(logs, static_cast<long>(names.size()));
  EXPECT_LE(days, 28);
  EXPECT_LE(cheaters, violations);
  EXPECT_LE(static_cast<long>(banned(d).size()), cheaters);
}

// Writes the file's pages out and drops them from the page cache (no
// privileges needed).
void drop_pages(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fdatasync(fd), 0);
  ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  close(fd);
}

bool in_memory(const std::string& path) {
  openlog l;
  const bool in = log_open(path.c_str(), l) && log_in_memory(l);
  log_close(l);
  return in;
}

// A source that pushes logs by name and, after the first, holds the sweep
// until the logs after it are in memory (or ten seconds have passed), so that
// only the read-ahead can have read them.
class holding_source final : public pipeline_source {
public:
  explicit holding_source(const std::vector<std::string>& paths) : paths_(paths) {}
  bool step(pipeline& in) override {
    if (pushed_ == 1) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      auto all_in = [this] {
        for (size_t i = 1; i < paths_.size(); ++i)
          if (i != unknown && !in_memory(paths_[i])) return false;
        return true;
      };
      while (!(read_ahead_ = all_in()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (pushed_ == paths_.size()) return false;
    in.push_named(paths_[pushed_++].c_str());
    return true;
  }
  void text(std::string_view /*bytes*/) override {}
  void scanned(const char* name, const logresult& r, int err) override {
    scanned_.push_back(std::string(name) + " " + std::to_string(r.violation_count()) + " " +
                       std::to_string(err));
  }
  void mark(int /*tag*/) override {}
  void gone() override { ADD_FAILURE() << "no log is gone"; }

  static constexpr size_t unknown = 6;  // the one log not named to the read-ahead
  const std::vector<std::string>& paths_;
  size_t pushed_ = 0;
  bool read_ahead_ = false;
  std::vector<std::string> scanned_;
};

// Logs the sweep has not reached yet are read into memory meanwhile, a name
// that is not there or not known among them; the logs are scanned as they
// are, in order.
TEST(scan_threads, logs_to_come_are_read_ahead) {
  const std::string dir = make_temp_dir("pvahead");
  std::vector<std::string> paths, want;
  for (int c = 0; c < 24; ++c) {
    paths.push_back(dir + "/" + day_log_name(7, 26, c));
    std::string bytes;
    for (int v = 0; v <= c; ++v) bytes += violation_line("Nick", "12", std::to_string(1000 + v));
    while (bytes.size() < (256u << 10)) bytes += connection_line(std::to_string(bytes.size()));
    std::ofstream(paths.back(), std::ios::binary) << bytes;
    drop_pages(paths.back());
    want.push_back(paths.back() + " " + std::to_string(c + 1) + " 0");
  }
  if (in_memory(paths[1])) GTEST_SKIP() << "the test directory's pages cannot be dropped";
  std::vector<std::string> names = paths;
  names.insert(names.begin() + 5, "");
  names.insert(names.begin() + 9, dir + "/L0726999.log");
  names[7] = "";  // paths[holding_source::unknown]
  holding_source src(paths);
  {
    pipeline p(4, false, src);
    p.read_ahead(names);
    p.run();
  }
  EXPECT_TRUE(src.read_ahead_);
  EXPECT_EQ(src.scanned_, want);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A read log tells whether it came from the page cache alone; one whose
// pages were dropped is read whole all the same.
TEST(scan_threads, read_log_tells_whether_it_was_in_memory) {
  const std::string dir = make_temp_dir("pvcached");
  const std::string path = dir + "/L0726000.log";
  std::string bytes;
  while (bytes.size() < (1u << 20))
    bytes += violation_line("Nick", "12", std::to_string(bytes.size()));
  {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  openlog l;
  ASSERT_TRUE(log_open(path.c_str(), l));
  EXPECT_TRUE(log_in_memory(l));
  EXPECT_EQ(log_bytes(l, map_bytes), bytes);
  EXPECT_TRUE(l.cached);
  EXPECT_EQ(log_close(l), 0);
  drop_pages(path);
  ASSERT_TRUE(log_open(path.c_str(), l));
  EXPECT_FALSE(log_in_memory(l));
  EXPECT_EQ(log_bytes(l, map_bytes), bytes);
  EXPECT_FALSE(l.cached);
  EXPECT_EQ(log_close(l), 0);
  ASSERT_TRUE(log_open(path.c_str(), l));
  EXPECT_TRUE(log_in_memory(l));  // the read brought it back
  EXPECT_EQ(log_close(l), 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Sweeps the working directory in-process over `listing` (a fresh one when
// null) with `threads` threads, from a fresh run state: the console text, then
// the records and the counts.
std::string sweep_here(const logdir* listing, int threads) {
  run_state_reset();
  setenv("PELLMORVANE_THREADS", std::to_string(threads).c_str(), 1);
  std::string text;
  {
    cout_capture console;
    if (listing != nullptr)
      logcheck_with(*listing);
    else
      logcheck();
    text = console.text();
  }
  unsetenv("PELLMORVANE_THREADS");
  for (const cheater* c = start; c != nullptr && c != listenende; c = c->next)
    text += c->wonid + " " + c->logname + "\n";
  text += std::to_string(logs) + " logs, " + std::to_string(gefundeneWonID) + " players\n";
  run_state_reset();
  return text;
}

// Logs removed after the listing was read, while the sweep hands logs over by
// name: each gone one sends the sweep back to where it stood before it, so the
// run is the one of a sweep that tried every name on the directory as it is.
// The gone logs end a run of ten, start a day, and make up a whole day.
TEST(scan_threads, logs_gone_after_the_listing_was_read) {
  const std::string dir = make_temp_dir("pvgone");
  std::error_code ec;
  const std::filesystem::path was = std::filesystem::current_path(ec);
  std::filesystem::current_path(dir, ec);
  for (int day = 1; day <= 12; ++day)
    for (int c = 0; c < 30; ++c) {
      const std::string id = std::to_string(10000 + day * 100 + c);
      std::ofstream(day_log_name(3, day, c))
          << connection_line(std::to_string(50000 + day * 100 + c)) + connection_line(id) +
                 violation_line("P" + id, "3", id, datum_of(3, day));
    }
  logdir stale;
  stale.read();
  for (int c : {12, 25}) std::filesystem::remove(day_log_name(3, 5, c));
  std::filesystem::remove(day_log_name(3, 9, 0));
  for (int c = 0; c < 30; ++c) std::filesystem::remove(day_log_name(3, 12, c));
  const std::string want = sweep_here(nullptr, 1);
  for (int threads : {2, 4, 8}) EXPECT_EQ(sweep_here(&stale, threads), want) << threads;
  std::filesystem::current_path(was, ec);
  std::filesystem::remove_all(dir, ec);
  EXPECT_NE(want.find(" --> 307 Logs an 11 Tagen gescannt"), std::string::npos) << want;
}

}  // namespace
