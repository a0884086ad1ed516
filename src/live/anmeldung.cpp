// A player's connection in the log stream, and the account an ID of any
// spelling stands for, without I/O: live mode turns away a banned account at
// join by these.
#include <cstdint>

#include "live/live.h"
#include "registry/playerid.h"
#include "scan/scanner.h"

namespace {

// The engine's line once the player's ID is confirmed.
constexpr std::string_view validiert = "\" STEAM USERID validated";
constexpr int64_t kopf = 25;  // "L mm/dd/yyyy - hh:mm:ss: "

// Decimal digits only, within `hoechst`; false for anything else.
bool zahl_von(std::string_view s, uint64_t hoechst, uint64_t* z) {
  if (s.empty() || s.size() > 20) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (n > (hoechst - d) / 10) return false;
    n = n * 10 + d;
  }
  *z = n;
  return true;
}

constexpr uint64_t max_konto = 0xffffffffu;

}  // namespace

bool live_anmeldung(std::string_view zeile, std::string_view* id) {
  if (const auto c = connection_of_line(zeile)) {
    *id = *c;
    return true;
  }
  if (!zeile.ends_with(validiert)) return false;
  const int64_t ls = event_start(zeile);
  const int64_t quote = ls + kopf;
  const int64_t close = static_cast<int64_t>(zeile.size() - validiert.size()) - 1;
  if (close <= quote || zeile[static_cast<size_t>(ls)] != 'L' ||
      zeile[static_cast<size_t>(ls) + 1] != ' ' || zeile[static_cast<size_t>(quote)] != '"')
    return false;
  playergroups g;
  if (!player_groups(zeile, quote + 1, close, g)) return false;
  *id = zeile.substr(static_cast<size_t>(g.id + 1), static_cast<size_t>(g.team - g.id - 2));
  return true;
}

bool live_konto(std::string_view id, uint64_t* schluessel) {
  const account a = account_of(id);
  if (a.steam != 0) {
    *schluessel = steam_key_base + a.steam;
    return true;
  }
  // A WON ID is 32 bits, written without leading zeros: its number is its key.
  uint64_t z = 0;
  if (a.won.empty() || a.won[0] == '0' || !zahl_von(a.won, max_konto, &z)) return false;
  *schluessel = z;
  return true;
}
