// The player ID set: an open-addressing table of player keys (WON IDs and Steam
// accounts) with linear probing, rebuilt into the next prime size at 80 per cent.
// A slot holds a key's low 32 bits; one bit per slot beside the table tells the
// Steam accounts from the WON-era IDs, so a slot stays four bytes wide.
#include "registry/playerset.h"

#include <sys/random.h>

#include <climits>
#include <ctime>
#include <iostream>
#include <new>

#include "registry/playerid.h"
#include "registry/playerset_slot.h"
#include "run/run_state.h"

int64_t gefundeneWonID = 0;
int64_t hashgr = 1;
uint32_t* hash = nullptr;
uint64_t* hashsteam = nullptr;

const int32_t hashgroessen[17] = {151,    307,     617,     1237,    2477,    4957,
                                  9923,   20023,   40063,   80141,   160481,  321311,
                                  642737, 1285511, 2571071, 5142197, 10806377};

namespace {

bool is_prime(int64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (int64_t d = 3; d * d <= n; d += 2)
    if (n % d == 0) return false;
  return true;
}

// The first listed size above twice the current one; past the end of the list,
// the smallest prime above twice the current size.
int64_t next_size(int64_t current) {
  for (int32_t g : hashgroessen)
    if (g > 2 * current) return g;
  int64_t n = 2 * current + 1;
  while (!is_prime(n)) ++n;
  return n;
}

int64_t threshold() { return hashgr * 80 / 100; }

// A probe past this many occupied slots means keys crafted to share home
// slots (IDs j * P + r for the table size P). The table then grows before
// the next insertion and from then on places every key by a mix with a
// secret drawn for this run, which no log can be crafted against: the cost of
// a log stays linear in its connections.
constexpr int64_t long_probe = 1024;
bool probed_long = false;  // the last probe passed long_probe occupied slots
bool mixed = false;        // home slots come from the run's secret mix
uint64_t mix_a = 0, mix_b = 0;

void draw_mix() {
  uint64_t r[2] = {0, 0};
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    // No entropy to be had: the clock and an address still differ per run.
    r[0] = static_cast<uint64_t>(std::time(nullptr)) * 0x9e3779b97f4a7c15u;
    r[1] = reinterpret_cast<uintptr_t>(&r) * 0xc2b2ae3d27d4eb4fu;
  }
  mix_a = r[0] | 1;
  mix_b = r[1];
  mixed = true;
}

size_t steam_words(int64_t size) { return static_cast<size_t>((size + 63) / 64); }

void probe(uint64_t key, int64_t slot) {
  int64_t occupied = 0;
  while (hash_attempt(key, slot) == 2) {
    if (++slot == hashgr) slot = 0;
    ++occupied;
  }
  if (occupied > long_probe) probed_long = true;
}

// Moves every key into a new table: of the next size, or of the same size
// when `same_size` (the keys are then placed anew by the mix).
void rebuild(bool same_size = false) {
  if (pcfg->debug) std::cout << std::endl << "--->Re-Hashing..." << std::endl;
  uint32_t* old = hash;
  uint64_t* oldsteam = hashsteam;
  const int64_t oldsize = hashgr;
  // hash_erstellen takes the first size above twice hashgr: here the old one.
  if (same_size) hashgr = (oldsize - 1) / 2;
  hash_erstellen();
  if (hash == nullptr) {
    // No memory for the larger table: keep filling the old one.
    hash = old;
    hashsteam = oldsteam;
    hashgr = oldsize;
    return;
  }
  // Moving the IDs stores each one again; the count of distinct IDs stays.
  const int64_t count = gefundeneWonID;
  for (;;) {
    probed_long = false;
    int64_t i = 0;
    for (; i < oldsize; ++i) {
      if (old[i] == 0) continue;
      const uint64_t key = old[i] | (hash_steam_bit(oldsteam, i) ? steam_key_base : 0);
      probe(key, hash_key(key));
      if (probed_long && !mixed) break;
    }
    if (i == oldsize) break;
    // Keys crafted against the new size: all of them are placed by the mix.
    draw_mix();
    for (int64_t j = 0; j < hashgr; ++j) hash[j] = 0;
    for (size_t j = 0; j < steam_words(hashgr); ++j) hashsteam[j] = 0;
  }
  gefundeneWonID = count;
  delete[] old;
  delete[] oldsteam;
  probed_long = false;
}

