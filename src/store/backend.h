// The two back ends of the ban store behind one set of calls: open a
// connection, run one statement of the SQL table with its values bound, close.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/sql.h"

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

// A value bound to a statement's parameter.
struct param {
  enum class art { text, bytes, zahl } a = art::text;
  std::string_view s;
  int64_t z = 0;
};
inline param p_text(std::string_view s) { return {param::art::text, s, 0}; }
inline param p_bytes(std::string_view s) { return {param::art::bytes, s, 0}; }
inline param p_zahl(int64_t z) { return {param::art::zahl, {}, z}; }

// One cell of a result: its bytes (a number in decimal), or null.
struct zelle {
  std::string s;
  bool null = false;
};
using zeile = std::vector<zelle>;

struct verbindung {
  bool postgres = false;
  sqlite3* lite = nullptr;
  std::vector<sqlite3_stmt*> lite_stmts;  // prepared on first use, by statement
  pg_conn* pg = nullptr;
  std::vector<bool> pg_prepared;
  // Statements of many rows, prepared on first use, by statement and rows.
  std::vector<std::pair<std::pair<int, size_t>, sqlite3_stmt*>> lite_bloecke;
  std::vector<std::pair<int, size_t>> pg_bloecke;
  // Why the last call failed in the operator's words, the library's own
  // text (shown under -debug only), whether another writer's lock was the
  // cause, and whether the transaction may simply be run again (PostgreSQL
  // broke a deadlock or a serialization conflict).
  std::string fehler;
  std::string detail;
  bool gesperrt = false;
  bool wiederholen = false;
  // The transaction in progress wrote an event: its commit tells the listeners.
  bool bans_geaendert = false;
};

// SQLite: opens the file at `pfad`; with `schreiben` it is created when
// missing, else it must exist and is only read. Waits up to the busy timeout
// for a lock that another server holds.
bool lite_open(verbindung* v, const std::string& pfad, bool schreiben);
// Loads libpq on first use; false, with the reason, when it cannot be loaded.
bool pg_laden(std::string* grund);
// PostgreSQL: connects with the libpq URI `uri`, with a connection timeout.
bool pg_open(verbindung* v, const std::string& uri);
void db_close(verbindung* v);

// Runs statement `s` with the values `p` for $1, $2, ...; its rows go to *out
// when given. False, with v->fehler, when it fails.
bool db_run(verbindung* v, sql s, std::initializer_list<param> p,
            std::vector<zeile>* out = nullptr);
// Runs the statement `s` of `rows` rows (sql_zeilen), with the values of each
// row in turn; `p` holds rows times the statement's columns.
bool db_run_zeilen(verbindung* v, sqlzeilen s, size_t rows, std::span<const param> p,
                   std::vector<zeile>* out = nullptr);
// Runs a statement of the schema's upgrade steps, which takes no values.
bool db_run_text(verbindung* v, const char* text);

// The same calls of each back end, which the three above hand over to.
bool lite_run(verbindung* v, sql s, std::initializer_list<param> p, std::vector<zeile>* out);
bool lite_run_zeilen(verbindung* v, sqlzeilen s, size_t rows, std::span<const param> p,
                     std::vector<zeile>* out);
bool lite_run_text(verbindung* v, const char* text);
void lite_close(verbindung* v);
bool pg_run(verbindung* v, sql s, std::initializer_list<param> p, std::vector<zeile>* out);
bool pg_run_zeilen(verbindung* v, sqlzeilen s, size_t rows, std::span<const param> p,
                   std::vector<zeile>* out);
bool pg_run_text(verbindung* v, const char* text);
void pg_close(verbindung* v);

// PostgreSQL's notifications: the connection's socket, and whether one or
// more came (read without waiting). False when the connection is lost.
int pg_socket(verbindung* v);
bool pg_benachrichtigt(verbindung* v, bool* neu);

// Whether a libpq URI carries a password; *lesbar is false when libpq cannot read it.
bool pg_uri_mit_passwort(const std::string& uri, bool* lesbar);

// The number in a cell; 0 when null or no number.
int64_t zahl(const zelle& c);
