// The ban file ../pvban.cfg: for every distinct cheater with a WON ID or a Steam
// ID a comment line and a ban command for the server, in the order of detection.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "io/eingabe.h"
#include "io/replace_file.h"
#include "io/text.h"
#include "registry/playerid.h"
#include "registry/unbanlist.h"
#include "report/banplan.h"
#include "report/listenseite.h"
#include "report/report.h"
#include "run/pfade.h"
#include "run/run_state.h"
#include "store/netz.h"

namespace {

// The other lines of the ban file: a ban for a time, and the lifting of a ban.
constexpr std::string_view zeitbann = "banid ";
constexpr std::string_view entbann = "removeid ";
// The comment lines of a lifted ban: lifted by the ban store, or by the
// unban list.
constexpr std::string_view netz_vermerk = "aufgehoben laut Datenbank";
const std::string unban_vermerk = std::string("aufgehoben laut ") + pfad_unban;

// The comment line is one line of C text to the server: a line break would end
// it, a NUL would end the whole file there and drop every later ban, and the
// server's console splits a line into commands at every ';', even inside a
// "//" comment. So control bytes become '?' and ';' becomes ','; nothing a
// player puts in a nick can keep a cheater out of the file.
void append_defused(std::string& out, std::string_view s) {
  for (char c : s) {
    out += c == ';' ? ',' : defused(c);
  }
}

// The verdict on a record, in the order the rules take it: a valid ID first,
// then the unban list, then the store's unbans and its bans for a time.
urteil urteil_von(const cheater& c) {
  if (!gueltige_id(c.wonid)) return urteil::ungueltig;
  if (entbannt(c.wonid)) return urteil::entbannt;
  if (netz_aufgehoben(c.wonid)) return urteil::netz_entbannt;
  return netz_zeitbann(c.wonid) ? urteil::netz_zeit : urteil::gebannt;
}

// The parts of a ban entry's comment (without its "//"): "<date> - Nickname:
// <nick> - Logname: <log>", an own record's, or "... - Server: <server>", a
// network ban's. The date never holds the nick's marker; of the two markers
// behind the nick, the later one is the entry's own (a nick may hold either).
struct kommentarteile {
  std::string_view datum, nick, wert;
  bool netz = false;
};
bool kommentar_lesen(std::string_view kommentar, kommentarteile* k) {
  const size_t n = kommentar.find(" - Nickname: ");
  if (n == std::string_view::npos) return false;
  const std::string_view rest = kommentar.substr(n + 13);
  const size_t sv = rest.rfind(" - Server: ");
  const size_t lg = rest.rfind(" - Logname: ");
  if (sv == std::string_view::npos && lg == std::string_view::npos) return false;
  k->netz = sv != std::string_view::npos && (lg == std::string_view::npos || sv > lg);
  const size_t at = k->netz ? sv : lg;
  k->datum = kommentar.substr(0, n);
  k->nick = rest.substr(0, at);
  k->wert = rest.substr(at + (k->netz ? 11 : 12));
  return true;
}

// Live mode's entries of the previous ban file, as banfile_live_behalten read them.
std::vector<liveeintrag> live_alt;

// The kept live bans that the ban file writes, in file order: one per
// account, none that an own record, the network's bans, the unban list or
// the store's unbans decide.
std::vector<const liveeintrag*> live_geschrieben() {
  std::vector<const liveeintrag*> out;
  if (live_alt.empty()) return out;
  std::unordered_set<std::string> konten;
  for (const cheater* c : cheaterlist_records())
    if (gueltige_id(c->wonid)) konten.insert(account_text(account_of(c->wonid)));
  for (const netzban& n : netz.aktive)
    if (gueltige_id(n.id)) konten.insert(account_text(account_of(n.id)));
  for (const liveeintrag& b : live_alt) {
    if (!gueltige_id(b.id) || entbannt(b.id) || netz_aufgehoben(b.id)) continue;
    if (!konten.insert(account_text(account_of(b.id))).second) continue;
    out.push_back(&b);
  }
  return out;
}

// A temporary ban's end in its comment: local time with its offset from UTC,
// "2025-07-26 14:30:00 +0200", so that a run that keeps the file reads it
// back to the second.
constexpr std::string_view ende_marke = " - bis ";
constexpr size_t ende_laenge = 25;

// Days from 1970-01-01 to the date y-m-d of the Gregorian calendar.
int64_t tage_seit_1970(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The seconds since the epoch of such an end; false for any other text.
bool ende_lesen(std::string_view t, int64_t* bis) {
  if (t.size() != ende_laenge) return false;
  const auto zahl = [&](size_t at, size_t n, int64_t* z) {
    *z = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      *z = *z * 10 + (t[i] - '0');
    }
    return true;
  };
  int64_t j, mo, d, h, mi, se, oh, om;
  if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' || t[19] != ' ' ||
      (t[20] != '+' && t[20] != '-') || !zahl(0, 4, &j) || !zahl(5, 2, &mo) || !zahl(8, 2, &d) ||
      !zahl(11, 2, &h) || !zahl(14, 2, &mi) || !zahl(17, 2, &se) || !zahl(21, 2, &oh) ||
      !zahl(23, 2, &om) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
    return false;
  const int64_t versatz = (oh * 3600 + om * 60) * (t[20] == '-' ? -1 : 1);
  *bis = tage_seit_1970(j, mo, d) * 86400 + h * 3600 + mi * 60 + se - versatz;
  return *bis > 0;
}

// The minutes a temporary ban has left at `jetzt`, rounded up: at least one.
int64_t minuten_uebrig(int64_t bis, int64_t jetzt) {
  return bis <= jetzt ? 1 : (bis - jetzt + 59) / 60;
}

// The minutes of a "banid <minutes> <ID>" line this tool writes: "0.0", or a
// whole number of minutes. -1 for any other line.
int64_t ban_minuten(std::string_view line, std::string_view* id) {
  if (line.starts_with(banfile_dauerbann)) {
    *id = line.substr(banfile_dauerbann.size());
    return 0;
  }
  if (!line.starts_with(zeitbann)) return -1;
  const std::string_view rest = line.substr(zeitbann.size());
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank > 9 || rest[0] == '0' ||
      !only_digits(rest.substr(0, blank)))
    return -1;
  *id = rest.substr(blank + 1);
  return std::stoll(std::string(rest.substr(0, blank)));
}

}  // namespace

