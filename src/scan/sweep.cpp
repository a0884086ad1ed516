// The log sweep: tries every day-log name in calendar order, pushes each log
// that opens into the pipeline, and prints the progress of each month and the
// summary of the sweep as the pipeline hands them back.
#include "scan/sweep.h"

#include <sched.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "io/fehlergrund.h"
#include "io/meldung.h"
#include "registry/cheaterlist.h"
#include "run/options.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/daylog.h"
#include "scan/logfile.h"
#include "scan/pipeline.h"
#include "scan/unreached.h"

namespace {

// What the sweep met: per day-log name of the calendar, whether its open found
// it, and the logs that were there but could not be read whole.
std::bitset<daylog_count> gefunden;
std::vector<unlesbar> unlesbare;
// The day-log names of the directory, as its listing gave them.
std::vector<std::string> eintraege;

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

// A log that is there but could not be read whole is recorded, to be reported
// at its month's end, and the run keeps its outputs; the sweep goes on as if
// it had been read.
void record_unreadable(const char* name, int err) {
  if (err == 0) return;
  unlesbare.push_back({name, fehlergrund(err, false)});
  ausgaben_sperre = grund_logs_unvollstaendig;
}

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

// The sweep over every name, month by month, day by day, each day's counters
// in the order of daywalk, as the source of the pipeline; and what it does
// with the pipeline's items, in sweep order: prints the progress, applies each
// log to the run state, and prints the lines of the month's unreadable logs
// before the month's result line (the mark), so that they break no line of
// dots.
//
// A name that the directory's listing shows to be missing is not opened; one
// it shows to be there is pushed by name when that pays, as if it had opened.
// Should it then turn out to be gone (removed after the listing was read), the
// sweep goes back to where it stood before that name and goes on with it
// missing, so every answer it acts on is one that an open gave.
class sweep final : public pipeline_source {
public:
  explicit sweep(const logdir& dir) : dir_(dir) {
    std::copy(std::begin(monate), std::end(monate), monate_before_);
    std::copy(std::begin(tage), std::end(tage), tage_before_);
  }

  bool step(pipeline& in) override {
    if (s_.m > letzter_monat) {
      in.push_text("\n");
      return false;
    }
    if (!s_.month_started) {
      in.push_text(monatstexte[s_.m]);
      s_.month_started = true;
    }
    const int c = s_.d <= letzter_tag ? s_.walk.next() : -1;
    if (c >= 0) {
      try_name(in, c);
    } else if (s_.d <= letzter_tag) {
      end_day(in);
    } else {
      if (monate[s_.m] > 0)
        in.push_mark(s_.m);
      else
        in.push_text(" keine Logs gefunden\n");
      s_ = {s_.m + 1, erster_tag, {}, false, false, logs, 0, 0};
    }
    return true;
  }

  void text(std::string_view t) override { std::cout << t; }

  void scanned(const char* name, const logresult& r, int err) override {
    pushed_.pop_front();
    apply_log(r, name);
    record_unreadable(name, err);
  }

  // The end of month m: its result line.
  void mark(int m) override {
    std::cout << "\n";
    for (; gemeldet_ < unlesbare.size(); ++gemeldet_)
      meldung(" -> ", "FEHLER: " + unlesbare[gemeldet_].name + " nicht lesbar (" +
                          unlesbare[gemeldet_].grund + ")");
    std::cout << " --> " << monate[m] << " Logs an " << tage[m] << " Tagen gescannt\n";
  }

  // Back to where the sweep stood before the gone log, with it missing; the
  // counts of the months the sweep had gone on to, and the logs it had found
  // since, are undone with it.
  void gone() override {
    for (const sweepstate& at : pushed_) gefunden.reset(daylog_index(at.m, at.d, at.walk.next()));
    s_ = pushed_.front();
    pushed_.clear();
    s_.walk.tried(false);
    logs = s_.logs;
    monate[s_.m] = s_.monate;
    tage[s_.m] = s_.tage;
    for (int m = s_.m + 1; m <= letzter_monat; ++m) {
      monate[m] = monate_before_[m];
      tage[m] = tage_before_[m];
    }
  }

private:
  void end_day(pipeline& in) {
    if (s_.day_found) {
      in.push_text(".");
      ++tage[s_.m];
    }
    s_.walk = daywalk{};
    s_.day_found = false;
    ++s_.d;
  }

