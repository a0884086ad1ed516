// Player ID set: the distinct players seen connecting, counted in gefundeneWonID.
// An open-addressing table of player keys (registry/playerid.h) with linear
// probing that grows through prime sizes.
#pragma once

#include <cstddef>
#include <cstdint>

extern int64_t gefundeneWonID;  // distinct player IDs in the player set
extern int64_t hashgr;          // slot count of the player table
extern uint32_t* hash;       // the player table: keys' low 32 bits; null before the first insertion
extern uint64_t* hashsteam;  // one bit per slot of hash: set when it holds a Steam account

extern const int32_t hashgroessen[17];

// Creates an empty table of the next size (the first size above 2 * hashgr).
void hash_erstellen();

// Home slot of a key in the current table, always in [0, hashgr). A WON-era
// key's slot is the remainder of its signed 32-bit ID, made non-negative.
int64_t hash_key(uint64_t key);

// Records the player with this key; a key of 0 is no player and is ignored.
void hash_insert(uint64_t key);

// Records the players with these keys, in order, as hash_insert one by one
// would; fetches the home slots of the keys a few places ahead meanwhile.
void hash_insert_all(const uint64_t* keys, size_t n);

// Drops the table (tests only).
void playerset_reset();
