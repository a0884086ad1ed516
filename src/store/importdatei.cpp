// Reading a ban file of the engine for the import: "banid <minutes> <ID>"
// lines, with or without "kick", as writeid and this tool write them.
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

}  // namespace

void import_lesen(std::string_view bytes, std::vector<importzeile>* ids,
                  std::vector<importzeile>* unlesbar) {
  bytes = without_bom(bytes);
  int zeile = 0;
  for (std::string_view line; next_line(&bytes, &line);) {
    ++zeile;
    const std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].starts_with("//")) continue;
    if (w[0] == "removeid" && w.size() == 2) continue;
    const bool ban = w[0] == "banid" && (w.size() == 3 || (w.size() == 4 && w[3] == "kick")) &&
                     minutes(w[1]) && gueltige_id(w[2]);
    if (ban)
      ids->push_back({zeile, std::string(w[2])});
    else
      unlesbar->push_back({zeile, std::string(line)});
  }
}
