// The ban store in a run: the store phase after the sweep (this server's
// cheaters recorded, with the evidence of new ones read again from their
// logs, and the network's bans fetched), what the ban file takes from it, its
// reading without a run (for the check run and after a store command), and
// the commands that work on it alone with what they print.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/store.h"

// What the store gave this run.
struct netzstand {
  bool erreicht = false;  // a store is set and the run's recording and reading succeeded
  // The store could not be reached: the bans and unbans are the network's
  // part of the previous ban file, and the rows those of the previous page.
  bool behalten = false;
  std::vector<netzban> aktive;
  std::vector<aufhebung> aufgehoben;
  std::vector<listenban> liste;  // every ban, for the ban list page; only when it is on
  netzzahlen zahlen;             // the network's figures, for that page
  int64_t jetzt = 0;  // when the bans were read: a temporary ban's minutes left count from it
  // The accounts (account_text) whose ban is one for a time, running or
  // ended: the network's ban decides for them, not a violation of this
  // server's logs that came before it.
  std::vector<std::string> zeitbann;
};
extern netzstand netz;

// Notes the calling user's login name, before a run as root takes another identity.
void netz_benutzer_merken();

// This server's key in the store: its serverip setting when set, else its
// servername; and how it is shown (server_zeigen): by its servername, with
// its serverip beside it where both are set.
std::string netz_server();
std::string netz_server_zeigen();

// The store phase: records this server's cheater records and fetches the
// network's bans. Without a store it does nothing and gives true; when the
// store cannot be reached it prints the failure line and gives false, and
// the run keeps the network's part of the previous outputs (netz_behalten).
bool netz_phase();

// The evidence of each sighting of `offen` into its `beweis`: the bytes of the
// line that holds its position (`positionen`, alike in order) in its first
// log, without the line end; empty when the log cannot be read there, or not
// read whole, any more.
void beweise_lesen(std::vector<sichtung*>& offen, const std::vector<int64_t>& positionen);

// Takes the network's part of the previous ban file (and the previous
// page's network rows) for a run whose store could not be reached; a
// temporary ban whose end has passed is over.
void netz_behalten(std::vector<netzban> aktive, std::vector<aufhebung> aufgehoben,
                   std::vector<listenban> liste, netzzahlen zahlen = {});

// True when the store has lifted the ban of this ID's account.
bool netz_aufgehoben(std::string_view id);
// True when the ban of this ID's account is one for a time (netz.zeitbann).
bool netz_zeitbann(std::string_view id);

// Reads the network's bans from the store, recording and writing nothing:
// the active and the lifted ones and, with `mit_liste`, the list page's; they
// are then at hand as in a run. True without a store set (no bans then);
// false, with *grund, when it cannot be read.
bool netz_lesen(bool mit_liste, std::string* grund);

// The network's part for a store command that has changed the store: its
// bans and unbans (and the list page's rows when that page is on) read
// again, nothing recorded. False, with the failure line and `folge` behind
// its reason printed, when the store cannot be read.
bool netz_holen(const char* folge);
// The failure line of a store that cannot be reached (or is no file), with
// `folge` behind its reason.
void netz_fehler_zeile(const std::string& grund, const char* folge = "");
// A ban's length as -bannen takes it: "0" (permanent), or a whole number of
// minutes, hours, days or weeks ("30m", "12h", "7d", "4w"), in seconds, up
// to a hundred years.
bool dauer_lesen(std::string_view t, int64_t* sekunden);
// A temporary ban's end (or any time) as -bannen, -liste and the page show
// it: "26.07.2025 14:30", local time.
std::string bis_text(int64_t zeit);

// Runs the command of `befehl` (run/run_state.h) and gives the exit status.
int netz_befehl();

// -liste's options: its filters and its form.
struct listenfilter {
  bool json = false;
  bool aufgehobene = false;  // the lifted bans too
  bool mit_server = false;
  std::string server;  // the server that first banned it, exactly
  bool mit_grund = false;
  std::string grund;     // contained in the ban's reason, in any case of ASCII letters
  int64_t seit = -1;     // first seen on that day or later (datum_schluessel's key); -1: any
  std::string herkunft;  // herkunft_text's word; empty: any
};
// Reads the options of -liste ("--server" and its value, ...); false, with
// *fehler, for a value it cannot take.
bool listenfilter_lesen(const std::vector<std::pair<std::string, std::string>>& optionen,
                        listenfilter* f, std::string* fehler);
bool listenfilter_passt(const listenfilter& f, const listeneintrag& e);

// Whether the terminal's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool terminal_utf8();
// Outside bytes for the console: on a UTF-8 terminal as UTF-8, each character
// as the pages read it (a Latin-1 byte converted), else the bytes as they
// are; control characters as '?' either way. A nick is cut as the pages cut it.
std::string terminal_text(std::string_view bytes, bool utf8);
std::string terminal_nick(std::string_view nick, bool utf8);

// -liste's table: a head line and one line per ban, separated by tabs; with
// `aufgehobene` the time of each lifted ban's unban in a last column.
std::string liste_tabelle(const std::vector<listeneintrag>& l, bool aufgehobene, bool utf8);
// The JSON documents of -liste and -suche: UTF-8, with the same keys in the
// same order in every object; each text as the pages read it, each nick also
// as its bytes in hex.
std::string liste_json(const std::vector<listeneintrag>& l);
// -suche's lines for its hits, a temporary ban past its end at `jetzt` shown as
// ended; one line saying so when there is none.
std::string suche_text(const std::vector<suchtreffer>& t, int64_t jetzt, bool utf8);
std::string suche_json(std::string_view text, const std::vector<suchtreffer>& t);
