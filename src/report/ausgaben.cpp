// The table of the outputs: each one's path, switch, hold and writer, and the
// console texts around writing it.
#include "report/ausgaben.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string_view>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/replace_file.h"
#include "io/text.h"
#include "report/banplan.h"
#include "report/listenseite.h"
#include "report/report.h"
#include "run/datenbankwert.h"
#include "run/pfade.h"
#include "run/run_state.h"
#include "scan/daylog.h"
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

bool statistik_schreiben(const banplan& /*plan*/, std::string* /*grund*/) {
  statistik();
  return true;
}
bool kopie_schreiben(const banplan& /*plan*/, std::string* grund) { return htmlcopy(grund); }
bool seite_schreiben(const banplan& /*plan*/, std::string* grund) { return htmfile(grund); }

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

bool listenseite_schreiben(const banplan& plan, std::string* grund) {
  return listenseite(plan, pcfg->listenseite, grund);
}

void nichts(const banplan& /*plan*/) {}
void done(const banplan& /*plan*/) { std::cout << "done!" << std::endl; }
void done_und_leerzeile(const banplan& /*plan*/) { std::cout << "done!" << std::endl << std::endl; }

// Cheaters without an ID the server can ban are named by count, so that none
// is dropped in silence; so are those the unban list exempts, those the ban
// store has unbanned, the network's bans, and those the server's limit keeps out.
void banfile_done(const banplan& plan) {
  std::cout << "done!" << std::endl;
  if (const size_t n = plan_records(plan, urteil::ungueltig).size(); n > 0)
    std::cout << " -> " << n << " Cheater ohne gueltige ID nicht gebannt" << std::endl;
  if (const size_t n = plan_records(plan, urteil::entbannt).size(); n > 0)
    std::cout << " -> " << n << " Cheater laut " << pfad_unban << " nicht gebannt" << std::endl;
  if (const size_t n = plan_records(plan, urteil::netz_entbannt).size(); n > 0)
    std::cout << " -> " << n << " Cheater laut Datenbank entbannt" << std::endl;
  if (!plan.netz.empty())
    std::cout << " -> " << plan.netz.size() << " Cheater aus dem Netz gebannt" << std::endl;
  if (plan.ueber_grenze > 0)
    meldung(" -> ", "WARNUNG: " + std::to_string(plan.ueber_grenze) +
                        " Bans aus dem Netz ueber der Grenze des Servers (" +
                        std::to_string(netz_grenze) + ") nicht in " + pfad_banfile);
  std::cout << std::endl;
}

// Where a path leads: the file it names, when it is there; its directory and
// its name in it, for a file not made yet; and its name made absolute and
// plain, for a directory not there either. Links are followed as the
// replacement of an output follows them.
struct ort {
  bool da = false;
  dev_t dev = 0;
  ino_t ino = 0;
  nlink_t namen = 0;  // how many names the file has
  bool dir_da = false;
  dev_t dir_dev = 0;
  ino_t dir_ino = 0;
  std::string name;
  std::string absolut;
};

// The path with "." and ".." taken out and each '/' single, from the root.
std::string schlicht(const std::string& pfad) {
  std::string voll = pfad;
  if (!pfad.starts_with('/')) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) voll = std::string(cwd) + "/" + pfad;
  }
  std::vector<std::string_view> teile;
  std::string_view rest = voll;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view teil = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (teil.empty() || teil == ".") continue;
    if (teil == "..") {
      if (!teile.empty()) teile.pop_back();
      continue;
    }
    teile.push_back(teil);
  }
  std::string out;
  for (std::string_view t : teile) (out += '/') += t;
  return out.empty() ? "/" : out;
}

