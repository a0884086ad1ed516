// The log sweep: which day-log names exist, in calendar order, and the progress
// and summary lines that the sweep prints.
#pragma once

// The order in which the sweep tries the counters of one day: from 000 on; a
// missing name ends its run of ten, and the third missing name since the last
// log found ends the day. The check run replays it over the names that exist.
struct daywalk {
  int run = 0;     // the run of ten being tried: counters run * 10 .. run * 10 + 9
  int unit = 0;    // the counter's last digit within it
  int misses = 0;  // missing names since the last log found

  // The counter to try next, or -1 when the day's search has ended.
  int next() const { return run < 100 && misses < 3 ? run * 10 + unit : -1; }

  // Takes the answer for the counter that next() gave: whether its log exists.
  void tried(bool found) {
    if (found) {
      misses = 0;
      if (++unit < 10) return;
    } else {
      ++misses;
    }
    ++run;
    unit = 0;
  }
};

// Sweeps every day-log name of the naming scheme, scans each log that opens,
// and prints the progress and the summary.
void logcheck();

// Threads that scan logs: PELLMORVANE_THREADS when it holds a number from 1 to
// 256, else the default. With 1 the sweep scans every log itself, in order.
int sweep_threads();
