// The ban store's operations over either back end: the schema and its
// version, a run's sightings, the active and lifted bans, bans by hand,
// imports and queries, each in one transaction.
#include "store/store.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "registry/playerid.h"
#include "registry/suche.h"
#include "run/datenbankwert.h"
#include "run/run_state.h"
#include "scan/logdatum.h"
#include "store/backend.h"

struct banstore {
  verbindung v;
};

namespace {

// Rows of a statement of many rows: 14 values each keep it below SQLite's
// and PostgreSQL's limits of bound values.
constexpr size_t block = 500;

// A transaction that PostgreSQL broke to resolve a conflict, or that SQLite
// answered "busy" at once where waiting could deadlock, is run again.
constexpr int versuche = 5;

using uhr = std::chrono::steady_clock;

// An account in the store's columns art and konto: 1 and the Steam account's
// number, or 0 and the WON ID's text.
struct konto {
  int art = 0;
  std::string nummer;
};
// False when `id` is no account (account_of).
bool konto_von(std::string_view id, konto* k) {
  const account a = account_of(id);
  if (!a) return false;
  *k = a.steam != 0 ? konto{1, std::to_string(a.steam)} : konto{0, std::string(a.won)};
  return true;
}
// The account of the columns as account_text gives it.
std::string konto_text(int64_t art, const std::string& nummer) {
  return art == 1 ? '<' + nummer : nummer;
}

// The servers' names by their keys, and how each key is shown.
using servernamen = std::map<std::string, std::string>;
bool namen_lesen(verbindung* v, servernamen* out) {
  std::vector<zeile> rows;
  if (!db_run(v, sql::server_namen, {}, &rows)) return false;
  for (zeile& r : rows) (*out)[std::move(r[0].s)] = std::move(r[1].s);
  return true;
}
std::string zeigen(const servernamen& n, const std::string& schluessel) {
  const auto it = n.find(schluessel);
  return server_zeigen(schluessel, it == n.end() ? std::string_view() : it->second);
}

// The reason of the last failure on `v`: a lock held by another writer says
// how long this one waited for it since `seit`; under -debug the library's
// own text follows.
std::string grund_von(const verbindung& v, uhr::time_point seit) {
  std::string g = v.fehler;
  if (v.gesperrt)
    g = "gesperrt (seit " +
        std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(uhr::now() - seit).count()) +
        " s)";
  if (pcfg != nullptr && pcfg->debug && !v.detail.empty()) g += " (" + v.detail + ")";
  return g;
}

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
             std::string_view alt_log) {
  const int64_t a = datum_schluessel(datum), b = datum_schluessel(alt_datum);
  if (a >= 0 && b >= 0) return a > b;
  return datum != alt_datum || log != alt_log;
}

// Whether a ban with the end `bis` (0: none) is still in force at `jetzt`.
bool laeuft(int64_t bis, int64_t jetzt) { return bis == 0 || bis > jetzt; }

// The time `zeit` in the logs' form, for bans that no log line dates.
std::string log_datum(int64_t zeit) { return ortszeit(zeit, "%m/%d/%Y - %H:%M:%S"); }

// An event of the account; its number orders it among all others. A ban
// event may carry the end it gave and the imported line it came from.
bool ereignis(verbindung* v, const konto& k, std::string_view id, const char* was,
              std::string_view grund, std::string_view benutzer, std::string_view server,
              int64_t zeit, int64_t* nr, int64_t bis = 0, std::string_view quelle = {}) {
  std::vector<zeile> rows;
  v->bans_geaendert = true;
  if (!db_run(v, sql::ereignis_neu,
              {p_zahl(k.art), p_text(k.nummer), p_text(id), p_text(was), p_bytes(grund),
               p_bytes(benutzer), p_bytes(server), p_zahl(zeit), p_zahl(bis), p_bytes(quelle)},
              &rows))
    return false;
  *nr = rows.empty() ? 0 : zahl(rows[0][0]);
  return true;
}

// Creates the ban, or activates it again with the event `nr`; a first
// sighting dated earlier than the ban's takes its place.
bool ban_setzen(verbindung* v, const konto& k, std::string_view id, std::string_view datum,
                std::string_view nick, std::string_view server, herkunft h, int64_t zeit,
                int64_t nr) {
  return db_run(v, sql::ban_anlegen,
                {p_zahl(k.art), p_text(k.nummer), p_text(id), p_bytes(datum), p_bytes(nick),
                 p_bytes(server), p_text(herkunft_text(h)), p_zahl(zeit), p_zahl(nr),
                 p_zahl(datum_schluessel(datum))});
}

// What the store holds of one server's sighting of an account.
struct gehalten {
  int64_t verstoesse = 0;
  std::string letzt_datum, letzt_log;
};

// Records one sighting against what the store holds of it (`alt`, null when
// nothing): a new sighting bans, a later violation bans again; an unchanged
// one writes nothing. `addieren` adds its violations to the held count.
// A sighting bans (again) unless the account's ban is lifted and its last
// violation is dated before that unban: the logs of a server that joins
// later, or that could not reach the store for a while, hold violations older
// than the unban, and those must not undo it. A date that does not read as
// one bans.
bool sichtung_bannt(verbindung* v, const konto& k, const sichtung& s, bool* bannt) {
  std::vector<zeile> rows;
  if (!db_run(v, sql::ban_stand, {p_zahl(k.art), p_text(k.nummer)}, &rows)) return false;
  const int64_t datum = datum_schluessel(s.letzt_datum);
  *bannt = rows.empty() || datum < 0 || datum > datum_schluessel(log_datum(zahl(rows[0][0])));
  return true;
}

// A new sighting that does not ban again (its ban is lifted) still moves the
// ban's first sighting back when it is earlier: event 0 activates nothing,
// and the lifted ban's row is there.
bool sichtung_ereignis(verbindung* v, std::string_view server, const konto& k, const sichtung& s,
                       int64_t zeit, bool neu) {
  bool bannt = false;
  int64_t nr = 0;
  if (!sichtung_bannt(v, k, s, &bannt)) return false;
  if (!bannt)
    return !neu ||
           ban_setzen(v, k, s.id, s.erst_datum, s.erst_nick, server, herkunft::log, zeit, 0);
  return ereignis(v, k, s.id, "sichtung", s.letzt_log, "", server, zeit, &nr) &&
         ban_setzen(v, k, s.id, s.erst_datum, s.erst_nick, server, herkunft::log, zeit, nr);
}

