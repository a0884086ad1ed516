// The log sweep: tries every day-log name in calendar order, scans each log that
// opens, and prints the progress of each month and the summary of the sweep.
#include "scan/sweep.h"

#include <cstdint>
#include <iostream>

#include "run/run_state.h"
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

// The logs of one day: counters from 000 on; a missing name ends its run of ten,
// and the third missing name since the last log found ends the day.
bool counter_search(char* name, int m) {
  int16_t misses = 0;
  bool found = false;
  for (int h = 0; h <= 9; ++h) {
    for (int t = 0; t <= 9; ++t) {
      for (int u = 0; u <= 9; ++u) {
        name[5] = static_cast<char>('0' + h);
        name[6] = static_cast<char>('0' + t);
        name[7] = static_cast<char>('0' + u);
        if (!securesearch(name)) {
          ++misses;
          break;
        }
        ++logs;
        ++monate[m];
        misses = 0;
        found = true;
      }
      if (misses >= 3) break;
    }
    if (misses >= 3) break;
  }
  return found;
}

}  // namespace

void logcheck() {
  char name[13] = "Lmmttccc.log";
  for (int m = 1; m <= 12; ++m) {
    std::cout << monatstexte[m];
    name[1] = static_cast<char>('0' + m / 10);
    name[2] = static_cast<char>('0' + m % 10);
    for (int d = 1; d <= 31; ++d) {
      name[3] = static_cast<char>('0' + d / 10);
      name[4] = static_cast<char>('0' + d % 10);
      if (counter_search(name, m)) {
        std::cout << ".";
        ++tage[m];
      }
    }
    if (monate[m] > 0)
      std::cout << std::endl
                << " --> " << monate[m] << " Logs an " << tage[m] << " Tagen gescannt" << std::endl;
    else
      std::cout << " keine Logs gefunden" << std::endl;
  }
  std::cout << std::endl;
  int16_t tagesumme = 0;
  for (int m = 1; m <= 12; ++m) tagesumme = static_cast<int16_t>(tagesumme + tage[m]);
  std::cout << " -> Es wurden " << anzahlcheater << " Secure-Violations (" << verschcheater
            << " versch. Cheater) in " << logs << " Logfiles gefunden (" << tagesumme
            << " Tage insgesamt)" << std::endl;
  gesamttage += tagesumme;
}
