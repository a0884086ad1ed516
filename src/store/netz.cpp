// The ban store in a run and the commands on it: the store phase, the check
// run's test, and -bannen, -entbannen, -liste, -suche and -import.
#include "store/netz.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/text.h"
#include "registry/cheaterlist.h"
#include "registry/playerid.h"
#include "registry/playerset.h"
#include "run/datenbankwert.h"
#include "run/run_state.h"
#include "scan/logfile.h"

netzstand netz;

namespace {

std::string benutzer;

void fehler_zeile(const std::string& grund, const char* folge = "") {
  if (std::string pfad; store_keine_datei_pfad(grund, &pfad)) {
    meldung(" -> ", "FEHLER: Datenbank " + shown(pfad) + " ist keine Datei" + folge);
    return;
  }
  meldung(" -> ", "FEHLER: Datenbank nicht erreichbar (" + shown(grund) + ")" + folge);
}

// The evidence of each sighting: the bytes of the line that holds its
// position in its first log, without the line end; empty when the log cannot
// be read there, or not read whole, any more.
void beweise_lesen(std::vector<sichtung*>& offen, const std::vector<int64_t>& positionen) {
  // One opening per log: the sightings grouped by their first log.
  std::map<std::string, std::vector<size_t>> je_log;
  for (size_t i = 0; i < offen.size(); ++i) je_log[offen[i]->erst_log].push_back(i);
  for (const auto& [name, welche] : je_log) {
    openlog l;
    if (!log_open(name.c_str(), l)) continue;
    // Read, never mapped: a log that a rotation cuts meanwhile gives fewer
    // bytes or an error, never pages that are gone.
    const std::string_view b = log_bytes(l, SIZE_MAX);
    for (size_t i : welche) {
      const int64_t p = positionen[i];
      if (p <= 0 || static_cast<size_t>(p) > b.size()) continue;
      const size_t at = static_cast<size_t>(p) - 1;
      const size_t ls = b.rfind('\n', at);
      const size_t from = ls == std::string_view::npos ? 0 : ls + 1;
      const size_t le = std::min(b.find('\n', at), b.size());
      offen[i]->beweis.assign(b.substr(from, le - from));
    }
    // Bytes of a log that could not be read whole may not be the line's.
    if (log_close(l) != 0)
      for (size_t i : welche) offen[i]->beweis.clear();
  }
}

// The accounts of the network's temporary bans, those in force in
// netz.aktive and the ended ones `abgelaufen`, sorted.
void zeitbann_merken(const std::vector<std::string>& abgelaufen) {
  netz.zeitbann.clear();
  for (const netzban& n : netz.aktive)
    if (n.bis != 0) netz.zeitbann.push_back(account_text(account_of(n.id)));
  for (const std::string& id : abgelaufen) netz.zeitbann.push_back(account_text(account_of(id)));
  std::sort(netz.zeitbann.begin(), netz.zeitbann.end());
}

bool aufnehmen(std::string* grund) {
  banstore* s = store_open(pcfg->datenbank, true, grund);
  if (s == nullptr) return false;
  const std::string server = netz_server();
  std::vector<sichtung> liste;
  std::vector<int64_t> positionen;
  for (const cheater* c : cheaterlist_records()) {
    if (!gueltige_id(c->wonid)) continue;
    liste.push_back({c->wonid,
                     c->datum,
                     c->nick,
                     c->logname,
                     {},
                     c->letzt_datum,
                     c->letzt_nick,
                     c->letzt_log,
                     c->verstoesse});
    positionen.push_back(c->position);
  }
  // The evidence is read only for the sightings the store does not hold yet.
  std::vector<std::string> bekannt;
  bool ok = store_bekannt(s, server, &bekannt, grund);
  if (ok) {
    const std::set<std::string> held(bekannt.begin(), bekannt.end());
    std::vector<sichtung*> offen;
    std::vector<int64_t> pos;
    for (size_t i = 0; i < liste.size(); ++i) {
      if (held.contains(account_text(account_of(liste[i].id)))) continue;
      offen.push_back(&liste[i]);
      pos.push_back(positionen[i]);
    }
    beweise_lesen(offen, pos);
  }
  laufbericht b;
  netz.jetzt = static_cast<int64_t>(time(nullptr));
  std::vector<std::string> abgelaufen;
  ok = ok &&
       store_lauf(s, server, liste, netz.jetzt, &b, grund, pcfg->servername, gefundeneWonID) &&
       store_aktive(s, &netz.aktive, grund, netz.jetzt, &abgelaufen) &&
       store_aufgehoben(s, &netz.aufgehoben, grund) &&
       (pcfg->listenseite.empty() || store_listenseite(s, &netz.liste, grund, &netz.zahlen));
  store_close(s);
  netz.erreicht = ok;
  if (ok) zeitbann_merken(abgelaufen);
  return ok;
}

std::unordered_set<std::string>& aufgehobene_konten() {
  static std::unordered_set<std::string> k;
  return k;
}

// The time `zeit` for -suche, in the machine's local time.
std::string zeit_text(int64_t zeit) { return ortszeit(zeit, "%Y-%m-%d %H:%M:%S"); }

const char* ereignis_text(const std::string& was) {
  if (was == "bann") return "gebannt";
  if (was == "entbann") return "entbannt";
  if (was == "import") return "importiert";
  return "Verstoss erfasst";
}

// Refuses the command's arguments: why, then its usage line.
int abgelehnt(const std::string& warum) {
  meldung(" -> ", "FEHLER: " + warum);
  std::cout << " -> Aufruf: " << befehl.aufruf << std::endl;
  return 2;
}

int bannen(bool bann) {
  const std::string& id = befehl.werte[0];
  const std::string& text = befehl.werte[1];
  // A ban needs an ID the ban file can write; an unban finds the account
  // under any spelling.
  if (bann ? !gueltige_id(id) : !account_of(id)) {
    meldung(" -> ", "FEHLER: \"" + shown(id) + "\" ist keine WonID und keine Steam-ID");
    return 2;
  }
  int64_t dauer = 0;
  if (befehl.werte.size() > 2 && !dauer_lesen(befehl.werte[2], &dauer))
    return abgelehnt("Dauer \"" + shown(befehl.werte[2]) + "\" ist nicht 30m, 12h, 7d, 4w oder 0");
  std::string grund;
  banstore* s = store_open(pcfg->datenbank, true, &grund);
  if (s == nullptr) {
    fehler_zeile(grund);
    return 2;
  }
  const int64_t zeit = static_cast<int64_t>(time(nullptr));
  bool unbekannt = false;
  bannbericht b;
  const bool ok =
      bann ? store_bannen_fuer(s, id, text, dauer, benutzer, netz_server(), zeit, &b, &grund)
           : store_entbannen(s, id, text, benutzer, netz_server(), zeit, &unbekannt, &grund);
  store_close(s);
  if (!ok) {
    fehler_zeile(grund);
    return 2;
  }
  if (unbekannt || b.bereits) {
    std::cout << " -> " << id << (b.bereits ? " ist bereits gebannt" : " ist nicht gebannt")
              << std::endl;
    return 3;
  }
  std::cout << " -> " << id << (bann ? " im Netz gebannt" : " im Netz entbannt");
  if (b.bis != 0) std::cout << " bis " << bis_text(b.bis);
  std::cout << " (Grund: " << shown(text) << ")" << std::endl;
  if (b.frueher > 0)
    std::cout << " -> " << id << " war schon " << b.frueher << " mal gebannt (zuletzt "
              << bis_text(b.zuletzt) << ": " << terminal_text(b.zuletzt_grund, terminal_utf8())
              << ")" << std::endl;
  return 0;
}

int liste() {
  listenfilter f;
  std::string grund;
  if (!listenfilter_lesen(befehl.optionen, &f, &grund)) return abgelehnt(grund);
  banstore* s = store_open(pcfg->datenbank, false, &grund);
  std::vector<listeneintrag> l;
  const bool ok = s != nullptr && store_liste(s, &l, &grund, f.aufgehobene);
  store_close(s);
  if (!ok) {
    fehler_zeile(grund);
    return 2;
  }
  std::erase_if(l, [&](const listeneintrag& e) { return !listenfilter_passt(f, e); });
  std::cout << (f.json ? liste_json(l) : liste_tabelle(l, f.aufgehobene, terminal_utf8()))
            << std::flush;
  return l.empty() ? 3 : 0;
}

int suche() {
  std::string grund;
  banstore* s = store_open(pcfg->datenbank, false, &grund);
  std::vector<suchtreffer> t;
  const bool ok = s != nullptr && store_suche(s, befehl.werte[0], &t, &grund);
  store_close(s);
  if (!ok) {
    fehler_zeile(grund);
    return 2;
  }
  if (!befehl.optionen.empty()) {  // --json, the one option of -suche
    std::cout << suche_json(befehl.werte[0], t) << std::flush;
    return t.empty() ? 3 : 0;
  }
  const bool utf8 = terminal_utf8();
  for (const suchtreffer& h : t) {
    std::cout << " -> " << shown(h.id) << " ("
              << (h.aktiv                                ? "gebannt"
                  : h.bis != 0 && h.bis <= time(nullptr) ? "abgelaufen"
                                                         : "aufgehoben");
    if (h.aktiv && h.bis != 0) std::cout << " bis " << bis_text(h.bis);
    std::cout << "): erstmals " << shown(h.datum) << " auf " << shown(h.server) << ", Nick \""
              << terminal_nick(h.nick, utf8) << "\", Herkunft " << shown(h.herkunft) << std::endl;
    for (const auto& e : h.ereignisse) {
      std::cout << " --> " << zeit_text(e.zeit) << ' ' << ereignis_text(e.was);
      if (!e.benutzer.empty()) std::cout << " von " << shown(e.benutzer);
      std::cout << " auf " << shown(e.server);
      if (e.was == "sichtung")
        std::cout << " (" << shown(e.grund) << ")";
      else
        std::cout << ", Grund: " << terminal_text(e.grund, utf8);
      if (e.bis != 0) std::cout << ", bis " << bis_text(e.bis);
      if (!e.quelle.empty()) std::cout << ", aus " << terminal_text(e.quelle, utf8);
      std::cout << std::endl;
    }
    for (const auto& x : h.sichtungen)
      std::cout << " --> Server " << shown(x.server) << ": " << x.verstoesse << " Verstoesse als "
                << shown(x.id) << ", erster " << shown(x.erst_datum) << " \""
                << terminal_nick(x.erst_nick, utf8) << "\" in " << shown(x.erst_log) << ", letzter "
                << shown(x.letzt_datum) << " \"" << terminal_nick(x.letzt_nick, utf8) << "\" in "
                << shown(x.letzt_log) << std::endl;
  }
  if (t.empty()) std::cout << " -> nichts gefunden" << std::endl;
  return t.empty() ? 3 : 0;
}

// The import of another store, an SQLite file or a PostgreSQL database,
// into this one.
int store_importieren(const std::string& quelle) {
  std::string grund;
  banstore* q = store_open(quelle, false, &grund);
  if (q == nullptr) {
    meldung(" -> ", "FEHLER: Datenbank " + shown(passwort_verdeckt(quelle)) +
                        " kann nicht gelesen werden (" + shown(grund) + ")");
    return 2;
  }
  banstore* s = store_open(pcfg->datenbank, true, &grund);
  umzugsbericht b;
  const bool ok = s != nullptr && store_uebernehmen(s, q, &b, &grund);
  store_close(s);
  store_close(q);
  if (!ok) {
    fehler_zeile(grund);
    return 2;
  }
  std::cout << " -> aus " << shown(passwort_verdeckt(quelle)) << " uebernommen: " << b.bans
            << " Bans, " << b.ereignisse << " Ereignisse, " << b.sichtungen << " Sichtungen, "
            << b.laeufe << " Laeufe" << std::endl;
  return 0;
}

// Whether the file at `pfad` begins with an SQLite database's header.
bool sqlite_datei(const std::string& pfad) {
  eingabe warum;
  std::string grund;
  const int fd = datei_oeffnen(pfad.c_str(), &warum, &grund);
  if (fd < 0) return false;
  static constexpr std::string_view kopf("SQLite format 3\0", 16);
  char buf[16];
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  close(fd);
  return n == static_cast<ssize_t>(kopf.size()) && std::string_view(buf, 16) == kopf;
}

int importieren() {
  const std::string& datei = befehl.werte[0];
  const std::string grund_text = befehl.werte.size() > 1 ? befehl.werte[1] : "";
  if (pg_uri(datei) || sqlite_datei(datei)) {
    if (befehl.werte.size() > 1)
      return abgelehnt("ein Grund gilt nur fuer eine Ban-Datei, nicht fuer eine Datenbank");
    return store_importieren(datei);
  }
  std::string bytes, grund;
  const eingabe e = datei_lesen(datei.c_str(), &bytes, &grund);
  if (e != eingabe::gelesen) {
    if (e == eingabe::fehlt) grund = "Datei fehlt";
    meldung(" -> ", "FEHLER: " + shown(datei) + " kann nicht gelesen werden (" + grund + ")");
    return 2;
  }
  std::vector<importzeile> ids, unlesbar;
  import_lesen(bytes, &ids, &unlesbar);
  for (const importzeile& z : unlesbar)
    std::cout << " -> Zeile " << z.zeile << " nicht gelesen: \"" << shown(z.text) << "\""
              << std::endl;
  banstore* s = store_open(pcfg->datenbank, true, &grund);
  importbericht b;
  const bool ok =
      s != nullptr && store_import_datei(s, ids, datei, grund_text, benutzer, netz_server(),
                                         static_cast<int64_t>(time(nullptr)), &b, &grund);
  store_close(s);
  if (!ok) {
    fehler_zeile(grund);
    return 2;
  }
  std::cout << " -> " << b.neu << " Bans importiert, " << b.gehalten << " schon in der Datenbank";
  if (b.aufgehoben > 0) std::cout << ", " << b.aufgehoben << " per removeid aufgehoben";
  std::cout << std::endl;
  return 0;
}

}  // namespace

