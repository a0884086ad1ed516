// The sweep's walk through the counters of a day (daywalk), replayed over the names that
// exist, to say which day logs it never reaches and why.
#include "scan/unreached.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

#include "scan/sweep.h"

namespace {

std::string log_name(int month, int day, int counter) {
  char name[daylog_len + 1];
  daylog_name(name, month, day, counter);
  return name;
}

// The walk of one day over the counters that exist, as the sweep
// makes it; each existing counter it never tries gets its reason.
void walk_day(int month, int day, const std::array<bool, 1000>& present,
              std::vector<unerreicht>* out) {
  std::array<bool, 1000> tried{};
  std::array<int, 100> gap{};  // per run of ten: the missing counter that ended it, or -1
  gap.fill(-1);
  std::vector<int> misses;  // missing names since the last log found
  daywalk walk;
  for (int c = walk.next(); c >= 0; c = walk.next()) {
    tried[c] = true;
    walk.tried(present[c]);
    if (present[c]) {
      misses.clear();
    } else {
      gap[c / 10] = c;
      misses.push_back(c);
    }
  }
  for (int c = 0; c < 1000; ++c) {
    if (!present[c] || tried[c]) continue;
    const int run = c / 10;
    std::string grund;
    if (gap[run] >= 0) {
      grund = log_name(month, day, gap[run]) + " fehlt";
    } else {
      grund = "die Suche endet den Tag vorher, weil " + log_name(month, day, misses[0]) + ", " +
              log_name(month, day, misses[1]) + " und " + log_name(month, day, misses[2]) +
              " fehlen";
    }
    out->push_back({log_name(month, day, c), grund});
  }
}

}  // namespace

std::vector<unerreicht> unerreichte_logs(const std::vector<std::string>& names) {
  std::vector<unerreicht> out;
  std::map<std::pair<int, int>, std::array<bool, 1000>> days;  // (month, day)
  for (const std::string& n : names) {
    int month, day, counter;
    if (!daylog_parse(n, &month, &day, &counter)) continue;
    if (!daylog_in_sweep(month, day)) {
      out.push_back({n, "kein Tag der Suche (Monat 01 bis 12, Tag 01 bis 31)"});
      continue;
    }
    auto [it, fresh] = days.try_emplace({month, day});
    if (fresh) it->second.fill(false);
    it->second[static_cast<size_t>(counter)] = true;
  }
  for (const auto& [tag, present] : days) walk_day(tag.first, tag.second, present, &out);
  std::sort(out.begin(), out.end(),
            [](const unerreicht& a, const unerreicht& b) { return a.name < b.name; });
  return out;
}
