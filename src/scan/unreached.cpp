// The sweep's walk through the counters of a day (daywalk), replayed with the
// answers the sweep got, to say which day logs of the directory it never reads
// and why.
#include "scan/unreached.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>

#include "scan/daylog.h"

namespace {

std::string log_name(int month, int day, int counter) {
  char name[daylog_len + 1];
  daylog_name(name, month, day, counter);
  return name;
}

// The walk of one day as the sweep makes it, asking `gefunden` of each name it
// tries; each `listed` counter it never tries gets its reason, and each it
// tries without finding is named as such.
void walk_day(int month, int day, const std::array<bool, 1000>& listed,
              const std::function<bool(std::string_view)>& gefunden, std::vector<unerreicht>* out) {
  std::array<bool, 1000> tried{};
  std::array<bool, 1000> found{};
  std::array<int, 100> gap{};  // per run of ten: the missing counter that ended it, or -1
  gap.fill(-1);
  std::vector<int> misses;  // missing names since the last log found
  daywalk walk;
  for (int c = walk.next(); c >= 0; c = walk.next()) {
    tried[c] = true;
    found[c] = gefunden(log_name(month, day, c));
    walk.tried(found[c]);
    if (found[c]) {
      misses.clear();
    } else {
      gap[c / 10] = c;
      misses.push_back(c);
    }
  }
  for (int c = 0; c < 1000; ++c) {
    if (!listed[c] || found[c]) continue;
    if (tried[c]) {
      out->push_back({log_name(month, day, c), "", true});
      continue;
    }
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

std::vector<unerreicht> unerreichte_logs(const std::vector<std::string>& names,
                                         const std::function<bool(std::string_view)>& gefunden) {
  std::vector<unerreicht> out;
  std::map<std::pair<int, int>, std::array<bool, 1000>> days;  // (month, day): the listed counters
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
  for (const auto& [tag, listed] : days) walk_day(tag.first, tag.second, listed, gefunden, &out);
  std::sort(out.begin(), out.end(),
            [](const unerreicht& a, const unerreicht& b) { return a.name < b.name; });
  return out;
}

std::vector<unerreicht> unerreichte_logs(const std::vector<std::string>& names) {
  const std::unordered_set<std::string_view> there(names.begin(), names.end());
  return unerreichte_logs(names, [&there](std::string_view n) { return there.contains(n); });
}