banplan banplan_machen() {
  banplan p;
  const std::vector<const cheater*> records = cheaterlist_records();
  p.records.reserve(records.size());
  // Accounts this server's own records hold, written or exempted: the own
  // record decides for them.
  std::unordered_set<std::string> eigene;
  size_t geschrieben = 0;
  for (const cheater* c : records) {
    const urteil u = urteil_von(*c);
    p.records.push_back({c, u});
    if (u == urteil::ungueltig || u == urteil::netz_zeit) continue;
    eigene.insert(account_text(account_of(c->wonid)));
    if (u == urteil::gebannt) ++geschrieben;
  }
  p.live = live_geschrieben();
  geschrieben += p.live.size();
  if (netz.erreicht || netz.behalten) {
    for (const netzban& n : netz.aktive) {
      // An ID the store holds but no ban file may carry is passed over, as an
      // own record's would be; so is one the unban list exempts, and a
      // temporary ban past its end, which the server has ended itself.
      if (!gueltige_id(n.id) || entbannt(n.id) || eigene.contains(account_text(account_of(n.id))))
        continue;
      if (n.bis != 0 && n.bis <= netz.jetzt) continue;
      p.netz.push_back(&n);
    }
    // The server refuses every ban past its limit: the own records always
    // come whole, and of the network's the oldest are left out.
    const size_t platz = geschrieben >= netz_grenze ? 0 : netz_grenze - geschrieben;
    if (p.netz.size() > platz) {
      p.ueber_grenze = p.netz.size() - platz;
      p.netz.erase(p.netz.begin(), p.netz.begin() + static_cast<std::ptrdiff_t>(p.ueber_grenze));
    }
  }
  for (const aufhebung& a : netz.aufgehoben)
    if (gueltige_id(a.id)) p.netz_removeids.push_back(a.id);
  p.unban_removeids = unbanlist_gueltig();
  return p;
}

std::vector<const cheater*> plan_records(const banplan& p, urteil u) {
  std::vector<const cheater*> out;
  for (const planrecord& r : p.records)
    if (r.u == u) out.push_back(r.c);
  return out;
}

void abgeben(std::string& out, ersatz* ziel) {
  if (ziel == nullptr || out.size() < abgabe_stueck) return;
  ersatz_schreiben(*ziel, out);
  out.clear();
}

