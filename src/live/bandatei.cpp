// Live mode's writes of ../pvban.cfg: the bans of a window of 100 ms go into
// one replacement, made under the writer lock from the file as it is then, so
// that a ban costs one append however large the file has grown, and neither a
// run nor live mode replaces the file from a stale copy of the other's.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/replace_file.h"
#include "io/sperre.h"
#include "live/livemodus.h"
#include "report/report.h"
#include "run/pfade.h"
#include "store/netz.h"

dateistempel stempel_von(const char* pfad) {
  struct stat st {};
  dateistempel s;
  if (::stat(pfad, &st) != 0) return s;
  s.da = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.groesse = st.st_size;
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

namespace {

// One line of `bytes` from `at`: its text without the line end, and where the
// next begins.
std::string_view zeile_ab(std::string_view bytes, size_t at, size_t* weiter) {
  const size_t ende = bytes.find('\n', at);
  *weiter = ende == std::string_view::npos ? bytes.size() : ende + 1;
  std::string_view z =
      bytes.substr(at, (ende == std::string_view::npos ? bytes.size() : ende) - at);
  if (z.ends_with('\r')) z.remove_suffix(1);
  return z;
}

// Whether a comment line is that of a network ban ("... - Server: <name>")
// rather than of an own record ("... - Logname: <log>"). The last field
// decides, so that no nick can make an own record look like one.
bool netz_kommentar(std::string_view z) {
  if (!z.starts_with("//")) return false;
  const size_t server = z.rfind(" - Server: ");
  const size_t log = z.rfind(" - Logname: ");
  return server != std::string_view::npos && (log == std::string_view::npos || server > log);
}

}  // namespace

std::string bandatei_anhaengen(std::string_view bytes, const std::vector<dateieintrag*>& neu,
                               size_t* verdraengt) {
  // The IDs it bans, and how many of its bans came from the network.
  std::unordered_set<std::string_view> ids;
  size_t bans = 0, netzbans = 0;
  std::string_view vorige;
  for (size_t at = 0, weiter = 0; at < bytes.size(); at = weiter) {
    const std::string_view z = zeile_ab(bytes, at, &weiter);
    if (z.starts_with(banfile_dauerbann)) {
      ++bans;
      ids.insert(z.substr(banfile_dauerbann.size()));
      if (netz_kommentar(vorige)) ++netzbans;
    }
    vorige = z;
  }
  // The new bans in order; those past the limit make room by pushing out
  // the network's oldest, then find none.
  std::vector<dateieintrag*> rein;
  std::unordered_set<std::string_view> dazu;
  for (dateieintrag* e : neu) {
    if (ids.contains(e->f.id) || dazu.contains(e->f.id)) {
      e->urteil = dateiurteil::schon_da;
      continue;
    }
    dazu.insert(e->f.id);
    rein.push_back(e);
  }
  const size_t platz = bans >= netz_grenze ? 0 : netz_grenze - bans;
  size_t weg = 0;
  if (rein.size() > platz) weg = std::min(rein.size() - platz, netzbans);
  *verdraengt = weg;
  for (size_t i = platz + weg; i < rein.size(); ++i) rein[i]->urteil = dateiurteil::voll;
  if (rein.size() > platz + weg) rein.resize(platz + weg);

  std::string out;
  out.reserve(bytes.size() + rein.size() * 96);
  if (weg == 0) {
    out.assign(bytes);
  } else {
    // Without the first `weg` network entries: comment, ban line and the
    // empty line after them.
    size_t uebrig = weg;
    for (size_t at = 0, weiter = 0; at < bytes.size(); at = weiter) {
      const std::string_view z = zeile_ab(bytes, at, &weiter);
      size_t w2 = weiter;
      if (uebrig > 0 && netz_kommentar(z) && weiter < bytes.size() &&
          zeile_ab(bytes, weiter, &w2).starts_with(banfile_dauerbann)) {
        --uebrig;
        size_t w3 = w2;
        if (w2 < bytes.size() && zeile_ab(bytes, w2, &w3).empty()) w2 = w3;
        weiter = w2;
        continue;
      }
      out.append(bytes.substr(at, weiter - at));
    }
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  for (dateieintrag* e : rein) {
    banfile_eintrag(out, e->f.datum, e->f.nick, "live", e->f.id);
    e->urteil = dateiurteil::angehaengt;
  }
  return out;
}

liveuhr::time_point bandatei_faellig(const bandatei& b) {
  if (b.warten.empty()) return liveuhr::time_point::max();
  return b.zuletzt == liveuhr::time_point{} ? liveuhr::time_point{} : b.zuletzt + datei_fenster;
}

namespace {

void alle_fehler(bandatei& b, const std::string& grund) {
  for (dateieintrag* e : b.warten) {
    e->urteil = dateiurteil::fehler;
    e->grund = grund;
  }
  b.warten.clear();
}

}  // namespace

bool bandatei_schreiben(bandatei& b, liveuhr::time_point jetzt) {
  if (b.warten.empty() || jetzt < bandatei_faellig(b)) return false;
  b.zuletzt = jetzt;
  schreibsperre sp;
  long halter = 0;
  std::string grund;
  switch (sperre_nehmen(pfad_sperre, 0, &sp, &halter, &grund)) {
    case sperrstand::belegt:
      // Another writer holds it: the bans wait for a later window.
      if (b.belegt_seit == liveuhr::time_point{}) b.belegt_seit = jetzt;
      if (!b.belegt_gesagt && jetzt - b.belegt_seit >= sperre_geduld) {
        b.belegt_gesagt = true;
        meldung(" -> ", std::string("WARNUNG: ") + pfad_sperre + " seit " +
                            std::to_string(sperre_geduld.count()) + " s gehalten" +
                            (halter > 0 ? " (Prozess " + std::to_string(halter) + ")" : "") +
                            ", die Live-Banns warten auf " + pfad_banfile);
      }
      return false;
    case sperrstand::fehler: alle_fehler(b, std::string(pfad_sperre) + ": " + grund); return true;
    case sperrstand::genommen: break;
  }
  b.belegt_seit = {};
  b.belegt_gesagt = false;
  std::string bytes;
  const eingabe e = datei_lesen(pfad_banfile, &bytes, &grund);
  if (e == eingabe::keine_datei || e == eingabe::fehler) {
    sperre_freigeben(&sp);
    alle_fehler(b, grund);
    return true;
  }
  size_t verdraengt = 0;
  const std::string neu = bandatei_anhaengen(bytes, b.warten, &verdraengt);
  const bool ok = neu == bytes || replace_file(pfad_banfile, neu, &grund);
  b.geschrieben = stempel_von(pfad_banfile);
  sperre_freigeben(&sp);
  bool voll = verdraengt > 0;
  for (dateieintrag* x : b.warten) {
    voll = voll || x->urteil == dateiurteil::voll;
    if (!ok && x->urteil == dateiurteil::angehaengt) {
      x->urteil = dateiurteil::fehler;
      x->grund = grund;
    }
  }
  b.warten.clear();
  if (voll && !b.grenze_gesagt) {
    b.grenze_gesagt = true;
    meldung(" -> ", "WARNUNG: Bans ueber der Grenze des Servers (" + std::to_string(netz_grenze) +
                        ") nicht in " + pfad_banfile +
                        ": Live-Banns verdraengen die aeltesten aus dem Netz, dann keine mehr");
  }
  return true;
}

std::vector<bannaenderung> bandatei_vermerke(std::string_view bytes) {
  std::vector<bannaenderung> out;
  std::string_view vorige;
  for (size_t at = 0, weiter = 0; at < bytes.size(); at = weiter) {
    const std::string_view z = zeile_ab(bytes, at, &weiter);
    if (z.starts_with(banfile_dauerbann)) {
      bannaenderung b;
      b.id = z.substr(banfile_dauerbann.size());
      // "//<date> - Nickname: <nick> - Logname: <log>" or "... - Server: <server>";
      // the last field decides, as netz_kommentar says.
      if (vorige.starts_with("//")) {
        const size_t nick = vorige.find(" - Nickname: ");
        b.seit = vorige.substr(2, nick == std::string_view::npos ? 0 : nick - 2);
        const bool netz = netz_kommentar(vorige);
        const std::string_view feld = netz ? " - Server: " : " - Logname: ";
        if (const size_t f = vorige.rfind(feld); f != std::string_view::npos)
          b.grund =
              std::string(netz ? "Server " : "") + std::string(vorige.substr(f + feld.size()));
      }
      out.push_back(std::move(b));
    }
    vorige = z;
  }
  return out;
}
