// The ban list page: newest bans first, with search, sorting, a server filter,
// pages of 100 rows and a chart of new bans per month, all in one file.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One ban as the page lists it. The texts are the logs' bytes as they stand.
struct listenzeile {
  std::string id;        // a WON ID or a Steam ID
  std::string nick;      // of the first sighting
  std::string server;    // where it was seen
  std::string erstmals;  // date text of the first sighting ("07/26/2002 - 12:34:56")
  std::string zuletzt;   // date text of the last sighting
  int64_t verstoesse = 0;
  bool aktiv = true;         // false: the ban is lifted or ended; the page shows it behind a toggle
  int64_t bis = 0;           // a temporary ban's end (seconds since the epoch); 0: none
  std::string grund;         // of a ban by hand or import; empty: none
  std::string entbanngrund;  // of the unban that lifted it; empty: none
};

// What the page says about the run beside its rows. Its figures are this
// server's, or with `netz` the network's of the ban store, and say which.
struct listenfakten {
  std::string titel;  // heading and title; empty: "Banliste"
  std::tm stand{};    // local date and time of the run
  bool netz = false;
  int64_t server = 0;   // the network's servers; 0: those of the rows
  int64_t spieler = 0;  // distinct players seen; left out when negative
  double anteil = 0;    // cheaters among them in per cent; left out when not finite
  std::string version;
  std::string homepage;  // complete URL of the footer link
};

struct ersatz;

// The bytes of the page: pure ASCII, newest first by the first sighting
// (rows of one date in reverse input order, as a list in first-seen order has
// it). With `ziel`, the pieces go there as they are made, and the last one is
// returned.
std::string listenseite_text(std::span<const listenzeile> zeilen, const listenfakten& f,
                             ersatz* ziel = nullptr);

// The rows of this run: every record of the plan with an ID the ban file can
// ban, those the unban list exempts as lifted, with this server's name; with
// a ban store that the run reached, every ban the store holds instead.
struct banplan;
std::vector<listenzeile> listenzeilen(const banplan& plan);

// The network's rows of the page as a file: a first line naming the format,
// a line of the network's figures ("#netz", servers, players, cheaters),
// then one line per ban, its fields separated by tabs, with '\\', tab, CR
// and LF inside a field written as \\, \t, \r and \n. A ban with an end or
// a reason has three fields more: its end, its reason and its unban's.
struct listenban;
struct netzzahlen;
std::string listenzeilen_text(const std::vector<listenban>& liste, const netzzahlen& zahlen);
// Reads such a file; lines of any other form, and bans of an ID no ban file
// may carry, are passed over; a file without figures leaves `zahlen` as it
// is. False when the first line is not the format's.
bool listenzeilen_lesen(std::string_view bytes, std::vector<listenban>* liste,
                        netzzahlen* zahlen = nullptr);

// The facts of this run at time `jetzt`.
listenfakten listenfakten_jetzt(std::time_t jetzt);

// Writes the page to `pfad`; false, with the reason in `grund`, when it could
// not be replaced.
bool listenseite(const banplan& plan, const std::string& pfad, std::string* grund = nullptr);

// A count as people read it: thousands grouped by '.' ("30.000").
std::string format_zahl(int64_t value);

// A share as people read it: one decimal, a decimal comma, " %" ("21,1 %").
std::string format_prozent(double value);

// The inline scripts (one in the head, one at the end) and style sheet of the
// page; a strict Content-Security-Policy allows them by their SHA-256 hashes
// (see readme.txt).
extern const std::string_view listenseite_kopfskript;
extern const std::string_view listenseite_skript;
extern const std::string_view listenseite_stil;
