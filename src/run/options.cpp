// Command-line options: help and debug detection, the setting overrides,
// the help text and the settings listing.
#include "run/options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <string>

#include "io/meldung.h"
#include "io/text.h"
#include "run/datenbankwert.h"
#include "run/pfade.h"
#include "run/run_state.h"

namespace {

// An argument matches when its first n characters equal the option's first n;
// a shorter argument never does, as its end differs from the option. With n one
// past the option's length the ends are compared too, so only the word matches.
bool matches(const char* arg, const char* option, size_t n) {
  return std::strncmp(arg, option, n) == 0;
}

struct valueoption {
  const char* text;
  size_t compared;                // comparison length: leading characters that must match
  std::string cfgvalues::*field;  // null for the two switches
  bool cfgvalues::*flag;          // the switch's flag, turned off
};

// Tried top to bottom; no two prefixes overlap, so an argument matches at
// most one and the order only decides which comparison is made first.
const valueoption overrides[] = {
    // {option, comparison length, setting, switch flag}
    {"-htpfad", 6, &cfgvalues::htmlpfad, nullptr},
    {"-httitel", 7, &cfgvalues::htmltitel, nullptr},
    {"-hthgfarbe", 9, &cfgvalues::htmlhgfarbe, nullptr},
    {"-htsfarbe", 7, &cfgvalues::htmlschriftfarbe, nullptr},
    {"-tfarbe", 6, &cfgvalues::tabellenfarbe, nullptr},
    {"-thgfarbe", 8, &cfgvalues::tabellenhgfarbe, nullptr},
    {"-tstaerke", 8, &cfgvalues::tabellenstaerke, nullptr},
    {"-nfett", 5, nullptr, &cfgvalues::schriftfett},
    {"-sgroesse", 7, &cfgvalues::schriftgroesse, nullptr},
    {"-tops", 4, &cfgvalues::topschrift, nullptr},
    {"-lfarbe", 6, &cfgvalues::linkfarbe, nullptr},
    {"-serverip", 8, &cfgvalues::serverip, nullptr},
    {"-servername", 10, &cfgvalues::servername, nullptr},
    // The new options match only as the whole word.
    {"-datenbank", 11, &cfgvalues::datenbank, nullptr},
    {"-listenseite", 13, &cfgvalues::listenseite, nullptr},
    // One more than its length, so only the exact word matches.
    {"-nostats", 9, nullptr, &cfgvalues::statistik},
};

const valueoption* find_override(const char* arg) {
  for (const valueoption& o : overrides)
    if (matches(arg, o.text, o.compared)) return &o;
  return nullptr;
}

// Only the exact word starts live mode.
bool is_live(const char* arg) { return matches(arg, "-live", 6); }

// The port of "-live <port>": 1 to 65535 in decimal digits, else -1.
int live_port(const char* value) {
  int port = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || port > 65535) return -1;
    port = port * 10 + (*p - '0');
  }
  return port >= 1 && port <= 65535 ? port : -1;
}

// The commands on the ban store, each with the number of values it takes,
// the options of its own and its usage line.
struct befehlsoption {
  const char* text;
  bool wert;  // takes a value
};
constexpr befehlsoption liste_optionen[] = {{"--server", true},   {"--seit", true},
                                            {"--grund", true},    {"--aufgehoben", false},
                                            {"--herkunft", true}, {"--json", false}};
constexpr befehlsoption suche_optionen[] = {{"--json", false}};
struct befehlsdef {
  const char* text;
  storebefehl::art was;
  int werte;
  std::span<const befehlsoption> optionen;
  const char* aufruf;
  int dazu = 0;  // values it may take besides, when they follow and begin with no '-'
};
const befehlsdef befehle[] = {
    {"-bannen", storebefehl::art::bannen, 2, {}, "pellmorvane -bannen <ID> <Grund> [<Dauer>]", 1},
    {"-entbannen", storebefehl::art::entbannen, 2, {}, "pellmorvane -entbannen <ID> <Grund>"},
    {"-liste", storebefehl::art::liste, 0, liste_optionen,
     "pellmorvane -liste [--server <name>] [--seit <TT.MM.JJJJ>] [--grund <text>] "
     "[--aufgehoben] [--herkunft log|hand|import] [--json]"},
    {"-suche", storebefehl::art::suche, 1, suche_optionen, "pellmorvane -suche <text> [--json]"},
    {"-import", storebefehl::art::import, 1, {}, "pellmorvane -import <datei> [<Grund>]", 1},
};

// How many of the arguments after argv[i] the command `b` takes as its values.
int befehl_werte(const befehlsdef& b, int argc, char** argv, int i) {
  int n = std::min(b.werte, argc - 1 - i);
  for (int k = 0; k < b.dazu && n == b.werte && i + n + 1 < argc && argv[i + n + 1][0] != '-'; ++k)
    ++n;
  return n;
}

