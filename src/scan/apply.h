// Applying a scanned log to the run: its violations counted and made records
// in the cheater list, its players handed to the player set, in file order.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan/scanner.h"

// Applies the result of the log `file` to the run state, in file order:
// counts its violations, builds records, and hands the players to the player set.
void apply_log(const logresult& r, const char* file);

// The chain of one log as the tests and the literal model walk it: the tool
// itself runs logcheck, the pipeline, scanlog_into and apply_log.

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
