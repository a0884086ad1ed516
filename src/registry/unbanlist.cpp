// The unban list: parsing its lines, reading ../pvunban.txt, and the lookup of
// an ID in it.
#include "registry/unbanlist.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>

#include "io/eingabe.h"
#include "io/text.h"
#include "registry/playerid.h"
#include "run/pfade.h"

namespace {

// The valid entries: WON IDs as text and Steam IDs as their accounts, each
// sorted, so that a lookup costs a binary search; and in list order, once each.
std::vector<std::string> wonids;
std::vector<uint64_t> konten;
std::vector<std::string> gueltig;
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
  gelesen.clear();
  switch (datei_lesen(pfad_unban, &bytes, grund)) {
    case eingabe::fehlt: unbanlist_set({}); return true;
    case eingabe::keine_datei:
    case eingabe::fehler: unbanlist_set({}); return false;
    case eingabe::gelesen: break;
  }
  gelesen = unbanlist_eintraege(bytes);
  std::vector<std::string> ids;
  ids.reserve(gelesen.size());
  for (const unbaneintrag& e : gelesen) ids.push_back(e.id);
  unbanlist_set(ids);
  return true;
}

void unbanlist_set(const std::vector<std::string>& ids) {
  wonids.clear();
  konten.clear();
  gueltig.clear();
  std::set<std::string_view> seen;
  for (const std::string& id : ids) {
    // A text that is neither a WON ID nor a Steam ID exempts nobody; one
    // that is exempts its account under every spelling.
    if (!gueltige_id(id)) continue;
    if (const account a = account_of(id); a.steam != 0)
      konten.push_back(a.steam);
    else
      wonids.push_back(id);
    if (seen.insert(id).second) gueltig.push_back(id);
  }
  std::sort(wonids.begin(), wonids.end());
  std::sort(konten.begin(), konten.end());
}

const std::vector<std::string>& unbanlist_gueltig() { return gueltig; }

bool entbannt(std::string_view id) {
  // A Steam account under any spelling: STEAM_0:1:5, STEAM_1:1:5 and [U:1:11] are one.
  const account a = account_of(id);
  if (a.steam != 0) return std::binary_search(konten.begin(), konten.end(), a.steam);
  return a && std::binary_search(wonids.begin(), wonids.end(), a.won, std::less<>());
}

void unbanlist_reset() {
  wonids.clear();
  konten.clear();
  gueltig.clear();
  gelesen.clear();
}
