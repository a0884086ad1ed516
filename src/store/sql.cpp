// Every statement of the ban store, for SQLite and for PostgreSQL. Outside
// bytes (nicks, dates, log lines, server names, reasons) are BLOB or BYTEA, so
// that no byte of a log is refused or changed; IDs are ASCII text.
#include "store/sql.h"

#include <array>
#include <string>
#include <string_view>

namespace {

struct statement {
  sql s;
  const char* lite;
  const char* pg;  // null: the same text as for SQLite
};

// A ban's first sighting moves back to one of an earlier date: erst_schluessel
// is its date's order (datum_schluessel), -1 for a date that reads as none.
#define FRUEHER                                                                                    \
  "CASE WHEN excluded.erst_schluessel >= 0 AND (pv_ban.erst_schluessel < 0 "                       \
  "OR excluded.erst_schluessel < pv_ban.erst_schluessel) THEN excluded."
#define ERSTMALS                                                                                   \
  "datum = " FRUEHER "datum ELSE pv_ban.datum END, nick = " FRUEHER                                \
  "nick ELSE pv_ban.nick END, server = " FRUEHER "server ELSE pv_ban.server END, "                 \
  "erst_schluessel = " FRUEHER "erst_schluessel ELSE pv_ban.erst_schluessel END"

// Accounts: art 0 WON ID, 1 Steam account; konto the WON ID text or the
// account number. A ban is active while it was last activated (a sighting
// with a later violation, a ban by hand) after its last unban: the event
// numbers aktiv_an and entbannt_an say in which order these happened.
constexpr statement statements[] = {
    {sql::begin_schreiben, "BEGIN IMMEDIATE", "BEGIN"},
    {sql::begin_lesen, "BEGIN", "BEGIN TRANSACTION READ ONLY"},
    {sql::commit, "COMMIT", nullptr},
    {sql::rollback, "ROLLBACK", nullptr},
    {sql::sitzung_1, "PRAGMA journal_mode = WAL", "SET lock_timeout = '10s'"},
    // Byte values are read back in the hex format, whatever the database or
    // the role sets as its default.
    // A first run's transaction fits the page cache, which spills to the
    // log file otherwise.
    {sql::sitzung_3, "PRAGMA cache_size = -65536", ""},
    {sql::sitzung_2, "PRAGMA synchronous = NORMAL",
     "SELECT set_config('statement_timeout', '60s', false), "
     "set_config('bytea_output', 'hex', false)"},
    {sql::schreibsperre, "", "SELECT pg_advisory_xact_lock(7364021)"},
    {sql::version_da,
     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'pv_version'",
     "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
     "tablename = 'pv_version'"},
    {sql::version_lesen, "SELECT version FROM pv_version", nullptr},
    {sql::version_setzen, "UPDATE pv_version SET version = $1", nullptr},
    {sql::sichtungen_des_servers,
     "SELECT art, konto, verstoesse, letzt_datum, letzt_log FROM pv_sichtung WHERE server = $1",
     nullptr},
    {sql::sichtung_gehalten,
     "SELECT verstoesse, letzt_datum, letzt_log FROM pv_sichtung "
     "WHERE art = $1 AND konto = $2 AND server = $3",
     nullptr},
    {sql::sichtung_neu,
     "INSERT INTO pv_sichtung (art, konto, server, id, erst_datum, erst_nick, erst_log, beweis, "
     "letzt_datum, letzt_nick, letzt_log, verstoesse, erfasst, geaendert) "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $13) "
     "ON CONFLICT (art, konto, server) DO UPDATE SET letzt_datum = excluded.letzt_datum, "
     "letzt_nick = excluded.letzt_nick, letzt_log = excluded.letzt_log, "
     "verstoesse = excluded.verstoesse, geaendert = excluded.geaendert",
     nullptr},
    {sql::sichtung_aendern,
     "UPDATE pv_sichtung SET letzt_datum = $4, letzt_nick = $5, letzt_log = $6, verstoesse = $7, "
     "geaendert = $8 WHERE art = $1 AND konto = $2 AND server = $3",
     nullptr},
    {sql::ereignis_neu,
     "INSERT INTO pv_ereignis (art, konto, id, was, grund, benutzer, server, zeit, bis, quelle) "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING nr",
     nullptr},
    {sql::ban_anlegen,
     "INSERT INTO pv_ban (art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an, "
     "erst_schluessel) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
     "ON CONFLICT (art, konto) DO UPDATE SET "
     "aktiv_an = CASE WHEN excluded.aktiv_an > pv_ban.aktiv_an THEN excluded.aktiv_an "
     "ELSE pv_ban.aktiv_an END, bis = CASE WHEN excluded.aktiv_an > pv_ban.aktiv_an THEN 0 "
     "ELSE pv_ban.bis END, " ERSTMALS,
     nullptr},
    {sql::ban_entbannen, "UPDATE pv_ban SET entbannt_an = $3 WHERE art = $1 AND konto = $2",
     nullptr},
    {sql::ban_da, "SELECT nr FROM pv_ban WHERE art = $1 AND konto = $2", nullptr},
    {sql::ban_stand,
     "SELECT e.zeit FROM pv_ban b JOIN pv_ereignis e ON e.nr = b.entbannt_an "
     "WHERE b.art = $1 AND b.konto = $2 AND b.aktiv_an < b.entbannt_an",
     nullptr},
    {sql::lauf_setzen,
     "INSERT INTO pv_lauf (server, zeit, status, datensaetze, neu, spieler) "
     "VALUES ($1, $2, $3, $4, $5, $6) "
     "ON CONFLICT (server) DO UPDATE SET zeit = excluded.zeit, status = excluded.status, "
     "datensaetze = excluded.datensaetze, neu = excluded.neu, spieler = excluded.spieler",
     nullptr},
    {sql::aktive_bans,
     "SELECT art, konto, id, datum, nick, server, bis FROM pv_ban "
     "WHERE entbannt_an IS NULL OR aktiv_an > entbannt_an ORDER BY nr",
     nullptr},
    {sql::aufgehobene_bans,
     "SELECT art, konto, id FROM pv_ban WHERE entbannt_an IS NOT NULL AND aktiv_an < entbannt_an "
     "ORDER BY nr",
     nullptr},
    {sql::entbannt_seit,
     "SELECT b.id FROM pv_ban b WHERE b.entbannt_an IS NOT NULL AND b.aktiv_an < b.entbannt_an "
     "AND EXISTS (SELECT 1 FROM pv_ereignis e WHERE e.nr = b.entbannt_an AND e.zeit > $1) "
     "ORDER BY b.nr",
     nullptr},
    {sql::letzter_lauf, "SELECT zeit FROM pv_lauf WHERE server = $1", nullptr},
    // Every ban, active or lifted: its reason is that of its latest ban by
    // hand or import; a lifted one has the time and reason of its unban.
    {sql::liste,
     "SELECT b.id, b.datum, b.server, b.nick, (SELECT COALESCE(SUM(s.verstoesse), 0) "
     "FROM pv_sichtung s WHERE s.art = b.art AND s.konto = b.konto), b.herkunft, "
     "CASE WHEN b.entbannt_an IS NULL OR b.aktiv_an > b.entbannt_an THEN 1 ELSE 0 END, "
     "(SELECT e.grund FROM pv_ereignis e WHERE e.art = b.art AND e.konto = b.konto AND "
     "e.was IN ('bann', 'import') ORDER BY e.nr DESC LIMIT 1), u.zeit, u.grund, b.bis FROM pv_ban "
     "b "
     "LEFT JOIN pv_ereignis u ON u.nr = b.entbannt_an AND b.aktiv_an < b.entbannt_an "
     "ORDER BY b.nr",
     nullptr},
    {sql::listenseite_bans,
     "SELECT b.art, b.konto, b.id, b.datum, b.nick, b.server, (SELECT COALESCE(SUM(s.verstoesse), "
     "0) FROM pv_sichtung s WHERE s.art = b.art AND s.konto = b.konto), CASE WHEN b.entbannt_an "
     "IS NULL OR b.aktiv_an > b.entbannt_an THEN 1 ELSE 0 END, b.bis, (SELECT e.grund FROM "
     "pv_ereignis e WHERE e.art = b.art AND e.konto = b.konto AND e.was IN ('bann', 'import') "
     "ORDER BY e.nr DESC LIMIT 1), (SELECT u.grund FROM pv_ereignis u WHERE u.nr = b.entbannt_an "
     "AND b.aktiv_an < b.entbannt_an) FROM pv_ban b ORDER BY b.nr",
     nullptr},
    {sql::listenseite_sichtungen, "SELECT art, konto, letzt_datum FROM pv_sichtung", nullptr},
    // The network's figures: its servers (those that ran or banned), and
    // over the last runs that counted their players, those players and the
    // cheaters among them, with how many such runs there are.
    {sql::netzzahlen,
     "SELECT (SELECT COUNT(*) FROM (SELECT server FROM pv_lauf UNION SELECT server FROM pv_ban) "
     "AS s), CAST(COALESCE(SUM(spieler), 0) AS BIGINT), CAST(COALESCE(SUM(datensaetze), 0) AS "
     "BIGINT), COUNT(*) FROM pv_lauf WHERE spieler >= 0",
     nullptr},
    {sql::aufgehobene_stand,
     "SELECT b.art, b.konto, e.zeit FROM pv_ban b JOIN pv_ereignis e ON e.nr = b.entbannt_an "
     "WHERE b.aktiv_an < b.entbannt_an",
     nullptr},
    // The first of $1 event numbers that the caller takes one after the
    // other. Only writers holding the write lock add events, so no other
    // takes them meanwhile.
    {sql::ereignis_nummern,
     "SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'pv_ereignis'), 0) + 1 "
     "WHERE $1 > 0",
     "SELECT setval(pg_get_serial_sequence('pv_ereignis', 'nr'), "
     "nextval(pg_get_serial_sequence('pv_ereignis', 'nr')) + $1 - 1) - $1 + 1"},
    {sql::rcon_offen,
     "SELECT nr, server, befehl, id, zeit, bis FROM pv_rcon WHERE quittiert IS NULL ORDER BY nr",
     nullptr},
    {sql::rcon_neu,
     "INSERT INTO pv_rcon (server, befehl, id, zeit, bis) VALUES ($1, $2, $3, $4, $5)", nullptr},
    {sql::rcon_verwerfen, "DELETE FROM pv_rcon WHERE nr = $1 AND quittiert IS NULL", nullptr},
    {sql::rcon_quittieren, "UPDATE pv_rcon SET quittiert = $2 WHERE nr = $1", nullptr},
    {sql::rcon_abgelehnt, "SELECT server, kennung FROM pv_rcon_abgelehnt ORDER BY server", nullptr},
    {sql::rcon_abgelehnt_weg, "DELETE FROM pv_rcon_abgelehnt WHERE server = $1", nullptr},
    {sql::rcon_abgelehnt_neu,
     "INSERT INTO pv_rcon_abgelehnt (server, kennung, zeit) VALUES ($1, $2, $3)", nullptr},
    {sql::alle_bans,
     "SELECT art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an, "
     "COALESCE(entbannt_an, 0), bis FROM pv_ban ORDER BY nr",
     nullptr},
    {sql::alle_sichtungen,
     "SELECT art, konto, server, id, erst_datum, erst_nick, erst_log, beweis, letzt_datum, "
     "letzt_nick, letzt_log, verstoesse, erfasst, geaendert FROM pv_sichtung "
     "ORDER BY erfasst, art, konto, server",
     nullptr},
    {sql::alle_ereignisse,
     "SELECT nr, art, konto, id, was, grund, benutzer, server, zeit, bis, quelle FROM pv_ereignis "
     "ORDER BY nr",
     nullptr},
    {sql::alle_laeufe,
     "SELECT server, zeit, status, datensaetze, neu, spieler FROM pv_lauf ORDER BY server",
     nullptr},
    // As a sighting or a ban by hand: the later activation and the later
    // unban of the two stores.
    {sql::ban_uebernehmen,
     "INSERT INTO pv_ban (art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an, "
     "entbannt_an) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, NULLIF(CAST($10 AS BIGINT), 0)) "
     "ON CONFLICT (art, konto) DO UPDATE SET aktiv_an = CASE WHEN excluded.aktiv_an > "
     "pv_ban.aktiv_an THEN excluded.aktiv_an ELSE pv_ban.aktiv_an END, entbannt_an = CASE WHEN "
     "excluded.entbannt_an IS NULL THEN pv_ban.entbannt_an WHEN pv_ban.entbannt_an IS NULL OR "
     "excluded.entbannt_an > pv_ban.entbannt_an THEN excluded.entbannt_an ELSE pv_ban.entbannt_an "
     "END",
     nullptr},
    // Writers take the write lock before their first event, so the events
    // commit in the order of their numbers and a reader that has seen one
    // has seen every earlier one.
    {sql::melden, "", "NOTIFY pv_bans"},
    {sql::lauschen, "", "LISTEN pv_bans"},
    {sql::datenversion, "PRAGMA data_version", ""},
    {sql::folge_anlegen,
     "INSERT INTO pv_folge (server, nr) SELECT CAST($1 AS TEXT), COALESCE(MAX(nr), 0) FROM "
     "pv_ereignis "
     "WHERE true ON CONFLICT (server) DO NOTHING",
     nullptr},
    {sql::folge_stand, "SELECT nr FROM pv_folge WHERE server = $1", nullptr},
    {sql::folge_setzen,
     "INSERT INTO pv_folge (server, nr) VALUES ($1, $2) ON CONFLICT (server) DO UPDATE SET "
     "nr = excluded.nr WHERE excluded.nr > pv_folge.nr",
     nullptr},
    // An event changes what the consoles hold only where it turns its
    // account's state: a ban after none or after an unban, an unban after a
    // ban; and a ban after a temporary one, which may have ended or which it
    // lengthens. With each event the one before it of its account, and its end.
    {sql::aenderungen,
     "SELECT e.nr, e.was, b.id, b.datum, e.grund, p.was, e.bis, p.bis FROM pv_ereignis e "
     "JOIN pv_ban b ON b.art = e.art AND b.konto = e.konto LEFT JOIN pv_ereignis p ON p.nr = "
     "(SELECT MAX(q.nr) FROM pv_ereignis q WHERE q.art = e.art AND q.konto = e.konto AND "
     "q.nr < e.nr) WHERE e.nr > $1 ORDER BY e.nr LIMIT $2",
     nullptr},
    {sql::konten_aktiv,
     "SELECT b.id, b.datum, e.was, e.grund, b.bis FROM pv_ban b JOIN pv_ereignis e ON "
     "e.nr = b.aktiv_an WHERE b.entbannt_an IS NULL OR b.aktiv_an > b.entbannt_an ORDER BY b.nr",
     nullptr},
    {sql::ban_aktiv_an, "SELECT aktiv_an FROM pv_ban WHERE art = $1 AND konto = $2", nullptr},
    {sql::such_alle_sichtungen, "SELECT art, konto, erst_nick, letzt_nick, server FROM pv_sichtung",
     nullptr},
    {sql::such_alle_gruende, "SELECT art, konto, grund FROM pv_ereignis WHERE was <> 'sichtung'",
     nullptr},
    {sql::server_namen, "SELECT server, name FROM pv_server", nullptr},
    {sql::server_setzen,
     "INSERT INTO pv_server (server, name) VALUES ($1, $2) "
     "ON CONFLICT (server) DO UPDATE SET name = excluded.name",
     nullptr},
    {sql::erst_bans,
     "SELECT art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an FROM pv_ban",
     nullptr},
    {sql::alle_erstsichtungen, "SELECT art, konto, erst_datum, erst_nick, server FROM pv_sichtung",
     nullptr},
    {sql::such_ban,
     "SELECT id, datum, nick, server, herkunft, CASE WHEN entbannt_an IS NULL OR "
     "aktiv_an > entbannt_an THEN 1 ELSE 0 END, bis FROM pv_ban WHERE art = $1 AND konto = $2",
     nullptr},
    {sql::such_ereignisse,
     "SELECT was, grund, benutzer, server, zeit, bis, quelle FROM pv_ereignis WHERE art = $1 "
     "AND konto = $2 ORDER BY nr",
     nullptr},
    {sql::such_sichtungen,
     "SELECT server, id, erst_datum, erst_nick, erst_log, letzt_datum, letzt_nick, letzt_log, "
     "verstoesse FROM pv_sichtung WHERE art = $1 AND konto = $2 ORDER BY erfasst, server",
     nullptr},
    // A ban's end and the events before a ban by hand, for its new end and
    // the repeat offender's line.
    {sql::ban_dauer,
     "SELECT CASE WHEN entbannt_an IS NULL OR aktiv_an > entbannt_an THEN 1 ELSE 0 END, bis, "
     "nick FROM pv_ban WHERE art = $1 AND konto = $2",
     nullptr},
    {sql::ban_hand, "UPDATE pv_ban SET nick = $3, bis = $4 WHERE art = $1 AND konto = $2", nullptr},
    {sql::ban_bis_setzen, "UPDATE pv_ban SET bis = $3 WHERE art = $1 AND konto = $2", nullptr},
    {sql::ereignis_dauer, "UPDATE pv_ereignis SET bis = $2, quelle = $3 WHERE nr = $1", nullptr},
};

