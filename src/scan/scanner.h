// The log scanner: turns one log's bytes into a logresult, its violations and
// connections, by the offset rules that cut the fields out of their lines. It
// touches no run state; scan/apply.h applies a result to the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Receives the ID text of every connection line (tests use it to watch the scanner).
using idsink = void (*)(std::string_view idtext);

// One violation of a log as the scan found it, and the ones right after it
// that need nothing but counting or repeat it. Its texts are copied into the
// log's result, the WON ID once per log, so the result outlives the log's bytes.
struct foundviolation {
  int64_t position;       // offset just after the "Secure:" word
  size_t players_before;  // connections of the log met before it
  bool record;            // its line yields a record (every field from that line)
  bool known;             // a record before it in this log holds its WON ID
  size_t id = 0;          // a record's WON ID, numbered in the log from 0 in first-seen order
  size_t again = 0;       // the same record again (WON ID, nick, date) right after it
  size_t plain = 0;       // lines after it that yield no record; neither kind after a connection
  size_t wonid_at = 0, wonid_len = 0, nick_at = 0, nick_len = 0, datum_at = 0, datum_len = 0;
  size_t count() const { return 1 + again + plain; }
};

// What one log holds, in file order: its violations and the player keys of its
// connection lines. Scanning fills it without touching the run state; applying
// it to the run state gives what scanning the log there would have given.
struct logresult {
  std::vector<foundviolation> violations;
  std::vector<uint64_t> players;  // player keys (registry/playerid.h)
  std::string texts;              // the violations' WON IDs, nicks and dates, back to back
  size_t ids = 0;                 // distinct WON IDs of its records
  void clear() {
    violations.clear();
    players.clear();
    texts.clear();
    ids = 0;
  }
  // The violations it counts.
  size_t violation_count() const;
  // The memory it holds.
  size_t bytes() const;
};

// Scans the bytes of one log into `r` (cleared first). Connections count only
// with `statistik`; with a `sink` their ID texts go there instead of into `r`.
// Touches no run state, so logs can be scanned on several threads at once.
void scanlog_into(std::string_view log, bool statistik, logresult& r, idsink sink = nullptr);

// The offset rules one at a time, as pure functions of (bytes, offset) that
// tests and the literal model call on literal strings; the scan itself runs
// them through the caches of scan/search_cache.h.

// The event word of a connection line.
constexpr std::string_view connected_word = "connected,";

// Offset just after the first "server." word, or of the '(' of the first
// "(code" word, read from position + 50 to the end of position's line; 0 when
// that line holds none.
int64_t nextserverfind(std::string_view log, int64_t position);

// The last three groups of a player field such as "Nick<12><STEAM_0:1:2><CT>":
// the offsets of the '<' of its user-number, ID and team groups.
struct playergroups {
  int64_t uid = -1, id = -1, team = -1;
};

// Reads the last three groups of the player field whose final '>' stands at
// `close`, right to left: team, ID and user number, each "<...>" with neither
// '<' nor '>' inside and each directly after the one before, opening at or
// after `floor`. False when the field lacks that shape.
bool player_groups(std::string_view s, int64_t floor, int64_t close, playergroups& g);

// Where the text of one line begins: after a run of NUL bytes at its start
// (the hole a copy-and-truncate rotation leaves) and a byte-order mark there.
int64_t event_start(std::string_view line);

// The fields that the offset rules cut out of a violation line, as views into
// that line; pure, so tests call it on a literal string.
struct violation {
  std::string_view wonid;
  std::string_view nick;
  std::string_view datum;
  int64_t wonid_at = -1;  // offset of the WON ID field's '<'; -1: the line yields no record
};
violation read_violation(std::string_view log, int64_t position, int64_t serverpos);

// One line of a log (without its line end), judged alone by the rules of a
// sweep. A violation: "Secure:" right after the 25-byte prefix of a line that
// begins with "L "; then true, with its fields in `v` (wonid_at -1 when its
// player field lacks the shape, as read_violation).
bool violation_of_line(std::string_view line, violation& v);

// A connection: "L " at the line's start, the player field's '"' at offset
// 25, and the field's first `>" ` followed by the word "connected,"; then
// the ID group's text (the middle of the field's last three groups), and
// the offset of that word in *word.
std::optional<std::string_view> connection_of_line(std::string_view line, int64_t* word = nullptr);
