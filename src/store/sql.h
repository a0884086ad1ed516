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
