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

// ---- The ban store: one connection, kept by a worker and opened again with
// growing pauses after a failure.

struct storeantwort {
  uint64_t nr = 0;
  bool ok = false;
  bool gebannt = false;
  std::string grund;
};
struct storelauf;
struct storelauf_weg {
  void operator()(storelauf* s) const;
};
using storezeiger = std::unique_ptr<storelauf, storelauf_weg>;
storezeiger store_anlegen(const std::string& wert, const std::string& server, int weck_fd);
void store_auftrag(storelauf& s, uint64_t nr, const sichtung& neu, int64_t zeit);
// The answers that came, in order.
std::vector<storeantwort> store_antworten(storelauf& s);
// Ends the worker, recording what waits until `bis` at most; the number of
// sightings left unrecorded.
size_t store_ende(storezeiger s, liveuhr::time_point bis);
