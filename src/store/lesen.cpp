// The ban store's reading for a run, the ban list page, -liste and -suche:
// the active and lifted bans, every ban with its figures, and everything held
// of the bans a search finds, each in one transaction.
#include <time.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry/suche.h"
#include "scan/logdatum.h"
#include "store/intern.h"
#include "store/store.h"

// Read-only queries on the ban store, each run through transaktion without the write lock. Since
// transaktion may call its body up to five times after a conflict, the bodies clear or overwrite
// their output inside the lambda; otherwise a rerun would append rows twice. The results count
// only when the function returns true, because the commit can still fail after the output is
// filled. Whether a ban is in force is not taken from the active column alone: laeuft compares its
// end with one time fixed before the transaction. Server keys become display names through the map
// namen_lesen fills.
bool store_aktive(banstore* s, std::vector<netzban>* out, std::string* grund, int64_t jetzt,
                  std::vector<std::string>* abgelaufen) {
  // Zero stands for the current time. A caller that passes its own time, as netz.cpp does, gets
  // the bans judged at the same moment it counts the minutes left from.
  if (jetzt == 0) jetzt = static_cast<int64_t>(time(nullptr));
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    servernamen namen;
    // Both reads come before the clearing below, so a failed statement leaves the caller's list as
    // it was.
    if (!db_run(v, sql::aktive_bans, {}, &rows) || !namen_lesen(v, &namen)) return false;
    out->clear();
    out->reserve(rows.size());
    if (abgelaufen != nullptr) abgelaufen->clear();
    using c = spalten::aktive_bans;
    for (zeile& r : rows) {
      const int64_t bis = zahl(r[c::bis]);
      // A ban whose end is exactly now is over: with jetzt 1000, an end of 1000 goes to
      // abgelaufen, 1001 stays in force, and 0 has no end.
      if (!laeuft(bis, jetzt)) {
        if (abgelaufen != nullptr) abgelaufen->push_back(std::move(r[c::id].s));
        continue;
      }
      out->push_back({std::move(r[c::id].s), std::move(r[c::datum].s), std::move(r[c::nick].s),
                      zeigen(namen, r[c::server].s), bis});
    }
    return true;
  });
}

// Joins the bans, the sightings and the server names in memory. The network's figures are
// optional: with zahlen null their statement is not run at all.
bool store_listenseite(banstore* s, std::vector<listenban>* out, std::string* grund,
                       netzzahlen* zahlen) {
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> bans, sichtungen, z;
    servernamen namen;
    // The statements are chained with &&, so the first failure stops the rest and transaktion
    // takes its reason from the connection.
    if (!db_run(v, sql::listenseite_bans, {}, &bans) ||
        !db_run(v, sql::listenseite_sichtungen, {}, &sichtungen) || !namen_lesen(v, &namen) ||
        (zahlen != nullptr && !db_run(v, sql::netzzahlen, {}, &z)))
      return false;
    if (zahlen != nullptr) {
      using c = spalten::netzzahlen;
      *zahlen = {};
      if (!z.empty()) {
        zahlen->server = zahl(z[0][c::server]);
        // Without a recorded run the player and cheater counts keep the defaults of netzzahlen,
        // while the server count is still given.
        if (zahl(z[0][c::laeufe]) > 0) {
          zahlen->spieler = zahl(z[0][c::spieler]);
          zahlen->cheater = zahl(z[0][c::cheater]);
        }
      }
    }
    // Each account's latest last violation over its servers, by the date's
    // meaning: the texts begin with the month and do not sort as time does.
    using cs = spalten::listenseite_sichtungen;
    // The key needs both columns: a Steam account's number and a WON ID's text are told apart by
    // art, not by konto alone.
    std::map<std::pair<int64_t, std::string>, std::string> zuletzt;
    for (zeile& r : sichtungen) {
      std::string& z = zuletzt[{zahl(r[cs::art]), r[cs::konto].s}];
      // The first date of an account is taken as it is, and a later one replaces it only when its
      // key is greater, so equal dates keep the first. Compared as text, a December date would
      // beat one of the following January.
      if (z.empty() || datum_schluessel(r[cs::letzt_datum].s) > datum_schluessel(z))
        z = std::move(r[cs::letzt_datum].s);
    }
    out->clear();
    out->reserve(bans.size());
    using c = spalten::listenseite_bans;
    for (zeile& r : bans) {
      listenban b;
      b.id = std::move(r[c::id].s);
      b.datum = std::move(r[c::datum].s);
      b.nick = std::move(r[c::nick].s);
      b.server = zeigen(namen, r[c::server].s);
      b.verstoesse = zahl(r[c::verstoesse]);
      b.bis = zahl(r[c::bis]);
      // Two conditions must hold: the column still says active, and the end has not passed. A
      // temporary ban that ran out therefore shows as inactive even where its row was not changed.
      b.aktiv = zahl(r[c::aktiv]) != 0 && laeuft(b.bis, jetzt);
      b.grund = std::move(r[c::grund].s);
      b.entbanngrund = std::move(r[c::entbanngrund].s);
      // The lookup uses find, not the index operator, so a ban without sightings adds no entry and
      // its zuletzt stays empty.
      if (auto z = zuletzt.find({zahl(r[c::art]), r[c::konto].s}); z != zuletzt.end())
        b.zuletzt = z->second;
      out->push_back(std::move(b));
    }
    return true;
  });
}

