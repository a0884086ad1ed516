// Player IDs: the Steam ID rule, WON IDs, the IDs the ban file writes, and the
// player set's key of a connection line's ID text.
#include "registry/playerid.h"

#include <climits>
#include <cstring>
#include <string>

#include "io/text.h"

namespace {

constexpr uint64_t max_account = 4294967295u;

bool digit(char c) { return c >= '0' && c <= '9'; }

// The digits of `d` as an account number in 1 .. max_account; 0 when it is
// none (empty, no digit, or out of range).
uint64_t account_digits(std::string_view d) {
  if (d.empty()) return 0;
  uint64_t z = 0;
  for (char c : d) {
    if (!digit(c)) return 0;
    z = z * 10 + static_cast<uint64_t>(c - '0');
    if (z > max_account) return 0;
  }
  return z;
}

// "STEAM_X:Y:Z": A = 2 * Z + Y.
uint64_t steam_form(std::string_view id) {
  // "STEAM_X:Y:" is ten bytes; at least one digit follows.
  if (id.size() < 11 || id.substr(0, 6) != "STEAM_") return 0;
  if (id[6] < '0' || id[6] > '5' || id[7] != ':' || (id[8] != '0' && id[8] != '1') || id[9] != ':')
    return 0;
  uint64_t z = 0;
  for (char c : id.substr(10)) {
    if (!digit(c)) return 0;
    z = z * 10 + static_cast<uint64_t>(c - '0');
    if (z > max_account) return 0;  // A would overflow
  }
  const uint64_t a = 2 * z + static_cast<uint64_t>(id[8] - '0');
  return a <= max_account ? a : 0;
}

// "[U:1:N]", and without the brackets "U:1:N".
uint64_t u_form(std::string_view id, bool klammern) {
  if (klammern) {
    if (id.size() < 2 || id.front() != '[' || id.back() != ']') return 0;
    id = id.substr(1, id.size() - 2);
  }
  if (!id.starts_with("U:1:")) return 0;
  return account_digits(id.substr(4));
}

// The profile number, 17 digits: 76561197960265728 + N.
uint64_t profil_form(std::string_view id) {
  if (id.size() != 17) return 0;
  uint64_t v = 0;
  for (char c : id) {
    if (!digit(c)) return 0;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v > steamid64_base && v - steamid64_base <= max_account ? v - steamid64_base : 0;
}

}  // namespace

bool steam_account(std::string_view id, uint64_t* account) {
  uint64_t a = steam_form(id);
  if (a == 0) a = u_form(id, true);
  if (a == 0) return false;
  *account = a;
  return true;
}

account account_of(std::string_view id) {
  account k;
  uint64_t a = 0;
  if (steam_account(id, &a) || (a = u_form(id, false)) != 0 || (a = profil_form(id)) != 0)
    k.steam = a;
  else if (won_id(id))
    k.won = id;
  return k;
}

std::string account_text(const account& a) {
  if (a.steam != 0) return '<' + std::to_string(a.steam);
  return std::string(a.won);
}

bool won_id(std::string_view id) {
  if (id.empty()) return false;
  bool nonzero = false;
  for (char c : id) {
    if (!digit(c)) return false;
    // One digit other than 0 is enough: "007" passes, "000" does not.
    nonzero |= c != '0';
  }
  return nonzero;
}

bool gueltige_id(std::string_view id) {
  uint64_t a;
  return won_id(id) || steam_account(id, &a);
}

int32_t hash_atoi(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // 2147483648 itself must not stop the loop, since "-2147483648" is in range; stopping above it
    // keeps value far from overflowing.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;  // saturated either way
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint64_t player_key(std::string_view idtext) {
  if (const uint64_t a = account_of(idtext).steam; a != 0) return steam_key_base + a;
  return won_key(hash_atoi(idtext));
}

namespace {

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

}  // namespace

uint64_t wonid_hash(std::string_view id) {
  // The length is mixed in because the last word is padded with zero bytes, which alone would not
  // tell a short text from one ending in NULs.
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ id.size();
  size_t i = 0;
  for (; i + 8 <= id.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, id.data() + i, 8);
    h = mix(h ^ w);
  }
  uint64_t w = 0;
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (i < id.size()) std::memcpy(&w, id.data() + i, id.size() - i);
  return mix(h ^ w);
}
