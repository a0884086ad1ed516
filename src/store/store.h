// The ban store: one list of bans for the servers of a network, kept in an
// SQLite file or a PostgreSQL database, with the history of every ban.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The accounts of IDs are those of registry/playerid.h (account_of): every
// spelling of one Steam account is one account, a WON ID its text.

// How a server is shown: its servername with its serverip beside it,
// "Kesselhaus (10.0.0.1:27015)", where both are set; else whichever is set.
// `schluessel` is its key in the store (netz_server: the serverip when set).
std::string server_zeigen(std::string_view schluessel, std::string_view name);

// Where a ban came from: a server's logs, a ban by hand, or an imported ban file.
enum class herkunft { log, manuell, import };
const char* herkunft_text(herkunft h);  // "log", "manuell", "import"

// What a run tells the store about one of its cheater records.
struct sichtung {
  std::string id;  // the ID text as the logs hold it
  std::string erst_datum, erst_nick, erst_log;
  std::string beweis;  // the bytes of the first violation line
  std::string letzt_datum, letzt_nick, letzt_log;
  int64_t verstoesse = 0;  // violation lines of this ID in the run's logs
};

// An active ban: banned, and not unbanned since its last sighting or ban.
// Its first sighting is the earliest by log time of every server's; the
// server is shown by server_zeigen.
struct netzban {
  std::string id;  // the ID text as the store first saw it
  std::string datum, nick, server;
  int64_t bis = 0;  // the end of a temporary ban (seconds since the epoch); 0: none
};

// A ban that an unban has lifted.
struct aufhebung {
  std::string id;
};

// One line of -liste.
struct listeneintrag {
  std::string id, datum, server, nick;
  int64_t verstoesse = 0;
  std::string herkunft;
  bool aktiv = true;
  std::string grund;         // of the latest ban by hand or import; empty: none
  int64_t aufgehoben = 0;    // a lifted ban's time of unban (seconds since the epoch)
  std::string entbanngrund;  // and its reason
  int64_t bis = 0;           // the end of a temporary ban; 0: none
};

// What the store holds about one account, for -suche.
struct suchtreffer {
  std::string id;
  std::string datum, nick, server, herkunft;
  bool aktiv = false;
  int64_t bis = 0;  // the end of a temporary ban; 0: none
  struct ereignis {
    std::string was;  // "bann", "entbann", "import", "sichtung"
    std::string grund, benutzer, server;
    int64_t zeit = 0;
    int64_t bis = 0;     // the end a temporary ban was given; 0: none
    std::string quelle;  // an imported line's "<file>:<line>"; empty: none
  };
  std::vector<ereignis> ereignisse;  // in order
  struct serversicht {
    std::string server, id;
    std::string erst_datum, erst_nick, erst_log;
    std::string letzt_datum, letzt_nick, letzt_log;
    int64_t verstoesse = 0;
  };
  std::vector<serversicht> sichtungen;
};

// The outcome of a run's recording.
struct laufbericht {
  int64_t neu = 0;        // sightings the store did not hold yet
  int64_t geaendert = 0;  // sightings with a later violation or a new count
};

// True when a PostgreSQL URI carries a password, which is never taken from the
// configuration or the command line.
bool store_uri_mit_passwort(std::string_view wert);

// The time `zeit` (seconds since the epoch) in the machine's local time, in
// the strftime form `format`.
std::string ortszeit(int64_t zeit, const char* format);

// An open store.
struct banstore;

// The reason store_open gives when the SQLite file, or one that SQLite keeps
// beside it, is there but no regular file: this text, then its path.
inline constexpr const char* store_keine_datei = "keine Datei: ";
// True, with that path, when `grund` is such a reason.
bool store_keine_datei_pfad(const std::string& grund, std::string* pfad);

// Opens the store of the setting `wert`. With `schreiben`, an SQLite file is
// created when missing and the schema is created or upgraded; without, the
// store must exist with a schema this program reads, and nothing is written.
// Null, with *grund saying why, when it cannot be reached or used: in the
// operator's words, with the library's own text after it in parentheses
// under -debug.
banstore* store_open(const std::string& wert, bool schreiben, std::string* grund);
void store_close(banstore* s);

// Records the run of `server` at time `zeit` (seconds since the epoch) in one
// transaction: each sighting, the run's own row with the players it saw
// (`spieler`; -1: not counted) and the server's name (its servername
// setting). Sightings the store holds unchanged are left as they are; a
// sighting earlier than its ban's first moves that back.
bool store_lauf(banstore* s, std::string_view server, const std::vector<sichtung>& sichtungen,
                int64_t zeit, laufbericht* bericht, std::string* grund, std::string_view name = {},
                int64_t spieler = -1);

// The accounts (account_text) of which `server` has recorded a sighting.
bool store_bekannt(banstore* s, std::string_view server, std::vector<std::string>* out,
                   std::string* grund);

