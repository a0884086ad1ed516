// Day logs that the sweep never reaches: names of the naming scheme that lie in
// the log directory but are never tried, each with the reason.
#pragma once

#include <string>
#include <vector>

struct unerreicht {
  std::string name;  // the day log, e.g. "L1220001.log"
  std::string grund;
};

// Of the names in the log directory, those of the form L<mm><dd><ccc>.log that
// the sweep never tries, sorted, with the reason why: the sweep tries every day
// from 0101 to 1231, per day the counters from 000; a missing name ends its run
// of ten, and the third missing name since the last log found ends the day.
std::vector<unerreicht> unerreichte_logs(const std::vector<std::string>& names);