// Gives only the IDs of the lifted bans; no server names are needed, so namen_lesen is not called.
bool store_aufgehoben(banstore* s, std::vector<aufhebung>* out, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::aufgehobene_bans, {}, &rows)) return false;
    out->clear();
    for (zeile& r : rows) out->push_back({std::move(r[spalten::aufgehobene_bans::id].s)});
    return true;
  });
}

// The bound of time is applied by the statement, which gets zeit as its one value; the IDs come
// from its first column.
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

// A server without a row gives *zeit 0 and true, so a caller can tell it from a failed read, which
// gives false.
bool store_letzter_lauf(banstore* s, std::string_view server, int64_t* zeit, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::letzter_lauf, {p_bytes(server)}, &rows)) return false;
    *zeit = rows.empty() ? 0 : zahl(rows[0][0]);
    return true;
  });
}

// With aufgehobene false only bans in force are listed. With it true, lifted and expired bans come
// too, both with their active flag false.
bool store_liste(banstore* s, std::vector<listeneintrag>* out, std::string* grund,
                 bool aufgehobene) {
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    servernamen namen;
    if (!db_run(v, sql::liste, {}, &rows) || !namen_lesen(v, &namen)) return false;
    out->clear();
    using c = spalten::liste;
    for (zeile& r : rows) {
      // A temporary ban past its end is over, as a lifted one is.
      const int64_t bis = zahl(r[c::bis]);
      const bool aktiv = zahl(r[c::aktiv]) != 0 && laeuft(bis, jetzt);
      if (!aktiv && !aufgehobene) continue;
      out->push_back({std::move(r[c::id].s), std::move(r[c::datum].s),
                      zeigen(namen, r[c::server].s), std::move(r[c::nick].s),
                      zahl(r[c::verstoesse]), std::move(r[c::herkunft].s), aktiv,
                      std::move(r[c::grund].s), zahl(r[c::entbannt_zeit]),
                      std::move(r[c::entbanngrund].s), bis});
    }
    return true;
  });
}