bool sichtung_schreiben(verbindung* v, std::string_view server, const konto& k, const sichtung& s,
                        const gehalten* alt, bool addieren, int64_t zeit, laufbericht* bericht) {
  if (alt == nullptr) {
    if (!db_run(v, sql::sichtung_neu,
                {p_zahl(k.art), p_text(k.nummer), p_bytes(server), p_text(s.id),
                 p_bytes(s.erst_datum), p_bytes(s.erst_nick), p_bytes(s.erst_log),
                 p_bytes(s.beweis), p_bytes(s.letzt_datum), p_bytes(s.letzt_nick),
                 p_bytes(s.letzt_log), p_zahl(s.verstoesse), p_zahl(zeit)}))
      return false;
    if (bericht) ++bericht->neu;
    return sichtung_ereignis(v, server, k, s, zeit, true);
  }
  const bool later = spaeter(s.letzt_datum, s.letzt_log, alt->letzt_datum, alt->letzt_log);
  const int64_t count = addieren ? alt->verstoesse + s.verstoesse : s.verstoesse;
  if (!later && count == alt->verstoesse) return true;
  // An earlier last sighting (its log is gone) keeps the one held.
  const bool take = later || (s.letzt_datum == alt->letzt_datum && s.letzt_log == alt->letzt_log);
  if (!db_run(v, sql::sichtung_aendern,
              {p_zahl(k.art), p_text(k.nummer), p_bytes(server),
               p_bytes(take ? std::string_view(s.letzt_datum) : alt->letzt_datum),
               p_bytes(s.letzt_nick),
               p_bytes(take ? std::string_view(s.letzt_log) : alt->letzt_log), p_zahl(count),
               p_zahl(zeit)}))
    return false;
  if (bericht) ++bericht->geaendert;
  return !later || sichtung_ereignis(v, server, k, s, zeit, false);
}

bool schema_lesen(verbindung* v, int* version) {
  std::vector<zeile> rows;
  if (!db_run(v, sql::version_da, {}, &rows)) return false;
  if (rows.empty() || zahl(rows[0][0]) == 0) {
    *version = 0;
    return true;
  }
  rows.clear();
  if (!db_run(v, sql::version_lesen, {}, &rows)) return false;
  *version = rows.empty() ? 0 : static_cast<int>(zahl(rows[0][0]));
  return true;
}

// Runs statement `s` over `rows` rows of values, `block` rows a statement.
bool zeilen_schreiben(verbindung* v, sqlzeilen s, const std::vector<param>& werte) {
  const size_t spalten = sql_spalten(s);
  const size_t rows = werte.size() / spalten;
  for (size_t at = 0; at < rows; at += block) {
    const size_t n = std::min(block, rows - at);
    if (!db_run_zeilen(v, s, n, std::span<const param>(werte).subspan(at * spalten, n * spalten)))
      return false;
  }
  return true;
}

// Version 3 keeps each ban's first sighting as the earliest by log time of
// every server's: each stored ban learns its date's key and takes the
// earliest of its sightings where that is earlier.
bool erstmals_nachtragen(verbindung* v) {
  std::vector<zeile> bans, sichtungen;
  if (!db_run(v, sql::erst_bans, {}, &bans) ||
      !db_run(v, sql::alle_erstsichtungen, {}, &sichtungen))
    return false;
  std::map<std::pair<int64_t, std::string>, std::pair<int64_t, const zeile*>> frueh;
  for (const zeile& r : sichtungen) {
    const int64_t d = datum_schluessel(r[2].s);
    if (d < 0) continue;
    auto [it, neu] = frueh.try_emplace({zahl(r[0]), r[1].s}, d, &r);
    if (!neu && d < it->second.first) it->second = {d, &r};
  }
  std::vector<param> werte;
  std::vector<int64_t> schluessel(bans.size());
  for (size_t i = 0; i < bans.size(); ++i) {
    const zeile& b = bans[i];
    std::string_view datum = b[3].s, nick = b[4].s, server = b[5].s;
    schluessel[i] = datum_schluessel(datum);
    const auto f = frueh.find({zahl(b[0]), b[1].s});
    if (f != frueh.end() && (schluessel[i] < 0 || f->second.first < schluessel[i])) {
      const zeile& x = *f->second.second;
      datum = x[2].s;
      nick = x[3].s;
      server = x[4].s;
      schluessel[i] = f->second.first;
    }
    werte.insert(werte.end(), {p_zahl(zahl(b[0])), p_text(b[1].s), p_text(b[2].s), p_bytes(datum),
                               p_bytes(nick), p_bytes(server), p_text(b[6].s), p_zahl(zahl(b[7])),
                               p_zahl(zahl(b[8])), p_zahl(schluessel[i])});
  }
  return zeilen_schreiben(v, sqlzeilen::bans, werte);
}

std::string zu_neu(int version) {
  std::string g = "Schema neuer als dieses Programm";
  if (pcfg != nullptr && pcfg->debug)
    g += " (Version " + std::to_string(version) + ", dieses Programm kennt " +
         std::to_string(sql_schema_version) + ")";
  return g;
}

// Creates or upgrades the schema, one version at a time; a schema newer than
// this program's is refused.
bool schema_bereit(banstore* s, bool schreiben, std::string* grund) {
  int version = 0;
  if (!transaktion(s, false, grund, [&](verbindung* v) { return schema_lesen(v, &version); }))
    return false;
  if (version > sql_schema_version) {
    *grund = zu_neu(version);
    return false;
  }
  if (version == sql_schema_version) return true;
  if (!schreiben) {
    *grund = version == 0 ? "noch kein Schema, der erste Lauf legt es an"
                          : "Schema-Version " + std::to_string(version) +
                                " veraltet, der naechste Lauf erneuert es";
    return false;
  }
  bool neuer = false;
  const bool ok = transaktion(s, true, grund, [&](verbindung* v) {
    // Another server may have been quicker: read again under the lock.
    if (!schema_lesen(v, &version)) return false;
    if (version > sql_schema_version) {
      neuer = true;
      return true;
    }
    // The first sightings move back once the schema is whole: the statement
    // that writes them names the columns of every version.
    const bool erstmals = version <= 2 && version < sql_schema_version;
    for (; version < sql_schema_version; ++version) {
      for (const char* text : sql_upgrade(version, v->postgres))
        if (!db_run_text(v, text)) return false;
      if (!db_run(v, sql::version_setzen, {p_zahl(version + 1)})) return false;
    }
    return !erstmals || erstmals_nachtragen(v);
  });
  if (ok && neuer) {
    *grund = zu_neu(version);
    return false;
  }
  return ok;
}

