// The store commands -bannen, -entbannen, -liste, -suche and -import: their
// arguments, the store's call, and what each prints.
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/text.h"
#include "registry/playerid.h"
#include "run/datenbankwert.h"
#include "run/pfade.h"
#include "run/run_state.h"
#include "store/netz.h"

namespace {

// The calling user's login name, which a ban by hand records.
std::string benutzer;

// Refuses the command's arguments: why, then its usage line.
int abgelehnt(const std::string& warum) {
  // The 2 is the command's result for a refusal or failure. 3 means that nothing was found or
  // nothing changed, and 0 that the command did its work.
  meldung(" -> ", "FEHLER: " + warum);
  std::cout << " -> Aufruf: " << befehl.aufruf << std::endl;
  return 2;
}

// Both -bannen and -entbannen, told apart by `bann`. The first two values are read without a
// check, since netz_befehl has already turned away an incomplete command.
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
  // A duration left out stays 0, the same as a typed "0". It is checked before the store is
  // opened, so a typing error never reaches the database.
  if (befehl.werte.size() > 2 && !dauer_lesen(befehl.werte[2], &dauer))
    return abgelehnt("Dauer \"" + shown(befehl.werte[2]) + "\" ist nicht 30m, 12h, 7d, 4w oder 0");
  std::string grund;
  banstore* s = store_open(pcfg->datenbank, true, &grund);
  if (s == nullptr) {
    netz_fehler_zeile(grund);
    return 2;
  }
  const int64_t zeit = static_cast<int64_t>(time(nullptr));
  bool unbekannt = false;
  bannbericht b;
  const bool ok =
      bann ? store_bannen_fuer(s, id, text, dauer, benutzer, netz_server(), zeit, &b, &grund)
           : store_entbannen(s, id, text, benutzer, netz_server(), zeit, &unbekannt, &grund);
  // Closed before the result is looked at, so every way out below leaves no open store. The reason
  // is held in a string of its own and is still there for the message.
  store_close(s);
  if (!ok) {
    netz_fehler_zeile(grund);
    return 2;
  }
  // Only the unban is given `unbekannt` and only the ban is given `b`, so one test serves both
  // commands.
  if (unbekannt || b.bereits) {
    std::cout << " -> " << id << (b.bereits ? " ist bereits gebannt" : " ist nicht gebannt")
              << std::endl;
    return 3;
  }
  std::cout << " -> " << id << (bann ? " im Netz gebannt" : " im Netz entbannt");
  if (b.bis != 0) std::cout << " bis " << bis_text(b.bis);
  std::cout << " (Grund: " << shown(text) << ")" << std::endl;
  // The earlier bans come from the report of the ban just made; the last one's time and reason are
  // shown with their number.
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
  // When the opening failed, store_liste is skipped and the reason is the opening's. store_close
  // is still reached with a null store, here and in the functions below, so it has to accept one.
  const bool ok = s != nullptr && store_liste(s, &l, &grund, f.aufgehobene);
  store_close(s);
  if (!ok) {
    netz_fehler_zeile(grund);
    return 2;
  }
  // Filtered before printing, so the optional columns of the table and the result 3 depend on the
  // bans that passed, not on all that were read.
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
    netz_fehler_zeile(grund);
    return 2;
  }
  if (!befehl.optionen.empty()) {  // --json, the one option of -suche
    std::cout << suche_json(befehl.werte[0], t) << std::flush;
    // The JSON document is printed even without a hit; its empty "treffer" array goes with the
    // result 3.
    return t.empty() ? 3 : 0;
  }
  std::cout << suche_text(t, static_cast<int64_t>(time(nullptr)), terminal_utf8()) << std::flush;
  return t.empty() ? 3 : 0;
}

// The import of another store, an SQLite file or a PostgreSQL database,
// into this one.
int store_importieren(const std::string& quelle) {
  std::string grund;
  banstore* q = store_open(quelle, false, &grund);
  if (q == nullptr) {
    // The source may be a URI with a password in it, so it is masked here and in the closing line.
    // This message names the source, while a failure of the target goes through netz_fehler_zeile.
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
    netz_fehler_zeile(grund);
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
  // A file that cannot be opened counts as no database. importieren then tries to read it as a ban
  // file and reports the reason there.
  if (fd < 0) return false;
  // The length is given because the header's 16th byte is the zero itself; without it the view
  // would end at 15 characters. A shorter file gives fewer bytes from pread and fails the
  // comparison.
  static constexpr std::string_view kopf("SQLite format 3\0", 16);
  char buf[16];
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  close(fd);
  return n == static_cast<ssize_t>(kopf.size()) && std::string_view(buf, 16) == kopf;
}

int importieren() {
  const std::string& datei = befehl.werte[0];
  const std::string grund_text = befehl.werte.size() > 1 ? befehl.werte[1] : "";
  // The URI test comes first, so a URI is never tried as a file name.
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
  // Lines that could not be read are reported but do not stop the import; the ones in `ids` still
  // go to the store.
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
    netz_fehler_zeile(grund);
    return 2;
  }
  std::cout << " -> " << b.neu << " Bans importiert, " << b.gehalten << " schon in der Datenbank";
  if (b.aufgehoben > 0) std::cout << ", " << b.aufgehoben << " per removeid aufgehoben";
  std::cout << std::endl;
  return 0;
}

}  // namespace

// Has to run before -bannen, -entbannen or -import, which record this name; until then it is
// empty.
void netz_benutzer_merken() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  // getpwuid_r also returns 0 when the user has no entry, and only `found` tells. The name points
  // into `buf`, so it is copied before the function returns. Without an entry the numeric user id
  // stands in.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
    benutzer = found->pw_name;
  else
    benutzer = std::to_string(getuid());
}

bool dauer_lesen(std::string_view t, int64_t* sekunden) {
  // Handled on its own, as it has no unit and the check below refuses a leading zero.
  if (t == "0") {
    *sekunden = 0;
    return true;
  }
  // One to six digits and a unit. Even 999999w is only 604799395200 seconds, so the product below
  // cannot overflow.
  if (t.size() < 2 || t.size() > 7 || !only_digits(t.substr(0, t.size() - 1)) || t[0] == '0')
    return false;
  // All but the last character is the number: "12h" gives 12, times 3600 is 43200 seconds.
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
  // The limit is 3162240000 seconds, so 5228w passes and 5229w does not. *sekunden is already
  // written when this returns false and counts only after true.
  return *sekunden <= int64_t{100} * 366 * 86400;
}

int netz_befehl() {
  // Checked first, because the commands below index their values without looking at how many there
  // are.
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
    meldung(" -> ", std::string("FEHLER: keine Datenbank eingestellt (datenbank in ") +
                        pfad_config + " oder -datenbank, siehe readme.txt)");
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