struct zeilen_statement {
  sqlzeilen s;
  size_t spalten;
  const char* kopf;  // before the rows
  const char* ende;  // after them
};

// The same text for both back ends; the new rows of pv_sichtung take the
// conflict's update exactly as sichtung_neu does.
constexpr zeilen_statement zeilen_statements[] = {
    {sqlzeilen::sichtungen, 14,
     "INSERT INTO pv_sichtung (art, konto, server, id, erst_datum, erst_nick, erst_log, beweis, "
     "letzt_datum, letzt_nick, letzt_log, verstoesse, erfasst, geaendert) VALUES ",
     " ON CONFLICT (art, konto, server) DO UPDATE SET letzt_datum = excluded.letzt_datum, "
     "letzt_nick = excluded.letzt_nick, letzt_log = excluded.letzt_log, "
     "verstoesse = excluded.verstoesse, geaendert = excluded.geaendert"},
    {sqlzeilen::ereignisse, 9,
     "INSERT INTO pv_ereignis (nr, art, konto, id, was, grund, benutzer, server, zeit) VALUES ",
     ""},
    {sqlzeilen::bans, 10,
     "INSERT INTO pv_ban (art, konto, id, datum, nick, server, herkunft, erfasst, aktiv_an, "
     "erst_schluessel) VALUES ",
     " ON CONFLICT (art, konto) DO UPDATE SET aktiv_an = CASE WHEN excluded.aktiv_an > "
     "pv_ban.aktiv_an THEN excluded.aktiv_an ELSE pv_ban.aktiv_an END, bis = CASE WHEN "
     "excluded.aktiv_an > pv_ban.aktiv_an THEN 0 ELSE pv_ban.bis END, " ERSTMALS},
};
static_assert(sizeof zeilen_statements / sizeof zeilen_statements[0] ==
                  static_cast<size_t>(sqlzeilen::anzahl),
              "one text per statement of many rows");
