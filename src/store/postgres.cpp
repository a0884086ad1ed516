// The PostgreSQL back end: servers on several machines share one database.
// Statements are prepared once per connection; byte values travel in binary,
// so that no byte of a log is changed or refused on the way.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <string>

#include "store/backend.h"

namespace {

// A connection attempt waits this long for the server unless the URI says otherwise.
constexpr const char* connect_timeout = "10";

// The first line of a libpq message, without its line end.
std::string first_line(const char* msg) {
  std::string s = msg != nullptr ? msg : "";
  const size_t nl = s.find('\n');
  if (nl != std::string::npos) s.resize(nl);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s.empty() ? "unbekannter Fehler" : s;
}

// libpq is loaded when a PostgreSQL store is opened, not when the program
// starts: with the TLS, Kerberos and LDAP libraries it brings along it takes
// longer to load than a warm sweep of a server's logs takes on several
// threads, and most runs open no PostgreSQL store.
struct libpq {
  decltype(&::PQclear) PQclear = nullptr;
  decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
  decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
  decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
  decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
  decltype(&::PQexec) PQexec = nullptr;
  decltype(&::PQexecPrepared) PQexecPrepared = nullptr;
  decltype(&::PQfinish) PQfinish = nullptr;
  decltype(&::PQfreemem) PQfreemem = nullptr;
  decltype(&::PQftype) PQftype = nullptr;
  decltype(&::PQgetisnull) PQgetisnull = nullptr;
  decltype(&::PQgetlength) PQgetlength = nullptr;
  decltype(&::PQgetvalue) PQgetvalue = nullptr;
  decltype(&::PQnfields) PQnfields = nullptr;
  decltype(&::PQntuples) PQntuples = nullptr;
  decltype(&::PQprepare) PQprepare = nullptr;
  decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
  decltype(&::PQresultStatus) PQresultStatus = nullptr;
  decltype(&::PQstatus) PQstatus = nullptr;
};

// The library's functions once it is loaded; null until then, and when it cannot be.
const libpq* pq = nullptr;

template <typename F> bool sym(void* h, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(h, name));
  return *f != nullptr;
}

// Takes the error of a failed result: its reason, and whether a new attempt
// of the whole transaction may succeed.
void take_error(verbindung* v, PGresult* r) {
  const char* state = r != nullptr ? pq->PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state != nullptr ? state : "";
  v->wiederholen = code == "40P01" || code == "40001";
  if (code == "55P03")
    v->fehler = "Datenbank gesperrt";
  else if (code == "57014")
    v->fehler = "Zeitlimit ueberschritten";
  else if (r != nullptr && pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) != nullptr)
    v->fehler = first_line(pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
  else
    v->fehler = first_line(pq->PQerrorMessage(v->pg));
}

// Bytes of a BYTEA cell as the text format gives them: "\x" and hex digits.
std::string from_hex(const char* s, int len) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  if (len < 2 || s[0] != '\\' || s[1] != 'x') return {s, static_cast<size_t>(len)};
  out.reserve(static_cast<size_t>(len - 2) / 2);
  for (int i = 2; i + 1 < len; i += 2)
    out += static_cast<char>(nibble(s[i]) * 16 + nibble(s[i + 1]));
  return out;
}

constexpr Oid bytea_oid = 17;

bool take_rows(verbindung* v, PGresult* r, std::vector<zeile>* out) {
  const ExecStatusType st = pq->PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    take_error(v, r);
    pq->PQclear(r);
    return false;
  }
  if (out != nullptr) {
    const int rows = pq->PQntuples(r);
    const int cols = pq->PQnfields(r);
    for (int i = 0; i < rows; ++i) {
      zeile z(static_cast<size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        zelle& cell = z[static_cast<size_t>(c)];
        if (pq->PQgetisnull(r, i, c)) {
          cell.null = true;
          continue;
        }
        const char* s = pq->PQgetvalue(r, i, c);
        const int len = pq->PQgetlength(r, i, c);
        cell.s = pq->PQftype(r, c) == bytea_oid ? from_hex(s, len)
                                                : std::string(s, static_cast<size_t>(len));
      }
      out->push_back(std::move(z));
    }
  }
  pq->PQclear(r);
  return true;
}

}  // namespace

