// The unban list: parsing its lines, reading ../pvunban.txt, and the lookup of
// an ID in it.
#include "registry/unbanlist.h"

#include <algorithm>
#include <functional>

#include "io/eingabe.h"
#include "io/text.h"

namespace {

// Sorted, so that a lookup costs a binary search.
std::vector<std::string> liste;
// As read, for the check run.
std::vector<unbaneintrag> gelesen;

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<unbaneintrag> unbanlist_eintraege(std::string_view bytes) {
  std::vector<unbaneintrag> out;
  bytes = without_bom(bytes);
  int zeile = 0;
  for (std::string_view line; next_line(&bytes, &line);) {
    ++zeile;
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    out.push_back({zeile, std::string(line)});
  }
  return out;
}

std::vector<std::string> unbanlist_parse(std::string_view bytes) {
  std::vector<std::string> ids;
  for (unbaneintrag& e : unbanlist_eintraege(bytes)) ids.push_back(std::move(e.id));
  return ids;
}

const std::vector<unbaneintrag>& unbanlist_gelesen() { return gelesen; }

bool unbanlist_load(std::string* grund) {
  std::string bytes;
  std::string why;
  gelesen.clear();
  switch (datei_lesen("../pvunban.txt", &bytes, &why)) {
    case eingabe::fehlt: unbanlist_set({}); return true;
    case eingabe::keine_datei:
    case eingabe::fehler:
      unbanlist_set({});
      *grund = "../pvunban.txt: " + why;
      return false;
    case eingabe::gelesen: break;
  }
  gelesen = unbanlist_eintraege(bytes);
  std::vector<std::string> ids;
  ids.reserve(gelesen.size());
  for (const unbaneintrag& e : gelesen) ids.push_back(e.id);
  unbanlist_set(std::move(ids));
  return true;
}

void unbanlist_set(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  liste = std::move(ids);
}

bool entbannt(std::string_view id) {
  return std::binary_search(liste.begin(), liste.end(), id, std::less<>());
}

void unbanlist_reset() {
  liste.clear();
  gelesen.clear();
}
