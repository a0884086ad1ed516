// The move of a whole store into another: every row of the source read in
// one transaction, and what the target lacks of it written in another.
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "store/intern.h"
#include "store/store.h"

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
  using c = spalten::alle_ereignisse;
  return {zahl(r[c::art]),  r[c::konto].s,  r[c::id].s,       r[c::was].s,     r[c::grund].s,
          r[c::benutzer].s, r[c::server].s, zahl(r[c::zeit]), zahl(r[c::bis]), r[c::quelle].s};
}

bool umziehen(verbindung* v, const storeinhalt& q, umzugsbericht* b) {
  *b = {};
  storeinhalt z;
  if (!inhalt_lesen(v, &z)) return false;

  // The events: each of the source's is one the store holds the same (each
  // held one stands for one of the source's), or a new one after the store's own.
  using ce = spalten::alle_ereignisse;
  std::map<ereignisschluessel, std::deque<int64_t>> gehalten_nr;
  for (const zeile& r : z.ereignisse) gehalten_nr[ereignis_von(r)].push_back(zahl(r[ce::nr]));
  std::map<int64_t, int64_t> nummer;  // the source's event number -> the store's
  std::vector<const zeile*> neu;
  for (const zeile& r : q.ereignisse) {
    auto it = gehalten_nr.find(ereignis_von(r));
    if (it != gehalten_nr.end() && !it->second.empty()) {
      nummer[zahl(r[ce::nr])] = it->second.front();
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
      nummer[zahl(r[ce::nr])] = nr;
      werte.insert(werte.end(), {p_zahl(nr), p_zahl(zahl(r[ce::art])), p_text(r[ce::konto].s),
                                 p_text(r[ce::id].s), p_text(r[ce::was].s), p_bytes(r[ce::grund].s),
                                 p_bytes(r[ce::benutzer].s), p_bytes(r[ce::server].s),
                                 p_zahl(zahl(r[ce::zeit]))});
    }
    if (!zeilen_schreiben(v, sqlzeilen::ereignisse, werte)) return false;
    // A temporary ban's end and an import's origin, on the few events that have one.
    for (size_t i = 0; i < neu.size(); ++i) {
      const zeile& r = *neu[i];
      if ((zahl(r[ce::bis]) != 0 || !r[ce::quelle].s.empty()) &&
          !db_run(v, sql::ereignis_dauer,
                  {p_zahl(erste + static_cast<int64_t>(i)), p_zahl(zahl(r[ce::bis])),
                   p_bytes(r[ce::quelle].s)}))
        return false;
    }
    b->ereignisse = static_cast<int64_t>(neu.size());
  }
  const auto nr_von = [&](int64_t q_nr) {
    const auto it = nummer.find(q_nr);
    return it == nummer.end() ? 0 : it->second;
  };

  // The bans, in the source's order after the store's own.
  using cb = spalten::alle_bans;
  std::map<std::pair<int64_t, std::string>, std::pair<int64_t, int64_t>> ban_stand;
  for (const zeile& r : z.bans)
    ban_stand[{zahl(r[cb::art]), r[cb::konto].s}] = {zahl(r[cb::aktiv_an]),
                                                     zahl(r[cb::entbannt_an])};
  for (const zeile& r : q.bans) {
    const int64_t aktiv = nr_von(zahl(r[cb::aktiv_an]));
    const int64_t entbannt = zahl(r[cb::entbannt_an]) ? nr_von(zahl(r[cb::entbannt_an])) : 0;
    const auto it = ban_stand.find({zahl(r[cb::art]), r[cb::konto].s});
    if (it != ban_stand.end() && aktiv <= it->second.first && entbannt <= it->second.second)
      continue;
    if (!db_run(v, sql::ban_uebernehmen,
                {p_zahl(zahl(r[cb::art])), p_text(r[cb::konto].s), p_text(r[cb::id].s),
                 p_bytes(r[cb::datum].s), p_bytes(r[cb::nick].s), p_bytes(r[cb::server].s),
                 p_text(r[cb::herkunft].s), p_zahl(zahl(r[cb::erfasst])), p_zahl(aktiv),
                 p_zahl(entbannt)}))
      return false;
    // The end is that of the later activation.
    const bool quelle_aktiviert =
        it == ban_stand.end() ? zahl(r[cb::bis]) != 0 : aktiv > it->second.first;
    if (quelle_aktiviert &&
        !db_run(v, sql::ban_bis_setzen,
                {p_zahl(zahl(r[cb::art])), p_text(r[cb::konto].s), p_zahl(zahl(r[cb::bis]))}))
      return false;
    ++b->bans;
  }

  // The sightings: a later last violation or more violations than held renew one.
  using cs = spalten::alle_sichtungen;
  std::map<std::tuple<int64_t, std::string, std::string>, const zeile*> sicht;
  for (const zeile& r : z.sichtungen)
    sicht[{zahl(r[cs::art]), r[cs::konto].s, r[cs::server].s}] = &r;
  std::vector<param> werte;
  for (const zeile& r : q.sichtungen) {
    const zeile* letzt = &r;
    int64_t verstoesse = zahl(r[cs::verstoesse]);
    if (const auto it = sicht.find({zahl(r[cs::art]), r[cs::konto].s, r[cs::server].s});
        it != sicht.end()) {
      const zeile& h = *it->second;
      const bool later = spaeter(r[cs::letzt_datum].s, r[cs::letzt_log].s, h[cs::letzt_datum].s,
                                 h[cs::letzt_log].s);
      if (!later && verstoesse <= zahl(h[cs::verstoesse])) continue;
      if (!later) letzt = &h;
      verstoesse = std::max(verstoesse, zahl(h[cs::verstoesse]));
    }
    werte.insert(werte.end(),
                 {p_zahl(zahl(r[cs::art])), p_text(r[cs::konto].s), p_bytes(r[cs::server].s),
                  p_text(r[cs::id].s), p_bytes(r[cs::erst_datum].s), p_bytes(r[cs::erst_nick].s),
                  p_bytes(r[cs::erst_log].s), p_bytes(r[cs::beweis].s),
                  p_bytes((*letzt)[cs::letzt_datum].s), p_bytes((*letzt)[cs::letzt_nick].s),
                  p_bytes((*letzt)[cs::letzt_log].s), p_zahl(verstoesse),
                  p_zahl(zahl(r[cs::erfasst])), p_zahl(zahl(r[cs::geaendert]))});
    ++b->sichtungen;
  }
  if (!zeilen_schreiben(v, sqlzeilen::sichtungen, werte)) return false;

  // Each server's last run: the later of the two.
  using cl = spalten::alle_laeufe;
  std::map<std::string, int64_t> lauf;
  for (const zeile& r : z.laeufe) lauf[r[cl::server].s] = zahl(r[cl::zeit]);
  for (const zeile& r : q.laeufe) {
    if (const auto it = lauf.find(r[cl::server].s);
        it != lauf.end() && it->second >= zahl(r[cl::zeit]))
      continue;
    if (!db_run(v, sql::lauf_setzen,
                {p_bytes(r[cl::server].s), p_zahl(zahl(r[cl::zeit])), p_text(r[cl::status].s),
                 p_zahl(zahl(r[cl::datensaetze])), p_zahl(zahl(r[cl::neu])),
                 p_zahl(zahl(r[cl::spieler]))}))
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

bool store_uebernehmen(banstore* s, banstore* quelle, umzugsbericht* bericht, std::string* grund) {
  storeinhalt q;
  if (!transaktion(quelle, false, grund, [&](verbindung* v) { return inhalt_lesen(v, &q); }))
    return false;
  umzugsbericht b;
  const bool ok = transaktion(s, true, grund, [&](verbindung* v) { return umziehen(v, q, &b); });
  if (ok) *bericht = b;
  return ok;
}
