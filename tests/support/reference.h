// The literal reference of the scan, for the tests, the fuzz targets and the
// benchmarks only: the chain of one log as the original walked it (open, scan,
// one record at a time), the player set one slot and one ID text at a time,
// and the sweep over a listing read before. The program itself runs
// logcheck, the pipeline, scanlog_into and apply_log; none of this is linked
// into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "scan/scanner.h"

class logdir;

// Scans the log `file` (relative to the working directory) and applies it.
// False when no file of that name is there, so the sweep counts it as missing;
// else true, with *err saying why the log could not be read whole (log_close),
// 0 when it could.
bool securesearch(const char* file, int* err);

// Scans the bytes of one log and applies them: counts violations, builds
// records, and hands connection IDs to the player set (or to `sink` when one is given).
void scanlog(std::string_view log, const char* file, idsink sink = nullptr);

// Builds the record of the violation whose "Secure:" word ends at `position`
// in `log`, with `serverpos` from nextserverfind (0 when none was found).
// Appends it to the cheater list unless its line yields no record or its WON
// ID is listed already.
void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos);

// The ID text of the connection whose "connected," word ends at c: none
// unless that word is the event of its line (see connection_of_line).
std::optional<std::string_view> connection_id(std::string_view log, int64_t c);

// True when a filled record holds this WON ID, or this Steam ID's account
// under any universe digit (cheater_finden).
bool woninlist(std::string_view id);

// The key that a slot of the player set holds, 0 when it is empty.
uint64_t hash_slot(int64_t slot);

// One attempt at one slot: 0 stored, 1 already present, 2 collision.
int hash_einfuegen(uint64_t key, int64_t slot);

// Records the player whose connection line holds this ID text.
void hash_in(std::string_view text);

// The sweep of logcheck over a listing of the directory read before, which
// tests make stale by removing logs after reading it; the day logs it never
// tried are told from the directory as it is.
void logcheck_with(const logdir& dir);
