// The log sweep: tries every day-log name in calendar order, pushes each log
// that opens into the pipeline, and prints the progress of each month and the
// summary of the sweep as the pipeline hands them back.
#include "scan/sweep.h"

#include <sched.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "io/fehlergrund.h"
#include "io/meldung.h"
#include "run/options.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/logfile.h"
#include "scan/pipeline.h"
#include "scan/unreached.h"

namespace {

// What the sweep met: per day-log name of the calendar, whether its open found
// it, and the logs that were there but could not be read whole.
constexpr size_t namen = size_t{letzter_monat} * letzter_tag * 1000;
std::bitset<namen> gefunden;
std::vector<unlesbar> unlesbare;

size_t index_of(int month, int day, int counter) {
  return (static_cast<size_t>(month - erster_monat) * letzter_tag +
          static_cast<size_t>(day - erster_tag)) *
             1000 +
         static_cast<size_t>(counter);
}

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

// What the sweep does with the pipeline's items, in sweep order: prints the
// progress, applies each log to the run state, and prints the lines of the
// month's unreadable logs before the month's result line (the mark), so that
// they break no line of dots.
class sweep_output final : public pipeline_sink {
public:
  void text(std::string_view t) override { std::cout << t; }

  void scanned(const char* name, const logresult& r, int err) override {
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

private:
  size_t gemeldet_ = 0;  // unreadable logs whose line is printed; the others wait for the mark
};

// The logs of one day, in the order of daywalk. A name that the directory's
// listing shows to be missing is not opened.
bool counter_search(int m, int d, const logdir& dir, pipeline& logs_in) {
  bool found = false;
  char name[daylog_len + 1];
  daywalk walk;
  for (int c = walk.next(); c >= 0; c = walk.next()) {
    daylog_name(name, m, d, c);
    openlog l;
    const bool exists = dir.at(m, d, c) != listed::absent && log_open(name, l);
    walk.tried(exists);
    if (!exists) continue;
    gefunden.set(index_of(m, d, c));
    logs_in.push_log(name, l);
    ++logs;
    ++monate[m];
    found = true;
  }
  return found;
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
         gefunden.test(index_of(month, day, counter));
}

const std::vector<unlesbar>& unlesbare_logs() { return unlesbare; }

void logcheck() {
  gefunden.reset();
  unlesbare.clear();
  sweep_output out;
  pipeline logs_in(sweep_threads(), pcfg->statistik, out);
  logdir dir;
  dir.read();
  for (int m = erster_monat; m <= letzter_monat; ++m) {
    logs_in.push_text(monatstexte[m]);
    for (int d = erster_tag; d <= letzter_tag; ++d) {
      if (counter_search(m, d, dir, logs_in)) {
        logs_in.push_text(".");
        ++tage[m];
      }
    }
    if (monate[m] > 0)
      logs_in.push_mark(m);
    else
      logs_in.push_text(" keine Logs gefunden\n");
  }
  logs_in.push_text("\n");
  logs_in.finish();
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
  for (const unerreicht& u : unerreichte_logs(tageslog_eintraege(), sweep_gefunden)) {
    if (u.versucht) continue;
    if (nie++ == 0) zuerst = u.name;
  }
  if (nie > 0)
    meldung(" -> ", "WARNUNG: " + std::to_string(nie) + " Logs nicht gelesen, zuerst " + zuerst +
                        " (siehe -check)");
}
