// The SQL of the ban store, all in one place: every statement that either back
// end runs, with its values as parameters $1, $2, ..., never spliced in.
#pragma once

#include <cstddef>
#include <span>
#include <string>

enum class sql : int {
  begin_schreiben,  // a transaction that will write: takes the write lock at once
  begin_lesen,
  commit,
  rollback,
  sitzung_1,  // settings of a new connection
  sitzung_2,
  sitzung_3,
  schreibsperre,  // serializes the writers of all servers; empty where BEGIN IMMEDIATE does
  version_da,     // 1 when the version table exists
  version_lesen,
  version_setzen,  // $1 version
  sichtungen_des_servers,
  sichtung_gehalten,  // $1 art, $2 konto, $3 server: what it holds of that server's sighting
  sichtung_neu,
  sichtung_aendern,
  ereignis_neu,
  ban_anlegen,
  ban_entbannen,
  ban_da,
  ban_stand,  // whether the ban is lifted, and when its last unban was
  lauf_setzen,
  aktive_bans,
  aufgehobene_bans,
  entbannt_seit,
  letzter_lauf,
  liste,
  such_alle_sichtungen,  // every sighting's nicks and server, for -suche's text
  such_alle_gruende,     // every reason of a ban, unban or import
  server_namen,          // every server's name by its key
  server_setzen,         // $1 key, $2 name
  erst_bans,             // for the upgrade to version 3
  alle_erstsichtungen,
  such_ban,
  such_ereignisse,
  such_sichtungen,
  listenseite_bans,        // every ban, active or lifted, with its violations
  listenseite_sichtungen,  // every sighting's last violation, by account
  netzzahlen,              // the network's servers, and the players and cheaters its runs saw
  aufgehobene_stand,       // every lifted ban with the time of its unban
  ereignis_nummern,        // the first of $1 new event numbers, under the write lock
  // The remote console's outbox.
  rcon_offen,          // the commands not acknowledged yet, oldest first
  rcon_neu,            // $1 server, $2 command, $3 ID, $4 time
  rcon_verwerfen,      // $1 nr: a pending command a newer one for its ID replaces
  rcon_quittieren,     // $1 nr, $2 time: the server took it
  rcon_abgelehnt,      // the servers that refused the password, with the file's identity
  rcon_abgelehnt_weg,  // $1 server
  rcon_abgelehnt_neu,  // $1 server, $2 identity, $3 time
  // A whole store, for its move into another: every row of each table, and
  // a ban with its event numbers as given ($10: 0 for no unban).
  alle_bans,
  alle_sichtungen,
  alle_ereignisse,
  alle_laeufe,
  ban_uebernehmen,
  // Following the store: the ban changes in the order of their events, and
  // how far each server's console has taken them.
  melden,         // tells the listeners that bans changed (PostgreSQL; empty for SQLite)
  lauschen,       // listens for that (PostgreSQL; empty for SQLite)
  datenversion,   // changes when another connection commits (SQLite; empty for PostgreSQL)
  folge_anlegen,  // $1 server: its position, at the history's end when it has none
  folge_stand,    // $1 server: its position
  folge_setzen,   // $1 server, $2 position: moved forward, never back
  aenderungen,    // the events after $1, at most $2, with the one before each of its account
  konten_aktiv,   // every active ban with the event that set it
  ban_aktiv_an,   // $1 art, $2 konto: the event that last set the ban
  // Temporary bans and bans by hand.
  ban_dauer,       // whether the ban is active, its end and its nick
  ban_hand,        // $3 nick, $4 end (0: none)
  ban_bis_setzen,  // $3 end
  ereignis_dauer,  // $1 nr, $2 end, $3 origin
  anzahl
};

