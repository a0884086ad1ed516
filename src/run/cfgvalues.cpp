// The configuration loader: classifies each line of ../pvconfig.txt and applies
// the first key it holds; comment lines may carry the greeting.
#include "run/cfgvalues.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "io/eingabe.h"
#include "io/text.h"
#include "run/datenbankwert.h"
#include "run/pfade.h"
#include "run/run_state.h"

namespace {

enum class key {
  pfad,
  titel,
  hgfarbe,
  schriftfarbe,
  tfarbe,
  thgfarbe,
  tstaerke,
  fett,
  sgroesse,
  topschrift,
  lfarbe,
  serverip,
  servername,
  statistik,
  datenbank,
  listenseite
};

struct keydef {
  const char* text;
  key k;
  const char* label;  // debug echo
  // Counts at the line's start only, and there before every other key: its
  // value is a path, which may hold any other key's name.
  bool am_anfang = false;
};

// In the order they are looked for: when a line holds several keys, the first
// one of the table decides.
const keydef keytable[] = {
    {"htmlpfad", key::pfad, " -DEBUG- -> Htmlpfad : "},
    {"htmltitel", key::titel, " -DEBUG- -> Htmltitel : "},
    {"htmlhgfarbe", key::hgfarbe, " -DEBUG- -> Htmlhgfarbe : "},
    {"htmlschriftfarbe", key::schriftfarbe, " -DEBUG- -> Htmlschriftfarbe : "},
    {"tabellenfarbe", key::tfarbe, " -DEBUG- -> Tabellenfarbe : "},
    {"tabellenhgfarbe", key::thgfarbe, " -DEBUG- -> Tabellenhgfarbe : "},
    {"tabellenstaerke", key::tstaerke, " -DEBUG- -> Tabellenstaerke : "},
    {"schriftfett", key::fett, " -DEBUG- -> Schriftfett : "},
    {"schriftgroesse", key::sgroesse, " -DEBUG- -> Schriftgroesse : "},
    {"topschrift", key::topschrift, " -DEBUG- -> Topschriftgroesse : "},
    {"linkfarbe", key::lfarbe, " -DEBUG- -> Linkfarbe : "},
    {"serverip", key::serverip, " -DEBUG- -> Serverip : "},
    {"servername", key::servername, " -DEBUG- -> Servername : "},
    {"statistik", key::statistik, " -DEBUG- -> Statistik : "},
    {"datenbank", key::datenbank, " -DEBUG- -> Datenbank : "},
    {"listenseite", key::listenseite, " -DEBUG- -> Listenseite : ", true},
};

// The keys of the remote console, of live mode and of the run's priority count
// only as the first word of their line: a path or a name in an older key's
// value never sets them, and their values (a path, a host name) never set an
// older key.
enum class netzkey { rcon, rconpasswortdatei, rcontimeout, livebind, logsecret, prioritaet };

struct netzdef {
  const char* text;
  netzkey k;
  const char* label;  // debug echo
};

const netzdef netztable[] = {
    {"rcon", netzkey::rcon, " -DEBUG- -> Rcon : "},
    {"rconpasswortdatei", netzkey::rconpasswortdatei, " -DEBUG- -> Rconpasswortdatei : "},
    {"rcontimeout", netzkey::rcontimeout, " -DEBUG- -> Rcontimeout : "},
    {"livebind", netzkey::livebind, " -DEBUG- -> Livebind : "},
    {"logsecret", netzkey::logsecret, " -DEBUG- -> Logsecret : "},
    {"prioritaet", netzkey::prioritaet, " -DEBUG- -> Prioritaet : "},
};

// The key that `line` begins with, followed by a blank, a '=' or a tab; its value is
// the rest of the line behind that one character.
const netzdef* netzschluessel(std::string_view line, std::string* value) {
  for (const netzdef& d : netztable) {
    const std::string_view key = d.text;
    if (line.size() <= key.size() || !line.starts_with(key)) continue;
    const char trenner = line[key.size()];
    if (trenner != ' ' && trenner != '=' && trenner != '\t') continue;
    value->assign(line.substr(key.size() + 1));
    return &d;
  }
  return nullptr;
}

// Applies a line of one of those keys; false when its value is refused.
bool netz_anwenden(netzkey k, const std::string& value, cfgvalues& c) {
  switch (k) {
    case netzkey::rcon: {
      rconziel z;
      if (!rconziel_lesen(value, &z)) return false;
      // A server listed twice is reached once.
      if (std::find(c.rcon.begin(), c.rcon.end(), z) == c.rcon.end()) c.rcon.push_back(z);
      return true;
    }
    case netzkey::rconpasswortdatei: c.rconpasswortdatei = value; break;
    case netzkey::rcontimeout: {
      // Whole seconds, 1 to 3600.
      if (value.empty() || value.size() > 4 || !only_digits(value)) return false;
      const int s = std::stoi(value);
      if (s < 1 || s > 3600) return false;
      c.rcontimeout = s;
      return true;
    }
    case netzkey::livebind: c.livebind = value; break;
    case netzkey::logsecret: c.logsecret = value; break;
    case netzkey::prioritaet:
      if (value != "normal" && value != "niedrig") return false;
      c.prioritaet = value;
      break;
  }
  return !value.empty();
}

// The greeting's trigger phrase and its three pieces, one character code each.
const int cmp[24] = {'l', 'a', 'n', 't', 'e', 'r', 'n', ' ', 'f', 'o', 'g', ' ',
                     'o', 'v', 'e', 'r', ' ', 'm', 'e', 'a', 'd', 'o', 'w', 's'};
const int commentcount[9] = {'*', ' ', 'G', 'r', 'E', 'e', 'T', 'z', ' '};
const int commnext[7] = {'F', 'r', 'o', 'M', ' ', ':', '\v'};
const int commend[13] = {' ', 'F', 'e', 'n', 'n', 'o', 's', 'k', 'r', 'a', 'a', 'd', '\r'};

// The key a line sets: one that counts at the line's start only, when the line
// starts with it; else the first of the others that it holds anywhere. The rest
// of the line after the key and one more byte is its value; null when it holds
// none. The loader and the check run's notes both read lines so.
const keydef* key_of(const std::string& line, std::string* value) {
  const auto first = [&](bool am_anfang) -> const keydef* {
    for (const keydef& d : keytable)
      if (d.am_anfang == am_anfang &&
          (am_anfang ? line.starts_with(d.text) : line.find(d.text) != std::string::npos))
        return &d;
    return nullptr;
  };
  const keydef* found = first(true);
  if (found == nullptr) found = first(false);
  if (found == nullptr) return nullptr;
  const size_t cut = std::char_traits<char>::length(found->text) + 1;
  *value = line.size() > cut ? line.substr(cut) : std::string();
  return found;
}

bool ja_word(const std::string& v) { return v == "ja" || v == "Ja" || v == "JA"; }
bool nein_word(const std::string& v) { return v == "nein" || v == "Nein" || v == "NEIN"; }
// A target directory: an absolute path that ends with '/'.
bool pfad_usable(const std::string& v) { return !v.empty() && v.front() == '/' && v.back() == '/'; }

// Whether a run uses the value as given: the path only as a directory, the
// switches only as an on or off word; any other value is taken as it is.
bool value_usable(key k, const std::string& v) {
  switch (k) {
    case key::pfad: return pfad_usable(v);
    case key::fett:
    case key::statistik: return ja_word(v) || nein_word(v);
    default: return true;
  }
}

void apply(key k, const std::string& value) {
  cfgvalues& c = *pcfg;
  switch (k) {
    case key::pfad:
      if (pfad_usable(value)) {
        c.htmlpfad = value + "pvban.htm";
        htmlexist = 1;
      }
      break;
    case key::titel: c.htmltitel = value; break;
    case key::hgfarbe: c.htmlhgfarbe = value; break;
    case key::schriftfarbe: c.htmlschriftfarbe = value; break;
    case key::tfarbe: c.tabellenfarbe = value; break;
    case key::thgfarbe: c.tabellenhgfarbe = value; break;
    case key::tstaerke: c.tabellenstaerke = value; break;
    case key::fett: c.schriftfett = ja_word(value); break;
    case key::sgroesse: c.schriftgroesse = value; break;
    case key::topschrift: c.topschrift = value; break;
    case key::lfarbe: c.linkfarbe = value; break;
    case key::serverip: c.serverip = value; break;
    case key::servername: c.servername = value; break;
    case key::statistik:
      if (nein_word(value)) c.statistik = false;
      break;
    case key::datenbank: c.datenbank = value; break;
    case key::listenseite: c.listenseite = value; break;
  }
}

}  // namespace

