// The consoles' side of the ban store: the ban events in order with how far
// each console has taken them, the active bans for live mode, the news of
// other writers' changes, and the remote console's outbox.
#include <time.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/intern.h"
#include "store/store.h"

namespace {

// A change's reason: the one given by hand, the log of a sighting, none for an import.
std::string aenderung_grund(const std::string& was, std::string grund) {
  return was == "import" ? std::string() : std::move(grund);
}

// Any other word, such as "entbann", counts as the end of a ban for the callers below.
bool ist_bann(std::string_view was) {
  return was == "bann" || was == "sichtung" || was == "import";
}

}  // namespace

bool store_aenderungen(banstore* s, int64_t nach, size_t hoechstens,
                       std::vector<bannaenderung>* out, int64_t* bis, std::string* grund) {
  return transaktion(s, false, grund, [&](verbindung* v) {
    std::vector<zeile> rows;
    if (!db_run(v, sql::aenderungen, {p_zahl(nach), p_zahl(static_cast<int64_t>(hoechstens))},
                &rows))
      return false;
    // Emptied within the transaction's body, so that running the body again would not leave
    // entries twice.
    out->clear();
    *bis = nach;
    using c = spalten::aenderungen;
    for (zeile& r : rows) {
      // *bis moves on for the skipped events too. With `nach` at 40 and events 41 and 42, of which
      // only 41 is reported, it ends at 42, and the next call need not read 42 again. Without rows
      // it stays at `nach`.
      const int64_t nr = zahl(r[c::nr]);
      *bis = std::max(*bis, nr);
      const bool bann = ist_bann(r[c::was].s);
      // Null means the account has no earlier event, which counts as not banned.
      const bool vorher = !r[c::vorher_was].null && ist_bann(r[c::vorher_was].s);
      // A ban after a temporary one: that one ended, or this one lengthens it
      // or makes it permanent (a ban by hand never shortens one in force).
      const bool nach_zeitbann = bann && vorher && zahl(r[c::vorher_bis]) != 0;
      // A first ban and the unban of a banned account differ from the state before and are
      // reported. A sighting after a permanent ban is skipped, as is an unban after an unban. A
      // ban after one with an end is reported although both are bans.
      if (bann == vorher && !nach_zeitbann) continue;  // turns nothing
      out->push_back({nr, bann, std::move(r[c::id].s), std::move(r[c::datum].s),
                      aenderung_grund(r[c::was].s, std::move(r[c::grund].s)),
                      bann ? zahl(r[c::bis]) : 0});
    }
    return true;
  });
}

bool store_folge(banstore* s, const std::vector<std::string>& server, std::vector<int64_t>* staende,
                 std::string* grund) {
  return transaktion(s, true, grund, [&](verbindung* v) {
    staende->clear();
    // The results keep the order of `server`: staende[i] belongs to server[i], so the two can be
    // read side by side.
    for (const std::string& x : server) {
      std::vector<zeile> rows;
      // The row is created before it is read, so a console asked for the first time has one as
      // well. The read still gets its own empty `rows` for each console.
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
  // All consoles are set in one transaction; the first statement that fails ends it with false.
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
    // Room for every row; those whose ban has run out are left out below, so fewer may be used.
    out->reserve(rows.size());
    // Taken once, so that all bans are measured against the same moment.
    const int64_t jetzt = static_cast<int64_t>(time(nullptr));
    using c = spalten::konten_aktiv;
    for (zeile& r : rows)
      if (laeuft(zahl(r[c::bis]), jetzt))
        out->push_back({0, true, std::move(r[c::id].s), std::move(r[c::datum].s),
                        aenderung_grund(r[c::was].s, std::move(r[c::grund].s)), zahl(r[c::bis])});
    return true;
  });
}

bool store_postgres(const banstore* s) { return s->v.postgres; }

bool store_lauschen(banstore* s, std::string* grund) {
  // SQLite has nothing to listen to, so this succeeds without doing anything; changes there are
  // noticed through store_datenversion.
  if (!s->v.postgres) return true;
  // These calls run outside transaktion, so the reason is put together here from the connection.
  if (db_run(&s->v, sql::lauschen, {})) return true;
  *grund = grund_von(s->v, uhr::now());
  return false;
}

// For SQLite -1, which poll passes over as an entry without a descriptor.
int store_lausch_fd(banstore* s) { return s->v.postgres ? pg_socket(&s->v) : -1; }

bool store_benachrichtigt(banstore* s, bool* neu) {
  *neu = false;
  // Also false for SQLite, where it does not mean a lost connection; store_postgres tells the two
  // apart.
  return s->v.postgres && pg_benachrichtigt(&s->v, neu);
}

bool store_datenversion(banstore* s, int64_t* version, std::string* grund) {
  *version = 0;
  // With PostgreSQL the version stays 0 and the call succeeds, as news comes by notification
  // there. A caller must not take the unchanging 0 as a sign that nothing was written.
  if (s->v.postgres) return true;
  std::vector<zeile> rows;
  if (!db_run(&s->v, sql::datenversion, {}, &rows)) {
    *grund = grund_von(s->v, uhr::now());
    return false;
  }
  *version = rows.empty() ? 0 : zahl(rows[0][0]);
  return true;
}

bool store_ausgang(banstore* s, std::vector<rconauftrag>* offen,
                   std::vector<rconablehnung>* abgelehnt, std::string* grund) {
  // Both lists are read in one transaction, so they belong to the same state of the outbox.
  return transaktion(s, false, grund, [&](verbindung* v) {
    offen->clear();
    abgelehnt->clear();
    std::vector<zeile> rows;
    if (!db_run(v, sql::rcon_offen, {}, &rows)) return false;
    using co = spalten::rcon_offen;
    for (zeile& r : rows)
      offen->push_back({zahl(r[co::nr]), std::move(r[co::server].s), std::move(r[co::befehl].s),
                        std::move(r[co::id].s), zahl(r[co::zeit]), zahl(r[co::bis])});
    // The cells were moved from above; the second query starts with an empty list.
    rows.clear();
    if (!db_run(v, sql::rcon_abgelehnt, {}, &rows)) return false;
    using ca = spalten::rcon_abgelehnt;
    for (zeile& r : rows)
      abgelehnt->push_back({std::move(r[ca::server].s), std::move(r[ca::kennung].s)});
    return true;
  });
}

bool store_ausgang_schreiben(banstore* s, const std::vector<int64_t>& weg,
                             const std::vector<int64_t>& quittiert,
                             const std::vector<rconauftrag>& neu,
                             const std::vector<std::string>& server,
                             const std::vector<rconablehnung>& abgelehnt, int64_t zeit,
                             std::string* grund) {
  // One transaction for the whole outbox step, so removals, receipts and new orders are written
  // together. An empty list just skips its loop.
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
    // The refusals of these servers go before the new ones are entered. The other way round, a
    // server in both lists would lose the entry just written.
    for (const std::string& name : server)
      if (!db_run(v, sql::rcon_abgelehnt_weg, {p_text(name)})) return false;
    for (const rconablehnung& a : abgelehnt)
      if (!db_run(v, sql::rcon_abgelehnt_neu, {p_text(a.server), p_text(a.kennung), p_zahl(zeit)}))
        return false;
    return true;
  });
}
