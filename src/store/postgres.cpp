// The PostgreSQL back end: servers on several machines share one database.
// Statements are prepared once per connection; byte values travel in binary,
// so that no byte of a log is changed or refused on the way.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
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
  decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
  decltype(&::PQnotifies) PQnotifies = nullptr;
  decltype(&::PQsocket) PQsocket = nullptr;
  decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
  decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
  decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
  decltype(&::PQconnectionNeedsPassword) PQconnectionNeedsPassword = nullptr;
  decltype(&::PQconnectionUsedPassword) PQconnectionUsedPassword = nullptr;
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

// The reason of an SQLSTATE in the operator's words; empty for one that
// names no common cause.
std::string state_grund(const std::string& code) {
  if (code == "53100") return "kein Platz auf dem Datentraeger";
  if (code == "53200") return "kein Speicher";
  if (code == "53300") return "zu viele Verbindungen";
  if (code == "28P01" || code == "28000") return "Passwort abgelehnt";
  if (code == "57014") return "Zeitlimit ueberschritten";
  if (code == "XX001" || code == "XX002") return "Datei beschaedigt";
  if (code == "25006" || code == "42501") return "keine Schreibrechte";
  if (code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03")
    return "Server antwortet nicht";
  return "";
}

// Takes the error of a failed result: its reason, and whether a new attempt
// of the whole transaction may succeed.
void take_error(verbindung* v, PGresult* r) {
  const char* state = r != nullptr ? pq->PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state != nullptr ? state : "";
  const char* primary = r != nullptr ? pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  v->detail = first_line(primary != nullptr ? primary : pq->PQerrorMessage(v->pg));
  v->wiederholen = code == "40P01" || code == "40001";
  // A lock not had within lock_timeout, or a conflict that retries did not get past.
  v->gesperrt = v->wiederholen || code == "55P03";
  if (v->gesperrt)
    v->fehler = "gesperrt";
  else if (pq->PQstatus(v->pg) != CONNECTION_OK)
    v->fehler = "Server antwortet nicht";
  else if (const std::string g = state_grund(code); !g.empty())
    v->fehler = g;
  else
    v->fehler = "Fehler der Datenbank, SQLSTATE " + (code.empty() ? std::string("?") : code);
}

// Why a connection failed: the server refused the login, or never answered.
// libpq gives no SQLSTATE for a failed connection, so the server's refusal is
// told by its message.
void verbindung_grund(verbindung* v) {
  const std::string msg = v->pg != nullptr ? pq->PQerrorMessage(v->pg) : "kein Speicher";
  v->detail = first_line(msg.c_str());
  const bool abgewiesen = msg.find("FATAL") != std::string::npos;
  if (v->pg != nullptr && (pq->PQconnectionNeedsPassword(v->pg) ||
                           (abgewiesen && (pq->PQconnectionUsedPassword(v->pg) ||
                                           msg.find("authentication") != std::string::npos))))
    v->fehler = "Passwort abgelehnt";
  else if (abgewiesen && msg.find("does not exist") != std::string::npos)
    v->fehler = "Datenbank oder Benutzer unbekannt";
  else if (abgewiesen && msg.find("too many") != std::string::npos)
    v->fehler = "zu viele Verbindungen";
  else if (abgewiesen)
    v->fehler = "Anmeldung abgelehnt";
  else
    v->fehler = "Server antwortet nicht";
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
    const bool all = sym(h, "PQclear", &l.PQclear) && sym(h, "PQconsumeInput", &l.PQconsumeInput) &&
                     sym(h, "PQnotifies", &l.PQnotifies) && sym(h, "PQsocket", &l.PQsocket) &&
                     sym(h, "PQconnectdbParams", &l.PQconnectdbParams) &&
                     sym(h, "PQconninfoFree", &l.PQconninfoFree) &&
                     sym(h, "PQconninfoParse", &l.PQconninfoParse) &&
                     sym(h, "PQconnectionNeedsPassword", &l.PQconnectionNeedsPassword) &&
                     sym(h, "PQconnectionUsedPassword", &l.PQconnectionUsedPassword) &&
                     sym(h, "PQerrorMessage", &l.PQerrorMessage) && sym(h, "PQexec", &l.PQexec) &&
                     sym(h, "PQexecPrepared", &l.PQexecPrepared) &&
                     sym(h, "PQfinish", &l.PQfinish) && sym(h, "PQfreemem", &l.PQfreemem) &&
                     sym(h, "PQftype", &l.PQftype) && sym(h, "PQgetisnull", &l.PQgetisnull) &&
                     sym(h, "PQgetlength", &l.PQgetlength) && sym(h, "PQgetvalue", &l.PQgetvalue) &&
                     sym(h, "PQnfields", &l.PQnfields) && sym(h, "PQntuples", &l.PQntuples) &&
                     sym(h, "PQprepare", &l.PQprepare) &&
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
    verbindung_grund(v);
    pq->PQfinish(v->pg);
    v->pg = nullptr;
    return false;
  }
  return true;
}