static_assert(
    [] {
      for (size_t i = 0; i < static_cast<size_t>(sqlzeilen::anzahl); ++i)
        if (zeilen_statements[i].s != static_cast<sqlzeilen>(i)) return false;
      return true;
    }(),
    "in the order of their names");

// Version 1: the bans (one row per account), each server's sightings of an
// account, the events (sightings with a later violation, bans, unbans,
// imports) whose numbers order them, and each server's last run.
const char* const lite_v1[] = {
    "CREATE TABLE pv_version (version INTEGER NOT NULL)",
    "INSERT INTO pv_version (version) VALUES (0)",
    "CREATE TABLE pv_ban (nr INTEGER PRIMARY KEY AUTOINCREMENT, art INTEGER NOT NULL, "
    "konto TEXT NOT NULL, id TEXT NOT NULL, datum BLOB NOT NULL, nick BLOB NOT NULL, "
    "server BLOB NOT NULL, herkunft TEXT NOT NULL, erfasst INTEGER NOT NULL, "
    "aktiv_an INTEGER NOT NULL, entbannt_an INTEGER, UNIQUE (art, konto))",
    "CREATE TABLE pv_sichtung (art INTEGER NOT NULL, konto TEXT NOT NULL, server BLOB NOT NULL, "
    "id TEXT NOT NULL, erst_datum BLOB NOT NULL, erst_nick BLOB NOT NULL, erst_log BLOB NOT NULL, "
    "beweis BLOB NOT NULL, letzt_datum BLOB NOT NULL, letzt_nick BLOB NOT NULL, "
    "letzt_log BLOB NOT NULL, verstoesse INTEGER NOT NULL, erfasst INTEGER NOT NULL, "
    "geaendert INTEGER NOT NULL, PRIMARY KEY (art, konto, server))",
    "CREATE INDEX pv_sichtung_server ON pv_sichtung (server)",
    "CREATE TABLE pv_ereignis (nr INTEGER PRIMARY KEY AUTOINCREMENT, art INTEGER NOT NULL, "
    "konto TEXT NOT NULL, id TEXT NOT NULL, was TEXT NOT NULL, grund BLOB NOT NULL, "
    "benutzer BLOB NOT NULL, server BLOB NOT NULL, zeit INTEGER NOT NULL)",
    "CREATE INDEX pv_ereignis_konto ON pv_ereignis (art, konto)",
    ("CREATE TABLE pv_lauf (server BLOB PRIMARY KEY, zeit INTEGER NOT NULL, status TEXT NOT NULL, "
     "datensaetze INTEGER NOT NULL, neu INTEGER NOT NULL)"),
};

