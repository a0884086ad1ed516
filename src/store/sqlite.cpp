// The SQLite back end: one file shared by the servers of a machine, in WAL
// mode so that readers never wait, with a busy timeout for the writers.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "io/fehlergrund.h"
#include "store/backend.h"

namespace {

constexpr int busy_timeout_ms = 10000;

// The reason of a failure in the operator's words where SQLite names a
// common cause.
std::string lite_grund(sqlite3* db, int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "Datenbank gesperrt";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return "Datei ist beschaedigt oder keine Datenbank";
    case SQLITE_READONLY: return "keine Schreibrechte";
    case SQLITE_FULL: return "kein Platz auf dem Datentraeger";
    case SQLITE_CANTOPEN: {
      const int err = sqlite3_system_errno(db);
      return err != 0 ? fehlergrund(err, true) : "Datei kann nicht geoeffnet werden";
    }
    default: return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  }
}

sqlite3_stmt* prepared(verbindung* v, sql s) {
  const size_t i = static_cast<size_t>(s);
  if (v->lite_stmts.size() <= i) v->lite_stmts.resize(static_cast<size_t>(sql::anzahl), nullptr);
  if (v->lite_stmts[i] == nullptr) {
    const int rc = sqlite3_prepare_v3(v->lite, sql_text(s, false), -1, SQLITE_PREPARE_PERSISTENT,
                                      &v->lite_stmts[i], nullptr);
    if (rc != SQLITE_OK) {
      v->fehler = lite_grund(v->lite, rc);
      return nullptr;
    }
  }
  return v->lite_stmts[i];
}

// Steps `st` to its end; the result code of a failing step in *rc_out.
bool step_all(verbindung* v, sqlite3_stmt* st, std::vector<zeile>* out, int* rc_out) {
  for (;;) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) {
      v->fehler = lite_grund(v->lite, rc);
      *rc_out = rc;
      return false;
    }
    if (out == nullptr) continue;
    const int n = sqlite3_column_count(st);
    zeile z(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
      zelle& cell = z[static_cast<size_t>(c)];
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: cell.null = true; break;
        case SQLITE_INTEGER: cell.s = std::to_string(sqlite3_column_int64(st, c)); break;
        default: {
          const void* b = sqlite3_column_blob(st, c);
          const int len = sqlite3_column_bytes(st, c);
          if (b != nullptr) cell.s.assign(static_cast<const char*>(b), static_cast<size_t>(len));
        }
      }
    }
    out->push_back(std::move(z));
  }
}

// SQLite answers "busy" at once, without waiting, where waiting could
// deadlock: two servers that start a new store file at the same moment and
// both turn it to WAL mode, say. Such an answer, come before the busy timeout
// could have passed, is tried again a little later: a statement outside a
// transaction at once (it changed nothing), a transaction as a whole by the
// caller (`wiederholen`).
class busy_retry {
public:
  explicit busy_retry(verbindung* v) : v_(v), start_(std::chrono::steady_clock::now()) {}
  bool again(int rc) {
    if ((rc & 0xff) != SQLITE_BUSY ||
        std::chrono::steady_clock::now() - start_ >= std::chrono::milliseconds(busy_timeout_ms))
      return false;
    if (sqlite3_get_autocommit(v_->lite) == 0) {
      v_->wiederholen = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + ++tries_ % 20));
    return true;
  }

private:
  verbindung* v_;
  std::chrono::steady_clock::time_point start_;
  int tries_ = 0;
};

}  // namespace

bool lite_open(verbindung* v, const std::string& pfad, bool schreiben) {
  v->postgres = false;
  // A missing file to be read is named as such; SQLite would only say it
  // cannot open it.
  struct stat st;
  if (!schreiben && ::stat(pfad.c_str(), &st) != 0) {
    const int err = errno;
    // A run would create the file, but not the directory it belongs in.
    const size_t slash = pfad.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : pfad.substr(0, slash);
    v->fehler = err == ENOENT && ::stat(dir.c_str(), &st) != 0 ? fehlergrund(ENOENT, true)
                                                               : fehlergrund(err, false);
    return false;
  }
  const int flags =
      (schreiben ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
      SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(pfad.c_str(), &v->lite, flags, nullptr);
  if (rc != SQLITE_OK) {
    v->fehler = lite_grund(v->lite, rc);
    sqlite3_close(v->lite);
    v->lite = nullptr;
    return false;
  }
  sqlite3_extended_result_codes(v->lite, 1);
  sqlite3_busy_timeout(v->lite, busy_timeout_ms);
  return true;
}

bool lite_run(verbindung* v, sql s, std::initializer_list<param> p, std::vector<zeile>* out) {
  if (*sql_text(s, false) == '\0') return true;
  sqlite3_stmt* st = prepared(v, s);
  if (st == nullptr) return false;
  int i = 0;
  for (const param& x : p) {
    char name[16];
    std::snprintf(name, sizeof name, "$%d", ++i);
    const int at = sqlite3_bind_parameter_index(st, name);
    if (at == 0) continue;
    // An empty value has no bytes, and a null pointer would bind NULL.
    const char* bytes = x.s.empty() ? "" : x.s.data();
    switch (x.a) {
      case param::art::text:
        sqlite3_bind_text(st, at, bytes, static_cast<int>(x.s.size()), SQLITE_TRANSIENT);
        break;
      case param::art::bytes:
        sqlite3_bind_blob(st, at, bytes, static_cast<int>(x.s.size()), SQLITE_TRANSIENT);
        break;
      case param::art::zahl: sqlite3_bind_int64(st, at, x.z); break;
    }
  }
  v->wiederholen = false;
  busy_retry retry(v);
  const size_t rows = out != nullptr ? out->size() : 0;
  bool ok;
  int rc = SQLITE_OK;
  while (!(ok = step_all(v, st, out, &rc)) && retry.again(rc)) {
    sqlite3_reset(st);
    if (out != nullptr) out->resize(rows);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return ok;
}

bool lite_run_text(verbindung* v, const char* text) {
  v->wiederholen = false;
  busy_retry retry(v);
  int rc;
  do {
    char* msg = nullptr;
    rc = sqlite3_exec(v->lite, text, nullptr, nullptr, &msg);
    sqlite3_free(msg);
  } while (rc != SQLITE_OK && retry.again(rc));
  if (rc != SQLITE_OK) v->fehler = lite_grund(v->lite, rc);
  return rc == SQLITE_OK;
}

void lite_close(verbindung* v) {
  for (sqlite3_stmt* st : v->lite_stmts) sqlite3_finalize(st);
  v->lite_stmts.clear();
  sqlite3_close(v->lite);
  v->lite = nullptr;
}
