// Player IDs as the logs carry them: WON IDs of the old servers and Steam IDs
// of today's, which IDs the ban file writes, and the player set's key of each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True when `id` is a Steam ID as the logs carry it and the ban file bans it:
// "STEAM_", a universe digit 0 to 5, ":", 0 or 1, ":", then digits (the
// account number 2 * last number + middle digit), or the successor engine's
// "[U:1:" account number "]". The number must lie in 1 .. 4294967295 and is
// stored in *account. STEAM_ID_PENDING, STEAM_ID_LAN, BOT, HLTV and the like
// are none.
bool steam_account(std::string_view id, uint64_t* account);

// True when `id` is a WON ID: a non-empty run of digits whose value is not 0.
bool won_id(std::string_view id);

// True when the ban file can ban this ID: a WON ID or a Steam ID. An ID of 0
// would ban every player the server could not identify.
bool gueltige_id(std::string_view id);

// A player's account, the one key of a player: a Steam account's number under
// any of its spellings (the Steam IDs above, "U:1:N", and the profile number
// 76561197960265728 + N), else the WON ID's text; neither is no account.
// won views the ID text.
struct account {
  uint64_t steam = 0;    // 1 .. 4294967295; 0: no Steam account
  std::string_view won;  // the WON ID when steam is 0
  explicit operator bool() const { return steam != 0 || !won.empty(); }
};
account account_of(std::string_view id);

// The account as one text for sets and maps: "<" and the Steam account's
// number (no ID text begins with '<'), or the WON ID; empty for no account.
std::string account_text(const account& a);

// The profile number of a Steam account: 76561197960265728 + account.
constexpr uint64_t steamid64_base = 76561197960265728u;

// Keys of the player set. A Steam account A is steam_key_base + A, above every
// WON-era key, so the two never collide; 0 is no player.
constexpr uint64_t steam_key_base = uint64_t{1} << 32;

// The key of a WON-era ID: its number's 32 bits, unsigned.
constexpr uint64_t won_key(int32_t id) { return static_cast<uint32_t>(id); }

// The ID text as a number: leading whitespace, an optional sign, decimal
// digits, saturated to the signed 32-bit range; 0 without digits.
int32_t hash_atoi(std::string_view text);

// A hash of an ID's text: the cheater list's index and a log's set of the IDs
// met in it are built on it.
uint64_t wonid_hash(std::string_view id);

// The key of the ID text of a connection line: its Steam account under any
// spelling (account_of), else the whole text's decimal conversion (see hash_atoi).
uint64_t player_key(std::string_view idtext);