// Works in two steps within one transaction: first it collects the accounts that match, then it
// reads the ban, events and sightings of each. Text is matched here in memory and not by the
// database, so a text search reads every ban, sighting and reason first.
bool store_suche(banstore* s, std::string_view text, std::vector<suchtreffer>* out,
                 std::string* grund) {
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  const suchanfrage q = such_anfrage(text);
  return transaktion(s, false, grund, [&](verbindung* v) {
    out->clear();
    servernamen namen;
    if (!namen_lesen(v, &namen)) return false;
    std::vector<konto> konten;
    // A nonzero konto means the query names a Steam account, hence art 1 in the key. The full read
    // of the other branch is skipped.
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
      using cs = spalten::such_alle_sichtungen;
      using cg = spalten::such_alle_gruende;
      using cb = spalten::listenseite_bans;
      // Gathers further searchable text per account. Each piece is put behind a line break, so the
      // end of one nick and the start of the next do not run together into a word that nobody
      // used.
      std::map<std::pair<int64_t, std::string>, std::string> mehr;
      for (zeile& r : sichtungen)
        mehr[{zahl(r[cs::art]), r[cs::konto].s}] += '\n' + such_text(r[cs::erst_nick].s) + '\n' +
                                                    such_text(r[cs::letzt_nick].s) + '\n' +
                                                    such_text(zeigen(namen, r[cs::server].s));
      for (zeile& r : gruende)
        mehr[{zahl(r[cg::art]), r[cg::konto].s}] += '\n' + such_text(r[cg::grund].s);
      for (zeile& r : bans) {
        // Must be built before konto is moved out below, as the lookup in mehr needs that column
        // too.
        std::string t = such_zeile(r[cb::nick].s, r[cb::id].s, zeigen(namen, r[cb::server].s));
        if (auto m = mehr.find({zahl(r[cb::art]), r[cb::konto].s}); m != mehr.end()) t += m->second;
        // The account argument is 0 because this branch is only reached for a query without an
        // account; the text alone decides.
        if (such_treffer(q, 0, t))
          konten.push_back({static_cast<int>(zahl(r[cb::art])), std::move(r[cb::konto].s)});
      }
    }
    for (const konto& kk : konten) {
      std::vector<zeile> ban, ev, si;
      // One key serves all three statements. The list's values live as long as `key` itself, that
      // is, to the end of this loop pass.
      const std::initializer_list<param> key = {p_zahl(kk.art), p_text(kk.nummer)};
      if (!db_run(v, sql::such_ban, key, &ban) || !db_run(v, sql::such_ereignisse, key, &ev) ||
          !db_run(v, sql::such_sichtungen, key, &si))
        return false;
      // An account query gets here without a check that a ban exists. No row means no hit, not a
      // failure, so the search still returns true.
      if (ban.empty()) continue;
      using cb = spalten::such_ban;
      using ce = spalten::such_ereignisse;
      using cs = spalten::such_sichtungen;
      suchtreffer t;
      zeile& b = ban[0];
      t.id = b[cb::id].s;
      t.datum = b[cb::datum].s;
      t.nick = b[cb::nick].s;
      t.server = zeigen(namen, b[cb::server].s);
      t.herkunft = b[cb::herkunft].s;
      t.bis = zahl(b[cb::bis]);
      // Judged as on the list page, so a search and the page agree on a ban that has run out.
      t.aktiv = zahl(b[cb::aktiv]) != 0 && laeuft(t.bis, jetzt);
      for (zeile& r : ev)
        t.ereignisse.push_back({std::move(r[ce::was].s), std::move(r[ce::grund].s),
                                std::move(r[ce::benutzer].s), zeigen(namen, r[ce::server].s),
                                zahl(r[ce::zeit]), zahl(r[ce::bis]), std::move(r[ce::quelle].s)});
      for (zeile& r : si)
        t.sichtungen.push_back({zeigen(namen, r[cs::server].s), std::move(r[cs::id].s),
                                std::move(r[cs::erst_datum].s), std::move(r[cs::erst_nick].s),
                                std::move(r[cs::erst_log].s), std::move(r[cs::letzt_datum].s),
                                std::move(r[cs::letzt_nick].s), std::move(r[cs::letzt_log].s),
                                zahl(r[cs::verstoesse])});
      out->push_back(std::move(t));
    }
    return true;
  });
}
