// The log sweep: tries every day-log name in calendar order, pushes each log
// that opens into the pipeline, and prints the progress of each month and the
// summary of the sweep as the pipeline hands them back.
#include "scan/sweep.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "io/fehlergrund.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/logfile.h"
#include "scan/pipeline.h"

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

// Why the ban file and the page stay as they are when a log could not be read:
// rebuilt from an incomplete sweep, the ban file would unban its cheaters.
constexpr const char* grund_logs_unvollstaendig = "Logs unvollstaendig";

// Where the sweep stands before it tries a name: the day, its walk, and the
// counts so far. The sweep goes back to it when a log it pushed by name turns
// out to be gone.
struct sweepstate {
  int m = erster_monat;
  int d = erster_tag;
  daywalk walk;
  bool month_started = false;
  bool day_found = false;
  int32_t logs = 0;
  int32_t monate = 0;  // of month m
  int32_t tage = 0;    // of month m
};

// What the sweep does with the pipeline's items, in sweep order: prints the
// progress, applies each log to the run state, and prints the lines of the
// month's unreadable logs before the month's result line (the mark), so that
// they break no line of dots.
class sweep_output final : public pipeline_sink {
public:
  void text(std::string_view t) override { std::cout << t; }

  void scanned(const char* name, const logresult& r, int err) override {
    pushed.pop_front();
    apply_log(r, name);
    record_unreadable(name, err);
  }

  // The end of month m: its result line.
  void mark(int m) override {
    std::cout << "\n"
              << fehler_ << " --> " << monate[m] << " Logs an " << tage[m] << " Tagen gescannt\n";
    fehler_.clear();
  }

  // Where the sweep stood before each log in the pipeline, oldest first.
  std::deque<sweepstate> pushed;

private:
  // A log that is there but could not be read whole is reported, and the run
  // keeps its outputs; the sweep goes on as if it had been read.
  void record_unreadable(const char* name, int err) {
    if (err == 0) return;
    fehler_ +=
        std::string(" -> FEHLER: ") + name + " nicht lesbar (" + fehlergrund(err, false) + ")\n";
    ausgaben_sperre = grund_logs_unvollstaendig;
  }

  std::string fehler_;  // lines of unreadable logs, waiting for the month's result line
};

// The sweep over every name, month by month, day by day, each day's counters
// in the order of daywalk. A name that the directory's listing shows to be
// missing is not opened; one it shows to be there is pushed by name when that
// pays, as if it had opened. Should it then turn out to be gone (removed after
// the listing was read), the sweep goes back to where it stood before that
// name and goes on with it missing, so every answer is one an open gave.
class sweep {
public:
  sweep(pipeline& logs_in, sweep_output& out, const logdir& dir)
      : in_(logs_in), out_(out), dir_(dir) {
    std::copy(std::begin(monate), std::end(monate), monate_before_);
    std::copy(std::begin(tage), std::end(tage), tage_before_);
  }

  void run() {
    for (;;) {
      if (s_.m > letzter_monat) {
        in_.push_text("\n");
        if (in_.finish()) return;
        back();
        continue;
      }
      if (!s_.month_started) {
        in_.push_text(monatstexte[s_.m]);
        s_.month_started = true;
      }
      const int c = s_.d <= letzter_tag ? s_.walk.next() : -1;
      if (c >= 0) {
        if (!try_name(c)) back();
        continue;
      }
      if (s_.d <= letzter_tag) {
        end_day();
        continue;
      }
      if (monate[s_.m] > 0)
        in_.push_mark(s_.m);
      else
        in_.push_text(" keine Logs gefunden\n");
      s_ = {s_.m + 1, erster_tag, {}, false, false, logs, 0, 0};
    }
  }

private:
  void end_day() {
    if (s_.day_found) {
      in_.push_text(".");
      ++tage[s_.m];
    }
    s_.walk = daywalk{};
    s_.day_found = false;
    ++s_.d;
  }

  // Tries counter c of the current day; false when a log pushed by name
  // earlier turned out to be gone.
  bool try_name(int c) {
    char name[daylog_len + 1];
    daylog_name(name, s_.m, s_.d, c);
    const listed l = dir_.at(s_.m, s_.d, c);
    if (l == listed::absent) {
      s_.walk.tried(false);
      return true;
    }
    s_.logs = logs;
    s_.monate = monate[s_.m];
    s_.tage = tage[s_.m];
    bool ok;
    if (l == listed::present && in_.by_name()) {
      out_.pushed.push_back(s_);
      ok = in_.push_named(name);
    } else {
      openlog lg;
      if (!log_open(name, lg)) {
        s_.walk.tried(false);
        return true;
      }
      out_.pushed.push_back(s_);
      ok = in_.push_log(name, lg);
    }
    if (!ok) return false;
    s_.walk.tried(true);
    ++logs;
    ++monate[s_.m];
    s_.day_found = true;
    return true;
  }

  // Back to where the sweep stood before the gone log, with it missing; the
  // counts of the months the sweep had gone on to are undone with it.
  void back() {
    s_ = out_.pushed.front();
    out_.pushed.clear();
    s_.walk.tried(false);
    logs = s_.logs;
    monate[s_.m] = s_.monate;
    tage[s_.m] = s_.tage;
    for (int m = s_.m + 1; m <= letzter_monat; ++m) {
      monate[m] = monate_before_[m];
      tage[m] = tage_before_[m];
    }
  }

  pipeline& in_;
  sweep_output& out_;
  const logdir& dir_;
  sweepstate s_;
  int32_t monate_before_[13];
  int32_t tage_before_[13];
};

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
  logdir dir;
  dir.read();
  logcheck_with(dir);
}

void logcheck_with(const logdir& dir) {
  sweep_output out;
  pipeline logs_in(sweep_threads(), pcfg->statistik, out);
  sweep walk(logs_in, out, dir);
  walk.run();
  int16_t tagesumme = 0;
  for (int m = erster_monat; m <= letzter_monat; ++m)
    tagesumme = static_cast<int16_t>(tagesumme + tage[m]);
  std::cout << " -> Es wurden " << anzahlcheater << " Secure-Violations (" << verschcheater
            << " versch. Cheater) in " << logs << " Logfiles gefunden (" << tagesumme
            << " Tage insgesamt)" << std::endl;
  gesamttage += tagesumme;
}
