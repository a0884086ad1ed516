// Expected texts of the log sweep for the end-to-end tests: the names of the
// day logs it tries and the summary line it ends with.
#pragma once

#include <cstdio>
#include <string>

// The day log of a month, day and counter, e.g. L0726003.log.
inline std::string day_log_name(int month, int day, int counter) {
  char b[13];
  std::snprintf(b, sizeof b, "L%02d%02d%03d.log", month, day, counter);
  return b;
}

// The summary line of the sweep.
inline std::string sweep_summary(int violations, int cheaters, int logs, int days) {
  return " -> Es wurden " + std::to_string(violations) + " Secure-Violations (" +
         std::to_string(cheaters) + " versch. Cheater) in " + std::to_string(logs) +
         " Logfiles gefunden (" + std::to_string(days) + " Tage insgesamt)\n";
}