void comment_greeting(std::string text) {
  if (text.size() < 24) return;
  for (int i = 0; i < 24; ++i)
    if (static_cast<unsigned char>(text[i]) != cmp[i]) return;
  std::cout << std::endl << std::endl;
  for (int ch : commentcount) std::cout << static_cast<char>(ch);
  for (int ch : commnext) std::cout << static_cast<char>(ch);
  for (int ch : commend) std::cout << static_cast<char>(ch);
  std::cout << std::endl << std::endl;
}

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A line's first word: up to its first blank, '=' or tab, the separators
// that may follow a key.
std::string_view erstes_wort(std::string_view line) {
  return line.substr(0, line.find_first_of(" =\t"));
}

// Whether a and b differ by one edit at most: a byte changed, left out or
// added, or two neighbours swapped.
bool eine_aenderung(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == a.size()) return true;
  if (a.size() < b.size()) return a.substr(i) == b.substr(i + 1);
  if (a.substr(i + 1) == b.substr(i + 1)) return true;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

// The key that a line's first word is taken to mean: the one it spells in
// another case, else the first one it misses by one edit, when it has four
// bytes at least (a shorter word is no key mistyped); null for none.
const char* gemeinter_schluessel(std::string_view wort) {
  const std::string folded = lower(std::string(wort));
  std::vector<const char*> keys;
  for (const keydef& d : keytable) keys.push_back(d.text);
  for (const netzdef& d : netztable) keys.push_back(d.text);
  for (const char* k : keys)
    if (folded == k) return k;
  if (folded.size() < 4) return nullptr;
  for (const char* k : keys)
    if (eine_aenderung(folded, k)) return k;
  return nullptr;
}

