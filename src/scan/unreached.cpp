// The sweep's walk through the counters of a day (daywalk), replayed over the names that
// exist, to say which day logs it never reaches and why.
#include "scan/unreached.h"

#include <algorithm>
#include <array>
#include <map>

#include "scan/sweep.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// L<mm><dd><ccc>.log, with any digits.
bool scheme_name(const std::string& n) {
  if (n.size() != 12 || n[0] != 'L' || n.compare(8, 4, ".log") != 0) return false;
  return std::all_of(n.begin() + 1, n.begin() + 8, digit);
}

std::string log_name(const std::string& tag, int counter) {
  std::string n = "L" + tag + "000.log";
  n[5] = static_cast<char>('0' + counter / 100);
  n[6] = static_cast<char>('0' + counter / 10 % 10);
  n[7] = static_cast<char>('0' + counter % 10);
  return n;
}

// The walk of one day ("mmdd") over the counters that exist, as the sweep
// makes it; each existing counter it never tries gets its reason.
void walk_day(const std::string& tag, const std::array<bool, 1000>& present,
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
      grund = log_name(tag, gap[run]) + " fehlt";
    } else {
      grund = "die Suche endet den Tag vorher, weil " + log_name(tag, misses[0]) + ", " +
              log_name(tag, misses[1]) + " und " + log_name(tag, misses[2]) + " fehlen";
    }
    out->push_back({log_name(tag, c), grund});
  }
}

}  // namespace

std::vector<unerreicht> unerreichte_logs(const std::vector<std::string>& names) {
  std::vector<unerreicht> out;
  std::map<std::string, std::array<bool, 1000>> days;
  for (const std::string& n : names) {
    if (!scheme_name(n)) continue;
    const int month = (n[1] - '0') * 10 + (n[2] - '0');
    const int day = (n[3] - '0') * 10 + (n[4] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) {
      out.push_back({n, "kein Tag der Suche (Monat 01 bis 12, Tag 01 bis 31)"});
      continue;
    }
    auto [it, fresh] = days.try_emplace(n.substr(1, 4));
    if (fresh) it->second.fill(false);
    const int counter = (n[5] - '0') * 100 + (n[6] - '0') * 10 + (n[7] - '0');
    it->second[static_cast<size_t>(counter)] = true;
  }
  for (const auto& [tag, present] : days) walk_day(tag, present, &out);
  std::sort(out.begin(), out.end(),
            [](const unerreicht& a, const unerreicht& b) { return a.name < b.name; });
  return out;
}