ort ort_von(const std::string& pfad) {
  const std::string ziel = replace_ziel(pfad);
  ort o;
  struct stat st;
  if (stat(ziel.c_str(), &st) == 0) {
    o.da = true;
    o.dev = st.st_dev;
    o.ino = st.st_ino;
    o.namen = st.st_nlink;
  }
  const size_t slash = ziel.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : ziel.substr(0, slash);
  o.name = slash == std::string::npos ? ziel : ziel.substr(slash + 1);
  if (stat(dir.c_str(), &st) == 0) {
    o.dir_da = true;
    o.dir_dev = st.st_dev;
    o.dir_ino = st.st_ino;
  }
  o.absolut = schlicht(ziel);
  return o;
}

bool derselbe(const ort& a, const ort& b) {
  if (a.da && b.da) return a.dev == b.dev && a.ino == b.ino;
  if (a.dir_da && b.dir_da)
    return a.dir_dev == b.dir_dev && a.dir_ino == b.dir_ino && a.name == b.name;
  return a.absolut == b.absolut;
}

// A day log: a name of the naming scheme in the log directory, or, for a file
// with more than one name, another name of a day log there.
bool tageslog(const ort& o) {
  struct stat logs;
  if (stat(".", &logs) != 0) return false;
  int m, t, z;
  if (o.dir_da && o.dir_dev == logs.st_dev && o.dir_ino == logs.st_ino &&
      daylog_parse(o.name, &m, &t, &z))
    return true;
  if (!o.da || o.dev != logs.st_dev || o.namen < 2) return false;
  DIR* d = opendir(".");
  if (d == nullptr) return false;
  bool gefunden = false;
  struct stat st;
  while (const dirent* e = readdir(d)) {
    if (!daylog_parse(e->d_name, &m, &t, &z)) continue;
    if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && st.st_dev == o.dev && st.st_ino == o.ino) {
      gefunden = true;
      break;
    }
  }
  closedir(d);
  return gefunden;
}

// The files of the program that an output set by the operator must not be,
// as paths from the log directory.
std::vector<std::string> eigene_dateien(const ausgabe& a) {
  std::vector<std::string> pfade = {pfad_banfile, pfad_seite,      pfad_config,
                                    pfad_unban,   pfad_rcon_offen, pfad_sperre};
  if (const std::string& db = pcfg->datenbank; !db.empty() && !pg_uri(db))
    for (const char* anhang : {"", "-wal", "-shm", "-journal"}) pfade.push_back(db + anhang);
  if (!pcfg->rconpasswortdatei.empty()) pfade.push_back(pcfg->rconpasswortdatei);
  // The two outputs that the operator names must not be one file either.
  for (const ausgabe& b : ausgaben())
    if (b.schluessel != nullptr && &b != &a && b.an()) pfade.push_back(b.pfad());
  return pfade;
}

}  // namespace

std::string eigene_datei(const ausgabe& a) {
  if (a.schluessel == nullptr) return {};
  const std::string pfad = a.pfad();
  const ort o = ort_von(pfad);
  bool eigen = tageslog(o);
  for (const std::string& p : eigene_dateien(a)) eigen = eigen || derselbe(o, ort_von(p));
  if (!eigen) return {};
  return std::string(a.schluessel) + " " + shown(pfad) + " ist eine Datei des Programms";
}

const std::vector<ausgabe>& ausgaben() {
  static const std::vector<ausgabe> table = {
      {htmlpfad, mit_html, false, kopie_schreiben, kopie_hindernis, " -> HTML Copy aktiviert\n\n",
       " -> ", "", nichts, "htmlpfad"},
      {seite, mit_html, true, seite_schreiben, nullptr, " -> Erstelle HTM-Datei...", "", "", done},
      {nullptr, mit_statistik, false, statistik_schreiben, nullptr, "", "", "", nichts},
      {banfile_pfad, immer, true, banfile, nullptr, "\n -> Erstelle Ban-Datei...", "", "\n",
       banfile_done, nullptr, true},
      // After the ban file: it lists what the ban file bans.
      {listenseite_pfad, mit_listenseite, true, listenseite_schreiben, nullptr,
       " -> Erstelle Listenseite...", "", "\n", done_und_leerzeile, "listenseite", true},
  };
  return table;
}
