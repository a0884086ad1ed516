// Run state: the start-up objects and the counters that the phases share.
// The phases share plain globals, each declared beside the part that keeps
// it: these here; the cheater list (start, listenende, verschcheater,
// letzte_sichtungen: registry/cheaterlist.h); the player set (gefundeneWonID
// and its table: registry/playerset.h); the configuration's notes
// (cfghinweise: run/cfgvalues.h); the scanner's search width (scan_avx512,
// scan_avx2: scan/simd.h); and what the ban store gave the run (netz:
// store/netz.h). Any other state is a file's own, reached through its
// functions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run/cfgvalues.h"

extern std::string s_version;  // the project version, fixed at build time
extern std::string s_datum;    // "26.7.02"
extern std::string wert;       // line buffer of the configuration loader
extern cfgvalues* pcfg;        // the one settings record

extern int32_t anzahlcheater;  // violation lines found in all logs
extern int32_t gesamttage;     // days with at least one log, whole sweep
extern int32_t logs;           // logs scanned
extern int32_t monate[13];     // logs found per month 1..12
extern int32_t tage[13];       // days with a log per month 1..12
extern char htmlexist;         // 1 once an HTML target path is set
// Why ../pvban.cfg and ../pvban.htm must stay as they are in this run (an
// incomplete sweep would unban players); empty while they may be written.
extern std::string ausgaben_sperre;
// A check run ("-check"): the configuration and the logs are read as always,
// nothing is written, and the findings are listed instead.
extern bool pruefen;
// Live mode ("-live <port>"): its port; 0 without the option, -1 when its
// value is no port from 1 to 65535.
extern int livemodus;

// A command that works on the ban store alone, in place of a run ("-bannen",
// "-entbannen", "-liste", "-suche", "-import"), with its values as given.
struct storebefehl {
  enum class art { keiner, bannen, entbannen, liste, suche, import } was = art::keiner;
  const char* name = "";           // the option as typed
  std::vector<std::string> werte;  // the values that followed it
  bool unvollstaendig = false;     // fewer values followed than it takes
  // Its own options ("--json", "--server" ...), which follow it, in order,
  // each with its value ("" for a switch).
  std::vector<std::pair<std::string, std::string>> optionen;
  const char* aufruf = "";  // its usage line
  // Why its arguments are refused: one that neither it nor a setting takes,
  // or an option without its value; empty when none.
  std::string fehler;
};
extern storebefehl befehl;

// Puts every start-up object and counter back to its start value: an empty
// cheater list and player set, a fresh settings record. For tests, benchmarks
// and fuzz targets, which run many scans in one process.
void run_state_reset();

// Homepage of the project, fixed at build time.
extern const char* const homepage_host;  // host and path, 29 characters
extern const char* const homepage_url;   // complete URL for the page's footer link
