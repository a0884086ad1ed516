// Expected console texts of run control (settings listing, help text, the
// output before the sweep), shared by the end-to-end tests of driver, loader and options.
#pragma once

#include <string>
#include <vector>

#include "serverdir.h"

// The settings as the listing shows them; the defaults are those of a run
// whose configuration file holds no setting line and that has no arguments.
struct shown {
  std::string htmlpfad{};
  std::string htmltitel{};
  std::string htmlhgfarbe{};
  std::string htmlschriftfarbe{};
  std::string tabellenfarbe{};
  std::string tabellenhgfarbe{};
  std::string tabellenstaerke{};
  bool schriftfett = true;
  std::string schriftgroesse{};
  std::string topschrift{};
  std::string linkfarbe{};
  std::string serverip{};
  std::string servername{};
  bool statistik = true;
  bool debug = false;
};

// Every setting changed from its start value: the texts "a" to "k" in field
// order, both flags off, and the given path.
inline shown every_setting(const std::string& htmlpfad, bool debug = false) {
  return {.htmlpfad = htmlpfad,
          .htmltitel = "a",
          .htmlhgfarbe = "b",
          .htmlschriftfarbe = "c",
          .tabellenfarbe = "d",
          .tabellenhgfarbe = "e",
          .tabellenstaerke = "f",
          .schriftfett = false,
          .schriftgroesse = "g",
          .topschrift = "h",
          .linkfarbe = "i",
          .serverip = "j",
          .servername = "k",
          .statistik = false,
          .debug = debug};
}

inline std::string listing_text(const shown& s) {
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  return "\n-------------Configwerte----------------\n"
         " -> Htmlpfad : " +
         s.htmlpfad +
         "\n"
         " -> Htmltitel : " +
         s.htmltitel +
         "\n"
         " -> Htmlfarbe : " +
         s.htmlhgfarbe +
         "\n"
         " -> Htmlschriftfarbe : " +
         s.htmlschriftfarbe +
         "\n"
         " -> Tabellenfarbe : " +
         s.tabellenfarbe +
         "\n"
         " -> Tabellenhgfarbe : " +
         s.tabellenhgfarbe +
         "\n"
         " -> Tabellenstaerke : " +
         s.tabellenstaerke +
         "\n"
         " -> Schrift fett: " +
         flag(s.schriftfett) +
         "\n"
         " -> Schriftgroesse : " +
         s.schriftgroesse +
         "\n"
         " -> Topschriftgroesse : " +
         s.topschrift +
         "\n"
         " -> Linkfarbe : " +
         s.linkfarbe +
         "\n"
         " -> Serverip : " +
         s.serverip +
         "\n"
         " -> Servername : " +
         s.servername +
         "\n"
         " -> Statistik : " +
         flag(s.statistik) +
         "\n"
         " -> Debugmode : " +
         flag(s.debug) +
         "\n"
         "\n\n";
}

// The warnings of arguments and settings that set nothing, from "WARNUNG: " on.
inline std::string unknown_argument(const std::string& arg) {
  return "WARNUNG: Argument \"" + arg + "\" unbekannt, ignoriert";
}
inline std::string argument_without_value(const std::string& arg) {
  return "WARNUNG: Argument \"" + arg + "\" ohne Wert, ignoriert";
}
inline const std::string refused_path_warning =
    "WARNUNG: htmlpfad in ../pvconfig.txt nicht angenommen (der Pfad muss mit / beginnen und "
    "enden), keine HTML-Seite";

// Warnings as the console shows them after the listing: one line each, then
// an empty line when there is any.
inline std::string warnings_text(const std::vector<std::string>& warnings) {
  std::string t;
  for (const std::string& w : warnings) t += " -> " + w + "\n";
  return warnings.empty() ? t : t + "\n";
}
// The same warnings as standard error repeats them.
inline std::string warnings_err(const std::vector<std::string>& warnings) {
  std::string t;
  for (const std::string& w : warnings) t += "pellmorvane: " + w + "\n";
  return t;
}

