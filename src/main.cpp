// The run driver: the phases of one run in their fixed order, the banner,
// the messages between the phases and the exit status.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "check/pruefung.h"
#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/sperre.h"
#include "live/live.h"
#include "rcon/rcon.h"
#include "registry/cheaterlist.h"
#include "registry/unbanlist.h"
#include "report/ausgaben.h"
#include "report/banplan.h"
#include "report/report.h"
#include "run/besitzer.h"
#include "run/options.h"
#include "run/pfade.h"
#include "run/prioritaet.h"
#include "run/run_state.h"
#include "scan/sweep.h"
#include "store/netz.h"

namespace {

void print_banner() {
  const char* frame = " +*************************************+ ";
  std::cout << std::endl;
  std::cout << frame << std::endl;
  std::cout << " ***     Pellmorvane by Torvelin     *** " << std::endl;
  std::cout << " ***      Version " << s_version << "  " << s_datum << "      *** " << std::endl;
  std::cout << " ***      Offizielle Homepage " << '@' << "      *** " << std::endl;
  std::cout << " ***  " << homepage_host << "  *** " << std::endl;
  std::cout << frame << std::endl;
  std::cout << std::endl << std::endl;
}

// As root, the run takes the rights of the server directory's owner before
// it reads or writes anything there. False, with the failure line printed,
// when it must not go on.
bool rechte_annehmen() {
  std::string grund;
  switch (besitzer_werden(&grund)) {
    case besitzerwechsel::verweigert:
      meldung(" -> ",
              "FEHLER: Serververzeichnis .. ist nicht nur fuer seinen Besitzer beschreibbar, kein "
              "Lauf als root (siehe readme.txt)");
      return false;
    case besitzerwechsel::logs_verweigert:
      meldung(" -> ",
              "FEHLER: Logverzeichnis . ist nicht nur fuer den Besitzer von .. beschreibbar, kein "
              "Lauf als root (siehe readme.txt)");
      return false;
    case besitzerwechsel::unbekannt:
    case besitzerwechsel::fehler:
      meldung(" -> ", "FEHLER: Rechte des Besitzers von .. nicht angenommen (" + grund + ")");
      return false;
    case besitzerwechsel::bleibt:
    case besitzerwechsel::gewechselt: break;
  }
  return true;
}

// Writes the outputs of the ban plan in the order of their table; for a
// store command (`nach_befehl`), those it writes again. A failed write is
// reported where it happens, with its reason; the later outputs are still
// attempted, and the run ends with status 2.
int ausgaben_schreiben(const banplan& plan, bool nach_befehl = false) {
  bool failed = false;
  for (const ausgabe& a : ausgaben()) {
    if (!a.an() || (nach_befehl && !a.nach_befehl)) continue;
    // A path of the program's own is no output: nothing is written there.
    if (const std::string eigen = eigene_datei(a); !eigen.empty()) {
      meldung(" -> ", "FEHLER: " + eigen);
      std::cout << std::endl;
      failed = true;
      continue;
    }
    std::cout << a.ansage;
    const bool gesperrt = a.sperrbar && !ausgaben_sperre.empty();
    std::string grund;
    if (!gesperrt && a.schreiben(plan, &grund)) {
      a.fertig(plan);
      continue;
    }
    meldung(a.fehler_vorn, "FEHLER: " + a.pfad() + " konnte nicht geschrieben werden (" +
                               (gesperrt ? ausgaben_sperre : grund) + ")");
    std::cout << a.fehler_hinten;
    failed = true;
  }
  return failed ? 2 : 0;
}

// The writer lock of the server directory, waited for at most 30 s. False,
// with the failure line printed, when another process held it all that time.
// A lock file that cannot be made (a directory not writable) leaves the
// outputs to fail with their own reasons.
bool sperre_halten(schreibsperre* s) {
  long halter = 0;
  std::string grund;
  if (sperre_nehmen(pfad_sperre, 30000, s, &halter, &grund) != sperrstand::belegt) return true;
  meldung(" -> ", std::string("FEHLER: ") + pfad_banfile + " gesperrt von " +
                      (halter > 0 ? "Prozess " + std::to_string(halter) : "einem anderen Prozess") +
                      " seit 30 s, nichts geschrieben");
  return false;
}

// A store command. In a server's log directory (`im_serververzeichnis`),
// one that changed the store (a ban or unban by hand, an import) ends as a
// run's write phase does: under the writer lock, the ban file is written
// again from its own part as it stands and the network's part from the
// store, so is the ban list page, and the push sends the ban file's changes
// and what waits in the outbox. Elsewhere it works on the store alone.
int befehl_lauf(bool im_serververzeichnis) {
  const int status = netz_befehl();
  const bool hand =
      befehl.was == storebefehl::art::bannen || befehl.was == storebefehl::art::entbannen;
  if (!im_serververzeichnis || (!hand && befehl.was != storebefehl::art::import)) return status;
  const bool bannen = befehl.was == storebefehl::art::bannen;
  // The store's decision for that ID stands, also where it held it already.
  const std::string id = status != 2 && hand && !befehl.werte.empty() ? befehl.werte[0] : "";
  // The store did not take the command, or cannot be read now: nothing is
  // written again; a ban or unban by hand still sends what waits.
  const bool gelesen =
      status != 2 &&
      netz_holen((std::string(", ") + pfad_banfile + " nicht neu geschrieben").c_str());
  schreibsperre sperre;
  if (!gelesen) {
    if (!hand || pcfg->rcon.empty()) return 2;
    if (!sperre_halten(&sperre)) return 2;
    rcon_ausgang_senden(false, id, bannen);
    sperre_freigeben(&sperre);
    return 2;
  }
  if (!sperre_halten(&sperre)) return 2;
  std::string alt, grund;
  const eingabe e = datei_lesen(pfad_banfile, &alt, &grund);
  if (e != eingabe::gelesen && e != eingabe::fehlt) {
    // Without the old ban file this server's own bans would be lost: it stays.
    meldung(" -> ", std::string("FEHLER: ") + pfad_banfile + " kann nicht gelesen werden (" +
                        grund + "), nicht neu geschrieben");
    if (hand) rcon_ausgang_senden(true, id, bannen);
    sperre_freigeben(&sperre);
    return 2;
  }
  if (e == eingabe::fehlt) alt.clear();
  eigenes_vom_letzten_lauf(alt);
  const banplan plan = banplan_machen();
  const int geschrieben = ausgaben_schreiben(plan, true);
  const int push = rcon_nach_befehl(alt, banfile_nachher(alt), id, bannen);
  sperre_freigeben(&sperre);
  return geschrieben != 0 ? 2 : status != 0 ? status : push;
}

// The ban file as it stands, read under the writer lock: it holds every ban
// live mode appended until now, which the new one keeps. None when it cannot
// be read; without it, a run whose store could not be reached would lose the
// network's bans, so the outputs stay as they are then.
std::optional<std::string> alte_banfile(bool netz_ok) {
  std::string bytes, grund;
  const eingabe e = datei_lesen(pfad_banfile, &bytes, &grund);
  if (e == eingabe::gelesen || e == eingabe::fehlt) return bytes;
  if (!netz_ok && ausgaben_sperre.empty())
    ausgaben_sperre = std::string(pfad_banfile) + ": " + grund;
  return std::nullopt;
}

// The write phase of a run, under the writer lock from reading the old ban
// file to the last replacement: the old file read, the ban plan made once,
// the outputs written from it, and the push of the changes between the ban
// file the outputs replaced and the one they left.
int schreibphase(bool netz_ok) {
  schreibsperre sperre;
  if (!sperre_halten(&sperre)) return 2;
  const std::optional<std::string> vorher = alte_banfile(netz_ok);
  if (!netz_ok && vorher) netz_vom_letzten_lauf(*vorher);
  if (vorher) banfile_live_behalten(*vorher);
  const banplan plan = banplan_machen();
  const int status = ausgaben_schreiben(plan);
  const int push = rcon_nach_lauf(vorher, vorher ? banfile_nachher(*vorher) : std::string_view());
  sperre_freigeben(&sperre);
  return status != 0 || !netz_ok ? 2 : push;
}

}  // namespace

