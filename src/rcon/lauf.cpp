// The push after a run: which commands the new ban file asks for, and their
// sending to every configured server with one console line each.
#include <iostream>
#include <unordered_set>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/text.h"
#include "rcon/rcon.h"
#include "registry/playerid.h"
#include "registry/unbanlist.h"
#include "report/ausgaben.h"
#include "report/report.h"
#include "run/run_state.h"

std::vector<std::string> rcon_befehle(std::string_view alt, std::string_view neu,
                                      bool (*aufgehoben)(std::string_view id)) {
  const std::vector<std::string> alte = banfile_ids(alt);
  const std::vector<std::string> neue = banfile_ids(neu);
  const std::vector<std::string> hebt_auf = banfile_removeids(neu);
  const std::unordered_set<std::string_view> in_alte(alte.begin(), alte.end());
  const std::unordered_set<std::string_view> in_neue(neue.begin(), neue.end());
  const std::unordered_set<std::string_view> aufgehoben_neu(hebt_auf.begin(), hebt_auf.end());
  std::vector<std::string> out;
  std::unordered_set<std::string_view> gesehen;
  for (const std::string& id : neue)
    if (gueltige_id(id) && !in_alte.contains(id) && gesehen.insert(id).second)
      out.push_back("banid 0 " + id + " kick");
  for (const std::string& id : alte)
    if (gueltige_id(id) && !in_neue.contains(id) &&
        (aufgehoben_neu.contains(id) || aufgehoben(id)) && gesehen.insert(id).second)
      out.push_back("removeid " + id);
  return out;
}

bool rcon_aufgehoben(std::string_view id) { return entbannt(id); }

std::string rconpasswort_fehler(const std::string& grund) {
  if (pcfg->rconpasswortdatei.empty())
    return "keine RCON-Passwortdatei (rconpasswortdatei fehlt in ../pvconfig.txt)";
  return "RCON-Passwortdatei " + shown(pcfg->rconpasswortdatei) + " unbrauchbar (" + grund + ")";
}

namespace {

std::string jetzige_banfile() {
  std::string bytes;
  std::string grund;
  datei_lesen(pfad_banfile, &bytes, &grund);
  return bytes;
}

}  // namespace

std::optional<std::string> rcon_vor_lauf() {
  std::string bytes;
  std::string grund;
  if (pcfg->rcon.empty()) return bytes;
  const eingabe e = datei_lesen(pfad_banfile, &bytes, &grund);
  if (e == eingabe::gelesen || e == eingabe::fehlt) return bytes;
  return std::nullopt;
}

int rcon_nach_lauf(const std::optional<std::string>& alt) {
  if (pcfg->rcon.empty()) return 0;
  std::string pw;
  std::string grund;
  if (!rconpasswort_laden(pcfg->rconpasswortdatei, &pw, &grund)) {
    meldung(" -> ", "FEHLER: " + rconpasswort_fehler(grund) + ", nichts gesendet");
    return 2;
  }
  if (pcfg->debug) std::cout << " -DEBUG- RCON-Passwort : <verborgen>" << std::endl;
  if (!alt) {
    for (const rconziel& z : pcfg->rcon)
      meldung(" -> ", "FEHLER: RCON " + rconziel_name(z) + " (" + pfad_banfile +
                          " war nicht lesbar, kein Vergleich)");
    return 2;
  }
  const std::vector<std::string> befehle = rcon_befehle(*alt, jetzige_banfile(), rcon_aufgehoben);
  if (pcfg->debug)
    for (const std::string& b : befehle) std::cout << " -DEBUG- RCON : " << b << std::endl;
  std::vector<rconergebnis> erg(pcfg->rcon.size());
  if (!befehle.empty()) erg = rcon_senden(pcfg->rcon, pw, befehle, rcon_laufoptionen());
  int status = 0;
  for (size_t i = 0; i < erg.size(); ++i) {
    const std::string name = rconziel_name(pcfg->rcon[i]);
    if (befehle.empty() || erg[i].ok) {
      std::cout << " -> RCON " << name << ": " << erg[i].gesendet << " gesendet" << std::endl;
    } else {
      meldung(" -> ", "FEHLER: RCON " + name + " (" + erg[i].grund + ")");
      status = 2;
    }
  }
  return status;
}

void rcon_vorschau(std::string_view alt, std::string_view neu) {
  if (pcfg->rcon.empty()) return;
  const std::vector<std::string> befehle = rcon_befehle(alt, neu, rcon_aufgehoben);
  for (const rconziel& z : pcfg->rcon)
    std::cout << " -> RCON " << rconziel_name(z) << ": " << befehle.size()
              << " wuerden gesendet, es wird nichts gesendet" << std::endl;
  for (const std::string& b : befehle) std::cout << " --> " << b << std::endl;
}

std::vector<std::string> rcon_befunde() {
  std::vector<std::string> out;
  if (pcfg->rcon.empty()) return out;
  std::string pw;
  std::string grund;
  if (!rconpasswort_laden(pcfg->rconpasswortdatei, &pw, &grund))
    out.push_back(rconpasswort_fehler(grund));
  return out;
}
