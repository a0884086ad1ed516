// The SQLite back end: one file shared by the servers of a machine, in WAL
// mode so that readers never wait, with a busy timeout for the writers.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>

#include "io/fehlergrund.h"
#include "store/backend.h"
#include "store/store.h"

namespace {

constexpr int busy_timeout_ms = 10000;

// The reason of a failure in the operator's words; SQLite's own text goes to
// v->detail.
void lite_grund(verbindung* v, sqlite3* db, int rc) {
  v->detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  v->gesperrt = false;
  const int err = db != nullptr ? sqlite3_system_errno(db) : 0;
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      v->gesperrt = true;
      v->fehler = "gesperrt";
      return;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: v->fehler = "Datei beschaedigt"; return;
    case SQLITE_READONLY: v->fehler = "keine Schreibrechte"; return;
    case SQLITE_FULL: v->fehler = fehlergrund(ENOSPC, true); return;
    case SQLITE_NOMEM: v->fehler = "kein Speicher"; return;
    case SQLITE_IOERR:
      v->fehler = err != 0 ? fehlergrund(err, true) : fehlergrund(EIO, true);
      return;
    case SQLITE_CANTOPEN:
      v->fehler = err != 0 ? fehlergrund(err, true) : "Datei kann nicht geoeffnet werden";
      return;
    default:
      v->fehler = err != 0 ? fehlergrund(err, true)
                           : "Fehler der Datenbank, Code " + std::to_string(rc & 0xff);
  }
}

