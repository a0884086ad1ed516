// The parts of live mode for its own files: the batched writes of the ban
// file and the ban store's worker. Both are stepped from live mode's one
// poll() loop and neither waits there.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "live/live.h"
#include "store/store.h"

using liveuhr = std::chrono::steady_clock;

// What tells a file's change: device, inode, size and modification time.
struct dateistempel {
  bool da = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t groesse = 0;
  int64_t mtime_ns = 0;
  bool operator==(const dateistempel&) const = default;
};
dateistempel stempel_von(const char* pfad);

// ---- The ban file: every ban of a window in one replacement, under the
// writer lock, the file read again under it.

inline constexpr auto datei_fenster = std::chrono::milliseconds(100);
inline constexpr auto sperre_geduld = std::chrono::seconds(30);

enum class dateiurteil { offen, angehaengt, schon_da, voll, fehler };

struct dateieintrag {
  livefund f;
  dateiurteil urteil = dateiurteil::offen;
  std::string grund;  // with fehler
};

struct bandatei {
  std::vector<dateieintrag*> warten;  // the bans of the next replacement, in order
  liveuhr::time_point zuletzt{};      // the last replacement (or attempt)
  liveuhr::time_point belegt_seit{};  // since when another holds the lock; {}: free
  bool belegt_gesagt = false;         // the held lock was reported
  bool grenze_gesagt = false;         // the server's limit was reported
  dateistempel geschrieben;           // the file as the last replacement left it
};

// When the next replacement is due; max() when no ban waits.
liveuhr::time_point bandatei_faellig(const bandatei& b);
// Replaces the file with the waiting bans appended, when due. True when the
// waiting bans have their verdict (also on a failure); false while they wait
// for the lock.
bool bandatei_schreiben(bandatei& b, liveuhr::time_point jetzt);

// The entries of the ban file `bytes` appended with `neu`, within the
// server's limit of netz_grenze bans: the own records first, the oldest of
// the network's bans give way; a ban with no room left is not appended and
// gets voll. Sets schon_da for an ID that the file bans already. *verdraengt
// counts the network's bans that gave way.
std::string bandatei_anhaengen(std::string_view bytes, const std::vector<dateieintrag*>& neu,
                               size_t* verdraengt);

// The bans of the ban file `bytes` as the accounts at join take them: each
// banid line's ID, with the date and the log (or the server) of the comment
// line before it.
std::vector<bannaenderung> bandatei_vermerke(std::string_view bytes);

// ---- The accounts turned away at join: every active ban of the store and
// the ban file, by account, in memory. Its texts share one buffer, so that
// 100,000 bans cost a few megabytes.

struct kontovermerk {
  uint32_t at = 0;  // the ID, the date and the reason, one after the other in texte
  uint16_t id_len = 0, seit_len = 0, grund_len = 0;
  int64_t bis = 0;  // a temporary ban's end (seconds since the epoch); 0: permanent
};
struct kontenset {
  std::unordered_map<uint64_t, kontovermerk> konten;
  std::string texte;
  size_t tot = 0;  // bytes of texte no entry uses any more
};
// Adds or replaces the ban of `b.id`'s account; an ID of no account is passed over.
void konten_setzen(kontenset& k, const bannaenderung& b);
void konten_weg(kontenset& k, std::string_view id);
// The ban of this account, and its end (0: permanent); false when none.
bool konten_finden(const kontenset& k, uint64_t schluessel, std::string_view* id,
                   std::string_view* seit, std::string_view* grund, int64_t* bis);

// ---- The ban store: one connection, kept by a worker and opened again with
// growing pauses after a failure. Besides the sightings it follows the
// store for the consoles: their positions, the changes after them, and what
// they acknowledged.

struct storeantwort {
  enum class art {
    sichtung,     // the verdict on sighting nr
    start,        // the consoles' positions and the active bans
    aenderungen,  // the changes after the last ones, up to bis
    lauscher,     // PostgreSQL: a connection that listens, for the loop to poll
    ausgang,      // the remote console's outbox in the store
  } a = art::sichtung;
  uint64_t nr = 0;
  bool ok = false;
  bool gebannt = false;
  bool spaet = false;    // recorded after an earlier failure was answered
  int64_t ereignis = 0;  // the event that last set the ban
  std::string grund;
  std::vector<int64_t> staende;          // start: by console
  std::vector<bannaenderung> bans;       // start: the active bans; aenderungen: the changes
  int64_t bis = 0;                       // aenderungen: read up to this event
  banstore* lauscher = nullptr;          // lauscher: now the loop's
  std::vector<rconauftrag> offen;        // ausgang: the commands waiting, oldest first
  std::vector<rconablehnung> abgelehnt;  // ausgang: the refusals held
};
// A change of the outbox in the store: rows the servers took, rows a newer
// command replaced, commands to queue (each replacing a waiting one for its
// server and ID), refusals to record, and the servers whose refusal no
// longer holds.
struct ausgangsaenderung {
  std::vector<int64_t> quittiert, weg;
  std::vector<rconauftrag> neu;
  std::vector<rconablehnung> abgelehnt;
  std::vector<std::string> frei;
  bool leer() const {
    return quittiert.empty() && weg.empty() && neu.empty() && abgelehnt.empty() && frei.empty();
  }
};
struct storelauf;
struct storelauf_weg {
  void operator()(storelauf* s) const;
};
using storezeiger = std::unique_ptr<storelauf, storelauf_weg>;
// `konsolen`: the consoles' names, whose positions the worker keeps.
storezeiger store_anlegen(const std::string& wert, const std::string& server,
                          const std::vector<std::string>& konsolen, int weck_fd);
void store_auftrag(storelauf& s, uint64_t nr, const sichtung& neu, int64_t zeit);
// Reads the changes after the last ones read (a notification came, or the
// listening connection is new).
void store_nachsehen(storelauf& s);
// Moves console i's position forward to nr.
void store_quittung(storelauf& s, size_t i, int64_t nr);
// The listening connection failed: the worker closes it and opens another.
void store_lauscher_weg(storelauf& s, banstore* l);
// Reads the outbox (an answer of art ausgang follows).
void store_ausgang_lesen(storelauf& s);
// Writes a change of the outbox, after the changes before it.
void store_ausgang_aendern(storelauf& s, ausgangsaenderung a);
// The answers that came, in order.
std::vector<storeantwort> store_antworten(storelauf& s);
// Ends the worker, recording what waits until `bis` at most; the number of
// sightings left unrecorded. The changes of the outbox it could not write go
// to *ausgang_offen.
size_t store_ende(storezeiger s, liveuhr::time_point bis,
                  std::vector<ausgangsaenderung>* ausgang_offen);