// Records one sighting of `server`, as a live line reports it: a later
// violation than the store holds bans again. With `gebannt`, *gebannt says
// whether the account's ban is in force after it: false when an unban lifts
// it and the sighting's violation is dated before that unban.
// With `aktiv_nr`, the number of the event that last set the account's ban
// goes there (0: none).
bool store_sichten(banstore* s, std::string_view server, const sichtung& neu, int64_t zeit,
                   std::string* grund, bool* gebannt = nullptr, int64_t* aktiv_nr = nullptr);

// The active bans, in the order the store first saw them. A temporary ban
// is active until its end: one whose end is not after `jetzt` is left out
// (0: the time of the call), its ID to *abgelaufen when given.
bool store_aktive(banstore* s, std::vector<netzban>* out, std::string* grund, int64_t jetzt = 0,
                  std::vector<std::string>* abgelaufen = nullptr);
// The lifted bans, in the same order.
bool store_aufgehoben(banstore* s, std::vector<aufhebung>* out, std::string* grund);
// The IDs unbanned after time `zeit`, and when `server` last ran (0: never).
bool store_entbannt_seit(banstore* s, int64_t zeit, std::vector<std::string>* ids,
                         std::string* grund);
bool store_letzter_lauf(banstore* s, std::string_view server, int64_t* zeit, std::string* grund);

// A ban or an unban by hand: the ID, the reason, who and where, and when. An
// unban of an account without a ban in force (none, lifted, or a temporary
// one past its end) records nothing and sets *unbekannt.
bool store_bannen(banstore* s, std::string_view id, std::string_view grund_text,
                  std::string_view benutzer, std::string_view server, int64_t zeit,
                  std::string* grund);
// A ban by hand for `dauer` seconds (0: permanent). It takes the newest nick
// the store has seen of the account, else the one it holds. A ban in force
// is only lengthened: a temporary one made permanent or to end later; any
// other ban of it records nothing and sets bereits.
// *bericht says what the store held before and what the ban is now.
struct bannbericht {
  bool bereits = false;       // banned already, nothing recorded
  int64_t frueher = 0;        // the account's earlier bans (by hand, imports, the logs' first)
  int64_t zuletzt = 0;        // when the latest of them was
  std::string zuletzt_grund;  // its reason, or "Verstoss in <log>" for the logs'
  int64_t bis = 0;            // the ban's end now; 0: permanent
};
bool store_bannen_fuer(banstore* s, std::string_view id, std::string_view grund_text, int64_t dauer,
                       std::string_view benutzer, std::string_view server, int64_t zeit,
                       bannbericht* bericht, std::string* grund);
bool store_entbannen(banstore* s, std::string_view id, std::string_view grund_text,
                     std::string_view benutzer, std::string_view server, int64_t zeit,
                     bool* unbekannt, std::string* grund);

// A line of a ban file to import: a ban for `sekunden` (0: permanent), or
// with `entbann` the lifting of one. Declared here, read by import_lesen.
struct importzeile;
// What the import of a ban file did.
struct importbericht {
  int64_t neu = 0;         // ban lines that banned
  int64_t gehalten = 0;    // ban lines of accounts the store held before
  int64_t aufgehoben = 0;  // removeid lines that lifted a ban of the file
};
// Imports the lines of the ban file `datei` in one transaction, in file
// order, each with its origin "<datei>:<line>" and the reason `grund_text`:
// an account the store held before the import adds nothing; for the others
// a ban line bans (a temporary one ending that long after `zeit`) and a
// removeid line lifts the ban the file gave.
bool store_import_datei(banstore* s, const std::vector<importzeile>& zeilen, std::string_view datei,
                        std::string_view grund_text, std::string_view benutzer,
                        std::string_view server, int64_t zeit, importbericht* bericht,
                        std::string* grund);

// What the move of another store into this one added or renewed.
struct umzugsbericht {
  int64_t bans = 0, ereignisse = 0, sichtungen = 0, laeufe = 0;
};
// Copies the whole history of the store `quelle` (bans, unbans, sightings,
// runs, reasons) into `s` in one transaction. What `s` holds already adds
// nothing: an event the same in every field, a sighting no later and with no
// more violations, a run no later. Events new to `s` follow its own, in the
// order `quelle` holds them; a ban both hold takes the later activation and
// the later unban of the two.
bool store_uebernehmen(banstore* s, banstore* quelle, umzugsbericht* bericht, std::string* grund);

// A ban as the ban list page shows it.
struct listenban {
  std::string id, datum, nick, server;  // as the store first saw it
  int64_t verstoesse = 0;               // over every server's sightings
  std::string zuletzt;                  // the latest last violation of its sightings; empty: none
  bool aktiv = true;                    // false: lifted by an unban, or ended
  int64_t bis = 0;                      // the end of a temporary ban; 0: none
  std::string grund;                    // of its latest ban by hand or import
  std::string entbanngrund;             // of the unban that lifted it
};
// The network's figures for the ban list page: its servers (every server
// that ran or banned), and the players that each server's last run saw
// summed, with the cheaters those runs recorded; spieler is -1 when no
// server's last run counted its players.
struct netzzahlen {
  int64_t server = 0;
  int64_t spieler = -1;
  int64_t cheater = 0;
};
// Every ban, active or lifted, in the store's order, for the ban list page;
// with `zahlen`, the network's figures read with them.
bool store_listenseite(banstore* s, std::vector<listenban>* out, std::string* grund,
                       netzzahlen* zahlen = nullptr);