  void try_name(pipeline& in, int c) {
    char name[daylog_len + 1];
    daylog_name(name, s_.m, s_.d, c);
    const listed l = dir_.at(s_.m, s_.d, c);
    if (l == listed::absent) {
      s_.walk.tried(false);
      return;
    }
    s_.logs = logs;
    s_.monate = monate[s_.m];
    s_.tage = tage[s_.m];
    if (l == listed::present && in.by_name()) {
      pushed_.push_back(s_);
      gefunden.set(daylog_index(s_.m, s_.d, c));
      in.push_named(name);
    } else {
      openlog lg;
      if (!log_open(name, lg)) {
        s_.walk.tried(false);
        return;
      }
      pushed_.push_back(s_);
      gefunden.set(daylog_index(s_.m, s_.d, c));
      in.push_log(name, lg);
    }
    s_.walk.tried(true);
    ++logs;
    ++monate[s_.m];
    s_.day_found = true;
  }

  const logdir& dir_;
  sweepstate s_;
  std::deque<sweepstate> pushed_;  // where the sweep stood before each log in the pipeline
  size_t gemeldet_ = 0;  // unreadable logs whose line is printed; the others wait for the mark
  int32_t monate_before_[13];
  int32_t tage_before_[13];
};

// The logs the sweep will push, as far as the listing tells: the walk replayed
// over it, with the name of each regular file it holds and an empty name for
// each name only an open can tell. None when the listing tells nothing.
std::vector<std::string> names_ahead(const logdir& dir) {
  std::vector<std::string> names;
  if (!dir.trusted()) return names;
  char name[daylog_len + 1];
  for (int m = erster_monat; m <= letzter_monat; ++m)
    for (int d = erster_tag; d <= letzter_tag; ++d)
      for (daywalk w; w.next() >= 0;) {
        const int c = w.next();
        const listed l = dir.at(m, d, c);
        if (l == listed::absent) {
          w.tried(false);
          continue;
        }
        if (l == listed::present && dir.regular(m, d, c)) {
          daylog_name(name, m, d, c);
          names.emplace_back(name);
        } else {
          names.emplace_back();
        }
        w.tried(true);
      }
  return names;
}

}  // namespace

int sweep_threads() {
  const char* v = std::getenv("PELLMORVANE_THREADS");
  const int n = v != nullptr ? threads_setting(v) : 0;
  return n > 0 ? n : default_threads();
}

bool sweep_gefunden(std::string_view name) {
  int month, day, counter;
  return daylog_parse(name, &month, &day, &counter) && daylog_in_sweep(month, day) &&
         gefunden.test(daylog_index(month, day, counter));
}

const std::vector<unlesbar>& unlesbare_logs() { return unlesbare; }

const std::vector<std::string>& sweep_entries() { return eintraege; }

void logcheck() {
  logdir dir;
  dir.read();
  logcheck_over(dir, dir.entries());
}

void logcheck_over(const logdir& dir, const std::vector<std::string>& entries) {
  gefunden.reset();
  unlesbare.clear();
  eintraege = entries;
  sweep walk(dir);
  pipeline logs_in(sweep_threads(), pcfg->statistik, walk);
  logs_in.read_ahead(names_ahead(dir));
  logs_in.run();
  int16_t tagesumme = 0;
  for (int m = erster_monat; m <= letzter_monat; ++m)
    tagesumme = static_cast<int16_t>(tagesumme + tage[m]);
  std::cout << " -> Es wurden " << anzahlcheater << " Secure-Violations (" << verschcheater
            << " versch. Cheater) in " << logs << " Logfiles gefunden (" << tagesumme
            << " Tage insgesamt)" << std::endl;
  gesamttage += tagesumme;
  // Day logs of the directory that the sweep's rule passed over are named,
  // so that none is left out in silence.
  size_t nie = 0;
  std::string zuerst;
  for (const unerreicht& u : unerreichte_logs(eintraege, sweep_gefunden)) {
    if (u.versucht) continue;
    if (nie++ == 0) zuerst = u.name;
  }
  if (nie > 0)
    meldung(" -> ", "WARNUNG: " + std::to_string(nie) + " Logs nicht gelesen, zuerst " + zuerst +
                        " (siehe -check)");
}
