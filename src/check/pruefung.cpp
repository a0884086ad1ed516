// The check run: findings about the configuration, the outputs, the day logs
// and the records the ban file leaves out, then the ban file's changes.
#include "check/pruefung.h"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/eingabe.h"
#include "io/replace_file.h"
#include "io/text.h"
#include "rcon/rcon.h"
#include "registry/cheaterlist.h"
#include "registry/playerid.h"
#include "registry/unbanlist.h"
#include "report/ausgaben.h"
#include "report/banplan.h"
#include "report/report.h"
#include "run/datenbankwert.h"
#include "run/pfade.h"
#include "run/run_state.h"
#include "scan/sweep.h"
#include "scan/unreached.h"
#include "store/netz.h"

namespace {

std::string quoted(std::string_view s) { return '"' + shown(s) + '"'; }

std::string cfg_befund(const cfghinweis& h) {
  if (h.was != cfghinweis::art::wert_unbrauchbar) return setzt_nichts(h);
  const std::string wo = pfad_config + std::string(" Zeile ") + std::to_string(h.zeile);
  const std::string was = wo + ": " + h.schluessel + " " + quoted(h.wert);
  if (h.schluessel == "rcon")
    return was + " wird verworfen (erwartet: <host>:<port> hl oder <host>:<port> source)";
  if (h.schluessel == "rcontimeout")
    return was + " wird verworfen (erwartet: Sekunden von 1 bis 3600, es gilt 30)";
  if (h.schluessel == "rconpasswortdatei" || h.schluessel == "livebind" ||
      h.schluessel == "logsecret")
    return was + " ist leer (wird ignoriert)";
  if (h.schluessel == "prioritaet") return was + " ist weder normal noch niedrig (es gilt niedrig)";
  if (h.schluessel == "htmlpfad")
    return was + " wird verworfen (der Pfad muss mit \"/\" beginnen und mit \"/\" enden)";
  if (h.schluessel == "schriftfett") return was + " ist weder ja noch nein (gilt als nein)";
  return was + " ist weder ja noch nein (wird ignoriert)";
}

// The outputs that a run with these settings would fail to write.
void ausgaben_befunde(std::vector<std::string>* befunde) {
  for (const ausgabe& a : ausgaben()) {
    if (a.pfad == nullptr || !a.an()) continue;
    std::string grund;
    if (std::string e = eigene_datei(a); !e.empty())
      befunde->push_back(std::move(e));
    else if (a.sperrbar && !ausgaben_sperre.empty())
      befunde->push_back(a.pfad() + " kann nicht geschrieben werden (" + ausgaben_sperre + ")");
    else if (a.hindernis != nullptr) {
      if (std::string h = a.hindernis(); !h.empty()) befunde->push_back(h);
    } else if (!replace_possible(a.pfad(), &grund))
      befunde->push_back(a.pfad() + " kann nicht geschrieben werden (" + grund + ")");
  }
}

// A name the sweep tried but could not open is listed in the directory all
// the same: a symbolic link to nothing, or a log removed while the sweep ran.
std::string nicht_geoeffnet(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "symbolischer Link ohne Ziel"
                                                              : "beim Oeffnen nicht gefunden";
}

// The day logs that the sweep did not read: those it never tried or could not
// open, and those it could not read whole, by name.
void log_befunde(std::vector<std::string>* befunde) {
  std::vector<std::pair<std::string, std::string>> logs;
  for (const unerreicht& u : unerreichte_logs(sweep_entries(), sweep_gefunden))
    logs.emplace_back(
        u.name, u.name + " wird nie gelesen: " + (u.versucht ? nicht_geoeffnet(u.name) : u.grund));
  for (const unlesbar& u : unlesbare_logs())
    logs.emplace_back(u.name, u.name + " nicht lesbar (" + u.grund + ")");
  std::stable_sort(logs.begin(), logs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& l : logs) befunde->push_back(std::move(l.second));
}

// A listed text that no ban file can hold exempts nobody: the player it was
// meant for would be banned all the same (a comment behind the ID, a typo).
void unban_befunde(std::vector<std::string>* befunde) {
  for (const unbaneintrag& e : unbanlist_gelesen())
    if (!gueltige_id(e.id))
      befunde->push_back(pfad_unban + std::string(" Zeile ") + std::to_string(e.zeile) + ": " +
                         quoted(e.id) + " ist keine WonID und keine Steam-ID");
}

// The ban store must be reachable with a schema this program reads; its bans
// then go into the comparison as a run would write them. Nothing is written.
void store_befunde(std::vector<std::string>* befunde) {
  std::string grund, pfad;
  if (netz_lesen(false, &grund)) return;
  if (store_keine_datei_pfad(grund, &pfad))
    befunde->push_back("Datenbank " + quoted(pfad) + " ist keine Datei");
  else if (!grund.empty())
    befunde->push_back("Datenbank " + quoted(passwort_verdeckt(pcfg->datenbank)) +
                       " nicht erreichbar (" + shown(grund) + ")");
}

// Records the ban file leaves out on purpose: information, no finding.
void record_hinweise(const banplan& plan, std::vector<std::string>* hinweise) {
  for (const cheater* c : plan_records(plan, urteil::ungueltig))
    hinweise->push_back("Cheater " + quoted(c->nick) + " mit ID " + quoted(c->wonid) +
                        " kommt nicht in die Ban-Datei (keine gueltige ID)");
  for (const cheater* c : plan_records(plan, urteil::entbannt))
    hinweise->push_back("Cheater " + quoted(c->nick) + " mit ID " + quoted(c->wonid) +
                        " kommt nicht in die Ban-Datei (steht in " + pfad_unban + ")");
}

// The current ban file that the comparison reads. A run would write none
// while a log is incomplete; one that cannot be read is named instead.
struct altstand {
  bool vergleichbar = false;
  std::string bytes;
  std::string ohne;  // the console line when there is no comparison
};
altstand alt_lesen() {
  altstand a;
  if (!unlesbare_logs().empty()) {
    a.ohne = " -> Logs unvollstaendig, kein Vergleich";
    return a;
  }
  std::string grund;
  const eingabe e = datei_lesen(pfad_banfile, &a.bytes, &grund);
  if (e == eingabe::fehler || e == eingabe::keine_datei) {
    a.ohne = std::string(" -> ") + pfad_banfile + " kann nicht gelesen werden (" + grund +
             "), kein Vergleich";
    return a;
  }
  a.vergleichbar = true;
  return a;
}

// The ban file's changes against the current one, as information.
void vergleich(const banplan& plan, const altstand& a) {
  std::cout << std::endl;
  if (!a.vergleichbar) {
    std::cout << a.ohne << std::endl;
    return;
  }
  const std::string& bytes = a.bytes;
  const std::string neu = banfile_text(plan);
  const std::vector<std::string> alte = banfile_ids(bytes);
  const std::vector<std::string> neue = banfile_ids(neu);
  const std::unordered_set<std::string_view> in_alte(alte.begin(), alte.end());
  const std::unordered_set<std::string_view> in_neue(neue.begin(), neue.end());
  std::vector<std::string> dazu;
  std::vector<std::string_view> dazu_nick;
  std::vector<std::string> weg;
  // The ban file holds its own records in list order, so one walk along the
  // list finds the record of every new ID; the network's bans follow them.
  size_t c = 0;
  size_t n = 0;
  for (const std::string& id : neue) {
    while (c < plan.records.size() && plan.records[c].c->wonid != id) ++c;
    std::string_view nick;
    if (c < plan.records.size()) {
      nick = plan.records[c].c->nick;
    } else {
      // Live mode's kept bans come between the two and are in no list.
      size_t m = n;
      while (m < plan.netz.size() && plan.netz[m]->id != id) ++m;
      if (m < plan.netz.size()) nick = plan.netz[n = m]->nick;
    }
    if (!in_alte.contains(id)) {
      dazu.push_back(id);
      dazu_nick.push_back(nick);
    }
  }
  for (const std::string& id : alte)
    if (!in_neue.contains(id)) weg.push_back(id);
  std::cout << " -> Ban-Datei gegenueber " << pfad_banfile << ": " << dazu.size() << " neu, "
            << weg.size() << " entfernt" << std::endl;
  for (size_t i = 0; i < dazu.size(); ++i)
    std::cout << " --> neu: " << shown(dazu[i]) << " (" << shown(dazu_nick[i]) << ")" << std::endl;
  for (const std::string& id : weg) std::cout << " --> entfernt: " << shown(id) << std::endl;
  rcon_vorschau(bytes, neu);
}

}  // namespace

