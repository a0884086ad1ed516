// Settings record of a run and the loader of ../pvconfig.txt.
// The record is filled once by the loader and the command line, then only read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/rconziel.h"

struct cfgvalues {
  std::string htmlpfad;
  std::string htmltitel;
  std::string htmlhgfarbe;
  std::string htmlschriftfarbe;
  std::string tabellenfarbe;
  std::string tabellenhgfarbe;
  std::string tabellenstaerke;
  bool schriftfett = true;
  std::string schriftgroesse;
  std::string topschrift;
  std::string linkfarbe;
  std::string serverip;
  std::string servername;
  std::string datenbank;    // the ban store: an SQLite file or a PostgreSQL URI; empty: none
  std::string listenseite;  // file of the ban list page; empty: none
  bool statistik = true;
  bool debug = false;
  std::vector<rconziel> rcon;     // running servers that new bans and unbans are pushed to
  std::string rconpasswortdatei;  // the file holding their console password
  int rcontimeout = 0;            // seconds a run's whole push may take; 0: not set (30)
  std::string livebind;           // live mode's address; empty: 127.0.0.1
  std::string logsecret;          // the servers' log secret; empty: none
  std::string prioritaet;         // "normal" keeps the run's scheduling as started; empty: lowered

  bool operator==(const cfgvalues&) const = default;
};

// A line of ../pvconfig.txt that a check run reports.
struct cfghinweis {
  enum class art {
    kein_schluessel,     // holds no key at all: sets nothing
    falsch_geschrieben,  // begins with a key in another case or one letter off: sets nothing
    wert_unbrauchbar,    // sets its key, but the value is refused or no on/off word
  };
  art was = art::kein_schluessel;
  int zeile = 0;           // line number, from 1
  std::string text;        // the line as read, without its line end
  std::string schluessel;  // the key it sets, or the key it is taken to mean
  std::string wert;        // the value it gives its key
  std::string wort;        // falsch_geschrieben: the key as written, the line's first word
};

// What a line that sets nothing (kein_schluessel, falsch_geschrieben) is
// told as, a run's warning and a check run's finding alike:
// "../pvconfig.txt Zeile <n>: ..." without a leading word; empty for a line
// that sets its key.
std::string setzt_nichts(const cfghinweis& h);

// What the last loading noticed, in file order: lines that set nothing, and
// values of htmlpfad, schriftfett and statistik that a run ignores or cannot use.
extern std::vector<cfghinweis> cfghinweise;

// True when ../pvconfig.txt opens for reading and is a regular file: a FIFO,
// device or directory in its place is no configuration file.
bool config_readable();

// Reads ../pvconfig.txt into *pcfg (and htmlexist); prints the debug echo and the greeting.
void loadvalues();

// Applies the bytes of a whole configuration file to *pcfg, exactly as loadvalues does.
void loadvalues_from(std::string_view bytes);

// Applies one configuration line (line end already removed).
void apply_config_line(std::string line);

// Prints the greeting when the comment text starts with the trigger phrase.
void comment_greeting(std::string text);
