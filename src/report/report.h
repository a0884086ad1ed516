// Reports of a run: the ban file, the HTML page and its copy, and the console
// statistics. Each writer replaces its file atomically; the ban file and the
// page go to it piece by piece as they are made, never whole in memory (but
// the ban file for a push, which compares its bytes with the old ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/seitentext.h"
#include "registry/cheaterlist.h"

struct ersatz;
struct banplan;

// What a writer gathers before it hands a piece to its file.
constexpr size_t abgabe_stueck = 64 << 10;
// Hands what `out` holds to `ziel` and empties it, once it holds a piece worth
// writing; without a file, `out` keeps all.
void abgeben(std::string& out, ersatz* ziel);

// The bytes of ../pvban.cfg that the plan gives (report/banplan.h); with
// `ziel`, the pieces go there as they are made, and the last one is returned.
std::string banfile_text(const banplan& plan, ersatz* ziel = nullptr);
// Appends one cheater's entry of ../pvban.cfg to `out`: the comment line with
// date, nick and log name, the ban command for `id` and an empty line.
void banfile_eintrag(std::string& out, std::string_view datum, std::string_view nick,
                     std::string_view logname, std::string_view id);
// Most bans the game server's ban list holds: it refuses every banid beyond.
// The ban file and live mode's appends stay within it.
constexpr size_t netz_grenze = 32768;
// Appends the ban file's command line for `id`, without its line end: a
// permanent ban (0 minutes) as "banid 0.0 <ID>", a ban for a time as "banid
// <minutes> <ID>"; and the line that lifts a ban, "removeid <ID>". Every
// writer of the ban file's lines goes through them.
void banfile_bannzeile(std::string& out, int64_t minuten, std::string_view id);
void banfile_entbannzeile(std::string& out, std::string_view id);
// How a permanent ban's line begins, for the readers of the ban file.
inline constexpr std::string_view banfile_dauerbann = "banid 0.0 ";
// Writes ../pvban.cfg as the plan gives it; false, with the reason in
// `grund`, when it could not be replaced. With rcon lines set, its bytes are
// kept for the push (banfile_nachher) and so made whole first.
bool banfile(const banplan& plan, std::string* grund = nullptr);
// The bytes ../pvban.cfg holds after the write phase, for the push: those the
// last banfile() left there, or `vorher`, the ones it held before, when that
// did not replace it (held back, or failed) or no rcon lines are set.
std::string_view banfile_nachher(std::string_view vorher);

// The bytes of ../pvban.htm for the current settings, list and counters;
// with `ziel`, the pieces go there as they are made, and the last one is returned.
std::string htmfile_text(ersatz* ziel = nullptr);
// Appends a record text for a page: each '&', '<', '>' and '"' as its named
// character reference.
void append_escaped(std::string& out, std::string_view s);
// The page's bytes as pure ASCII: every byte of 0x80 or above becomes a decimal
// numeric character reference to the code point seiten_zeichen() gives
// (io/seitentext.h, which also holds nick_uncut). ASCII stays.
std::string page_ascii(std::string_view bytes);
// Hands the text of a page so far to `ziel` as ASCII (page_ascii), once it
// holds a piece worth writing. Called where that text ends in ASCII markup,
// so that no character of a record text is cut: the pieces' ASCII is then
// that of the whole page.
void abgeben_ascii(std::string& out, ersatz* ziel);

// Writes ../pvban.htm; false, with the reason in `grund`, when it could not be replaced.
bool htmfile(std::string* grund = nullptr);

// Copies the previous ../pvban.htm to htmlpfad. True when copied or when there
// is no previous page; false, with the reason in `grund`, when the previous
// page could not be read or the target could not be written.
bool htmlcopy(std::string* grund = nullptr);

// The console statistics block, and the phase that prints it.
std::string statistik_text();
void statistik();

// The statistics' two ratios: cheaters per 100 players seen, and per day of logs.
double cheater_share();
double cheaters_per_day();

// A ratio in the stream's default floating-point form; not-a-number is "nan".
std::string format_ratio(double value);

// The network's part of the ban file `bytes`, as banfile_text() writes it:
// the bans of the network (a "//<date> - Nickname: <nick> - Server: <server>"
// line, then its banid line; a temporary ban's comment ends with " - bis "
// and its end, "2025-07-26 14:30:00 +0200") and the store's unbans ("//aufgehoben laut
// Datenbank", then its removeid line), in file order, one per account; lines
// of any other form and IDs no ban file may carry are passed over.
struct netzban;
struct aufhebung;
void banfile_netzteil(std::string_view bytes, std::vector<netzban>* aktive,
                      std::vector<aufhebung>* aufgehoben);

// This server's own part of the ban file `bytes`, as banfile_text() writes it:
// the entries of its own records (a "//<date> - Nickname: <nick> - Logname:
// <log>" line, then its banid line), one per account, in file order, and the
// IDs its unban list lifts ("//aufgehoben laut ../pvunban.txt", then its
// removeid line). Written again with banfile_eintrag(), each entry gives
// back its bytes.
struct eigeneintrag {
  std::string id, datum, nick, logname;
};
void banfile_eigenteil(std::string_view bytes, std::vector<eigeneintrag>* eintraege,
                       std::vector<std::string>* unbanliste);

// For a store command that changed the store, run in a server's log
// directory without a sweep: the cheater list and the unban list as the
// current ban file `alt` holds them (banfile_eigenteil), so that the ban file
// writes its own part again as it stands (less what the store has lifted)
// with the network's part that netz holds.
void eigenes_vom_letzten_lauf(std::string_view alt);

// For a run whose ban store could not be reached: the network's part of the
// previous ban file `alt` and the previous ban list page's network rows
// (../pvliste.netz; without it, the rows of the network's bans in `alt`).
void netz_vom_letzten_lauf(std::string_view alt);

// Live mode's bans in the previous ban file `alt` (an entry whose comment
// ends in " - Logname: live"), kept by the run that replaces it: live mode
// may have appended one after the run's sweep, which then has no record of
// it. The plan made after this (banplan_machen) writes each after the own
// records, unless an own record or the network's bans hold its account, the
// unban list exempts it or the store has lifted it.
void banfile_live_behalten(std::string_view alt);

// The IDs that the ban file `bytes` bans, permanently ("banid 0.0 <ID>") or
// for a time ("banid <minutes> <ID>"), in file order.
std::vector<std::string> banfile_ids(std::string_view bytes);
// The same bans, each with its end: 0 for a permanent one, else the end its
// comment names (-1 when it names none).
struct bandatei_ban {
  std::string id;
  int64_t bis = 0;
  int64_t minuten = 0;  // of its line; 0: permanent
};
std::vector<bandatei_ban> banfile_bans(std::string_view bytes);
// The IDs whose bans the ban file `bytes` lifts: the rest of every
// "removeid " line, in file order.
std::vector<std::string> banfile_removeids(std::string_view bytes);