namespace {

// Runs the statement `name` of `text`, prepared first where *prepared is
// false, with the values `p`.
bool ausfuehren(verbindung* v, const std::string& name, const char* text, bool* prepared,
                std::span<const param> p, std::vector<zeile>* out) {
  v->wiederholen = false;
  if (!*prepared) {
    PGresult* r = pq->PQprepare(v->pg, name.c_str(), text, 0, nullptr);
    if (!take_rows(v, r, nullptr)) return false;
    *prepared = true;
  }
  std::vector<std::string> numbers;
  numbers.reserve(p.size());
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  values.reserve(p.size());
  lengths.reserve(p.size());
  formats.reserve(p.size());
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

}  // namespace

bool pg_run(verbindung* v, sql s, std::initializer_list<param> p, std::vector<zeile>* out) {
  v->wiederholen = false;
  const char* text = sql_text(s, true);
  if (*text == '\0') return true;
  const size_t i = static_cast<size_t>(s);
  if (v->pg_prepared.size() <= i) v->pg_prepared.resize(static_cast<size_t>(sql::anzahl), false);
  bool prepared = v->pg_prepared[i];
  const bool ok = ausfuehren(v, "pv" + std::to_string(i), text, &prepared,
                             std::span<const param>(p.begin(), p.size()), out);
  v->pg_prepared[i] = prepared;
  return ok;
}

bool pg_run_zeilen(verbindung* v, sqlzeilen s, size_t rows, std::span<const param> p,
                   std::vector<zeile>* out) {
  const std::pair<int, size_t> key{static_cast<int>(s), rows};
  bool prepared = false;
  for (const auto& k : v->pg_bloecke)
    if (k == key) prepared = true;
  const std::string text = prepared ? std::string() : sql_zeilen(s, rows, true);
  const bool ok = ausfuehren(v, "pvz" + std::to_string(key.first) + "_" + std::to_string(rows),
                             text.c_str(), &prepared, p, out);
  if (prepared && std::find(v->pg_bloecke.begin(), v->pg_bloecke.end(), key) == v->pg_bloecke.end())
    v->pg_bloecke.push_back(key);
  return ok;
}

bool pg_run_text(verbindung* v, const char* text) {
  v->wiederholen = false;
  return take_rows(v, pq->PQexec(v->pg, text), nullptr);
}

void pg_close(verbindung* v) {
  if (v->pg != nullptr) pq->PQfinish(v->pg);
  v->pg = nullptr;
  v->pg_prepared.clear();
  v->pg_bloecke.clear();
}

int pg_socket(verbindung* v) { return v->pg != nullptr ? pq->PQsocket(v->pg) : -1; }

// libpq keeps its socket non-blocking: PQconsumeInput reads what is there.
bool pg_benachrichtigt(verbindung* v, bool* neu) {
  if (v->pg == nullptr || pq->PQconsumeInput(v->pg) == 0 || pq->PQstatus(v->pg) != CONNECTION_OK)
    return false;
  while (PGnotify* n = pq->PQnotifies(v->pg)) {
    *neu = true;
    pq->PQfreemem(n);
  }
  return true;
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