// After a long probe: the secret mix from now on, and the next size, unless
// the table already has eight slots per key (the mix alone then spreads them
// again in a table of the same size).
void regrow() {
  const bool grow = !mixed || gefundeneWonID * 8 >= hashgr;
  if (!mixed) draw_mix();
  rebuild(!grow);
}

}  // namespace

void hash_erstellen() {
  hashgr = next_size(hashgr);
  hash = new (std::nothrow) uint32_t[static_cast<size_t>(hashgr)];
  hashsteam = hash == nullptr ? nullptr : new (std::nothrow) uint64_t[steam_words(hashgr)];
  if (hashsteam == nullptr) {
    delete[] hash;
    hash = nullptr;
    if (pcfg->debug) std::cout << " -DEBUG- Hash konnte nicht allokiert!";
    return;
  }
  if (pcfg->debug) std::cout << " -DEBUG- Hash wird erstellt...";
  for (int64_t i = 0; i < hashgr; ++i) hash[i] = 0;
  for (size_t i = 0; i < steam_words(hashgr); ++i) hashsteam[i] = 0;
}

int64_t hash_key(uint64_t key) {
  if (mixed) {
    // Multiply-add-shift with the run's secret: its high 32 bits, scaled to the table.
    const uint64_t h = (key * mix_a + mix_b) >> 32;
    if (hashgr <= UINT32_MAX)
      return static_cast<int64_t>((h * static_cast<uint64_t>(hashgr)) >> 32);
    return static_cast<int64_t>(h % static_cast<uint64_t>(hashgr));
  }
  if (key >= steam_key_base) {
    // Accounts are mixed, so that runs of neighbouring accounts do not fill
    // runs of neighbouring slots (every key whose home lay inside such a run
    // would probe along all of it); the mix's high 32 bits, scaled to the
    // table, pick the slot without a division.
    const uint64_t h = (key * 0x9e3779b97f4a7c15u) >> 32;
    if (hashgr <= UINT32_MAX)
      return static_cast<int64_t>((h * static_cast<uint64_t>(hashgr)) >> 32);
    return static_cast<int64_t>(h % static_cast<uint64_t>(hashgr));
  }
  const int32_t id = static_cast<int32_t>(key);
  // The non-negative remainder; in 32 bits while the table's size fits them.
  if (hashgr <= INT32_MAX) {
    const int32_t n = static_cast<int32_t>(hashgr);
    const int32_t r = id % n;
    return r < 0 ? r + n : r;
  }
  return ((id % hashgr) + hashgr) % hashgr;
}

void hash_insert(uint64_t key) {
  // 0 marks an empty slot; bots and LAN players carry it, and they are no players.
  if (key == 0) return;
  if (hash == nullptr) {
    hashgr = 1;
    hash_erstellen();
    if (hash == nullptr) return;
  }
  // A table that could not grow may be full; it then takes no further ID.
  const int64_t slot = hash_key(key);
  if (pcfg->debug) {
    std::cout << std::endl << " -DEBUG- Hashgroesse: " << hashgr;
    if (key >= steam_key_base)
      std::cout << " Steamkonto: " << key - steam_key_base;
    else
      std::cout << " WonID: " << static_cast<int32_t>(key);
    std::cout << " HashKey: " << slot << std::endl;
  }
  if (gefundeneWonID < hashgr) {
    probe(key, slot);
  }
  if (probed_long)
    regrow();
  else if (gefundeneWonID >= threshold())
    rebuild();
}

void hash_insert_all(const uint64_t* keys, size_t n) {
  // A table larger than the caches costs a memory fetch per new player; fetching
  // the slots of the next keys while this one is stored hides most of it.
  constexpr size_t ahead = 8;
  for (size_t i = 0; i < n; ++i) {
    if (i + ahead < n && hash != nullptr) __builtin_prefetch(hash + hash_key(keys[i + ahead]));
    hash_insert(keys[i]);
  }
}

void playerset_reset() {
  delete[] hash;
  hash = nullptr;
  delete[] hashsteam;
  hashsteam = nullptr;
  hashgr = 1;
  gefundeneWonID = 0;
  probed_long = false;
  mixed = false;
}
