// One slot of the player set's table, inline so that its probe loop runs
// without a call; the tests try a slot on its own through the same code.
#pragma once

#include <cstdint>
#include <iostream>

#include "registry/playerid.h"
#include "run/run_state.h"

// Whether the slot's bit in `bits` (one a slot beside the table) is set: the
// slot then holds a Steam account, not a WON-era ID.
inline bool hash_steam_bit(const uint64_t* bits, int64_t slot) {
  return (bits[static_cast<uint64_t>(slot) / 64] >> (slot & 63)) & 1;
}

// One attempt to store `key` at `slot`: 0 stored, 1 already present, 2 collision.
inline int hash_attempt(uint64_t key, int64_t slot) {
  // No key has low 32 bits of 0 (a WON ID of 0 is no player, an account is at
  // least 1), so 0 marks the empty slot for both kinds.
  const uint32_t low = static_cast<uint32_t>(key);
  const bool steam = key >= steam_key_base;
  if (hash[slot] == 0) {
    hash[slot] = low;
    if (steam) hashsteam[static_cast<uint64_t>(slot) / 64] |= uint64_t{1} << (slot & 63);
    ++gefundeneWonID;
    if (pcfg->debug) std::cout << " -DEBUG- <abgelegt>";
    return 0;
  }
  if (hash[slot] == low && hash_steam_bit(hashsteam, slot) == steam) {
    if (pcfg->debug) std::cout << " -DEBUG- <doppelt>";
    return 1;
  }
  if (pcfg->debug) std::cout << " -DEBUG- <kollision>";
  return 2;
}