std::string banfile_text(const banplan& plan, ersatz* ziel) {
  std::string out;
  for (const planrecord& r : plan.records) {
    if (r.u != urteil::gebannt) continue;
    banfile_eintrag(out, r.c->datum, r.c->nick, r.c->logname, r.c->wonid);
    abgeben(out, ziel);
  }
  // Then live mode's bans that no record holds yet, the network's bans, and
  // the lifting of the bans the store has lifted.
  for (const liveeintrag* b : plan.live) {
    banfile_eintrag(out, b->datum, b->nick, "live", b->id);
    abgeben(out, ziel);
  }
  for (const netzban* n : plan.netz) {
    out += "//";
    append_defused(out, n->datum);
    out += " - Nickname: ";
    append_defused(out, n->nick);
    out += " - Server: ";
    append_defused(out, n->server);
    // A temporary ban is the server's own, for the minutes left.
    if (n->bis != 0) {
      out += ende_marke;
      out += ortszeit(n->bis, "%Y-%m-%d %H:%M:%S %z");
    }
    out += '\n';
    banfile_bannzeile(out, n->bis == 0 ? 0 : minuten_uebrig(n->bis, netz.jetzt), n->id);
    out += "\n\n";
    abgeben(out, ziel);
  }
  for (const std::string& id : plan.netz_removeids) {
    out += "//";
    out += netz_vermerk;
    out += '\n';
    banfile_entbannzeile(out, id);
    out += "\n\n";
  }
  // A server that holds the ban already (from an earlier file, or written
  // with writeid) lifts it at the next exec.
  for (const std::string& id : plan.unban_removeids) {
    out += "//";
    out += unban_vermerk;
    out += '\n';
    banfile_entbannzeile(out, id);
    out += "\n\n";
  }
  return out;
}

void banfile_eintrag(std::string& out, std::string_view datum, std::string_view nick,
                     std::string_view logname, std::string_view id) {
  out += "//";
  append_defused(out, datum);
  out += " - Nickname: ";
  append_defused(out, nick);
  out += " - Logname: ";
  append_defused(out, logname);
  out += '\n';
  banfile_bannzeile(out, 0, id);
  out += "\n\n";
}

void banfile_bannzeile(std::string& out, int64_t minuten, std::string_view id) {
  if (minuten == 0) {
    out += banfile_dauerbann;
  } else {
    out += zeitbann;
    out += std::to_string(minuten);
    out += ' ';
  }
  out += id;
}

void banfile_entbannzeile(std::string& out, std::string_view id) {
  out += entbann;
  out += id;
}

namespace {

// The rest of every line of `bytes` that begins with `command`, in file order.
std::vector<std::string> command_args(std::string_view bytes, std::string_view command) {
  std::vector<std::string> ids;
  for (std::string_view line; next_line(&bytes, &line);)
    if (line.starts_with(command)) ids.emplace_back(line.substr(command.size()));
  return ids;
}

}  // namespace

std::vector<std::string> banfile_ids(std::string_view bytes) {
  std::vector<std::string> ids;
  for (const bandatei_ban& b : banfile_bans(bytes)) ids.push_back(b.id);
  return ids;
}

std::vector<bandatei_ban> banfile_bans(std::string_view bytes) {
  std::vector<bandatei_ban> out;
  std::string_view vorige;
  for (std::string_view line; next_line(&bytes, &line); vorige = line) {
    std::string_view id;
    const int64_t minuten = ban_minuten(line, &id);
    if (minuten < 0) continue;
    bandatei_ban b{std::string(id), 0, minuten};
    if (minuten > 0) {
      b.bis = -1;
      const size_t m = vorige.rfind(ende_marke);
      if (vorige.starts_with("//") && m != std::string_view::npos &&
          !ende_lesen(vorige.substr(m + ende_marke.size()), &b.bis))
        b.bis = -1;
    }
    out.push_back(std::move(b));
  }
  return out;
}

std::vector<std::string> banfile_removeids(std::string_view bytes) {
  return command_args(bytes, entbann);
}

namespace {

// Walks the entries of the ban file `bytes`: each banid or removeid line of a
// valid ID behind a comment line, as f(removeid, comment without "//", ID,
// the minutes of a ban for a time or 0).
template <class F> void eintraege_gehen(std::string_view bytes, F&& f) {
  std::string_view vorige;
  for (std::string_view line; next_line(&bytes, &line); vorige = line) {
    if (!vorige.starts_with("//")) continue;
    const bool removeid = line.starts_with(entbann);
    std::string_view id;
    int64_t minuten = 0;
    if (removeid)
      id = line.substr(entbann.size());
    else if ((minuten = ban_minuten(line, &id)) < 0)
      continue;
    if (gueltige_id(id)) f(removeid, vorige.substr(2), id, minuten);
  }
}

}  // namespace