int main(int argc, char** argv) {
  pcfg->debug = false;
  pcfg->statistik = true;
  for (int m = 1; m <= 12; ++m) {
    monate[m] = 0;
    tage[m] = 0;
  }

  if (argc > 1 && first_pass(argc, argv)) {
    help_out(argv[0]);
    return 0;
  }

  // The commands on the ban store print only what they answer.
  const bool store_befehl = befehl.was != storebefehl::art::keiner;
  if (!store_befehl) print_banner();
  netz_benutzer_merken();

  if (!rechte_annehmen()) return 2;

  const bool konfig = config_readable();
  if (store_befehl) {
    if (konfig) loadvalues();
    second_pass(argc, argv);
    // Without a configuration, a store command needs the store named by -datenbank.
    if (konfig || !pcfg->datenbank.empty()) return befehl_lauf(konfig);
  }
  if (!konfig) {
    meldung(" -> ", "Keine Config file gefunden, bitte anlegen (siehe readme.txt)");
    return 1;
  }
  std::cout << " Config file gefunden, lade ..." << std::endl;
  loadvalues();
  std::cout << std::endl << std::endl;

  std::vector<std::string> argumente;
  if (argc > 1) argumente = second_pass(argc, argv);
  // A ban store records each cheater's last violation too, and so does the
  // ban list page show it.
  letzte_sichtungen = !pcfg->datenbank.empty() || !pcfg->listenseite.empty();

  printcfg();
  std::cout << std::endl;
  printwarnungen(argumente);

  // Live mode reads the servers' log stream instead of the day logs.
  if (livemodus != 0) return live(livemodus);

  // The sweep and what follows it yield to a game server on the same host.
  prioritaet_senken();
  // From the sweep on, progress shows at once.
  std::cout << std::unitbuf;
  logcheck();

  // An unban list that cannot be read keeps both outputs as they are: written
  // without it, the ban file would ban the exempted players again.
  if (std::string grund; !unbanlist_load(&grund) && ausgaben_sperre.empty())
    ausgaben_sperre = pfad_unban + std::string(": ") + grund;

  // A check run ends here, before anything is written.
  if (pruefen) return pruefung();

  // A ban store that cannot be reached ends the run with status 2 too; the
  // outputs then keep the network's part of the previous ones. The store is
  // talked to before the writer lock is taken.
  const bool netz_ok = netz_phase();
  return schreibphase(netz_ok);
}