// A run's sightings against what the store holds of this server, as
// sichtung_schreiben decides for each, in a few statements of many rows: the
// write lock is held for milliseconds, not for a round trip per sighting.
bool lauf_schreiben(verbindung* v, std::string_view server, std::string_view name,
                    const std::vector<std::pair<konto, sichtung>>& je_konto, int64_t zeit,
                    int64_t spieler, laufbericht* b) {
  std::vector<zeile> rows;
  if (!db_run(v, sql::sichtungen_des_servers, {p_bytes(server)}, &rows)) return false;
  std::map<std::pair<int, std::string>, gehalten> held;
  for (zeile& r : rows)
    held[{static_cast<int>(zahl(r[0])), std::move(r[1].s)}] = {zahl(r[2]), std::move(r[3].s),
                                                               std::move(r[4].s)};
  // The lifted bans, with the date of their unban in the logs' form.
  rows.clear();
  if (!db_run(v, sql::aufgehobene_stand, {}, &rows)) return false;
  std::map<std::pair<int, std::string>, int64_t> entbannt;
  for (zeile& r : rows)
    entbannt[{static_cast<int>(zahl(r[0])), std::move(r[1].s)}] =
        datum_schluessel(log_datum(zahl(r[2])));

  std::vector<param> sichtungen_werte, ereignis_werte, ban_werte;
  std::vector<const std::pair<konto, sichtung>*> bannen;
  // New sightings that ban nothing (their ban is lifted): their first
  // sighting may still be the ban's earliest.
  std::vector<const std::pair<konto, sichtung>*> erstmals;
  for (const auto& e : je_konto) {
    const auto& [k, x] = e;
    const auto h = held.find({k.art, k.nummer});
    std::string_view letzt_datum = x.letzt_datum, letzt_log = x.letzt_log;
    bool later = true;
    const bool neu = h == held.end();
    if (!neu) {
      const gehalten& alt = h->second;
      later = spaeter(x.letzt_datum, x.letzt_log, alt.letzt_datum, alt.letzt_log);
      if (!later && x.verstoesse == alt.verstoesse) continue;
      // An earlier last sighting (its log is gone) keeps the one held.
      if (!later && !(x.letzt_datum == alt.letzt_datum && x.letzt_log == alt.letzt_log)) {
        letzt_datum = alt.letzt_datum;
        letzt_log = alt.letzt_log;
      }
      ++b->geaendert;
    } else {
      ++b->neu;
    }
    sichtungen_werte.insert(sichtungen_werte.end(),
                            {p_zahl(k.art), p_text(k.nummer), p_bytes(server), p_text(x.id),
                             p_bytes(x.erst_datum), p_bytes(x.erst_nick), p_bytes(x.erst_log),
                             p_bytes(x.beweis), p_bytes(letzt_datum), p_bytes(x.letzt_nick),
                             p_bytes(letzt_log), p_zahl(x.verstoesse), p_zahl(zeit), p_zahl(zeit)});
    if (!later) continue;
    // As sichtung_bannt: a violation dated before the unban does not undo it.
    const auto u = entbannt.find({k.art, k.nummer});
    const int64_t datum = datum_schluessel(x.letzt_datum);
    if (u == entbannt.end() || datum < 0 || datum > u->second)
      bannen.push_back(&e);
    else if (neu)
      erstmals.push_back(&e);
  }
  if (!zeilen_schreiben(v, sqlzeilen::sichtungen, sichtungen_werte)) return false;
  if (!bannen.empty()) {
    rows.clear();
    if (!db_run(v, sql::ereignis_nummern, {p_zahl(static_cast<int64_t>(bannen.size()))}, &rows))
      return false;
    if (rows.empty()) {
      v->fehler = "Fehler der Datenbank, keine Ereignisnummer";
      return false;
    }
    const int64_t erste = zahl(rows[0][0]);
    v->bans_geaendert = true;
    for (size_t i = 0; i < bannen.size(); ++i) {
      const auto& [k, x] = *bannen[i];
      const int64_t nr = erste + static_cast<int64_t>(i);
      ereignis_werte.insert(ereignis_werte.end(),
                            {p_zahl(nr), p_zahl(k.art), p_text(k.nummer), p_text(x.id),
                             p_text("sichtung"), p_bytes(x.letzt_log), p_bytes(""), p_bytes(server),
                             p_zahl(zeit)});
      ban_werte.insert(ban_werte.end(),
                       {p_zahl(k.art), p_text(k.nummer), p_text(x.id), p_bytes(x.erst_datum),
                        p_bytes(x.erst_nick), p_bytes(server), p_text(herkunft_text(herkunft::log)),
                        p_zahl(zeit), p_zahl(nr), p_zahl(datum_schluessel(x.erst_datum))});
    }
    if (!zeilen_schreiben(v, sqlzeilen::ereignisse, ereignis_werte)) return false;
  }
  // Event 0 activates nothing; the lifted ban's row is there.
  for (const auto* e : erstmals) {
    const auto& [k, x] = *e;
    ban_werte.insert(ban_werte.end(),
                     {p_zahl(k.art), p_text(k.nummer), p_text(x.id), p_bytes(x.erst_datum),
                      p_bytes(x.erst_nick), p_bytes(server), p_text(herkunft_text(herkunft::log)),
                      p_zahl(zeit), p_zahl(0), p_zahl(datum_schluessel(x.erst_datum))});
  }
  return zeilen_schreiben(v, sqlzeilen::bans, ban_werte) &&
         db_run(v, sql::lauf_setzen,
                {p_bytes(server), p_zahl(zeit), p_text("ok"),
                 p_zahl(static_cast<int64_t>(je_konto.size())), p_zahl(b->neu), p_zahl(spieler)}) &&
         db_run(v, sql::server_setzen, {p_bytes(server), p_bytes(name)});
}

}  // namespace

std::string server_zeigen(std::string_view schluessel, std::string_view name) {
  if (name.empty() || name == schluessel) return std::string(schluessel);
  if (schluessel.empty()) return std::string(name);
  return std::string(name) + " (" + std::string(schluessel) + ")";
}

const char* herkunft_text(herkunft h) {
  switch (h) {
    case herkunft::log: return "log";
    case herkunft::manuell: return "manuell";
    case herkunft::import: return "import";
  }
  return "log";
}

bool store_uri_mit_passwort(std::string_view wert) {
  if (!pg_uri(wert)) return false;
  bool lesbar = false;
  return pg_uri_mit_passwort(std::string(wert), &lesbar);
}

bool store_keine_datei_pfad(const std::string& grund, std::string* pfad) {
  const std::string_view kopf = store_keine_datei;
  if (!grund.starts_with(kopf)) return false;
  *pfad = grund.substr(kopf.size());
  return true;
}