// The same tables, columns and order of statements as lite_v1, since most statements above run
// unchanged on either schema. Times, counts and event numbers are BIGINT because INTEGER has only
// 32 bits in PostgreSQL, while SQLite stores up to 64 under that name. aktiv_an and entbannt_an
// hold values of pv_ereignis.nr but no foreign key ties them, so the event has to be inserted
// first and its returned nr passed on. The row with version 0 is needed because version_setzen is
// a plain UPDATE, which would change nothing in an empty table.
const char* const pg_v1[] = {
    "CREATE TABLE pv_version (version INTEGER NOT NULL)",
    "INSERT INTO pv_version (version) VALUES (0)",
    "CREATE TABLE pv_ban (nr BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
    "art INTEGER NOT NULL, konto TEXT NOT NULL, id TEXT NOT NULL, datum BYTEA NOT NULL, "
    "nick BYTEA NOT NULL, server BYTEA NOT NULL, herkunft TEXT NOT NULL, erfasst BIGINT NOT NULL, "
    "aktiv_an BIGINT NOT NULL, entbannt_an BIGINT, UNIQUE (art, konto))",
    "CREATE TABLE pv_sichtung (art INTEGER NOT NULL, konto TEXT NOT NULL, server BYTEA NOT NULL, "
    "id TEXT NOT NULL, erst_datum BYTEA NOT NULL, erst_nick BYTEA NOT NULL, "
    "erst_log BYTEA NOT NULL, beweis BYTEA NOT NULL, letzt_datum BYTEA NOT NULL, "
    "letzt_nick BYTEA NOT NULL, letzt_log BYTEA NOT NULL, verstoesse BIGINT NOT NULL, "
    "erfasst BIGINT NOT NULL, geaendert BIGINT NOT NULL, PRIMARY KEY (art, konto, server))",
    "CREATE INDEX pv_sichtung_server ON pv_sichtung (server)",
    "CREATE TABLE pv_ereignis (nr BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
    "art INTEGER NOT NULL, konto TEXT NOT NULL, id TEXT NOT NULL, was TEXT NOT NULL, "
    "grund BYTEA NOT NULL, benutzer BYTEA NOT NULL, server BYTEA NOT NULL, zeit BIGINT NOT NULL)",
    "CREATE INDEX pv_ereignis_konto ON pv_ereignis (art, konto)",
    ("CREATE TABLE pv_lauf (server BYTEA PRIMARY KEY, zeit BIGINT NOT NULL, status TEXT NOT NULL, "
     "datensaetze BIGINT NOT NULL, neu BIGINT NOT NULL)"),
};

