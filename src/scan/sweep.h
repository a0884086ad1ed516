// The log sweep: which day-log names exist, in calendar order, and the progress
// and summary lines that the sweep prints. The names it tries are those of
// scan/daylog.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class logdir;

// Sweeps every day-log name of the naming scheme, scans each log that opens,
// and prints the progress and the summary, then how many day logs of the
// directory it never tried. Lists the directory once, for all of it.
void logcheck();

// The sweep of logcheck over `dir`, a listing of the working directory read
// before, telling the day logs it never tried among `entries`, the day-log
// names of the directory (logdir::entries).
void logcheck_over(const logdir& dir, const std::vector<std::string>& entries);

// After logcheck: the day-log names of the directory that it went by.
const std::vector<std::string>& sweep_entries();

// After logcheck: whether the sweep's open found the day log `name`; false
// for every name it never tried, and for names outside the calendar.
bool sweep_gefunden(std::string_view name);

// After logcheck: the logs that were there but could not be read whole, in
// the order of the sweep, with the reason.
struct unlesbar {
  std::string name;
  std::string grund;
};
const std::vector<unlesbar>& unlesbare_logs();

// Threads that scan logs: PELLMORVANE_THREADS when it holds a number from 1 to
// 256, else the default. With 1 the sweep scans every log itself, in order.
int sweep_threads();
