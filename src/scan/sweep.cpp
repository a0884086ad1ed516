// The log sweep: tries every day-log name in calendar order, scans each log that
// opens, and prints the progress of each month and the summary of the sweep.
#include "scan/sweep.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "run/fehlergrund.h"
#include "run/run_state.h"
#include "scan/logfile.h"
#include "scan/scanner.h"

namespace {

const char* const monatstexte[13] = {
    "",
    " -> Scanne Januar ...",
    " -> Scanne Februar ...",
    " -> Scanne Maerz ...",
    " -> Scanne April ...",
    " -> Scanne Mai ...",
    " -> Scanne Juni ...",
    " -> Scanne Juli ...",
    " -> Scanne August ...",
    " -> Scanne September ...",
    " -> Scanne Oktober ...",
    " -> Scanne November ...",
    " -> Scanne Dezember ...",
};

constexpr int max_threads = 256;

// Without PELLMORVANE_THREADS: half the cores this process may run on, at
// most eight. Half leaves a busy game server beside it its cores; beyond
// eight the copies out of the page cache wait on each other and on memory,
// and a year of logs is no faster.
int default_threads() {
  cpu_set_t cpus;
  const int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
  return std::clamp(n / 2, 1, 8);
}
// Logs in flight: each holds an open descriptor and its result. On a cold
// cache the kernel is told to read every one of them at once, which keeps the
// disk busy even with few threads.
constexpr size_t min_window = 64;

// In progress text: where the month's result line begins, the lines of the
// month's logs that could not be read are printed, so they break no line of dots.
constexpr char fehlerstelle = '\x01';

// Why the ban file and the page stay as they are when a log could not be read:
// rebuilt from an incomplete sweep, the ban file would unban its cheaters.
constexpr const char* grund_logs_unvollstaendig = "Logs unvollstaendig";

// One log in flight: opened by the sweep, scanned by any thread, applied by
// the sweep in its order.
struct job {
  openlog log;
  char name[13] = {};
  std::string before;  // progress text that stands before the log's results
  logresult result;
  int err = 0;          // why the log could not be read whole, 0 when it could
  bool cached = false;  // it was read from the page cache alone
  bool done = false;
};

// Scans the logs that the sweep finds and applies their results to the run
// state strictly in the order they were found, so that every output is the
// one of a sweep that scans each log itself. Logs are scanned by worker
// threads and, while it waits for them, by the sweep's own thread; a fixed
// number of logs is in flight, so memory does not grow with the directory.
// With one thread there are no workers and every log is scanned and applied
// as soon as it is found.
class logscanner {
public:
  explicit logscanner(int threads)
      : threads_(threads), statistik_(pcfg->statistik),
        ring_(threads > 1 ? std::max<size_t>(min_window, 4 * static_cast<size_t>(threads)) : 0) {}

  logscanner(const logscanner&) = delete;
  logscanner& operator=(const logscanner&) = delete;
  ~logscanner() { stop(); }

  // Progress text: printed at once while no log is in flight, else held back
  // until the logs before it are applied.
  void say(std::string_view text) {
    if (submitted_ == applied_)
      print(text);
    else
      pending_ += text;
  }

  // The log `name`, just opened; the scanner closes it.
  void found(const char* name, openlog& l) {
    if (ring_.empty() || !start()) {
      logresult& r = ring_.empty() ? single_ : ring_[0].result;
      scanlog_into(log_bytes(l, map_alone), statistik_, r);
      const int err = log_close(l);
      apply_log(r, name);
      unreadable(name, err);
      return;
    }
    if (submitted_ - applied_ == ring_.size()) apply_next(true);
    job& j = ring_[submitted_ % ring_.size()];
    j.log = l;
    std::memcpy(j.name, name, sizeof j.name);
    j.before.swap(pending_);
    pending_.clear();
    // Logs to come are read ahead while the ones read lately were not all in
    // memory; in a directory that is, telling the kernel costs the sweep's
    // own thread more than it gains.
    if (cached_run_ < ring_.size()) log_willneed(j.log);
    {
      std::lock_guard<std::mutex> lk(mu_);
      ++submitted_;
    }
    work_.notify_one();
    while (apply_next(false)) {
    }
  }

  // Applies every log still in flight, then the progress text after them.
  void finish() {
    while (apply_next(true)) {
    }
    print(pending_);
    pending_.clear();
    stop();
  }

private:
  static void* worker_main(void* self) {
    static_cast<logscanner*>(self)->work();
    return nullptr;
  }

  // Starts the workers on the first log; false when none would start, and
  // the sweep then scans every log itself.
  bool start() {
    if (started_) return !workers_.empty();
    started_ = true;
    for (int i = 1; i < threads_; ++i) {
      pthread_t t;
      if (pthread_create(&t, nullptr, worker_main, this) != 0) break;
      workers_.push_back(t);
    }
    return !workers_.empty();
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stopping_ = true;
    }
    work_.notify_all();
    for (pthread_t t : workers_) pthread_join(t, nullptr);
    workers_.clear();
  }

