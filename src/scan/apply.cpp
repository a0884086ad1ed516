// Applying a scanned log: the one place where the scan's results reach the
// cheater list, the player set and the violation count.
#include "scan/apply.h"

#include <cstdint>
#include <iostream>
#include <string_view>
#include <vector>

#include "registry/cheaterlist.h"
#include "registry/playerset.h"
#include "run/run_state.h"

namespace {

// A violation whose WON ID the cheater list holds already.
void already_listed(std::string_view wonid) {
  if (pcfg->debug) std::cout << std::endl << "-> WONID bereits vorhanden, ignoriere " << wonid;
}

}  // namespace

cheater* record_violation(std::string_view wonid, std::string_view nick, std::string_view datum,
                          const char* file, int64_t position) {
  if (cheater* c = cheater_finden(wonid)) {
    cheater_wieder(c, {wonid, nick, datum, file, position});
    already_listed(wonid);
    return c;
  }
  return cheaterlist_append({wonid, nick, datum, file, position});
}

void apply_log(const logresult& r, const char* file) {
  const uint64_t* players = r.players.data();
  const std::string_view t = r.texts;
  const size_t n = r.violations.size();
  // The record of each WON ID of the log, once its first violation is applied.
  thread_local std::vector<cheater*> records;
  records.assign(r.ids, nullptr);
  size_t handed = 0;
  for (size_t i = 0; i < n; ++i) {
    // A log full of violations looks up one WON ID after the other: the
    // index slots of the next few are fetched meanwhile, and once a slot is
    // there, the counters of the record it leads to.
    constexpr size_t ahead = 8, record_ahead = 4;
    if (i + ahead < n) {
      const foundviolation& a = r.violations[i + ahead];
      if (a.record && !a.known) woninlist_prefetch(t.substr(a.wonid_at, a.wonid_len));
    }
    if (i + record_ahead < n) {
      const foundviolation& a = r.violations[i + record_ahead];
      if (a.record && !a.known) cheater_prefetch(t.substr(a.wonid_at, a.wonid_len));
    }
    const foundviolation& f = r.violations[i];
    hash_insert_all(players + handed, f.players_before - handed);
    handed = f.players_before;
    anzahlcheater = static_cast<int32_t>(static_cast<uint32_t>(anzahlcheater) +
                                         static_cast<uint32_t>(f.count()));
    if (!f.record) continue;
    const cheaterentry e{t.substr(f.wonid_at, f.wonid_len), t.substr(f.nick_at, f.nick_len),
                         t.substr(f.datum_at, f.datum_len), file, f.position};
    // A WON ID that a record before it in this log holds is listed already.
    cheater* c = records[f.id];
    if (f.known) {
      cheater_wieder(c, e);
      already_listed(e.wonid);
    } else {
      c = records[f.id] = record_violation(e.wonid, e.nick, e.datum, file, f.position);
    }
    for (size_t k = 0; k < f.again; ++k) {
      cheater_wieder(c, e);
      already_listed(e.wonid);
    }
  }
  hash_insert_all(players + handed, r.players.size() - handed);
}