// Everything a run with a configuration file prints before the sweep:
// `loader` is what loading the file prints (debug echo, greeting), `options`
// what the override pass prints, `warnings` the warnings after the listing.
inline std::string head_text(const std::string& loader, const std::string& options, const shown& s,
                             const std::vector<std::string>& warnings = {}) {
  return banner_text() + " Config file gefunden, lade ...\n" + loader + "\n\n" + options +
         listing_text(s) + "\n" + warnings_text(warnings);
}

inline constexpr const char* sweep_start = " -> Scanne Januar";

// The output before the first month line of the sweep (all of it when there is none).
inline std::string before_sweep(const std::string& out) {
  return out.substr(0, out.find(sweep_start));
}
// The output from the first month line of the sweep on (empty when there is none).
inline std::string from_sweep(const std::string& out) {
  auto p = out.find(sweep_start);
  return p == std::string::npos ? std::string() : out.substr(p);
}

inline constexpr const char* html_phase_start = " -> HTML Copy aktiviert\n\n";
inline constexpr const char* no_config_message =
    " -> Keine Config file gefunden, bitte anlegen (siehe readme.txt)\n";
// The same line as standard error repeats it.
inline constexpr const char* no_config_err =
    "pellmorvane: Keine Config file gefunden, bitte anlegen (siehe readme.txt)\n";

// The help text for the program path argv0.
inline std::string help_text(const std::string& argv0) {
  const char* lines[][2] = {
      {"-help | --help            : ", "gibt diese Hilfe aus"},
      {"-debug                    : ", "schaltet Debugmode an"},
      {"-nostats                  : ", "schaltet Statistik aus"},
      {"-check                    : ", "prueft Config und Logs, schreibt nichts"},
      {"-live <port>              : ", "Live-Modus: bannt aus dem Logstrom der Server"},
      {"-htpfad <pfad>            : ", "Htmlpfad"},
      {"-httitel <titel>          : ", "Htmltitel"},
      {"-hthgfarbe <htmlfarbwert> : ", "Htmlhgfarbe"},
      {"-htsfarbe <htmlfargwert>  : ", "Htmlschriftfarbe"},
      {"-tfarbe <htmlfarbwert>    : ", "Tabellenfarbe"},
      {"-thgfarbe <htmlfarbwert>  : ", "Tabellenhgfarbe"},
      {"-tstaerke <wert>          : ", "Tabellenstaerke"},
      {"-nfett                    : ", "Schrift nicht fett"},
      {"-sgroesse <wert>          : ", "Schriftgroesse"},
      {"-tops <text>              : ", "Topschriftgroesse"},
      {"-lfarbe <htmlfarbwert>    : ", "Linkfarbe"},
      {"-serverip <ip>            : ", "Serverip"},
      {"-servername <text>        : ", "Servername"},
      {"-listenseite <pfad>       : ", "Listenseite"},
      {"-datenbank <wert>         : ", "Datenbank: SQLite-Datei oder postgresql://-URI"},
      {"-bannen <id> <grund> [<d>]: ",
       "bannt eine ID im ganzen Netz, auf Zeit <d>: 30m, 12h, 7d, 4w"},
      {"-entbannen <id> <grund>   : ", "hebt den Ban einer ID im ganzen Netz auf"},
      {"-liste                    : ", "listet die aktiven Bans der Datenbank"},
      {"-suche <text>             : ", "zeigt alles zu einer ID oder einem Nick"},
      {"-import <datei> [<grund>] : ", "liest eine Ban-Datei in die Datenbank"},
  };
  std::string t = "\nUsage: " + argv0 + " <optionen>\nOptionen:\n";
  for (const auto& l : lines) t += std::string("         ") + l[0] + l[1] + "\n";
  return t + "\n";
}