// Version 2: the remote console's outbox. One row per command queued for a
// server ("<host>:<port>"), in order of nr; quittiert is when the server took
// it (null while it waits), so the table also says what each server was sent.
// And the servers that refused the password, with the password file's
// identity then: none is tried again until the file changes.
const char* const lite_v2[] = {
    ("CREATE TABLE pv_rcon (nr INTEGER PRIMARY KEY AUTOINCREMENT, server TEXT NOT NULL, "
     "befehl TEXT NOT NULL, id TEXT NOT NULL, zeit INTEGER NOT NULL, quittiert INTEGER)"),
    "CREATE INDEX pv_rcon_offen ON pv_rcon (quittiert, nr)",
    ("CREATE TABLE pv_rcon_abgelehnt (server TEXT PRIMARY KEY, kennung TEXT NOT NULL, "
     "zeit INTEGER NOT NULL)"),
};

const char* const pg_v2[] = {
    ("CREATE TABLE pv_rcon (nr BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
     "server TEXT NOT NULL, befehl TEXT NOT NULL, id TEXT NOT NULL, zeit BIGINT NOT NULL, "
     "quittiert BIGINT)"),
    "CREATE INDEX pv_rcon_offen ON pv_rcon (quittiert, nr)",
    ("CREATE TABLE pv_rcon_abgelehnt (server TEXT PRIMARY KEY, kennung TEXT NOT NULL, "
     "zeit BIGINT NOT NULL)"),
};