banstore* store_open(const std::string& wert, bool schreiben, std::string* grund) {
  const uhr::time_point start = uhr::now();
  banstore* s = new banstore();
  const bool pg = pg_uri(wert);
  bool ok;
  bool lesbar = true;
  if (pg && !pg_laden(&s->v.fehler)) {
    ok = false;
  } else if (pg && pg_uri_mit_passwort(wert, &lesbar)) {
    s->v.fehler = "Passwort in der URI abgelehnt, es gehoert in ~/.pgpass";
    ok = false;
  } else if (!lesbar) {
    // libpq's own message quotes the URI or a part of it, which may be a
    // password: it is not passed on.
    s->v.fehler = "URI nicht lesbar";
    ok = false;
  } else {
    ok = pg ? pg_open(&s->v, wert) : lite_open(&s->v, wert, schreiben);
  }
  if (ok && (pg || schreiben))
    ok = db_run(&s->v, sql::sitzung_1, {}) && db_run(&s->v, sql::sitzung_2, {}) &&
         db_run(&s->v, sql::sitzung_3, {});
  if (!ok) {
    *grund = grund_von(s->v, start);
    store_close(s);
    return nullptr;
  }
  if (!schema_bereit(s, schreiben, grund)) {
    store_close(s);
    return nullptr;
  }
  return s;
}

void store_close(banstore* s) {
  if (s == nullptr) return;
  if (s->v.lite != nullptr || s->v.pg != nullptr) db_close(&s->v);
  delete s;
}

int store_schema_version() { return sql_schema_version; }

bool store_lauf(banstore* s, std::string_view server, const std::vector<sichtung>& sichtungen,
                int64_t zeit, laufbericht* bericht, std::string* grund, std::string_view name,
                int64_t spieler) {
  // One sighting per account: the spellings of one Steam account are one
  // account, with the first sighting of the first and the latest last one.
  // In the order of the list, so that the store first sees its new bans in
  // the order of the sweep.
  std::map<std::pair<int, std::string>, size_t> stelle;
  std::vector<std::pair<konto, sichtung>> je_konto;
  for (const sichtung& x : sichtungen) {
    konto k;
    if (!konto_von(x.id, &k)) continue;
    auto [it, neu] = stelle.try_emplace({k.art, k.nummer}, je_konto.size());
    if (neu) {
      je_konto.emplace_back(k, x);
      continue;
    }
    sichtung& y = je_konto[it->second].second;
    y.verstoesse += x.verstoesse;
    if (spaeter(x.letzt_datum, x.letzt_log, y.letzt_datum, y.letzt_log)) {
      y.letzt_datum = x.letzt_datum;
      y.letzt_nick = x.letzt_nick;
      y.letzt_log = x.letzt_log;
    }
  }
  laufbericht b;
  const bool ok = transaktion(s, true, grund, [&](verbindung* v) {
    b = {};
    return lauf_schreiben(v, server, name, je_konto, zeit, spieler < 0 ? -1 : spieler, &b);
  });
  if (ok && bericht) *bericht = b;
  return ok;
}

bool store_bekannt(banstore* s, std::string_view server, std::vector<std::string>* out,
                   std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::sichtungen_des_servers, {p_bytes(server)}, &rows)) return false;
    out->clear();
    for (zeile& r : rows) out->push_back(konto_text(zahl(r[0]), r[1].s));
    return true;
  });
}

bool store_sichten(banstore* s, std::string_view server, const sichtung& neu, int64_t zeit,
                   std::string* grund, bool* gebannt, int64_t* aktiv_nr) {
  konto k;
  if (!konto_von(neu.id, &k)) {
    *grund = "keine WonID und keine Steam-ID";
    return false;
  }
  return transaktion(s, true, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::such_sichtungen, {p_zahl(k.art), p_text(k.nummer)}, &rows)) return false;
    const gehalten* alt = nullptr;
    gehalten h;
    for (zeile& r : rows)
      if (r[0].s == server) {
        h = {zahl(r[8]), r[5].s, r[7].s};
        alt = &h;
        break;
      }
    if (!sichtung_schreiben(v, server, k, neu, alt, true, zeit, nullptr)) return false;
    if (aktiv_nr != nullptr) {
      std::vector<zeile> an;
      if (!db_run(v, sql::ban_aktiv_an, {p_zahl(k.art), p_text(k.nummer)}, &an)) return false;
      *aktiv_nr = an.empty() ? 0 : zahl(an[0][0]);
    }
    if (gebannt == nullptr) return true;
    // In force unless an unban lies after the ban's last setting.
    std::vector<zeile> stand;
    if (!db_run(v, sql::ban_stand, {p_zahl(k.art), p_text(k.nummer)}, &stand)) return false;
    *gebannt = stand.empty();
    return true;
  });
}

bool store_aktive(banstore* s, std::vector<netzban>* out, std::string* grund, int64_t jetzt,
                  std::vector<std::string>* abgelaufen) {
  if (jetzt == 0) jetzt = static_cast<int64_t>(time(nullptr));
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    servernamen namen;
    if (!db_run(v, sql::aktive_bans, {}, &rows) || !namen_lesen(v, &namen)) return false;
    out->clear();
    out->reserve(rows.size());
    if (abgelaufen != nullptr) abgelaufen->clear();
    for (zeile& r : rows) {
      const int64_t bis = zahl(r[6]);
      if (!laeuft(bis, jetzt)) {
        if (abgelaufen != nullptr) abgelaufen->push_back(std::move(r[2].s));
        continue;
      }
      out->push_back(
          {std::move(r[2].s), std::move(r[3].s), std::move(r[4].s), zeigen(namen, r[5].s), bis});
    }
    return true;
  });
}

bool store_listenseite(banstore* s, std::vector<listenban>* out, std::string* grund,
                       netzzahlen* zahlen) {
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> bans, sichtungen, z;
    servernamen namen;
    if (!db_run(v, sql::listenseite_bans, {}, &bans) ||
        !db_run(v, sql::listenseite_sichtungen, {}, &sichtungen) || !namen_lesen(v, &namen) ||
        (zahlen != nullptr && !db_run(v, sql::netzzahlen, {}, &z)))
      return false;
    if (zahlen != nullptr) {
      *zahlen = {};
      if (!z.empty()) {
        zahlen->server = zahl(z[0][0]);
        if (zahl(z[0][3]) > 0) {
          zahlen->spieler = zahl(z[0][1]);
          zahlen->cheater = zahl(z[0][2]);
        }
      }
    }
    // Each account's latest last violation over its servers, by the date's
    // meaning: the texts begin with the month and do not sort as time does.
    std::map<std::pair<int64_t, std::string>, std::string> zuletzt;
    for (zeile& r : sichtungen) {
      std::string& z = zuletzt[{zahl(r[0]), r[1].s}];
      if (z.empty() || datum_schluessel(r[2].s) > datum_schluessel(z)) z = std::move(r[2].s);
    }
    out->clear();
    out->reserve(bans.size());
    for (zeile& r : bans) {
      listenban b;
      b.id = std::move(r[2].s);
      b.datum = std::move(r[3].s);
      b.nick = std::move(r[4].s);
      b.server = zeigen(namen, r[5].s);
      b.verstoesse = zahl(r[6]);
      b.bis = zahl(r[8]);
      b.aktiv = zahl(r[7]) != 0 && laeuft(b.bis, jetzt);
      b.grund = std::move(r[9].s);
      b.entbanngrund = std::move(r[10].s);
      if (auto z = zuletzt.find({zahl(r[0]), r[1].s}); z != zuletzt.end()) b.zuletzt = z->second;
      out->push_back(std::move(b));
    }
    return true;
  });
}

