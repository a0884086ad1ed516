// The literal reference of the scan: each piece is the program's own code
// taken one step at a time, so that tests hold the pieces to what the
// original chain did.
#include "support/reference.h"

#include "registry/cheaterlist.h"
#include "registry/playerid.h"
#include "registry/playerset.h"
#include "registry/playerset_slot.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/logfile.h"
#include "scan/search_cache.h"
#include "scan/sweep.h"

bool securesearch(const char* file, int* err) {
  openlog l;
  if (!log_open(file, l)) return false;
  logresult r;
  *err = scan_open_log(l, pcfg->statistik, r);
  apply_log(r, file);
  return true;
}

void scanlog(std::string_view log, const char* file, idsink sink) {
  // The result's buffers are kept from one log to the next, as the sweep keeps
  // its own: a log full of violations then fills memory that is already there
  // instead of growing fresh buffers page by page.
  thread_local logresult r;
  scanlog_into(log, pcfg->statistik, r, sink);
  apply_log(r, file);
}

void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos) {
  const violation v = read_violation(log, position, serverpos);
  if (v.wonid_at < 0) return;  // counted, but its line yields no record
  record_violation(v.wonid, v.nick, v.datum, file, position);
}

std::optional<std::string_view> connection_id(std::string_view log, int64_t c) {
  const int64_t x = c - static_cast<int64_t>(connected_word.size());
  if (x < 0 || c > static_cast<int64_t>(log.size())) return std::nullopt;
  linefinder line;
  const int64_t ls = line.line_start(log, x);
  const int64_t le = line.line_end(log, x);
  int64_t word = -1;
  const std::optional<std::string_view> id =
      connection_of_line(log.substr(static_cast<size_t>(ls), static_cast<size_t>(le - ls)), &word);
  if (!id || ls + word != x) return std::nullopt;
  return id;
}

bool woninlist(std::string_view id) { return cheater_finden(id) != nullptr; }

uint64_t hash_slot(int64_t slot) {
  return hash[slot] | (hash[slot] != 0 && hash_steam_bit(hashsteam, slot) ? steam_key_base : 0);
}

int hash_einfuegen(uint64_t key, int64_t slot) { return hash_attempt(key, slot); }

void hash_in(std::string_view text) { hash_insert(player_key(text)); }

void logcheck_with(const logdir& dir) {
  logdir now;
  now.read();
  logcheck_over(dir, now.entries());
}
