// The remote console's outbox: the commands a server has not acknowledged
// yet, and the servers that refused the password, in ../pvrcon.offen or in
// the ban store; its file format, read back as strictly as it is written.
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/text.h"
#include "rcon/rcon.h"
#include "registry/playerid.h"

namespace {

constexpr std::string_view kopf = "pellmorvane rcon-ausgang 1";

// The console commands of a ban, "banid <minutes> <ID> kick", and of its
// lifting, "removeid <ID>".
constexpr std::string_view bann_vorn = "banid ";
constexpr std::string_view bann_hinten = " kick";
constexpr std::string_view entbann_vorn = "removeid ";

// A server's name as rconziel_name() gives it: printable ASCII, no blank.
bool name_ok(std::string_view s) {
  if (s.empty() || s.size() > 300) return false;
  for (char c : s)
    if (c <= ' ' || c > '~') return false;
  return true;
}

bool zahl_ok(std::string_view s, int64_t* z) {
  if (s.empty() || s.size() > 18) return false;
  *z = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    *z = *z * 10 + (c - '0');
  }
  return true;
}

std::vector<std::string_view> worte(std::string_view line) {
  std::vector<std::string_view> w;
  for (size_t von = 0;;) {
    const size_t b = line.find(' ', von);
    w.push_back(line.substr(von, b == std::string_view::npos ? b : b - von));
    if (b == std::string_view::npos) return w;
    von = b + 1;
  }
}

}  // namespace

std::string rcon_bannbefehl(int64_t minuten, std::string_view id) {
  std::string out(bann_vorn);
  out += std::to_string(minuten);
  out += ' ';
  out += id;
  out += bann_hinten;
  return out;
}

std::string rcon_entbannbefehl(std::string_view id) {
  std::string out(entbann_vorn);
  out += id;
  return out;
}

std::string rconauftrag_befehl(const rconauftrag& a, int64_t jetzt) {
  if (a.befehl != "banid") return rcon_entbannbefehl(a.id);
  if (a.bis == 0) return rcon_bannbefehl(0, a.id);
  if (jetzt == 0) jetzt = static_cast<int64_t>(time(nullptr));
  // The minutes left, rounded up: at least one.
  const int64_t m = a.bis <= jetzt ? 1 : (a.bis - jetzt + 59) / 60;
  return rcon_bannbefehl(m, a.id);
}

bool rconauftrag_aus(std::string_view befehl, rconauftrag* a, int64_t jetzt) {
  std::string_view id;
  int64_t minuten = 0;
  // The minutes run from v to the blank before the ID, which ends before h.
  constexpr size_t v = bann_vorn.size(), h = bann_hinten.size();
  const size_t blank = befehl.find(' ', v);
  if (befehl.starts_with(bann_vorn) && befehl.ends_with(bann_hinten) &&
      blank != std::string_view::npos && blank > v && blank - v <= 9 &&
      befehl.size() >= blank + 1 + h && zahl_ok(befehl.substr(v, blank - v), &minuten) &&
      (minuten == 0 || befehl[v] != '0')) {
    a->befehl = "banid";
    id = befehl.substr(blank + 1, befehl.size() - blank - 1 - h);
    if (jetzt == 0) jetzt = static_cast<int64_t>(time(nullptr));
    a->bis = minuten == 0 ? 0 : jetzt + minuten * 60;
  } else if (befehl.starts_with(entbann_vorn)) {
    a->befehl = "removeid";
    id = befehl.substr(entbann_vorn.size());
  } else {
    return false;
  }
  if (!gueltige_id(id)) return false;
  a->id = id;
  return true;
}

void rconausgang_dazu(rconausgang* a, rconauftrag neu, std::vector<int64_t>* weg) {
  std::erase_if(a->offen, [&](const rconauftrag& x) {
    if (x.server != neu.server || x.id != neu.id) return false;
    if (x.nr != 0 && weg != nullptr) weg->push_back(x.nr);
    return true;
  });
  a->offen.push_back(std::move(neu));
}

std::string rconausgang_text(const rconausgang& a) {
  std::string out(kopf);
  out += '\n';
  for (const rconablehnung& x : a.abgelehnt)
    out += "abgelehnt " + x.server + ' ' + x.kennung + '\n';
  for (const rconauftrag& x : a.offen) {
    out += x.server + ' ' + std::to_string(x.zeit) + ' ' + x.befehl + ' ' + x.id;
    if (x.bis != 0) out += ' ' + std::to_string(x.bis);
    out += '\n';
  }
  return out;
}

bool rconausgang_lesen(std::string_view bytes, rconausgang* a, int* unlesbar) {
  *unlesbar = 0;
  std::string_view line;
  if (!next_line(&bytes, &line) || line != kopf) return false;
  while (next_line(&bytes, &line)) {
    const std::vector<std::string_view> w = worte(line);
    int64_t zeit = 0, bis = 0;
    if (w.size() == 3 && w[0] == "abgelehnt" && name_ok(w[1]) && name_ok(w[2])) {
      a->abgelehnt.push_back({std::string(w[1]), std::string(w[2])});
    } else if ((w.size() == 4 || (w.size() == 5 && w[2] == "banid" && zahl_ok(w[4], &bis) &&
                                  bis > 0 && w[4][0] != '0')) &&
               name_ok(w[0]) && zahl_ok(w[1], &zeit) && (w[2] == "banid" || w[2] == "removeid") &&
               gueltige_id(w[3])) {
      rconausgang_dazu(a, {0, std::string(w[0]), std::string(w[2]), std::string(w[3]), zeit, bis},
                       nullptr);
    } else {
      ++*unlesbar;
    }
  }
  return true;
}