  // Prints progress text, with the lines of unreadable logs in their place.
  void print(std::string_view text) {
    for (size_t at = text.find(fehlerstelle); at != std::string_view::npos;
         at = text.find(fehlerstelle)) {
      std::cout << text.substr(0, at) << fehler_;
      fehler_.clear();
      text.remove_prefix(at + 1);
    }
    std::cout << text;
  }

  // A log that is there but could not be read whole is reported, and the run
  // keeps its outputs; the sweep goes on as if it had been read.
  void unreadable(const char* name, int err) {
    if (err == 0) return;
    fehler_ +=
        std::string(" -> FEHLER: ") + name + " nicht lesbar (" + fehlergrund(err, false) + ")\n";
    ausgaben_sperre = grund_logs_unvollstaendig;
  }

  void scan(job& j) {
    scanlog_into(log_bytes(j.log, map_shared), statistik_, j.result);
    j.cached = j.log.cached;
    j.err = log_close(j.log);
    {
      std::lock_guard<std::mutex> lk(mu_);
      j.done = true;
    }
    done_.notify_one();
  }

  void work() {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lk(mu_);
        work_.wait(lk, [this] { return stopping_ || taken_ < submitted_; });
        if (taken_ == submitted_) return;
        i = taken_++;
      }
      scan(ring_[i % ring_.size()]);
    }
  }

  // Applies the oldest log in flight once it is scanned; with `wait`, waits
  // for it, scanning logs that no worker has taken yet meanwhile.
  bool apply_next(bool wait) {
    if (applied_ == submitted_) return false;
    job& j = ring_[applied_ % ring_.size()];
    for (;;) {
      std::unique_lock<std::mutex> lk(mu_);
      if (j.done) {
        j.done = false;
        break;
      }
      if (!wait) return false;
      if (taken_ < submitted_) {
        const size_t i = taken_++;
        lk.unlock();
        scan(ring_[i % ring_.size()]);
        continue;
      }
      done_.wait(lk, [&j] { return j.done; });
    }
    cached_run_ = j.cached ? cached_run_ + 1 : 0;
    print(j.before);
    apply_log(j.result, j.name);
    unreadable(j.name, j.err);
    ++applied_;
    return true;
  }

  const int threads_;
  const bool statistik_;
  std::vector<job> ring_;
  logresult single_;
  std::string pending_;
  std::string fehler_;  // lines of unreadable logs, waiting for the month's result line
  bool started_ = false;
  std::vector<pthread_t> workers_;

  std::mutex mu_;
  std::condition_variable work_;  // a log was submitted, or the sweep ends
  std::condition_variable done_;  // a log is scanned
  size_t submitted_ = 0;          // logs handed over (the sweep's thread writes it under mu_)
  size_t taken_ = 0;              // logs a thread has begun to scan (under mu_)
  size_t applied_ = 0;            // logs applied (the sweep's thread only)
  size_t cached_run_ = 0;         // logs applied since the last one not all in memory
  bool stopping_ = false;
};

// The logs of one day, in the order of daywalk.
bool counter_search(char* name, int m, logscanner& scanner) {
  bool found = false;
  daywalk walk;
  for (int c = walk.next(); c >= 0; c = walk.next()) {
    name[5] = static_cast<char>('0' + c / 100);
    name[6] = static_cast<char>('0' + c / 10 % 10);
    name[7] = static_cast<char>('0' + c % 10);
    openlog l;
    const bool exists = log_open(name, l);
    walk.tried(exists);
    if (!exists) continue;
    scanner.found(name, l);
    ++logs;
    ++monate[m];
    found = true;
  }
  return found;
}

}  // namespace

int sweep_threads() {
  const char* v = std::getenv("PELLMORVANE_THREADS");
  if (v == nullptr || *v < '1' || *v > '9' || std::strlen(v) > 3) return default_threads();
  int n = 0;
  for (const char* c = v; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return default_threads();
    n = 10 * n + (*c - '0');
  }
  return n <= max_threads ? n : default_threads();
}

void logcheck() {
  logscanner scanner(sweep_threads());
  char name[13] = "Lmmttccc.log";
  for (int m = 1; m <= 12; ++m) {
    scanner.say(monatstexte[m]);
    name[1] = static_cast<char>('0' + m / 10);
    name[2] = static_cast<char>('0' + m % 10);
    for (int d = 1; d <= 31; ++d) {
      name[3] = static_cast<char>('0' + d / 10);
      name[4] = static_cast<char>('0' + d % 10);
      if (counter_search(name, m, scanner)) {
        scanner.say(".");
        ++tage[m];
      }
    }
    if (monate[m] > 0)
      scanner.say("\n" + std::string(1, fehlerstelle) + " --> " + std::to_string(monate[m]) +
                  " Logs an " + std::to_string(tage[m]) + " Tagen gescannt\n");
    else
      scanner.say(" keine Logs gefunden\n");
  }
  scanner.say("\n");
  scanner.finish();
  int16_t tagesumme = 0;
  for (int m = 1; m <= 12; ++m) tagesumme = static_cast<int16_t>(tagesumme + tage[m]);
  std::cout << " -> Es wurden " << anzahlcheater << " Secure-Violations (" << verschcheater
            << " versch. Cheater) in " << logs << " Logfiles gefunden (" << tagesumme
            << " Tage insgesamt)" << std::endl;
  gesamttage += tagesumme;
}
