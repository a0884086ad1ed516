// Player ID set: the distinct WON IDs seen connecting, counted in gefundeneWonID.
// An open-addressing table with linear probing that grows through prime sizes.
#pragma once

#include <cstdint>
#include <string_view>

extern const int32_t hashgroessen[17];

// Creates an empty table of the next size (the first size above 2 * hashgr).
void hash_erstellen();

// Home slot of an ID in the current table, always in [0, hashgr).
int64_t hash_key(int32_t id);

// One attempt at one slot: 0 stored, 1 already present, 2 collision.
int hash_einfuegen(int32_t id, int64_t slot);

// Records the player whose connection line holds this ID text.
void hash_in(std::string_view text);

// Records the player with this ID; an ID of 0 is no player and is ignored.
void hash_insert(int32_t id);

// Starts fetching the home slot of an ID that will be inserted soon.
void hash_prefetch(int32_t id);

// The ID text as a number: leading whitespace, an optional sign, decimal
// digits, saturated to the signed 32-bit range; 0 without digits.
int32_t hash_atoi(std::string_view text);

// Drops the table (tests only).
void playerset_reset();
