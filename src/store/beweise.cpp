// The evidence of a run's new sightings, read again from their first logs.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scan/logfile.h"
#include "store/netz.h"

void beweise_lesen(std::vector<sichtung*>& offen, const std::vector<int64_t>& positionen) {
  // One opening per log: the sightings grouped by their first log.
  std::map<std::string, std::vector<size_t>> je_log;
  for (size_t i = 0; i < offen.size(); ++i) je_log[offen[i]->erst_log].push_back(i);
  for (const auto& [name, welche] : je_log) {
    openlog l;
    if (!log_open(name.c_str(), l)) continue;
    // Read, never mapped: a log that a rotation cuts meanwhile gives fewer
    // bytes or an error, never pages that are gone.
    const std::string_view b = log_bytes(l, SIZE_MAX);
    for (size_t i : welche) {
      const int64_t p = positionen[i];
      if (p <= 0 || static_cast<size_t>(p) > b.size()) continue;
      const size_t at = static_cast<size_t>(p) - 1;
      const size_t ls = b.rfind('\n', at);
      const size_t from = ls == std::string_view::npos ? 0 : ls + 1;
      const size_t le = std::min(b.find('\n', at), b.size());
      offen[i]->beweis.assign(b.substr(from, le - from));
    }
    // Bytes of a log that could not be read whole may not be the line's.
    if (log_close(l) != 0)
      for (size_t i : welche) offen[i]->beweis.clear();
  }
}
