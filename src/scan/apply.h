// Applying a scanned log to the run: its violations counted and made records
// in the cheater list, its players handed to the player set, in file order.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan/scanner.h"

struct cheater;

// Applies the result of the log `file` to the run state, in file order:
// counts its violations, builds records, and hands the players to the player set.
void apply_log(const logresult& r, const char* file);

// Counts the record of one violation: one more violation of the record that
// holds its WON ID already, else a new record appended to the cheater list;
// gives the record either way.
cheater* record_violation(std::string_view wonid, std::string_view nick, std::string_view datum,
                          const char* file, int64_t position);