const befehlsdef* find_befehl(const char* arg) {
  for (const befehlsdef& b : befehle)
    if (std::strcmp(arg, b.text) == 0) return &b;
  return nullptr;
}

// An option of the command that runs, once it is given.
const befehlsoption* find_befehlsoption(const char* arg) {
  for (const befehlsdef& b : befehle)
    if (b.was == befehl.was)
      for (const befehlsoption& o : b.optionen)
        if (std::strcmp(arg, o.text) == 0) return &o;
  return nullptr;
}

bool is_help(const char* arg) {
  return matches(arg, "-help", 4) || matches(arg, "--help", 5) || matches(arg, "/h", 2);
}

}  // namespace

bool first_pass(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (is_help(argv[i])) return true;
    if (matches(argv[i], "-debug", 6)) {
      pcfg->debug = true;
      continue;
    }
    // The values of a command are never read as options; the first command
    // given is the one that runs.
    if (const befehlsdef* b = find_befehl(argv[i])) {
      const int n = befehl_werte(*b, argc, argv, i);
      if (befehl.was == storebefehl::art::keiner) {
        befehl.was = b->was;
        befehl.name = b->text;
        befehl.aufruf = b->aufruf;
        for (int k = 1; k <= n; ++k) befehl.werte.emplace_back(argv[i + k]);
        befehl.unvollstaendig = static_cast<int>(befehl.werte.size()) < b->werte;
      }
      i += std::max(n, b->werte);
      continue;
    }
    // The command's own options after it; their values are never options either.
    if (const befehlsoption* o = find_befehlsoption(argv[i])) {
      if (!o->wert)
        befehl.optionen.emplace_back(argv[i], "");
      else if (i + 1 < argc) {
        befehl.optionen.emplace_back(argv[i], argv[i + 1]);
        ++i;
      } else if (befehl.fehler.empty())
        befehl.fehler = std::string(argv[i]) + " braucht einen Wert";
      continue;
    }
    // The value of a value option is never read as an option.
    const valueoption* o = find_override(argv[i]);
    if ((o != nullptr && o->field != nullptr) || is_live(argv[i])) ++i;
  }
  return false;
}

std::vector<std::string> second_pass(int argc, char** argv) {
  std::vector<std::string> warnungen;
  bool nach_befehl = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (pcfg->debug) std::cout << " Commanduebergabe : " << passwort_verdeckt(arg) << std::endl;
    if (const befehlsdef* b = find_befehl(arg)) {
      i += std::max(befehl_werte(*b, argc, argv, i), b->werte);
      nach_befehl = true;
      continue;
    }
    if (const befehlsoption* o = nach_befehl ? find_befehlsoption(arg) : nullptr) {
      if (o->wert) ++i;
      continue;
    }
    // One more than its length, so only the exact word makes a check run.
    if (matches(arg, "-check", 7)) {
      pruefen = true;
      if (pcfg->debug) std::cout << " -DEBUG- Commandaufruf : " << arg << " Wert : 1" << std::endl;
      continue;
    }
    if (is_live(arg)) {
      livemodus = i + 1 < argc ? live_port(argv[++i]) : -1;
      if (pcfg->debug)
        std::cout << " -DEBUG- Commandaufruf : " << arg << " Wert : " << livemodus << std::endl;
      continue;
    }
    const valueoption* o = find_override(arg);
    if (o == nullptr) {
      // The first pass took it for -debug.
      // A command on the store refuses it: it may be meant as one of its options.
      if (matches(arg, "-debug", 6)) continue;
      if (befehl.was == storebefehl::art::keiner)
        warnungen.push_back("WARNUNG: Argument \"" + shown(passwort_verdeckt(arg)) +
                            "\" unbekannt, ignoriert");
      else if (befehl.fehler.empty())
        befehl.fehler = "Argument \"" + shown(passwort_verdeckt(arg)) + "\" unbekannt";
      continue;
    }
    if (o->field == nullptr) {
      pcfg->*(o->flag) = false;
      if (pcfg->debug) std::cout << " -DEBUG- Commandaufruf : " << arg << " Wert : 0" << std::endl;
      continue;
    }
    // A value option as the last argument has no value and is ignored.
    if (i + 1 >= argc) {
      warnungen.push_back("WARNUNG: Argument \"" + shown(passwort_verdeckt(arg)) +
                          "\" ohne Wert, ignoriert");
      continue;
    }
    const char* value = argv[++i];
    if (o->field == &cfgvalues::htmlpfad) htmlexist = 1;
    pcfg->*(o->field) = value;
    if (pcfg->debug)
      std::cout << " -DEBUG- Commandaufruf : " << arg << " Wert : " << passwort_verdeckt(value)
                << std::endl;
  }
  return warnungen;
}