sqlite3_stmt* prepared(verbindung* v, sql s) {
  const size_t i = static_cast<size_t>(s);
  if (v->lite_stmts.size() <= i) v->lite_stmts.resize(static_cast<size_t>(sql::anzahl), nullptr);
  if (v->lite_stmts[i] == nullptr) {
    const int rc = sqlite3_prepare_v3(v->lite, sql_text(s, false), -1, SQLITE_PREPARE_PERSISTENT,
                                      &v->lite_stmts[i], nullptr);
    if (rc != SQLITE_OK) {
      lite_grund(v, v->lite, rc);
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
      lite_grund(v, v->lite, rc);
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

// Binds the values `p` to `st` by position and steps it to its end, trying a
// busy answer again as busy_retry says.
bool binden_und_ausfuehren(verbindung* v, sqlite3_stmt* st, std::span<const param> p,
                           bool nach_namen, std::vector<zeile>* out) {
  int i = 0;
  for (const param& x : p) {
    ++i;
    int at = i;
    if (nach_namen) {
      char name[16];
      std::snprintf(name, sizeof name, "$%d", i);
      at = sqlite3_bind_parameter_index(st, name);
      if (at == 0) continue;
    }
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

bool eigen(const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; }

// Resolves `pfad` one name after the other into a path without links,
// following only links of the run's user or root: another user's link could
// point the store anywhere. Names that are missing stay as they are, for the
// open to name.
bool aufloesen(const std::string& pfad, std::string* echt, std::string* fehler) {
  std::deque<std::string> rest;
  auto teilen = [&rest](const std::string& p) {
    std::vector<std::string> teile;
    size_t at = 0;
    while (at <= p.size()) {
      const size_t slash = std::min(p.find('/', at), p.size());
      if (slash > at) teile.push_back(p.substr(at, slash - at));
      at = slash + 1;
    }
    rest.insert(rest.begin(), teile.begin(), teile.end());
  };
  teilen(pfad);
  // Every name in `fertig` is a directory and no link, so "/.." after it is
  // its parent.
  std::string fertig = !pfad.empty() && pfad[0] == '/' ? "" : ".";
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == ".") continue;
    const std::string naechst = fertig + "/" + name;
    struct stat st;
    const bool da = ::lstat(naechst.c_str(), &st) == 0;
    if (!da || !S_ISLNK(st.st_mode)) {
      fertig = naechst;
      if (!da || !S_ISDIR(st.st_mode)) break;
      continue;
    }
    if (!eigen(st)) {
      *fehler = grund_fremder_link;
      return false;
    }
    char ziel[4096];
    const ssize_t n = ::readlink(naechst.c_str(), ziel, sizeof ziel);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof ziel || ++links > 40) {
      *fehler = fehlergrund(ELOOP, true);
      return false;
    }
    const std::string z(ziel, static_cast<size_t>(n));
    if (z[0] == '/') fertig = "";
    teilen(z);
  }
  for (const std::string& name : rest) fertig += "/" + name;
  *echt = fertig;
  return true;
}

// The store's file, and those SQLite keeps beside it, must be regular files
// of the run's user or root, or missing: anything else would block the open
// (a FIFO), is no database (a directory, a device), or is another's.
bool pfad_pruefen(const std::string& pfad, std::string* echt, std::string* fehler) {
  if (!aufloesen(pfad, echt, fehler)) return false;
  struct stat st;
  if (::lstat(echt->c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      *fehler = store_keine_datei + pfad;
      return false;
    }
    if (!eigen(st)) {
      *fehler = grund_fremde_datei;
      return false;
    }
  }
  for (const char* neben : {"-wal", "-shm", "-journal"}) {
    if (::lstat((*echt + neben).c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      *fehler = store_keine_datei + pfad + neben;
      return false;
    }
    if (!eigen(st)) {
      *fehler = grund_fremde_datei;
      return false;
    }
  }
  return true;
}

}  // namespace

bool lite_open(verbindung* v, const std::string& pfad, bool schreiben) {
  v->postgres = false;
  std::string echt;
  if (!pfad_pruefen(pfad, &echt, &v->fehler)) return false;
  // A missing file to be read is named as such; SQLite would only say it
  // cannot open it.
  struct stat st;
  if (!schreiben && ::stat(echt.c_str(), &st) != 0) {
    const int err = errno;
    // A run would create the file, but not the directory it belongs in.
    const size_t slash = echt.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : echt.substr(0, slash);
    v->fehler = err == ENOENT && ::stat(dir.c_str(), &st) != 0 ? fehlergrund(ENOENT, true)
                                                               : fehlergrund(err, false);
    return false;
  }
  // The path holds no link now; SQLite refuses one that appears meanwhile.
  const int flags =
      (schreiben ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  const int rc = sqlite3_open_v2(echt.c_str(), &v->lite, flags, nullptr);
  if (rc != SQLITE_OK) {
    lite_grund(v, v->lite, rc);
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
  return binden_und_ausfuehren(v, st, std::span<const param>(p.begin(), p.size()), true, out);
}

bool lite_run_zeilen(verbindung* v, sqlzeilen s, size_t rows, std::span<const param> p,
                     std::vector<zeile>* out) {
  const std::pair<int, size_t> key{static_cast<int>(s), rows};
  sqlite3_stmt* st = nullptr;
  for (const auto& [k, prepared_st] : v->lite_bloecke)
    if (k == key) st = prepared_st;
  if (st == nullptr) {
    const std::string text = sql_zeilen(s, rows, false);
    const int rc = sqlite3_prepare_v3(v->lite, text.c_str(), static_cast<int>(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
      lite_grund(v, v->lite, rc);
      return false;
    }
    v->lite_bloecke.emplace_back(key, st);
  }
  return binden_und_ausfuehren(v, st, p, false, out);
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
  if (rc != SQLITE_OK) lite_grund(v, v->lite, rc);
  return rc == SQLITE_OK;
}

void lite_close(verbindung* v) {
  for (sqlite3_stmt* st : v->lite_stmts) sqlite3_finalize(st);
  v->lite_stmts.clear();
  for (const auto& b : v->lite_bloecke) sqlite3_finalize(b.second);
  v->lite_bloecke.clear();
  sqlite3_close(v->lite);
  v->lite = nullptr;
}
