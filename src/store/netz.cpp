// The ban store in a run: the store phase after the sweep, the network's
// bans the ban file takes, and their reading without a run (the check run,
// after a store command).
#include "store/netz.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "io/meldung.h"
#include "io/text.h"
#include "registry/cheaterlist.h"
#include "registry/playerid.h"
#include "registry/playerset.h"
#include "run/datenbankwert.h"
#include "run/pfade.h"
#include "run/run_state.h"

// Holds what the ban store gave the current run and answers questions about it. One of netz_phase,
// netz_behalten or netz_lesen must fill this state first; each begins by resetting it, together
// with the set of lifted accounts kept beside it. netz_phase records this server's cheaters before
// it reads the network's bans, netz_lesen only reads, and netz_behalten takes over lists the
// caller supplies. After that, netz_zeitbann and netz_aufgehoben look IDs up by account without
// touching the store.
netzstand netz;

namespace {

// The accounts of the network's temporary bans, those in force in
// netz.aktive and the ended ones `abgelaufen`, sorted.
void zeitbann_merken(const std::vector<std::string>& abgelaufen) {
  // Reads netz.aktive, so that list must be filled before the call. The sorting at the end is what
  // lets netz_zeitbann use a binary search.
  netz.zeitbann.clear();
  for (const netzban& n : netz.aktive)
    if (n.bis != 0) netz.zeitbann.push_back(account_text(account_of(n.id)));
  for (const std::string& id : abgelaufen) netz.zeitbann.push_back(account_text(account_of(id)));
  std::sort(netz.zeitbann.begin(), netz.zeitbann.end());
}

// Records and reads back in one opening of the store. False means that some step failed, and netz
// may then be partly filled; netz_phase clears it.
bool aufnehmen(std::string* grund) {
  banstore* s = store_open(pcfg->datenbank, true, grund);
  if (s == nullptr) return false;
  const std::string server = netz_server();
  std::vector<sichtung> liste;
  std::vector<int64_t> positionen;
  for (const cheater* c : cheaterlist_records()) {
    // Skipping happens before both push_backs, so liste and positionen keep the same index for the
    // same record.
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
  // The store names the sightings it already holds for this server; the others need their log line
  // read.
  bool ok = store_bekannt(s, server, &bekannt, grund);
  if (ok) {
    const std::set<std::string> held(bekannt.begin(), bekannt.end());
    // Pointers into liste: it must not grow from here on. Through them beweise_lesen fills the
    // evidence in place, and store_lauf then gets it with the list.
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
  // The order matters: store_lauf records first, so that the reads after it include this run's
  // bans. All use the same netz.jetzt, and the list page is read only when it is set.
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

// Lives outside netz, so assigning an empty netzstand does not clear it; each reset of netz at the
// start of a fill clears this set too.
std::unordered_set<std::string>& aufgehobene_konten() {
  static std::unordered_set<std::string> k;
  return k;
}

}  // namespace

// A reason that store_keine_datei_pfad recognises yields a path and gets its own wording; any
// other is printed in brackets as it is.
void netz_fehler_zeile(const std::string& grund, const char* folge) {
  if (std::string pfad; store_keine_datei_pfad(grund, &pfad)) {
    meldung(" -> ", "FEHLER: Datenbank " + shown(pfad) + " ist keine Datei" + folge);
    return;
  }
  meldung(" -> ", "FEHLER: Datenbank nicht erreichbar (" + shown(grund) + ")" + folge);
}

std::string netz_server() { return pcfg->serverip.empty() ? pcfg->servername : pcfg->serverip; }

std::string netz_server_zeigen() { return server_zeigen(netz_server(), pcfg->servername); }

bool netz_phase() {
  // Reset before the test for a store, so that a run without one does not keep bans from an
  // earlier call.
  netz = {};
  aufgehobene_konten().clear();
  if (pcfg->datenbank.empty()) return true;
  std::string grund;
  if (!aufnehmen(&grund)) {
    // The recording may have failed after some lists were filled; half a network state must not
    // reach the ban file.
    netz = {};
    netz_fehler_zeile(grund, ", Netz-Bans vom letzten Lauf behalten");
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
  // Expired bans leave the active list, but their IDs are noted, so the account still counts as
  // banned for a time.
  std::erase_if(aktive, [&](const netzban& n) {
    if (n.bis == 0 || n.bis > netz.jetzt) return false;
    abgelaufen.push_back(n.id);
    return true;
  });
  netz.aktive = std::move(aktive);
  // Must follow the assignment above, as it reads netz.aktive.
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
  // An ID that is no account gives false. The search compares account_text, the same form and
  // order zeitbann_merken stored.
  return a && std::binary_search(netz.zeitbann.begin(), netz.zeitbann.end(), account_text(a));
}

bool netz_aufgehoben(std::string_view id) {
  if (aufgehobene_konten().empty()) return false;
  const account a = account_of(id);
  return a && aufgehobene_konten().contains(account_text(a));
}

bool netz_lesen(bool mit_liste, std::string* grund) {
  netz = {};
  aufgehobene_konten().clear();
  if (pcfg->datenbank.empty()) return true;
  banstore* s = store_open(pcfg->datenbank, false, grund);
  if (s == nullptr) {
    // Gives the failure line a reason to print where store_open left none.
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
  // Set only once everything asked for was read; on a failure the reset above leaves it false.
  netz.erreicht = true;
  for (const aufhebung& a : netz.aufgehoben)
    aufgehobene_konten().insert(account_text(account_of(a.id)));
  return true;
}

// Reads the page's rows only when the page is set, and prints the failure itself, so a caller need
// only act on the result.
bool netz_holen(const char* folge) {
  std::string grund;
  if (netz_lesen(!pcfg->listenseite.empty(), &grund)) return true;
  netz_fehler_zeile(grund, folge);
  return false;
}
