// The outputs of a run in the order they are written: the page's copy, the
// page, the console statistics, the ban file and the ban list page, each with its path, whether
// this run makes it, what may hold it back and its writer; and the rule that
// keeps a path the operator sets off the program's own files. The write
// phase and the check run both walk this table.
#pragma once

#include <string>
#include <vector>

// The paths of the outputs and of the program's other files.
#include "run/pfade.h"

struct banplan;

struct ausgabe {
  std::string (*pfad)();  // the file it replaces; null for the console
  bool (*an)();           // whether this run makes it
  // An incomplete sweep or an unreadable unban list (ausgaben_sperre) holds it
  // back: written then, the ban file would unban players.
  bool sperrbar;
  // Writes it from the run's ban plan; false, with the reason, when it failed.
  bool (*schreiben)(const banplan& plan, std::string* grund);
  // Why it could not be made now, found without writing; empty when it could.
  // Null: what it needs is only the replacement of its path.
  std::string (*hindernis)();
  // The console: before writing; before "FEHLER: " on a failure line (the
  // rest of the line is the failure, also on standard error: io/meldung.h);
  // after the failure line; and after success.
  const char* ansage;
  const char* fehler_vorn;
  const char* fehler_hinten;
  void (*fertig)(const banplan& plan);
  // The setting that names its path; null for a path of the program's own.
  const char* schluessel = nullptr;
  // A store command that changed the ban store, run in the log directory,
  // writes it again too: the ban file and the ban list page.
  bool nach_befehl = false;
};

// The table, in writing order.
const std::vector<ausgabe>& ausgaben();

// Why the output must not be written at all: its path, set by the operator,
// names a file of the program's own (the ban file, the page, the
// configuration, the unban list, an SQLite store, the outbox, the lock, the
// password file, a day log, or the other output set so), by its name or as
// the same file. The text behind "FEHLER: " of the write phase and the
// check run's finding; empty when the path is free.
std::string eigene_datei(const ausgabe& a);
