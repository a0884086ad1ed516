// Reading a ban file of the engine for the import: "banid <minutes> <ID>"
// lines, with or without "kick", as writeid and this tool write them, and
// "removeid <ID>" lines.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/text.h"
#include "registry/playerid.h"
#include "store/store.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The words of a line, split at blanks and tabs.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const size_t from = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > from) w.push_back(line.substr(from, i - from));
  }
  return w;
}

// Minutes as the engine reads them: digits, with a fraction after a '.'.
bool minutes(std::string_view m) {
  bool digit = false, point = false;
  for (char c : m) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else
      return false;
  }
  return digit;
}

// The seconds of such minutes, rounded up; lengths beyond a hundred years are
// a hundred years.
int64_t sekunden(std::string_view m) {
  constexpr int64_t grenze = int64_t{100} * 366 * 24 * 60;
  int64_t ganz = 0;
  size_t i = 0;
  for (; i < m.size() && m[i] != '.'; ++i) ganz = std::min(grenze, ganz * 10 + (m[i] - '0'));
  // The fraction's first digits in millionths of a minute, rounded up.
  int64_t teil = 0, stelle = 100000;
  bool rest = false;
  for (++i; i < m.size(); ++i, stelle /= 10) {
    if (stelle > 0)
      teil += (m[i] - '0') * stelle;
    else
      rest = rest || m[i] != '0';
  }
  if (rest) ++teil;
  return std::min(grenze * 60, ganz * 60 + (teil * 60 + 999999) / 1000000);
}

}  // namespace

void import_lesen(std::string_view bytes, std::vector<importzeile>* ids,
                  std::vector<importzeile>* unlesbar) {
  bytes = without_bom(bytes);
  int zeile = 0;
  for (std::string_view line; next_line(&bytes, &line);) {
    ++zeile;
    const std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].starts_with("//")) continue;
    if (w[0] == "removeid" && w.size() == 2) {
      if (gueltige_id(w[1])) ids->push_back({zeile, std::string(w[1]), 0, true});
      continue;
    }
    const bool ban = w[0] == "banid" && (w.size() == 3 || (w.size() == 4 && w[3] == "kick")) &&
                     minutes(w[1]) && gueltige_id(w[2]);
    if (ban)
      ids->push_back({zeile, std::string(w[2]), sekunden(w[1]), false});
    else
      unlesbar->push_back({zeile, std::string(line)});
  }
}