// Notes a line that sets nothing, or whose value a run ignores or cannot use.
// The key is looked for as the loader does, and else in the line's first word.
void note_line(int zeile, const std::string& line) {
  if (line.empty() || line[0] == '#') return;
  // Blanks alone are an empty line to the reader: they mean nothing.
  if (std::all_of(line.begin(), line.end(), [](char c) { return is_space(c); })) return;
  cfghinweis h;
  h.zeile = zeile;
  // A line meant for the log secret holds the secret: it is never shown.
  h.text = lower(line).starts_with("logsecret") ? "<verborgen>" : line;
  if (const netzdef* d = netzschluessel(line, &h.wert); d != nullptr) {
    cfgvalues probe;
    if (netz_anwenden(d->k, h.wert, probe)) return;
    h.was = cfghinweis::art::wert_unbrauchbar;
    h.schluessel = d->text;
    cfghinweise.push_back(h);
    return;
  }
  if (const keydef* d = key_of(line, &h.wert)) {
    if (value_usable(d->k, h.wert)) return;
    h.was = cfghinweis::art::wert_unbrauchbar;
    h.schluessel = d->text;
    cfghinweise.push_back(h);
    return;
  }
  const std::string_view wort = erstes_wort(line);
  if (const char* k = gemeinter_schluessel(wort); k != nullptr) {
    // One of the keys that count only as their line's first word, alone on
    // it: the key is right, its value missing.
    h.was = wort == k ? cfghinweis::art::wert_unbrauchbar : cfghinweis::art::falsch_geschrieben;
    h.schluessel = k;
    h.wort = wort;
  }
  cfghinweise.push_back(h);
}

std::string quoted(std::string_view s) { return '"' + shown(s) + '"'; }

}  // namespace

std::vector<cfghinweis> cfghinweise;

std::string setzt_nichts(const cfghinweis& h) {
  const std::string wo = pfad_config + std::string(" Zeile ") + std::to_string(h.zeile);
  switch (h.was) {
    case cfghinweis::art::kein_schluessel:
      return wo + " setzt nichts: " + quoted(h.text) + " (kein Schluessel)";
    case cfghinweis::art::falsch_geschrieben:
      return wo + ": Schluessel " + quoted(h.wort) + " unbekannt, gemeint ist " +
             quoted(h.schluessel) + "? ignoriert";
    case cfghinweis::art::wert_unbrauchbar: break;
  }
  return {};
}

void apply_config_line(std::string line) {
  if (line.empty()) return;
  if (line[0] == '#') {
    comment_greeting(line.size() >= 2 ? line.substr(2) : std::string());
    return;
  }
  std::string netzwert;
  if (const netzdef* d = netzschluessel(line, &netzwert); d != nullptr) {
    netz_anwenden(d->k, netzwert, *pcfg);
    // The log secret is a secret: the echo shows that it is set, never what it is.
    if (pcfg->debug)
      std::cout << d->label << (d->k == netzkey::logsecret ? "<verborgen>" : netzwert) << std::endl;
    return;
  }
  std::string value;
  if (const keydef* d = key_of(line, &value)) {
    apply(d->k, value);
    // A password in a store's URI is refused, and never shown.
    if (pcfg->debug)
      std::cout << d->label << (d->k == key::datenbank ? passwort_verdeckt(value) : value)
                << std::endl;
  }
}

void loadvalues_from(std::string_view bytes) {
  pcfg->schriftfett = true;
  cfghinweise.clear();
  int zeile = 0;
  std::string_view rest = without_bom(bytes);
  for (std::string_view line; next_line(&rest, &line);) {
    wert.assign(line);
    note_line(++zeile, wert);
    apply_config_line(wert);
  }
}

bool config_readable() {
  eingabe warum;
  std::string grund;
  const int fd = datei_oeffnen(pfad_config, &warum, &grund);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void loadvalues() {
  // A read error ends the file like its end does; a file that is no longer
  // a regular one reads as empty.
  std::string bytes;
  std::string grund;
  datei_lesen(pfad_config, &bytes, &grund);
  loadvalues_from(bytes);
}