// Version 3: each ban's first sighting keyed by its date's order, and each
// server's name (its servername setting) by its key.
const char* const lite_v3[] = {
    "ALTER TABLE pv_ban ADD COLUMN erst_schluessel INTEGER NOT NULL DEFAULT -1",
    "CREATE TABLE pv_server (server BLOB PRIMARY KEY, name BLOB NOT NULL)",
};

const char* const pg_v3[] = {
    "ALTER TABLE pv_ban ADD COLUMN erst_schluessel BIGINT NOT NULL DEFAULT -1",
    "CREATE TABLE pv_server (server BYTEA PRIMARY KEY, name BYTEA NOT NULL)",
};

// Version 4: how far each server's console ("<host>:<port>") has taken
// the history of events: every event up to nr was sent to it and
// acknowledged, or changed nothing it holds.
const char* const lite_v4[] = {
    "CREATE TABLE IF NOT EXISTS pv_folge (server TEXT PRIMARY KEY, nr INTEGER NOT NULL)",
};
const char* const pg_v4[] = {
    "CREATE TABLE IF NOT EXISTS pv_folge (server TEXT PRIMARY KEY, nr BIGINT NOT NULL)",
};

// Version 5: the players each server's last run saw; -1 for a run
// recorded before it.
const char* const lite_v5[] = {
    "ALTER TABLE pv_lauf ADD COLUMN spieler INTEGER NOT NULL DEFAULT -1",
};
const char* const pg_v5[] = {
    "ALTER TABLE pv_lauf ADD COLUMN spieler BIGINT NOT NULL DEFAULT -1",
};