// Loads libpq once (its name as Debian's libpq5 installs it); the reason when it cannot be.
bool pg_laden(std::string* grund) {
  static std::string fehler;
  static const libpq* loaded = []() -> const libpq* {
    static libpq l;
    void* h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      const char* e = dlerror();
      fehler = "libpq nicht geladen: " + first_line(e);
      return nullptr;
    }
    const bool all =
        sym(h, "PQclear", &l.PQclear) && sym(h, "PQconnectdbParams", &l.PQconnectdbParams) &&
        sym(h, "PQconninfoFree", &l.PQconninfoFree) &&
        sym(h, "PQconninfoParse", &l.PQconninfoParse) &&
        sym(h, "PQerrorMessage", &l.PQerrorMessage) && sym(h, "PQexec", &l.PQexec) &&
        sym(h, "PQexecPrepared", &l.PQexecPrepared) && sym(h, "PQfinish", &l.PQfinish) &&
        sym(h, "PQfreemem", &l.PQfreemem) && sym(h, "PQftype", &l.PQftype) &&
        sym(h, "PQgetisnull", &l.PQgetisnull) && sym(h, "PQgetlength", &l.PQgetlength) &&
        sym(h, "PQgetvalue", &l.PQgetvalue) && sym(h, "PQnfields", &l.PQnfields) &&
        sym(h, "PQntuples", &l.PQntuples) && sym(h, "PQprepare", &l.PQprepare) &&
        sym(h, "PQresultErrorField", &l.PQresultErrorField) &&
        sym(h, "PQresultStatus", &l.PQresultStatus) && sym(h, "PQstatus", &l.PQstatus);
    if (!all) fehler = "libpq.so.5 zu alt";
    return all ? &l : nullptr;
  }();
  pq = loaded;
  if (loaded == nullptr) *grund = fehler;
  return loaded != nullptr;
}

bool pg_open(verbindung* v, const std::string& uri) {
  v->postgres = true;
  if (!pg_laden(&v->fehler)) return false;
  // The URI comes last, so that its own settings win over these defaults.
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {connect_timeout, "pellmorvane", uri.c_str(), nullptr};
  v->pg = pq->PQconnectdbParams(keys, values, 1);
  if (v->pg == nullptr || pq->PQstatus(v->pg) != CONNECTION_OK) {
    v->fehler = first_line(v->pg != nullptr ? pq->PQerrorMessage(v->pg) : "kein Speicher");
    pq->PQfinish(v->pg);
    v->pg = nullptr;
    return false;
  }
  return true;
}

bool pg_run(verbindung* v, sql s, std::initializer_list<param> p, std::vector<zeile>* out) {
  v->wiederholen = false;
  const char* text = sql_text(s, true);
  if (*text == '\0') return true;
  const size_t i = static_cast<size_t>(s);
  if (v->pg_prepared.size() <= i) v->pg_prepared.resize(static_cast<size_t>(sql::anzahl), false);
  const std::string name = "pv" + std::to_string(i);
  if (!v->pg_prepared[i]) {
    PGresult* r = pq->PQprepare(v->pg, name.c_str(), text, 0, nullptr);
    if (!take_rows(v, r, nullptr)) return false;
    v->pg_prepared[i] = true;
  }
  std::vector<std::string> numbers;
  numbers.reserve(p.size());
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const param& x : p) {
    if (x.a == param::art::zahl) {
      numbers.push_back(std::to_string(x.z));
      values.push_back(numbers.back().c_str());
      lengths.push_back(0);
      formats.push_back(0);
    } else {
      values.push_back(x.s.empty() ? "" : x.s.data());
      lengths.push_back(static_cast<int>(x.s.size()));
      formats.push_back(1);
    }
  }
  PGresult* r = pq->PQexecPrepared(v->pg, name.c_str(), static_cast<int>(values.size()),
                                   values.data(), lengths.data(), formats.data(), 0);
  return take_rows(v, r, out);
}

bool pg_run_text(verbindung* v, const char* text) {
  v->wiederholen = false;
  return take_rows(v, pq->PQexec(v->pg, text), nullptr);
}

void pg_close(verbindung* v) {
  if (v->pg != nullptr) pq->PQfinish(v->pg);
  v->pg = nullptr;
  v->pg_prepared.clear();
}

bool pg_uri_mit_passwort(const std::string& uri, bool* lesbar) {
  std::string grund;
  *lesbar = false;
  if (!pg_laden(&grund)) return false;
  char* err = nullptr;
  PQconninfoOption* opts = pq->PQconninfoParse(uri.c_str(), &err);
  pq->PQfreemem(err);
  *lesbar = opts != nullptr;
  bool pw = false;
  for (PQconninfoOption* o = opts; o != nullptr && o->keyword != nullptr; ++o)
    if (std::string(o->keyword) == "password" && o->val != nullptr && *o->val != '\0') pw = true;
  pq->PQconninfoFree(opts);
  return pw;
}
