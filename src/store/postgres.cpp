// The PostgreSQL back end: servers on several machines share one database.
// Statements are prepared once per connection; byte values travel in binary,
// so that no byte of a log is changed or refused on the way.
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

// Takes the error of a failed result: its reason, and whether a new attempt
// of the whole transaction may succeed.
void take_error(verbindung* v, PGresult* r) {
  const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state != nullptr ? state : "";
  v->wiederholen = code == "40P01" || code == "40001";
  if (code == "55P03")
    v->fehler = "Datenbank gesperrt";
  else if (code == "57014")
    v->fehler = "Zeitlimit ueberschritten";
  else if (r != nullptr && PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) != nullptr)
    v->fehler = first_line(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
  else
    v->fehler = first_line(PQerrorMessage(v->pg));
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
  const ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    take_error(v, r);
    PQclear(r);
    return false;
  }
  if (out != nullptr) {
    const int rows = PQntuples(r);
    const int cols = PQnfields(r);
    for (int i = 0; i < rows; ++i) {
      zeile z(static_cast<size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        zelle& cell = z[static_cast<size_t>(c)];
        if (PQgetisnull(r, i, c)) {
          cell.null = true;
          continue;
        }
        const char* s = PQgetvalue(r, i, c);
        const int len = PQgetlength(r, i, c);
        cell.s = PQftype(r, c) == bytea_oid ? from_hex(s, len)
                                            : std::string(s, static_cast<size_t>(len));
      }
      out->push_back(std::move(z));
    }
  }
  PQclear(r);
  return true;
}

}  // namespace

bool pg_open(verbindung* v, const std::string& uri) {
  v->postgres = true;
  // The URI comes last, so that its own settings win over these defaults.
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {connect_timeout, "pellmorvane", uri.c_str(), nullptr};
  v->pg = PQconnectdbParams(keys, values, 1);
  if (v->pg == nullptr || PQstatus(v->pg) != CONNECTION_OK) {
    v->fehler = first_line(v->pg != nullptr ? PQerrorMessage(v->pg) : "kein Speicher");
    PQfinish(v->pg);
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
    PGresult* r = PQprepare(v->pg, name.c_str(), text, 0, nullptr);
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
  PGresult* r = PQexecPrepared(v->pg, name.c_str(), static_cast<int>(values.size()), values.data(),
                               lengths.data(), formats.data(), 0);
  return take_rows(v, r, out);
}

bool pg_run_text(verbindung* v, const char* text) {
  v->wiederholen = false;
  return take_rows(v, PQexec(v->pg, text), nullptr);
}

void pg_close(verbindung* v) {
  PQfinish(v->pg);
  v->pg = nullptr;
  v->pg_prepared.clear();
}

bool pg_uri_mit_passwort(const std::string& uri, bool* lesbar) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &err);
  PQfreemem(err);
  *lesbar = opts != nullptr;
  bool pw = false;
  for (PQconninfoOption* o = opts; o != nullptr && o->keyword != nullptr; ++o)
    if (std::string(o->keyword) == "password" && o->val != nullptr && *o->val != '\0') pw = true;
  PQconninfoFree(opts);
  return pw;
}
