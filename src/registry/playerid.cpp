// Player IDs: the Steam ID rule, WON IDs, the IDs the ban file writes, and the
// player set's key of a connection line's ID text.
#include "registry/playerid.h"

#include <climits>
#include <cstring>

#include "io/text.h"

namespace {

constexpr uint64_t max_account = 4294967295u;

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool steam_account(std::string_view id, uint64_t* account) {
  // "STEAM_X:Y:" is ten bytes; at least one digit follows.
  if (id.size() < 11 || id.substr(0, 6) != "STEAM_") return false;
  if (id[6] < '0' || id[6] > '5' || id[7] != ':' || (id[8] != '0' && id[8] != '1') || id[9] != ':')
    return false;
  uint64_t z = 0;
  // Leaving at the first z above the limit also keeps the 64-bit value from wrapping, however many
  // digits follow.
  for (char c : id.substr(10)) {
    if (!digit(c)) return false;
    z = z * 10 + static_cast<uint64_t>(c - '0');
    if (z > max_account) return false;  // A would overflow
  }
  // STEAM_0:1:5 gives 2 * 5 + 1 = 11. A z within the limit can still double past it, so the
  // account is tested again before *account is written.
  const uint64_t a = 2 * z + static_cast<uint64_t>(id[8] - '0');
  if (a == 0 || a > max_account) return false;
  *account = a;
  return true;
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
  uint64_t a;
  if (steam_account(idtext, &a)) return steam_key_base + a;
  // "STEAM_ID_PENDING" has no leading number and gets key 0; "-1" gets 4294967295, still below
  // steam_key_base.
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
