// The table of the outputs: each one's path, switch, hold and writer, and the
// console texts around writing it.
#include "report/ausgaben.h"

#include <iostream>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/replace_file.h"
#include "io/text.h"
#include "report/listenseite.h"
#include "report/report.h"
#include "run/run_state.h"
#include "store/netz.h"

namespace {

std::string htmlpfad() { return pcfg->htmlpfad; }
std::string seite() { return pfad_seite; }
std::string banfile_pfad() { return pfad_banfile; }

std::string listenseite_pfad() { return pcfg->listenseite; }

bool immer() { return true; }
bool mit_listenseite() { return !pcfg->listenseite.empty(); }
bool mit_html() { return htmlexist == 1; }
bool mit_statistik() { return pcfg->statistik; }

bool statistik_schreiben(std::string* /*grund*/) {
  statistik();
  return true;
}

// The copy needs the previous page readable, and its own target replaceable.
// The texts of the logs and the settings go to a terminal: shown defuses them.
std::string kopie_hindernis() {
  std::string page;
  std::string grund;
  if (datei_lesen(pfad_seite, &page, &grund) == eingabe::fehler)
    return "HTML-Kopie " + shown(pcfg->htmlpfad) + " kann nicht gemacht werden (" +
           std::string(pfad_seite) + ": " + grund + ")";
  if (!replace_possible(pcfg->htmlpfad, &grund))
    return "HTML-Kopie " + shown(pcfg->htmlpfad) + " kann nicht geschrieben werden (" + grund + ")";
  return {};
}

bool listenseite_schreiben(std::string* grund) { return listenseite(pcfg->listenseite, grund); }

void nichts() {}
void done() { std::cout << "done!" << std::endl; }
void done_und_leerzeile() { std::cout << "done!" << std::endl << std::endl; }

// Cheaters without an ID the server can ban are named by count, so that none
// is dropped in silence; so are those the unban list exempts, those the ban
// store has unbanned, the network's bans, and those the server's limit keeps out.
void banfile_done() {
  std::cout << "done!" << std::endl;
  if (const size_t n = ungebannte_cheater().size(); n > 0)
    std::cout << " -> " << n << " Cheater ohne gueltige ID nicht gebannt" << std::endl;
  if (const size_t n = entbannte_cheater().size(); n > 0)
    std::cout << " -> " << n << " Cheater laut ../pvunban.txt nicht gebannt" << std::endl;
  if (const size_t n = netz_entbannte_cheater().size(); n > 0)
    std::cout << " -> " << n << " Cheater laut Datenbank entbannt" << std::endl;
  const netzbans nb = banfile_netzbans();
  if (!nb.gebannt.empty())
    std::cout << " -> " << nb.gebannt.size() << " Cheater aus dem Netz gebannt" << std::endl;
  if (nb.ueber_grenze > 0)
    meldung(" -> ", "WARNUNG: " + std::to_string(nb.ueber_grenze) +
                        " Bans aus dem Netz ueber der Grenze des Servers (" +
                        std::to_string(netz_grenze) + ") nicht in " + pfad_banfile);
  std::cout << std::endl;
}

}  // namespace

const std::vector<ausgabe>& ausgaben() {
  static const std::vector<ausgabe> table = {
      {htmlpfad, mit_html, false, htmlcopy, kopie_hindernis, " -> HTML Copy aktiviert\n\n", " -> ",
       "", nichts},
      {seite, mit_html, true, htmfile, nullptr, " -> Erstelle HTM-Datei...", "", "", done},
      {nullptr, mit_statistik, false, statistik_schreiben, nullptr, "", "", "", nichts},
      {banfile_pfad, immer, true, banfile, nullptr, "\n -> Erstelle Ban-Datei...", "", "\n",
       banfile_done},
      // After the ban file: it lists what the ban file bans.
      {listenseite_pfad, mit_listenseite, true, listenseite_schreiben, nullptr,
       " -> Erstelle Listenseite...", "", "\n", done_und_leerzeile},
  };
  return table;
}