// The columns of the statements' rows, in the order their SELECT lists them
// (sql.cpp holds each text to its count): a row `r` of sql::liste is read as
// r[spalten::liste::bis]. A statement of one column is read as r[0].
namespace spalten {
struct sichtungen_des_servers {
  enum : size_t { art, konto, verstoesse, letzt_datum, letzt_log, anzahl };
};
struct sichtung_gehalten {
  enum : size_t { verstoesse, letzt_datum, letzt_log, anzahl };
};
struct aktive_bans {
  enum : size_t { art, konto, id, datum, nick, server, bis, anzahl };
};
struct aufgehobene_bans {
  enum : size_t { art, konto, id, anzahl };
};
// A lifted ban's unban: its time and reason (null for an active ban).
struct liste {
  enum : size_t {
    id,
    datum,
    server,
    nick,
    verstoesse,
    herkunft,
    aktiv,
    grund,
    entbannt_zeit,
    entbanngrund,
    bis,
    anzahl
  };
};
struct listenseite_bans {
  enum : size_t {
    art,
    konto,
    id,
    datum,
    nick,
    server,
    verstoesse,
    aktiv,
    bis,
    grund,
    entbanngrund,
    anzahl
  };
};
struct listenseite_sichtungen {
  enum : size_t { art, konto, letzt_datum, anzahl };
};
// The servers, the players of the last runs that counted them, the cheaters
// those runs recorded, and how many such runs there are.
struct netzzahlen {
  enum : size_t { server, spieler, cheater, laeufe, anzahl };
};
struct aufgehobene_stand {
  enum : size_t { art, konto, zeit, anzahl };
};
struct rcon_offen {
  enum : size_t { nr, server, befehl, id, zeit, bis, anzahl };
};
struct rcon_abgelehnt {
  enum : size_t { server, kennung, anzahl };
};
struct alle_bans {
  enum : size_t {
    art,
    konto,
    id,
    datum,
    nick,
    server,
    herkunft,
    erfasst,
    aktiv_an,
    entbannt_an,
    bis,
    anzahl
  };
};
struct alle_sichtungen {
  enum : size_t {
    art,
    konto,
    server,
    id,
    erst_datum,
    erst_nick,
    erst_log,
    beweis,
    letzt_datum,
    letzt_nick,
    letzt_log,
    verstoesse,
    erfasst,
    geaendert,
    anzahl
  };
};
struct alle_ereignisse {
  enum : size_t { nr, art, konto, id, was, grund, benutzer, server, zeit, bis, quelle, anzahl };
};
struct alle_laeufe {
  enum : size_t { server, zeit, status, datensaetze, neu, spieler, anzahl };
};
// The event, and the one before it of its account (null: none).
struct aenderungen {
  enum : size_t { nr, was, id, datum, grund, vorher_was, bis, vorher_bis, anzahl };
};
struct konten_aktiv {
  enum : size_t { id, datum, was, grund, bis, anzahl };
};
struct such_alle_sichtungen {
  enum : size_t { art, konto, erst_nick, letzt_nick, server, anzahl };
};
struct such_alle_gruende {
  enum : size_t { art, konto, grund, anzahl };
};
struct server_namen {
  enum : size_t { server, name, anzahl };
};
struct erst_bans {
  enum : size_t { art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an, anzahl };
};
struct alle_erstsichtungen {
  enum : size_t { art, konto, erst_datum, erst_nick, server, anzahl };
};
struct such_ban {
  enum : size_t { id, datum, nick, server, herkunft, aktiv, bis, anzahl };
};
struct such_ereignisse {
  enum : size_t { was, grund, benutzer, server, zeit, bis, quelle, anzahl };
};
struct such_sichtungen {
  enum : size_t {
    server,
    id,
    erst_datum,
    erst_nick,
    erst_log,
    letzt_datum,
    letzt_nick,
    letzt_log,
    verstoesse,
    anzahl
  };
};
struct ban_dauer {
  enum : size_t { aktiv, bis, nick, anzahl };
};
}  // namespace spalten

// The statements that write many rows at once: a run's sightings, their
// events and their bans, each with the values of one row after the other.
enum class sqlzeilen : int {
  sichtungen,  // inserted, or their last violation and count changed
  ereignisse,  // with the numbers ereignis_nummern gave
  bans,        // created, or activated again by the event of the number given; an
               // earlier first sighting moves the ban's back
  anzahl
};

// The text of statement `s` for SQLite or PostgreSQL.
const char* sql_text(sql s, bool postgres);

// The values of one row of statement `s`, and its text for `rows` rows.
size_t sql_spalten(sqlzeilen s);
std::string sql_zeilen(sqlzeilen s, size_t rows, bool postgres);

// The schema version that this program creates and reads.
constexpr int sql_schema_version = 6;

// The statements that bring a schema of version `v` to version v + 1, for
// v from 0 (no schema) to sql_schema_version - 1.
std::span<const char* const> sql_upgrade(int v, bool postgres);