void help_out(const char* argv0) {
  static const char* const lines[][2] = {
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
  std::cout << std::endl;
  std::cout << "Usage: " << argv0 << " <optionen>" << std::endl;
  std::cout << "Optionen:" << std::endl;
  for (const auto& l : lines) std::cout << "         " << l[0] << l[1] << std::endl;
  std::cout << std::endl;
}

void printcfg() {
  const cfgvalues& c = *pcfg;
  std::cout << std::endl;
  std::cout << "-------------Configwerte----------------" << std::endl;
  std::cout << " -> Htmlpfad : " << c.htmlpfad << std::endl;
  std::cout << " -> Htmltitel : " << c.htmltitel << std::endl;
  std::cout << " -> Htmlfarbe : " << c.htmlhgfarbe << std::endl;
  std::cout << " -> Htmlschriftfarbe : " << c.htmlschriftfarbe << std::endl;
  std::cout << " -> Tabellenfarbe : " << c.tabellenfarbe << std::endl;
  std::cout << " -> Tabellenhgfarbe : " << c.tabellenhgfarbe << std::endl;
  std::cout << " -> Tabellenstaerke : " << c.tabellenstaerke << std::endl;
  std::cout << " -> Schrift fett: " << c.schriftfett << std::endl;
  std::cout << " -> Schriftgroesse : " << c.schriftgroesse << std::endl;
  std::cout << " -> Topschriftgroesse : " << c.topschrift << std::endl;
  std::cout << " -> Linkfarbe : " << c.linkfarbe << std::endl;
  std::cout << " -> Serverip : " << c.serverip << std::endl;
  std::cout << " -> Servername : " << c.servername << std::endl;
  // Only where a store is set, so that the listing of a run without one stays as it was.
  if (!c.datenbank.empty())
    std::cout << " -> Datenbank : " << passwort_verdeckt(c.datenbank) << std::endl;
  // Shown only when set: the listing of a run without it stays as it was.
  if (!c.listenseite.empty()) std::cout << " -> Listenseite : " << c.listenseite << std::endl;
  std::cout << " -> Statistik : " << c.statistik << std::endl;
  // The remote console and live mode, only where set: their password and the
  // log secret are never shown.
  for (const rconziel& z : c.rcon)
    std::cout << " -> RCON : " << rconziel_name(z) << ' '
              << (z.protokoll == rconprotokoll::hl ? "hl" : "source") << std::endl;
  if (!c.rconpasswortdatei.empty())
    std::cout << " -> RCON-Passwortdatei : " << c.rconpasswortdatei << std::endl;
  if (c.rcontimeout != 0) std::cout << " -> RCON-Timeout : " << c.rcontimeout << " s" << std::endl;
  if (!c.livebind.empty()) std::cout << " -> Livebind : " << c.livebind << std::endl;
  if (!c.logsecret.empty()) std::cout << " -> Logsecret : <verborgen>" << std::endl;
  if (!c.prioritaet.empty()) std::cout << " -> Prioritaet : " << c.prioritaet << std::endl;
  std::cout << " -> Debugmode : " << c.debug << std::endl;
  std::cout << std::endl << std::endl;
}

int threads_setting(const char* value) {
  const size_t n = std::strlen(value);
  if (n == 0 || n > 3 || value[0] < '1' || value[0] > '9') return 0;
  int threads = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    threads = 10 * threads + (*c - '0');
  }
  return threads <= 256 ? threads : 0;
}

void printwarnungen(const std::vector<std::string>& argumente) {
  for (const std::string& w : argumente) meldung(" -> ", w);
  // A check run lists these lines among its findings.
  bool zeilen = false;
  for (const cfghinweis& h : cfghinweise)
    if (const std::string t = setzt_nichts(h); !pruefen && !t.empty()) {
      meldung(" -> ", "WARNUNG: " + t);
      zeilen = true;
    }
  // Every htmlpfad line was refused when no path is set at the end.
  const bool pfad_verworfen =
      htmlexist == 0 &&
      std::any_of(cfghinweise.begin(), cfghinweise.end(), [](const cfghinweis& h) {
        return h.was == cfghinweis::art::wert_unbrauchbar && h.schluessel == "htmlpfad";
      });
  if (pfad_verworfen)
    meldung(" -> ", std::string("WARNUNG: htmlpfad in ") + pfad_config +
                        " nicht angenommen (der Pfad muss mit / beginnen und enden), keine "
                        "HTML-Seite");
  const char* threads = std::getenv("PELLMORVANE_THREADS");
  const bool threads_ungueltig = threads != nullptr && threads_setting(threads) == 0;
  if (threads_ungueltig)
    meldung(" -> ", "WARNUNG: PELLMORVANE_THREADS=" + shown(threads) +
                        " ungueltig (1 bis 256), es gilt der Standard");
  if (!argumente.empty() || zeilen || pfad_verworfen || threads_ungueltig) std::cout << std::endl;
}
