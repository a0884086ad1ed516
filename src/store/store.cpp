// The ban store's operations over either back end that write: the schema
// and its version, a run's sightings and a live one, bans by hand and
// imports, each in one transaction; and what the other operations share.
#include "store/store.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "registry/playerid.h"
#include "registry/suche.h"
#include "run/datenbankwert.h"
#include "run/run_state.h"
#include "scan/logdatum.h"
#include "store/backend.h"
#include "store/intern.h"

bool konto_von(std::string_view id, konto* k) {
  const account a = account_of(id);
  if (!a) return false;
  *k = a.steam != 0 ? konto{1, std::to_string(a.steam)} : konto{0, std::string(a.won)};
  return true;
}
std::string konto_text(int64_t art, const std::string& nummer) {
  return art == 1 ? '<' + nummer : nummer;
}

bool namen_lesen(verbindung* v, servernamen* out) {
  std::vector<zeile> rows;
  if (!db_run(v, sql::server_namen, {}, &rows)) return false;
  using c = spalten::server_namen;
  for (zeile& r : rows) (*out)[std::move(r[c::server].s)] = std::move(r[c::name].s);
  return true;
}
std::string zeigen(const servernamen& n, const std::string& schluessel) {
  const auto it = n.find(schluessel);
  return server_zeigen(schluessel, it == n.end() ? std::string_view() : it->second);
}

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

bool spaeter(std::string_view datum, std::string_view log, std::string_view alt_datum,
             std::string_view alt_log) {
  const int64_t a = datum_schluessel(datum), b = datum_schluessel(alt_datum);
  if (a >= 0 && b >= 0) return a > b;
  return datum != alt_datum || log != alt_log;
}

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

namespace {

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

// Version 3 keeps each ban's first sighting as the earliest by log time of
// every server's: each stored ban learns its date's key and takes the
// earliest of its sightings where that is earlier.
bool erstmals_nachtragen(verbindung* v) {
  std::vector<zeile> bans, sichtungen;
  if (!db_run(v, sql::erst_bans, {}, &bans) ||
      !db_run(v, sql::alle_erstsichtungen, {}, &sichtungen))
    return false;
  using cb = spalten::erst_bans;
  using cs = spalten::alle_erstsichtungen;
  std::map<std::pair<int64_t, std::string>, std::pair<int64_t, const zeile*>> frueh;
  for (const zeile& r : sichtungen) {
    const int64_t d = datum_schluessel(r[cs::erst_datum].s);
    if (d < 0) continue;
    auto [it, neu] = frueh.try_emplace({zahl(r[cs::art]), r[cs::konto].s}, d, &r);
    if (!neu && d < it->second.first) it->second = {d, &r};
  }
  std::vector<param> werte;
  std::vector<int64_t> schluessel(bans.size());
  for (size_t i = 0; i < bans.size(); ++i) {
    const zeile& b = bans[i];
    std::string_view datum = b[cb::datum].s, nick = b[cb::nick].s, server = b[cb::server].s;
    schluessel[i] = datum_schluessel(datum);
    const auto f = frueh.find({zahl(b[cb::art]), b[cb::konto].s});
    if (f != frueh.end() && (schluessel[i] < 0 || f->second.first < schluessel[i])) {
      const zeile& x = *f->second.second;
      datum = x[cs::erst_datum].s;
      nick = x[cs::erst_nick].s;
      server = x[cs::server].s;
      schluessel[i] = f->second.first;
    }
    werte.insert(werte.end(), {p_zahl(zahl(b[cb::art])), p_text(b[cb::konto].s),
                               p_text(b[cb::id].s), p_bytes(datum), p_bytes(nick), p_bytes(server),
                               p_text(b[cb::herkunft].s), p_zahl(zahl(b[cb::erfasst])),
                               p_zahl(zahl(b[cb::aktiv_an])), p_zahl(schluessel[i])});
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
    const bool erstmals = version <= 2;  // the schema has moved past 2 since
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
  using cs = spalten::sichtungen_des_servers;
  for (zeile& r : rows)
    held[{static_cast<int>(zahl(r[cs::art])), std::move(r[cs::konto].s)}] = {
        zahl(r[cs::verstoesse]), std::move(r[cs::letzt_datum].s), std::move(r[cs::letzt_log].s)};
  // The lifted bans, with the date of their unban in the logs' form.
  rows.clear();
  if (!db_run(v, sql::aufgehobene_stand, {}, &rows)) return false;
  std::map<std::pair<int, std::string>, int64_t> entbannt;
  using ca = spalten::aufgehobene_stand;
  for (zeile& r : rows)
    entbannt[{static_cast<int>(zahl(r[ca::art])), std::move(r[ca::konto].s)}] =
        datum_schluessel(log_datum(zahl(r[ca::zeit])));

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
    using c = spalten::sichtungen_des_servers;
    for (zeile& r : rows) out->push_back(konto_text(zahl(r[c::art]), r[c::konto].s));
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
    if (!db_run(v, sql::sichtung_gehalten, {p_zahl(k.art), p_text(k.nummer), p_bytes(server)},
                &rows))
      return false;
    using c = spalten::sichtung_gehalten;
    gehalten h;
    if (!rows.empty())
      h = {zahl(rows[0][c::verstoesse]), std::move(rows[0][c::letzt_datum].s),
           std::move(rows[0][c::letzt_log].s)};
    if (!sichtung_schreiben(v, server, k, neu, rows.empty() ? nullptr : &h, true, zeit, nullptr))
      return false;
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
  using c = spalten::such_ereignisse;
  bool log = false;
  for (const zeile& r : ereignisse) {
    const std::string& was = r[c::was].s;
    const bool hand = was == "bann" || was == "import";
    if (!hand && (was != "sichtung" || log)) continue;
    log = log || !hand;
    ++b->frueher;
    b->zuletzt = zahl(r[c::zeit]);
    b->zuletzt_grund = hand ? r[c::grund].s : "Verstoss in " + r[c::grund].s;
  }
}

// The newest nick of the account's sightings, by the date of the last one.
bool neuester_nick(const std::vector<zeile>& sichtungen, std::string* nick) {
  using c = spalten::such_sichtungen;
  int64_t beste = -2;
  for (const zeile& r : sichtungen) {
    const int64_t d = datum_schluessel(r[c::letzt_datum].s);
    if (d <= beste) continue;
    beste = d;
    *nick = r[c::letzt_nick].s;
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
    using c = spalten::ban_dauer;
    const int64_t held_bis = held.empty() ? 0 : zahl(held[0][c::bis]);
    const bool aktiv = !held.empty() && zahl(held[0][c::aktiv]) != 0 && laeuft(held_bis, zeit);
    const int64_t ende = dauer == 0 ? 0 : zeit + dauer;
    if (aktiv && (held_bis == 0 || (ende != 0 && ende <= held_bis))) {
      bericht->bereits = true;
      bericht->bis = held_bis;
      return true;
    }
    fruehere_bans(ev, bericht);
    std::string nick = held.empty() ? "" : held[0][c::nick].s;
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
    using c = spalten::ban_dauer;
    if (rows.empty() || zahl(rows[0][c::aktiv]) == 0 || !laeuft(zahl(rows[0][c::bis]), zeit)) {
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

std::string ortszeit(int64_t zeit, const char* format) {
  const time_t t = static_cast<time_t>(zeit);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  if (strftime(buf, sizeof buf, format, &tm) == 0) return "";
  return buf;
}
