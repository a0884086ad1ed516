// The cheater list: records built from violation lines at fixed offsets, one
// per distinct WON ID, kept in first-seen order with an index beside it.
#include "scan/cheater.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "run/run_state.h"
#include "scan/scan_internal.h"

namespace {

// WON IDs of the filled records, as views into the records' own strings
// (records are never moved or freed, so the views stay valid).
std::unordered_set<std::string_view>& listed() {
  static std::unordered_set<std::string_view> index;
  return index;
}

}  // namespace

bool woninlist(std::string_view id) { return listed().contains(id); }

void cheaterlist_reset() {
  listed().clear();
  while (start != nullptr) {
    cheater* next = start->next;
    delete start;
    start = next;
  }
  start = lauf = new cheater();
  verschcheater = 0;
}

violation read_violation(std::string_view log, int64_t position, int64_t serverpos) {
  scancache cache;
  return read_violation(log, position, serverpos, cache);
}

// Every read of the original walks one character at a time through one stream;
// a read before offset 0 or at the end of the log fails, and after that every
// later read fails too. The views below are what those reads deliver.
violation read_violation(std::string_view log, int64_t position, int64_t serverpos,
                         scancache& cache) {
  const int64_t n = static_cast<int64_t>(log.size());
  violation v{{}, {}, {}, -1};

  // The WON ID field: back from serverpos - 55 to its '<', then on to its '>'.
  const int64_t from = serverpos - 55;
  if (from < 0 || from >= n) return v;
  const int64_t w = cache.wonid_lt.find(log, from);
  if (w < 0) return v;
  v.wonid_at = w;
  const int64_t g = cache.wonid_gt.find(log, w + 1);
  if (g < 0) {
    v.wonid = log.substr(static_cast<size_t>(w + 1));
    return v;
  }
  v.wonid = log.substr(static_cast<size_t>(w + 1), static_cast<size_t>(g - w - 1));

  // The nick ends before the '<' of the field in front of the WON ID field.
  if (w - 2 < 0) return v;
  const int64_t l = cache.nick_lt.find(log, w - 2);
  if (l < 0) return v;
  const int64_t nickfrom = position + 2;
  if (nickfrom >= n) return v;
  if (nickfrom < l) v.nick = log.substr(static_cast<size_t>(nickfrom), static_cast<size_t>(l - nickfrom));

  // The 21 characters of date and time in front of "Secure:".
  const int64_t datefrom = position - 30;
  if (datefrom < 0) return v;
  v.datum = log.substr(static_cast<size_t>(datefrom), static_cast<size_t>(std::min<int64_t>(21, n - datefrom)));
  return v;
}

void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos) {
  scancache cache;
  securecopy(log, position, file, serverpos, cache);
}

void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos,
                scancache& cache) {
  const violation v = read_violation(log, position, serverpos, cache);

  // A violation whose WON ID field is the one the previous violation used has
  // that WON ID, which is listed by now: no need to look it up again.
  const bool same_field = v.wonid_at >= 0 && v.wonid_at == cache.last_wonid_at;
  cache.last_wonid_at = v.wonid_at;
  if (same_field || woninlist(v.wonid)) {
    if (pcfg->debug) std::cout << std::endl << "-> WONID bereits vorhanden, ignoriere " << v.wonid;
    return;
  }
  ++verschcheater;
  lauf->wonid.assign(v.wonid);
  lauf->nick.assign(v.nick);
  lauf->datum.assign(v.datum);
  lauf->position = position;
  lauf->logname = file;
  listed().insert(lauf->wonid);
  lauf->next = new cheater();
  lauf = lauf->next;
  lauf->next = nullptr;
}