// The active bans for -liste, in the store's order; with `aufgehobene` the
// lifted ones among them.
bool store_liste(banstore* s, std::vector<listeneintrag>* out, std::string* grund,
                 bool aufgehobene = false);
// Everything held for the bans that `text` finds by the rule of the ban list
// page's search (io/suchtext.h): an account under any spelling, else a part
// of a nick, an ID, a server or a reason, whatever the case.
bool store_suche(banstore* s, std::string_view text, std::vector<suchtreffer>* out,
                 std::string* grund);

// ---- Following the store. Every change of a ban is an event whose number
// orders it among all others; a console's position says up to which event it
// has taken them.

// A ban or an unban as the consoles are to take it.
struct bannaenderung {
  int64_t nr = 0;     // its event
  bool bann = true;   // false: an unban
  std::string id;     // the ID as the store first saw it
  std::string seit;   // the ban's date
  std::string grund;  // the reason given by hand, or the log of the sighting; empty: imported
  int64_t bis = 0;    // a temporary ban's end (seconds since the epoch); 0: permanent
};
// The changes after event `nach`, at most `hoechstens` events read; *bis is the
// last event read (events that change nothing count too), `nach` when none.
bool store_aenderungen(banstore* s, int64_t nach, size_t hoechstens,
                       std::vector<bannaenderung>* out, int64_t* bis, std::string* grund);
// The position of each console of `server`, those without one set at the
// history's end: a console new to the store takes the bans before it from
// its ban file.
bool store_folge(banstore* s, const std::vector<std::string>& server, std::vector<int64_t>* staende,
                 std::string* grund);
// Moves the consoles' positions forward (never back), in one transaction.
bool store_folge_setzen(banstore* s, const std::vector<std::pair<std::string, int64_t>>& staende,
                        std::string* grund);
// Every active ban, for the accounts that live mode turns away at join.
bool store_konten_aktiv(banstore* s, std::vector<bannaenderung>* out, std::string* grund);
// PostgreSQL: listens for other writers' changes on this connection; its
// socket to poll, and whether a notification came (read without waiting;
// false when the connection is lost). -1 and false for SQLite.
bool store_lauschen(banstore* s, std::string* grund);
int store_lausch_fd(banstore* s);
bool store_benachrichtigt(banstore* s, bool* neu);
// SQLite: a number that changes when another connection commits to the file.
bool store_datenversion(banstore* s, int64_t* version, std::string* grund);
bool store_postgres(const banstore* s);

// A line of a ban file to import.
struct importzeile {
  int zeile = 0;  // from 1
  std::string text;
  int64_t sekunden = 0;  // a ban's length, its minutes in seconds rounded up; 0: permanent
  bool entbann = false;  // a "removeid <ID>" line
};
// Reads the bytes of a ban file: its "banid <minutes> <ID>" lines (with or
// without "kick") and "removeid <ID>" lines, with the ID as text, in file
// order, and the lines it could not read. Empty lines and "//" comments are
// passed over.
void import_lesen(std::string_view bytes, std::vector<importzeile>* ids,
                  std::vector<importzeile>* unlesbar);

// ---- The remote console's outbox, when a store is set.

// A command queued for a server that has not acknowledged it yet.
struct rconauftrag {
  int64_t nr = 0;      // its number in the store, which orders it; 0: not in the store
  std::string server;  // "<host>:<port>"
  std::string befehl;  // "banid" or "removeid"
  std::string id;      // a valid ID
  int64_t zeit = 0;    // when it was queued
  int64_t bis = 0;     // a temporary ban's end; 0: permanent
};
// A server that refused the password, and the password file's identity then.
struct rconablehnung {
  std::string server;
  std::string kennung;
};
// The commands not acknowledged yet, oldest first, and the refusals held.
bool store_ausgang(banstore* s, std::vector<rconauftrag>* offen,
                   std::vector<rconablehnung>* abgelehnt, std::string* grund);
// In one transaction: drops the pending commands `weg` (by number), records
// `quittiert` as acknowledged at `zeit`, queues `neu` in order, and sets the
// refusals of the servers `server` to those of `abgelehnt` (none: cleared).
bool store_ausgang_schreiben(banstore* s, const std::vector<int64_t>& weg,
                             const std::vector<int64_t>& quittiert,
                             const std::vector<rconauftrag>& neu,
                             const std::vector<std::string>& server,
                             const std::vector<rconablehnung>& abgelehnt, int64_t zeit,
                             std::string* grund);