// Version 6: the end of a temporary ban (seconds since the epoch; 0: none),
// on the ban, on the ban event that set it and on a queued command; and the
// origin of an imported ban ("<file>:<line>").
const char* const lite_v6[] = {
    "ALTER TABLE pv_ban ADD COLUMN bis INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE pv_ereignis ADD COLUMN bis INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE pv_ereignis ADD COLUMN quelle BLOB NOT NULL DEFAULT x''",
    "ALTER TABLE pv_rcon ADD COLUMN bis INTEGER NOT NULL DEFAULT 0",
};

const char* const pg_v6[] = {
    "ALTER TABLE pv_ban ADD COLUMN bis BIGINT NOT NULL DEFAULT 0",
    "ALTER TABLE pv_ereignis ADD COLUMN bis BIGINT NOT NULL DEFAULT 0",
    "ALTER TABLE pv_ereignis ADD COLUMN quelle BYTEA NOT NULL DEFAULT ''::bytea",
    "ALTER TABLE pv_rcon ADD COLUMN bis BIGINT NOT NULL DEFAULT 0",
};

// The enumerators count up from 0 without explicit values, so anzahl, standing last, equals the
// number of statements. A new statement must go before it. pg_run sizes its list of prepared
// statements by the same value.
constexpr size_t count = static_cast<size_t>(sql::anzahl);

// Puts the rows in the order of the enum, so that a lookup is a plain index. The two orders do
// differ: listenseite_bans follows liste in the list but has the value 28 in the enum, and lands
// in slot 28.
constexpr std::array<statement, count> by_index() {
  // The braces zero every slot, so a statement without a row would keep null texts instead of
  // undefined ones.
  std::array<statement, count> a{};
  // Of two rows with the same s the later one wins. An s of anzahl or above would index past the
  // array, which the compiler refuses while it evaluates a constant.
  for (const statement& st : statements) a[static_cast<size_t>(st.s)] = st;
  return a;
}
// Being constexpr, the table is finished at compile time, so sql_text also works while other files
// are still initializing their globals.
constexpr std::array<statement, count> table = by_index();
// Stops the build when an enumerator is added without a row, or a row without an enumerator. It
// compares numbers only, so each s must also stand in the list exactly once: a repeated one would
// hide another's empty slot.
static_assert(sizeof statements / sizeof statements[0] == count, "one text per statement");