void netz_benutzer_merken() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
    benutzer = found->pw_name;
  else
    benutzer = std::to_string(getuid());
}

std::string netz_server() { return pcfg->serverip.empty() ? pcfg->servername : pcfg->serverip; }

std::string netz_server_zeigen() { return server_zeigen(netz_server(), pcfg->servername); }

bool netz_phase() {
  netz = {};
  aufgehobene_konten().clear();
  if (pcfg->datenbank.empty()) return true;
  std::string grund;
  if (!aufnehmen(&grund)) {
    netz = {};
    fehler_zeile(grund, ", Netz-Bans vom letzten Lauf behalten");
    return false;
  }
  for (const aufhebung& a : netz.aufgehoben)
    aufgehobene_konten().insert(account_text(account_of(a.id)));
  return true;
}

void netz_behalten(std::vector<netzban> aktive, std::vector<aufhebung> aufgehoben,
                   std::vector<listenban> liste, netzzahlen zahlen) {
  netz = {};
  aufgehobene_konten().clear();
  netz.behalten = true;
  netz.jetzt = static_cast<int64_t>(time(nullptr));
  std::vector<std::string> abgelaufen;
  std::erase_if(aktive, [&](const netzban& n) {
    if (n.bis == 0 || n.bis > netz.jetzt) return false;
    abgelaufen.push_back(n.id);
    return true;
  });
  netz.aktive = std::move(aktive);
  zeitbann_merken(abgelaufen);
  netz.aufgehoben = std::move(aufgehoben);
  netz.liste = std::move(liste);
  netz.zahlen = zahlen;
  for (const aufhebung& a : netz.aufgehoben)
    aufgehobene_konten().insert(account_text(account_of(a.id)));
}