bool store_aufgehoben(banstore* s, std::vector<aufhebung>* out, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::aufgehobene_bans, {}, &rows)) return false;
    out->clear();
    for (zeile& r : rows) out->push_back({std::move(r[2].s)});
    return true;
  });
}

bool store_entbannt_seit(banstore* s, int64_t zeit, std::vector<std::string>* ids,
                         std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::entbannt_seit, {p_zahl(zeit)}, &rows)) return false;
    ids->clear();
    for (zeile& r : rows) ids->push_back(std::move(r[0].s));
    return true;
  });
}

bool store_letzter_lauf(banstore* s, std::string_view server, int64_t* zeit, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::letzter_lauf, {p_bytes(server)}, &rows)) return false;
    *zeit = rows.empty() ? 0 : zahl(rows[0][0]);
    return true;
  });
}

bool store_bannen(banstore* s, std::string_view id, std::string_view grund_text,
                  std::string_view benutzer, std::string_view server, int64_t zeit,
                  std::string* grund) {
  bannbericht b;
  return store_bannen_fuer(s, id, grund_text, 0, benutzer, server, zeit, &b, grund);
}

namespace {

// The account's earlier bans from its events: each ban by hand and import,
// and the logs' bans as one, the first.
void fruehere_bans(const std::vector<zeile>& ereignisse, bannbericht* b) {
  bool log = false;
  for (const zeile& r : ereignisse) {
    const std::string& was = r[0].s;
    const bool hand = was == "bann" || was == "import";
    if (!hand && (was != "sichtung" || log)) continue;
    log = log || !hand;
    ++b->frueher;
    b->zuletzt = zahl(r[4]);
    b->zuletzt_grund = hand ? r[1].s : "Verstoss in " + r[1].s;
  }
}

// The newest nick of the account's sightings, by the date of the last one.
bool neuester_nick(const std::vector<zeile>& sichtungen, std::string* nick) {
  int64_t beste = -2;
  for (const zeile& r : sichtungen) {
    const int64_t d = datum_schluessel(r[5].s);
    if (d <= beste) continue;
    beste = d;
    *nick = r[6].s;
  }
  return beste > -2;
}

}  // namespace

bool store_bannen_fuer(banstore* s, std::string_view id, std::string_view grund_text, int64_t dauer,
                       std::string_view benutzer, std::string_view server, int64_t zeit,
                       bannbericht* bericht, std::string* grund) {
  konto k;
  if (!konto_von(id, &k)) {
    *grund = "keine WonID und keine Steam-ID";
    return false;
  }
  return transaktion(s, true, grund, [&](verbindung* v) {
    *bericht = {};
    const std::initializer_list<param> key = {p_zahl(k.art), p_text(k.nummer)};
    std::vector<zeile> held, ev, si;
    if (!db_run(v, sql::ban_dauer, key, &held) || !db_run(v, sql::such_ereignisse, key, &ev) ||
        !db_run(v, sql::such_sichtungen, key, &si))
      return false;
    // A ban in force takes a ban by hand only as a lengthening: a permanent
    // one, or a temporary one that ends later; else nothing is recorded.
    const bool aktiv = !held.empty() && zahl(held[0][0]) != 0 && laeuft(zahl(held[0][1]), zeit);
    const int64_t ende = dauer == 0 ? 0 : zeit + dauer;
    if (aktiv && (zahl(held[0][1]) == 0 || (ende != 0 && ende <= zahl(held[0][1])))) {
      bericht->bereits = true;
      bericht->bis = zahl(held[0][1]);
      return true;
    }
    fruehere_bans(ev, bericht);
    std::string nick = held.empty() ? "" : held[0][2].s;
    neuester_nick(si, &nick);
    bericht->bis = ende;
    int64_t nr = 0;
    return ereignis(v, k, id, "bann", grund_text, benutzer, server, zeit, &nr, ende) &&
           ban_setzen(v, k, id, log_datum(zeit), nick, server, herkunft::manuell, zeit, nr) &&
           db_run(v, sql::ban_hand,
                  {p_zahl(k.art), p_text(k.nummer), p_bytes(nick), p_zahl(bericht->bis)});
  });
}

bool store_entbannen(banstore* s, std::string_view id, std::string_view grund_text,
                     std::string_view benutzer, std::string_view server, int64_t zeit,
                     bool* unbekannt, std::string* grund) {
  konto k;
  *unbekannt = false;
  if (!konto_von(id, &k)) {
    *grund = "keine WonID und keine Steam-ID";
    return false;
  }
  return transaktion(s, true, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::ban_dauer, {p_zahl(k.art), p_text(k.nummer)}, &rows)) return false;
    // No ban, a lifted one or a temporary one past its end: nothing to lift.
    if (rows.empty() || zahl(rows[0][0]) == 0 || !laeuft(zahl(rows[0][1]), zeit)) {
      *unbekannt = true;
      return true;
    }
    int64_t nr = 0;
    return ereignis(v, k, id, "entbann", grund_text, benutzer, server, zeit, &nr) &&
           db_run(v, sql::ban_entbannen, {p_zahl(k.art), p_text(k.nummer), p_zahl(nr)});
  });
}

