// Day logs that the sweep never reads: names of the naming scheme that lie in
// the log directory but are never tried or do not open, each with the reason.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct unerreicht {
  std::string name;   // the day log, e.g. "L1220001.log"
  std::string grund;  // why the sweep never tries it; empty when `versucht`
  // The sweep tried it and its open found nothing there (a link to nothing).
  bool versucht = false;
};

// Of the day-log names `names` in the log directory (logdir::entries), those that the sweep
// does not read, sorted, with the reason: the sweep tries every day from 0101
// to 1231, per day the counters from 000; a missing name ends its run of ten,
// and the third missing name since the last log found ends the day.
// `gefunden` answers for each name the sweep tries whether its open finds it.
std::vector<unerreicht> unerreichte_logs(const std::vector<std::string>& names,
                                         const std::function<bool(std::string_view)>& gefunden);

// As above, with every name of `names` found where the sweep tries it.
std::vector<unerreicht> unerreichte_logs(const std::vector<std::string>& names);
