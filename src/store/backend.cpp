// The calls of the store's back-end layer, each handed to SQLite or PostgreSQL.
#include "store/backend.h"

#include <cstdlib>

// The connection's flag alone picks the back end, here and in the calls below, so it must be right
// before the first one.
bool db_run(verbindung* v, sql s, std::initializer_list<param> p, std::vector<zeile>* out) {
  return v->postgres ? pg_run(v, s, p, out) : lite_run(v, s, p, out);
}

bool db_run_zeilen(verbindung* v, sqlzeilen s, size_t rows, std::span<const param> p,
                   std::vector<zeile>* out) {
  return v->postgres ? pg_run_zeilen(v, s, rows, p, out) : lite_run_zeilen(v, s, rows, p, out);
}

bool db_run_text(verbindung* v, const char* text) {
  return v->postgres ? pg_run_text(v, text) : lite_run_text(v, text);
}

void db_close(verbindung* v) {
  if (v->postgres)
    pg_close(v);
  else
    lite_close(v);
}

// strtoll stops at the first character that is no digit, so "12ab" gives 12 and "ab" gives 0.
int64_t zahl(const zelle& c) { return c.null ? 0 : std::strtoll(c.s.c_str(), nullptr, 10); }