bool netz_zeitbann(std::string_view id) {
  if (netz.zeitbann.empty()) return false;
  const account a = account_of(id);
  return a && std::binary_search(netz.zeitbann.begin(), netz.zeitbann.end(), account_text(a));
}

bool netz_aufgehoben(std::string_view id) {
  if (aufgehobene_konten().empty()) return false;
  const account a = account_of(id);
  return a && aufgehobene_konten().contains(account_text(a));
}

namespace {

// Reads the network's bans from the store, without recording anything:
// the active ones, the lifted ones and, with `mit_liste`, the list page's.
bool netz_lesen(bool mit_liste, std::string* grund) {
  netz = {};
  aufgehobene_konten().clear();
  banstore* s = store_open(pcfg->datenbank, false, grund);
  if (s == nullptr) {
    if (grund->empty()) *grund = "unbekannter Fehler";
    return false;
  }
  netz.jetzt = static_cast<int64_t>(time(nullptr));
  std::vector<std::string> abgelaufen;
  const bool ok = store_aktive(s, &netz.aktive, grund, netz.jetzt, &abgelaufen) &&
                  store_aufgehoben(s, &netz.aufgehoben, grund) &&
                  (!mit_liste || store_listenseite(s, &netz.liste, grund, &netz.zahlen));
  if (ok) zeitbann_merken(abgelaufen);
  store_close(s);
  if (!ok) {
    netz = {};
    return false;
  }
  netz.erreicht = true;
  for (const aufhebung& a : netz.aufgehoben)
    aufgehobene_konten().insert(account_text(account_of(a.id)));
  return true;
}

}  // namespace