void banfile_netzteil(std::string_view bytes, std::vector<netzban>* aktive,
                      std::vector<aufhebung>* aufgehoben) {
  std::unordered_set<std::string> gebannt, gehoben;
  eintraege_gehen(
      bytes, [&](bool removeid, std::string_view kommentar, std::string_view id, int64_t minuten) {
        const std::string konto = account_text(account_of(id));
        if (removeid) {
          if (kommentar == netz_vermerk && gehoben.insert(konto).second)
            aufgehoben->push_back({std::string(id)});
          return;
        }
        // A temporary ban's end closes its comment; without one it is none of
        // this tool's.
        std::string_view vorn = kommentar;
        int64_t bis = 0;
        if (minuten > 0) {
          if (vorn.size() < ende_marke.size() + ende_laenge ||
              vorn.substr(vorn.size() - ende_laenge - ende_marke.size(), ende_marke.size()) !=
                  ende_marke ||
              !ende_lesen(vorn.substr(vorn.size() - ende_laenge), &bis))
            return;
          vorn.remove_suffix(ende_marke.size() + ende_laenge);
        }
        kommentarteile f;
        if (!kommentar_lesen(vorn, &f) || !f.netz || !gebannt.insert(konto).second) return;
        netzban b;
        b.id = id;
        b.datum = f.datum;
        b.nick = f.nick;
        b.server = f.wert;
        b.bis = bis;
        aktive->push_back(std::move(b));
      });
}

void banfile_eigenteil(std::string_view bytes, std::vector<eigeneintrag>* eintraege,
                       std::vector<std::string>* unbanliste) {
  std::unordered_set<std::string> gebannt, gehoben;
  eintraege_gehen(
      bytes, [&](bool removeid, std::string_view kommentar, std::string_view id, int64_t minuten) {
        if (removeid) {
          if (kommentar == unban_vermerk && gehoben.insert(std::string(id)).second)
            unbanliste->emplace_back(id);
          return;
        }
        // An own record is banned for good; a ban for a time is the network's.
        kommentarteile f;
        if (minuten != 0 || !kommentar_lesen(kommentar, &f) || f.netz ||
            !gebannt.insert(account_text(account_of(id))).second)
          return;
        eintraege->push_back(
            {std::string(id), std::string(f.datum), std::string(f.nick), std::string(f.wert)});
      });
}

void banfile_live_behalten(std::string_view alt) {
  live_alt.clear();
  std::string_view vorige;
  for (std::string_view line; next_line(&alt, &line); vorige = line) {
    kommentarteile k;
    if (!line.starts_with(banfile_dauerbann) || !vorige.starts_with("//") ||
        !kommentar_lesen(vorige.substr(2), &k) || k.netz || k.wert != "live")
      continue;
    live_alt.push_back({std::string(line.substr(banfile_dauerbann.size())), std::string(k.datum),
                        std::string(k.nick)});
  }
}

void netz_vom_letzten_lauf(std::string_view alt) {
  std::vector<netzban> aktive;
  std::vector<aufhebung> aufgehoben;
  banfile_netzteil(alt, &aktive, &aufgehoben);
  std::vector<listenban> liste;
  netzzahlen zahlen;
  if (!pcfg->listenseite.empty()) {
    std::string bytes, grund;
    if (datei_lesen(pfad_listenzeilen, &bytes, &grund) != eingabe::gelesen ||
        !listenzeilen_lesen(bytes, &liste, &zahlen)) {
      liste.clear();
      zahlen = {};
      for (const netzban& n : aktive) {
        listenban b;
        b.id = n.id;
        b.datum = n.datum;
        b.nick = n.nick;
        b.server = n.server;
        b.bis = n.bis;
        liste.push_back(std::move(b));
      }
    }
  }
  netz_behalten(std::move(aktive), std::move(aufgehoben), std::move(liste), zahlen);
}

void eigenes_vom_letzten_lauf(std::string_view alt) {
  cheaterlist_reset();
  std::vector<eigeneintrag> eintraege;
  std::vector<std::string> unbanliste;
  banfile_eigenteil(alt, &eintraege, &unbanliste);
  for (const eigeneintrag& e : eintraege) cheaterlist_append({e.id, e.nick, e.datum, e.logname, 0});
  unbanlist_set(unbanliste);
}

namespace {

// The bytes the last banfile() left in ../pvban.cfg, while rcon lines are set.
std::optional<std::string> hinterlassen;

}  // namespace

bool banfile(const banplan& plan, std::string* grund) {
  hinterlassen.reset();
  ersatz e;
  if (!ersatz_beginnen(pfad_banfile, &e, grund)) return false;
  // The push compares the bytes left here with those they replace: then the
  // text is made whole and kept; else it goes to the file piece by piece.
  const bool behalten = !pcfg->rcon.empty();
  std::string ganz;
  if (behalten) {
    ganz = banfile_text(plan);
    ersatz_schreiben(e, ganz);
  } else {
    ersatz_schreiben(e, banfile_text(plan, &e));
  }
  const bool ok = ersatz_beenden(e, grund);
  // A flush after the rename may fail: the file holds the new bytes all the same.
  if (behalten && (ok || e.ersetzt)) hinterlassen = std::move(ganz);
  return ok;
}

std::string_view banfile_nachher(std::string_view vorher) {
  return hinterlassen ? std::string_view(*hinterlassen) : vorher;
}