bool store_import_datei(banstore* s, const std::vector<importzeile>& zeilen, std::string_view datei,
                        std::string_view grund_text, std::string_view benutzer,
                        std::string_view server, int64_t zeit, importbericht* bericht,
                        std::string* grund) {
  const std::string datum = log_datum(zeit);
  return transaktion(s, true, grund, [&](verbindung* v) {
    *bericht = {};
    // The accounts the store held before, and those of the file's own bans
    // with whether the file's ban is in force.
    std::set<std::pair<int, std::string>> alt;
    std::map<std::pair<int, std::string>, bool> eigen;
    for (const importzeile& z : zeilen) {
      konto k;
      if (!konto_von(z.text, &k)) continue;
      const std::pair<int, std::string> key{k.art, k.nummer};
      if (alt.contains(key)) {
        if (!z.entbann) ++bericht->gehalten;
        continue;
      }
      const auto e = eigen.find(key);
      if (e == eigen.end()) {
        std::vector<zeile> rows;
        if (!db_run(v, sql::ban_da, {p_zahl(k.art), p_text(k.nummer)}, &rows)) return false;
        if (!rows.empty()) {
          alt.insert(key);
          if (!z.entbann) ++bericht->gehalten;
          continue;
        }
      }
      const std::string quelle = std::string(datei) + ':' + std::to_string(z.zeile);
      int64_t nr = 0;
      if (z.entbann) {
        if (e == eigen.end() || !e->second) continue;
        if (!ereignis(v, k, z.text, "entbann", grund_text, benutzer, server, zeit, &nr, 0,
                      quelle) ||
            !db_run(v, sql::ban_entbannen, {p_zahl(k.art), p_text(k.nummer), p_zahl(nr)}))
          return false;
        e->second = false;
        ++bericht->aufgehoben;
        continue;
      }
      if (e != eigen.end() && e->second) {
        ++bericht->gehalten;
        continue;
      }
      const int64_t bis = z.sekunden == 0 ? 0 : zeit + z.sekunden;
      if (!ereignis(v, k, z.text, "import", grund_text, benutzer, server, zeit, &nr, bis, quelle) ||
          !ban_setzen(v, k, z.text, datum, "", server, herkunft::import, zeit, nr) ||
          !db_run(v, sql::ban_bis_setzen, {p_zahl(k.art), p_text(k.nummer), p_zahl(bis)}))
        return false;
      eigen[key] = true;
      ++bericht->neu;
    }
    return true;
  });
}

bool store_liste(banstore* s, std::vector<listeneintrag>* out, std::string* grund,
                 bool aufgehobene) {
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    servernamen namen;
    if (!db_run(v, sql::liste, {}, &rows) || !namen_lesen(v, &namen)) return false;
    out->clear();
    for (zeile& r : rows) {
      // A temporary ban past its end is over, as a lifted one is.
      const int64_t bis = zahl(r[10]);
      const bool aktiv = zahl(r[6]) != 0 && laeuft(bis, jetzt);
      if (!aktiv && !aufgehobene) continue;
      out->push_back({std::move(r[0].s), std::move(r[1].s), zeigen(namen, r[2].s),
                      std::move(r[3].s), zahl(r[4]), std::move(r[5].s), aktiv, std::move(r[7].s),
                      zahl(r[8]), std::move(r[9].s), bis});
    }
    return true;
  });
}

bool store_suche(banstore* s, std::string_view text, std::vector<suchtreffer>* out,
                 std::string* grund) {
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  const suchanfrage q = such_anfrage(text);
  return transaktion(s, false, grund, [&](verbindung* v) {
    out->clear();
    servernamen namen;
    if (!namen_lesen(v, &namen)) return false;
    std::vector<konto> konten;
    if (q.konto != 0) {
      // An account's query finds that account's ban alone.
      konten.push_back({1, std::to_string(q.konto)});
    } else {
      // Every ban's text as the page's row has it, then what else is
      // searched: its sightings' nicks and servers and its events' reasons.
      std::vector<zeile> bans, sichtungen, gruende;
      if (!db_run(v, sql::listenseite_bans, {}, &bans) ||
          !db_run(v, sql::such_alle_sichtungen, {}, &sichtungen) ||
          !db_run(v, sql::such_alle_gruende, {}, &gruende))
        return false;
      std::map<std::pair<int64_t, std::string>, std::string> mehr;
      for (zeile& r : sichtungen)
        mehr[{zahl(r[0]), r[1].s}] += '\n' + such_text(r[2].s) + '\n' + such_text(r[3].s) + '\n' +
                                      such_text(zeigen(namen, r[4].s));
      for (zeile& r : gruende) mehr[{zahl(r[0]), r[1].s}] += '\n' + such_text(r[2].s);
      for (zeile& r : bans) {
        std::string t = such_zeile(r[4].s, r[2].s, zeigen(namen, r[5].s));
        if (auto m = mehr.find({zahl(r[0]), r[1].s}); m != mehr.end()) t += m->second;
        if (such_treffer(q, 0, t))
          konten.push_back({static_cast<int>(zahl(r[0])), std::move(r[1].s)});
      }
    }
    for (const konto& kk : konten) {
      std::vector<zeile> ban, ev, si;
      const std::initializer_list<param> key = {p_zahl(kk.art), p_text(kk.nummer)};
      if (!db_run(v, sql::such_ban, key, &ban) || !db_run(v, sql::such_ereignisse, key, &ev) ||
          !db_run(v, sql::such_sichtungen, key, &si))
        return false;
      if (ban.empty()) continue;
      suchtreffer t;
      zeile& b = ban[0];
      t.id = b[0].s;
      t.datum = b[1].s;
      t.nick = b[2].s;
      t.server = zeigen(namen, b[3].s);
      t.herkunft = b[4].s;
      t.bis = zahl(b[6]);
      t.aktiv = zahl(b[5]) != 0 && laeuft(t.bis, jetzt);
      for (zeile& r : ev)
        t.ereignisse.push_back({std::move(r[0].s), std::move(r[1].s), std::move(r[2].s),
                                zeigen(namen, r[3].s), zahl(r[4]), zahl(r[5]), std::move(r[6].s)});
      for (zeile& r : si)
        t.sichtungen.push_back({zeigen(namen, r[0].s), std::move(r[1].s), std::move(r[2].s),
                                std::move(r[3].s), std::move(r[4].s), std::move(r[5].s),
                                std::move(r[6].s), std::move(r[7].s), zahl(r[8])});
      out->push_back(std::move(t));
    }
    return true;
  });
}

std::string ortszeit(int64_t zeit, const char* format) {
  const time_t t = static_cast<time_t>(zeit);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  if (strftime(buf, sizeof buf, format, &tm) == 0) return "";
  return buf;
}

bool store_ausgang(banstore* s, std::vector<rconauftrag>* offen,
                   std::vector<rconablehnung>* abgelehnt, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    offen->clear();
    abgelehnt->clear();
    std::vector<zeile> rows;
    if (!db_run(v, sql::rcon_offen, {}, &rows)) return false;
    for (zeile& r : rows)
      offen->push_back({zahl(r[0]), std::move(r[1].s), std::move(r[2].s), std::move(r[3].s),
                        zahl(r[4]), zahl(r[5])});
    rows.clear();
    if (!db_run(v, sql::rcon_abgelehnt, {}, &rows)) return false;
    for (zeile& r : rows) abgelehnt->push_back({std::move(r[0].s), std::move(r[1].s)});
    return true;
  });
}

