// What the ban store's operations share, in store.cpp and the files beside
// it: the open store and the transaction each operation runs in, accounts and
// server names as the columns hold them, and statements over many rows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/backend.h"
#include "store/store.h"

struct banstore {
  verbindung v;
};

// Rows of a statement of many rows: 14 values each keep it below SQLite's
// and PostgreSQL's limits of bound values.
inline constexpr size_t block = 500;

// A transaction that PostgreSQL broke to resolve a conflict, or that SQLite
// answered "busy" at once where waiting could deadlock, is run again.
inline constexpr int versuche = 5;

using uhr = std::chrono::steady_clock;

// An account in the store's columns art and konto: 1 and the Steam account's
// number, or 0 and the WON ID's text.
struct konto {
  int art = 0;
  std::string nummer;
};
// False when `id` is no account (account_of).
bool konto_von(std::string_view id, konto* k);
// The account of the columns as account_text gives it.
std::string konto_text(int64_t art, const std::string& nummer);

// The servers' names by their keys, and how each key is shown.
using servernamen = std::map<std::string, std::string>;
bool namen_lesen(verbindung* v, servernamen* out);
std::string zeigen(const servernamen& n, const std::string& schluessel);

// The reason of the last failure on `v`: a lock held by another writer says
// how long this one waited for it since `seit`; under -debug the library's
// own text follows.
std::string grund_von(const verbindung& v, uhr::time_point seit);

// Runs `body` in a transaction; on failure the transaction is rolled back and
// *grund says why.
template <class F> bool transaktion(banstore* s, bool schreiben, std::string* grund, F body) {
  verbindung* v = &s->v;
  const uhr::time_point start = uhr::now();
  for (int versuch = 1;; ++versuch) {
    // Writers take the store's write lock first, one server after the other,
    // so that no two wait for each other's rows.
    v->bans_geaendert = false;
    if (db_run(v, schreiben ? sql::begin_schreiben : sql::begin_lesen, {}) &&
        (!schreiben || db_run(v, sql::schreibsperre, {})) && body(v) &&
        (!v->bans_geaendert || db_run(v, sql::melden, {})) && db_run(v, sql::commit, {}))
      return true;
    const std::string fehler = grund_von(*v, start);
    const bool nochmal = v->wiederholen;
    db_run(v, sql::rollback, {});
    if (nochmal && versuch < versuche) continue;
    *grund = fehler;
    return false;
  }
}

// Whether the last sighting (datum, log) is a later violation than the one
// held: by its date where both dates read as dates, else when it differs.
bool spaeter(std::string_view datum, std::string_view log, std::string_view alt_datum,
             std::string_view alt_log);

// Whether a ban with the end `bis` (0: none) is still in force at `jetzt`.
inline bool laeuft(int64_t bis, int64_t jetzt) { return bis == 0 || bis > jetzt; }

// Runs statement `s` over the rows of values `werte`, `block` rows a statement.
bool zeilen_schreiben(verbindung* v, sqlzeilen s, const std::vector<param>& werte);