// The columns of a SELECT's rows: the commas of its list outside parentheses
// and quotes, up to its FROM, and one.
constexpr size_t spalten_zahl(std::string_view t) {
  size_t n = 1, tiefe = 0;
  bool zitat = false;
  for (size_t i = std::string_view("SELECT ").size(); i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\'') zitat = !zitat;
    if (zitat) continue;
    if (c == '(') ++tiefe;
    if (c == ')') --tiefe;
    if (tiefe > 0) continue;
    if (c == ',') ++n;
    if (t.substr(i).starts_with(" FROM ")) break;
  }
  return n;
}

// Whether statement `s` is a SELECT of `n` columns for both back ends.
constexpr bool spalten_stimmen(sql s, size_t n) {
  const statement& st = table[static_cast<size_t>(s)];
  for (const char* t : {st.lite, st.pg})
    if (t != nullptr && (!std::string_view(t).starts_with("SELECT ") || spalten_zahl(t) != n))
      return false;
  return true;
}

#define SPALTEN(s) static_assert(spalten_stimmen(sql::s, spalten::s::anzahl), "columns of " #s)
SPALTEN(sichtungen_des_servers);
SPALTEN(sichtung_gehalten);
SPALTEN(aktive_bans);
SPALTEN(aufgehobene_bans);
SPALTEN(liste);
SPALTEN(listenseite_bans);
SPALTEN(listenseite_sichtungen);
SPALTEN(netzzahlen);
SPALTEN(aufgehobene_stand);
SPALTEN(rcon_offen);
SPALTEN(rcon_abgelehnt);
SPALTEN(alle_bans);
SPALTEN(alle_sichtungen);
SPALTEN(alle_ereignisse);
SPALTEN(alle_laeufe);
SPALTEN(aenderungen);
SPALTEN(konten_aktiv);
SPALTEN(such_alle_sichtungen);
SPALTEN(such_alle_gruende);
SPALTEN(server_namen);
SPALTEN(erst_bans);
SPALTEN(alle_erstsichtungen);
SPALTEN(such_ban);
SPALTEN(such_ereignisse);
SPALTEN(such_sichtungen);
SPALTEN(ban_dauer);
#undef SPALTEN

}  // namespace

// The result points to a string literal: it stays valid for the whole run and is not freed. s must
// be a real statement, not anzahl, as the index is not checked here.
const char* sql_text(sql s, bool postgres) {
  const statement& st = table[static_cast<size_t>(s)];
  // Only null falls back to the SQLite text: for PostgreSQL begin_schreiben gives "BEGIN", while
  // commit, whose pg is null, gives the shared "COMMIT". An empty pg text would be returned as it
  // is, and pg_run then sends nothing and reports success.
  return postgres && st.pg != nullptr ? st.pg : st.lite;
}

size_t sql_spalten(sqlzeilen s) { return zeilen_statements[static_cast<size_t>(s)].spalten; }

// The parameters are numbered in the order they appear; SQLite's are plain
// "?", which it numbers so without searching the names it has seen.
std::string sql_zeilen(sqlzeilen s, size_t rows, bool postgres) {
  const zeilen_statement& st = zeilen_statements[static_cast<size_t>(s)];
  std::string t = st.kopf;
  t.reserve(t.size() + rows * st.spalten * 7 + 400);
  size_t n = 0;
  for (size_t r = 0; r < rows; ++r) {
    t += r == 0 ? "(" : ", (";
    for (size_t c = 0; c < st.spalten; ++c) {
      if (c > 0) t += ", ";
      ++n;
      t += postgres ? '$' + std::to_string(n) : "?";
    }
    t += ')';
  }
  t += st.ende;
  return t;
}

std::span<const char* const> sql_upgrade(int v, bool postgres) {
  if (v == 0)
    return postgres ? std::span<const char* const>(pg_v1) : std::span<const char* const>(lite_v1);
  if (v == 1)
    return postgres ? std::span<const char* const>(pg_v2) : std::span<const char* const>(lite_v2);
  if (v == 2)
    return postgres ? std::span<const char* const>(pg_v3) : std::span<const char* const>(lite_v3);
  if (v == 3)
    return postgres ? std::span<const char* const>(pg_v4) : std::span<const char* const>(lite_v4);
  if (v == 4)
    return postgres ? std::span<const char* const>(pg_v5) : std::span<const char* const>(lite_v5);
  if (v == 5)
    return postgres ? std::span<const char* const>(pg_v6) : std::span<const char* const>(lite_v6);
  return {};
}