bool store_ausgang_schreiben(banstore* s, const std::vector<int64_t>& weg,
                             const std::vector<int64_t>& quittiert,
                             const std::vector<rconauftrag>& neu,
                             const std::vector<std::string>& server,
                             const std::vector<rconablehnung>& abgelehnt, int64_t zeit,
                             std::string* grund) {
  return transaktion(s, true, grund, [&](verbindung* v) {
    for (int64_t nr : weg)
      if (!db_run(v, sql::rcon_verwerfen, {p_zahl(nr)})) return false;
    for (int64_t nr : quittiert)
      if (!db_run(v, sql::rcon_quittieren, {p_zahl(nr), p_zahl(zeit)})) return false;
    for (const rconauftrag& a : neu)
      if (!db_run(
              v, sql::rcon_neu,
              {p_text(a.server), p_text(a.befehl), p_text(a.id), p_zahl(a.zeit), p_zahl(a.bis)}))
        return false;
    for (const std::string& name : server)
      if (!db_run(v, sql::rcon_abgelehnt_weg, {p_text(name)})) return false;
    for (const rconablehnung& a : abgelehnt)
      if (!db_run(v, sql::rcon_abgelehnt_neu, {p_text(a.server), p_text(a.kennung), p_zahl(zeit)}))
        return false;
    return true;
  });
}

namespace {

// Every row of a store, read in one transaction.
struct storeinhalt {
  std::vector<zeile> bans, sichtungen, ereignisse, laeufe;
  servernamen namen;
};

bool inhalt_lesen(verbindung* v, storeinhalt* in) {
  *in = {};
  return db_run(v, sql::alle_bans, {}, &in->bans) &&
         db_run(v, sql::alle_sichtungen, {}, &in->sichtungen) &&
         db_run(v, sql::alle_ereignisse, {}, &in->ereignisse) &&
         db_run(v, sql::alle_laeufe, {}, &in->laeufe) && namen_lesen(v, &in->namen);
}

// An event by every field but its number.
using ereignisschluessel = std::tuple<int64_t, std::string, std::string, std::string, std::string,
                                      std::string, std::string, int64_t, int64_t, std::string>;
ereignisschluessel ereignis_von(const zeile& r) {
  return {zahl(r[1]), r[2].s, r[3].s,     r[4].s,     r[5].s,
          r[6].s,     r[7].s, zahl(r[8]), zahl(r[9]), r[10].s};
}

bool umziehen(verbindung* v, const storeinhalt& q, umzugsbericht* b) {
  *b = {};
  storeinhalt z;
  if (!inhalt_lesen(v, &z)) return false;

  // The events: each of the source's is one the store holds the same (each
  // held one stands for one of the source's), or a new one after the store's own.
  std::map<ereignisschluessel, std::deque<int64_t>> gehalten_nr;
  for (const zeile& r : z.ereignisse) gehalten_nr[ereignis_von(r)].push_back(zahl(r[0]));
  std::map<int64_t, int64_t> nummer;  // the source's event number -> the store's
  std::vector<const zeile*> neu;
  for (const zeile& r : q.ereignisse) {
    auto it = gehalten_nr.find(ereignis_von(r));
    if (it != gehalten_nr.end() && !it->second.empty()) {
      nummer[zahl(r[0])] = it->second.front();
      it->second.pop_front();
    } else {
      neu.push_back(&r);
    }
  }
  if (!neu.empty()) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::ereignis_nummern, {p_zahl(static_cast<int64_t>(neu.size()))}, &rows))
      return false;
    if (rows.empty()) {
      v->fehler = "Fehler der Datenbank, keine Ereignisnummer";
      return false;
    }
    const int64_t erste = zahl(rows[0][0]);
    std::vector<param> werte;
    for (size_t i = 0; i < neu.size(); ++i) {
      const zeile& r = *neu[i];
      const int64_t nr = erste + static_cast<int64_t>(i);
      nummer[zahl(r[0])] = nr;
      werte.insert(werte.end(),
                   {p_zahl(nr), p_zahl(zahl(r[1])), p_text(r[2].s), p_text(r[3].s), p_text(r[4].s),
                    p_bytes(r[5].s), p_bytes(r[6].s), p_bytes(r[7].s), p_zahl(zahl(r[8]))});
    }
    if (!zeilen_schreiben(v, sqlzeilen::ereignisse, werte)) return false;
    // A temporary ban's end and an import's origin, on the few events that have one.
    for (size_t i = 0; i < neu.size(); ++i) {
      const zeile& r = *neu[i];
      if ((zahl(r[9]) != 0 || !r[10].s.empty()) &&
          !db_run(v, sql::ereignis_dauer,
                  {p_zahl(erste + static_cast<int64_t>(i)), p_zahl(zahl(r[9])), p_bytes(r[10].s)}))
        return false;
    }
    b->ereignisse = static_cast<int64_t>(neu.size());
  }
  const auto nr_von = [&](int64_t q_nr) {
    const auto it = nummer.find(q_nr);
    return it == nummer.end() ? 0 : it->second;
  };

  // The bans, in the source's order after the store's own.
  std::map<std::pair<int64_t, std::string>, std::pair<int64_t, int64_t>> ban_stand;
  for (const zeile& r : z.bans) ban_stand[{zahl(r[0]), r[1].s}] = {zahl(r[8]), zahl(r[9])};
  for (const zeile& r : q.bans) {
    const int64_t aktiv = nr_von(zahl(r[8])), entbannt = zahl(r[9]) ? nr_von(zahl(r[9])) : 0;
    const auto it = ban_stand.find({zahl(r[0]), r[1].s});
    if (it != ban_stand.end() && aktiv <= it->second.first && entbannt <= it->second.second)
      continue;
    if (!db_run(v, sql::ban_uebernehmen,
                {p_zahl(zahl(r[0])), p_text(r[1].s), p_text(r[2].s), p_bytes(r[3].s),
                 p_bytes(r[4].s), p_bytes(r[5].s), p_text(r[6].s), p_zahl(zahl(r[7])),
                 p_zahl(aktiv), p_zahl(entbannt)}))
      return false;
    // The end is that of the later activation.
    const bool quelle_aktiviert =
        it == ban_stand.end() ? zahl(r[10]) != 0 : aktiv > it->second.first;
    if (quelle_aktiviert &&
        !db_run(v, sql::ban_bis_setzen, {p_zahl(zahl(r[0])), p_text(r[1].s), p_zahl(zahl(r[10]))}))
      return false;
    ++b->bans;
  }

  // The sightings: a later last violation or more violations than held renew one.
  std::map<std::tuple<int64_t, std::string, std::string>, const zeile*> sicht;
  for (const zeile& r : z.sichtungen) sicht[{zahl(r[0]), r[1].s, r[2].s}] = &r;
  std::vector<param> werte;
  for (const zeile& r : q.sichtungen) {
    const zeile* letzt = &r;
    int64_t verstoesse = zahl(r[11]);
    if (const auto it = sicht.find({zahl(r[0]), r[1].s, r[2].s}); it != sicht.end()) {
      const zeile& h = *it->second;
      const bool later = spaeter(r[8].s, r[10].s, h[8].s, h[10].s);
      if (!later && verstoesse <= zahl(h[11])) continue;
      if (!later) letzt = &h;
      verstoesse = std::max(verstoesse, zahl(h[11]));
    }
    werte.insert(werte.end(),
                 {p_zahl(zahl(r[0])), p_text(r[1].s), p_bytes(r[2].s), p_text(r[3].s),
                  p_bytes(r[4].s), p_bytes(r[5].s), p_bytes(r[6].s), p_bytes(r[7].s),
                  p_bytes((*letzt)[8].s), p_bytes((*letzt)[9].s), p_bytes((*letzt)[10].s),
                  p_zahl(verstoesse), p_zahl(zahl(r[12])), p_zahl(zahl(r[13]))});
    ++b->sichtungen;
  }
  if (!zeilen_schreiben(v, sqlzeilen::sichtungen, werte)) return false;

  // Each server's last run: the later of the two.
  std::map<std::string, int64_t> lauf;
  for (const zeile& r : z.laeufe) lauf[r[0].s] = zahl(r[1]);
  for (const zeile& r : q.laeufe) {
    if (const auto it = lauf.find(r[0].s); it != lauf.end() && it->second >= zahl(r[1])) continue;
    if (!db_run(v, sql::lauf_setzen,
                {p_bytes(r[0].s), p_zahl(zahl(r[1])), p_text(r[2].s), p_zahl(zahl(r[3])),
                 p_zahl(zahl(r[4])), p_zahl(zahl(r[5]))}))
      return false;
    ++b->laeufe;
  }

  // The servers' names: one the store lacks is taken, its own are kept.
  servernamen namen;
  if (!namen_lesen(v, &namen)) return false;
  for (const auto& [server, name] : q.namen)
    if (!namen.contains(server) && !db_run(v, sql::server_setzen, {p_bytes(server), p_bytes(name)}))
      return false;
  return true;
}

}  // namespace

