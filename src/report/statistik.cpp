// Console statistics: the distinct players and cheaters of the run, the
// cheater share and the cheaters per day, for the configured server.
#include <iostream>
#include <string>
#include <string_view>

#include "registry/playerset.h"
#include "report/report.h"
#include "run/run_state.h"

// Counts become doubles before dividing; a zero divisor gives inf or nan.
double cheater_share() {
  return static_cast<double>(verschcheater) / static_cast<double>(gefundeneWonID) * 100.0;
}
double cheaters_per_day() {
  return static_cast<double>(verschcheater) / static_cast<double>(gesamttage);
}

std::string statistik_text() {
  const double share = cheater_share();
  const double per_day = cheaters_per_day();
  std::string out = "\n";
  out += " -> " + pcfg->servername + " Cheaterstatistik:\n";
  out += " --> von " + std::to_string(gefundeneWonID) + " versch. Spielern haben " +
         std::to_string(verschcheater) + " gecheatet (" + format_ratio(share) + " %)\n";
  out += " --> " + format_ratio(per_day) + " Cheater pro Tag\n";
  return out;
}

void statistik() {
  // Every line end flushes the console.
  std::string text = statistik_text();
  std::string_view rest = text;
  for (size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1))
    std::cout << rest.substr(0, nl) << std::endl;
}
