// Log sweep and log scanner: which day logs exist, and what each one holds.
#pragma once

#include <cstdint>
#include <string_view>

// Sweeps every day-log name of the naming scheme, scans each log that opens,
// and prints the progress and the summary.
void logcheck();

// Scans the log `file` (relative to the working directory).
// Returns false when it cannot be opened, so the sweep counts it as missing.
bool securesearch(const char* file);

// Receives the ID text of every connection line (tests use it to watch the scanner).
using idsink = void (*)(std::string_view idtext);

// Scans the bytes of one log: counts violations, builds records, and hands
// connection IDs to the player set (or to `sink` when one is given).
void scanlog(std::string_view log, const char* file, idsink sink = nullptr);

// Offset just after the first "server." word, or of the '(' of the first
// "(code" word, read from position + 50; 0 when there is none.
int64_t nextserverfind(std::string_view log, int64_t position);

// The ID text of the connection line whose "connected," word ends at c.
std::string_view connection_id(std::string_view log, int64_t c);

// C-locale whitespace: blank, tab, LF, VT, FF, CR.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