namespace {

// A change's reason: the one given by hand, the log of a sighting, none for an import.
std::string aenderung_grund(const std::string& was, std::string grund) {
  return was == "import" ? std::string() : std::move(grund);
}

bool ist_bann(std::string_view was) {
  return was == "bann" || was == "sichtung" || was == "import";
}

}  // namespace

bool store_uebernehmen(banstore* s, banstore* quelle, umzugsbericht* bericht, std::string* grund) {
  storeinhalt q;
  if (!transaktion(quelle, false, grund, [&](verbindung* v) { return inhalt_lesen(v, &q); }))
    return false;
  umzugsbericht b;
  const bool ok = transaktion(s, true, grund, [&](verbindung* v) { return umziehen(v, q, &b); });
  if (ok) *bericht = b;
  return ok;
}

bool store_aenderungen(banstore* s, int64_t nach, size_t hoechstens,
                       std::vector<bannaenderung>* out, int64_t* bis, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::aenderungen, {p_zahl(nach), p_zahl(static_cast<int64_t>(hoechstens))},
                &rows))
      return false;
    out->clear();
    *bis = nach;
    for (zeile& r : rows) {
      const int64_t nr = zahl(r[0]);
      *bis = std::max(*bis, nr);
      const bool bann = ist_bann(r[1].s);
      const bool vorher = !r[5].null && ist_bann(r[5].s);
      // A ban after a temporary one: that one ended, or this one lengthens it
      // or makes it permanent (a ban by hand never shortens one in force).
      const bool nach_zeitbann = bann && vorher && zahl(r[7]) != 0;
      if (bann == vorher && !nach_zeitbann) continue;  // turns nothing
      out->push_back({nr, bann, std::move(r[2].s), std::move(r[3].s),
                      aenderung_grund(r[1].s, std::move(r[4].s)), bann ? zahl(r[6]) : 0});
    }
    return true;
  });
}

bool store_folge(banstore* s, const std::vector<std::string>& server, std::vector<int64_t>* staende,
                 std::string* grund) {
  return transaktion(s, true, grund, [&](verbindung* v) {
    staende->clear();
    for (const std::string& x : server) {
      std::vector<zeile> rows;
      if (!db_run(v, sql::folge_anlegen, {p_text(x)}) ||
          !db_run(v, sql::folge_stand, {p_text(x)}, &rows))
        return false;
      staende->push_back(rows.empty() ? 0 : zahl(rows[0][0]));
    }
    return true;
  });
}

bool store_folge_setzen(banstore* s, const std::vector<std::pair<std::string, int64_t>>& staende,
                        std::string* grund) {
  return transaktion(s, true, grund, [&](verbindung* v) {
    for (const auto& [x, nr] : staende)
      if (!db_run(v, sql::folge_setzen, {p_text(x), p_zahl(nr)})) return false;
    return true;
  });
}

bool store_konten_aktiv(banstore* s, std::vector<bannaenderung>* out, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::konten_aktiv, {}, &rows)) return false;
    out->clear();
    out->reserve(rows.size());
    const int64_t jetzt = static_cast<int64_t>(time(nullptr));
    for (zeile& r : rows)
      if (laeuft(zahl(r[4]), jetzt))
        out->push_back({0, true, std::move(r[0].s), std::move(r[1].s),
                        aenderung_grund(r[2].s, std::move(r[3].s)), zahl(r[4])});
    return true;
  });
}

bool store_postgres(const banstore* s) { return s->v.postgres; }

bool store_lauschen(banstore* s, std::string* grund) {
  if (!s->v.postgres) return true;
  if (db_run(&s->v, sql::lauschen, {})) return true;
  *grund = grund_von(s->v, uhr::now());
  return false;
}

int store_lausch_fd(banstore* s) { return s->v.postgres ? pg_socket(&s->v) : -1; }

bool store_benachrichtigt(banstore* s, bool* neu) {
  *neu = false;
  return s->v.postgres && pg_benachrichtigt(&s->v, neu);
}

bool store_datenversion(banstore* s, int64_t* version, std::string* grund) {
  *version = 0;
  if (s->v.postgres) return true;
  std::vector<zeile> rows;
  if (!db_run(&s->v, sql::datenversion, {}, &rows)) {
    *grund = grund_von(s->v, uhr::now());
    return false;
  }
  *version = rows.empty() ? 0 : zahl(rows[0][0]);
  return true;
}