int pruefung() {
  std::vector<std::string> befunde;
  befunde.reserve(cfghinweise.size());
  for (const cfghinweis& h : cfghinweise) befunde.push_back(cfg_befund(h));
  ausgaben_befunde(&befunde);
  log_befunde(&befunde);
  unban_befunde(&befunde);
  store_befunde(&befunde);
  // The plan a run would write now, with the live bans of the current ban
  // file kept as a run keeps them.
  const altstand alt = alt_lesen();
  if (alt.vergleichbar) banfile_live_behalten(alt.bytes);
  const banplan plan = banplan_machen();
  std::vector<std::string> hinweise;
  record_hinweise(plan, &hinweise);
  for (std::string& b : rcon_befunde()) befunde.push_back(std::move(b));

  std::cout << std::endl << " -> Pruefung, es wird nichts geschrieben:" << std::endl;
  for (const std::string& b : befunde) std::cout << " --> " << b << std::endl;
  if (befunde.empty())
    std::cout << " -> keine Befunde" << std::endl;
  else
    std::cout << " -> " << befunde.size() << (befunde.size() == 1 ? " Befund" : " Befunde")
              << std::endl;
  if (!hinweise.empty()) {
    std::cout << std::endl << " -> Zur Information, kein Befund:" << std::endl;
    for (const std::string& h : hinweise) std::cout << " --> " << h << std::endl;
  }
  vergleich(plan, alt);
  rcon_ausgang_zeigen();
  std::cout << std::endl;
  return befunde.empty() ? 0 : 3;
}