std::string netz_pruefen() {
  netz = {};
  aufgehobene_konten().clear();
  if (pcfg->datenbank.empty()) return "";
  std::string grund;
  return netz_lesen(false, &grund) ? "" : grund;
}

bool netz_holen(const char* folge) {
  std::string grund;
  if (netz_lesen(!pcfg->listenseite.empty(), &grund)) return true;
  fehler_zeile(grund, folge);
  return false;
}

bool dauer_lesen(std::string_view t, int64_t* sekunden) {
  if (t == "0") {
    *sekunden = 0;
    return true;
  }
  if (t.size() < 2 || t.size() > 7 || !only_digits(t.substr(0, t.size() - 1)) || t[0] == '0')
    return false;
  const int64_t n = std::stoll(std::string(t.substr(0, t.size() - 1)));
  int64_t einheit = 0;
  switch (t.back()) {
    case 'm': einheit = 60; break;
    case 'h': einheit = 3600; break;
    case 'd': einheit = 86400; break;
    case 'w': einheit = 604800; break;
    default: return false;
  }
  // Up to a hundred years, as an import takes them: the end keeps its
  // four-digit year in the ban file, and its minutes fit the engine's line.
  *sekunden = n * einheit;
  return *sekunden <= int64_t{100} * 366 * 86400;
}

std::string bis_text(int64_t zeit) { return ortszeit(zeit, "%d.%m.%Y %H:%M"); }

int netz_befehl() {
  if (befehl.unvollstaendig) {
    meldung(" -> ",
            std::string("FEHLER: ") + befehl.name +
                (befehl.was == storebefehl::art::bannen || befehl.was == storebefehl::art::entbannen
                     ? " braucht eine ID und einen Grund"
                 : befehl.was == storebefehl::art::suche ? " braucht einen Suchtext"
                                                         : " braucht eine Datei"));
    return 2;
  }
  if (!befehl.fehler.empty()) return abgelehnt(befehl.fehler);
  if (pcfg->datenbank.empty()) {
    meldung(" -> ",
            "FEHLER: keine Datenbank eingestellt (datenbank in ../pvconfig.txt oder -datenbank, "
            "siehe readme.txt)");
    return 2;
  }
  switch (befehl.was) {
    case storebefehl::art::bannen: return bannen(true);
    case storebefehl::art::entbannen: return bannen(false);
    case storebefehl::art::liste: return liste();
    case storebefehl::art::suche: return suche();
    case storebefehl::art::import: return importieren();
    case storebefehl::art::keiner: break;
  }
  return 0;
}
