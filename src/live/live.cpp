// Live mode: one UDP socket for the log stream and one descriptor for the
// signals that end it, in one poll() loop. Every new cheater is appended to
// ../pvban.cfg and pushed to every server before the next datagram is read.
#include "live/live.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/replace_file.h"
#include "io/text.h"
#include "rcon/rcon.h"
#include "registry/unbanlist.h"
#include "report/ausgaben.h"
#include "report/report.h"
#include "run/run_state.h"
#include "store/netz.h"
#include "store/store.h"

namespace {

using uhr = std::chrono::steady_clock;
constexpr auto sperrzeit = std::chrono::minutes(1);

// A sender's address as 4 or 16 bytes; an IPv4 address mapped into IPv6 is
// its IPv4 address, so a dual-stack socket matches an IPv4 server.
std::string adressbytes(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(sa);
    return {reinterpret_cast<const char*>(&a->sin_addr), 4};
  }
  if (sa->sa_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(sa);
    const char* b = reinterpret_cast<const char*>(&a->sin6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) return {b + 12, 4};
    return {b, 16};
  }
  return {};
}

// The addresses of every configured server: only they may send log lines.
bool absender_aufloesen(std::unordered_set<std::string>* erlaubt, std::string* fehler) {
  for (const rconziel& z : pcfg->rcon) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* ai = nullptr;
    if (getaddrinfo(z.host.c_str(), nullptr, &hints, &ai) != 0 || ai == nullptr) {
      *fehler = rconziel_name(z);
      return false;
    }
    for (const addrinfo* p = ai; p != nullptr; p = p->ai_next)
      erlaubt->insert(adressbytes(p->ai_addr));
    freeaddrinfo(ai);
  }
  return true;
}

int binden(const std::string& adresse, int port, std::string* grund) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* ai = nullptr;
  const std::string p = std::to_string(port);
  if (getaddrinfo(adresse.c_str(), p.c_str(), &hints, &ai) != 0 || ai == nullptr) {
    *grund = "keine Adresse";
    return -1;
  }
  const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    *grund = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    freeaddrinfo(ai);
    return -1;
  }
  freeaddrinfo(ai);
  return fd;
}

// What live mode has dropped since its last report.
struct verworfen {
  long zu_gross = 0, unlesbar = 0, fremd = 0, geheimnis = 0;
  long summe() const { return zu_gross + unlesbar + fremd + geheimnis; }
};

void verworfen_melden(verworfen& v) {
  std::cout << " -> Live: " << v.summe() << " Datagramme verworfen (" << v.zu_gross << " zu gross, "
            << v.unlesbar << " unlesbar, " << v.fremd << " fremder Absender, " << v.geheimnis
            << " ohne Logsecret)" << std::endl;
  v = verworfen{};
}

// The pushes of an ID banned in this session: when each server was last
// tried and whether it took the ban.
struct pushstand {
  std::vector<uhr::time_point> versucht;
  std::vector<bool> ok;
};

// Appends the cheater's entry to ../pvban.cfg as it stands now (a run may
// have replaced it meanwhile); false, with *grund, when that fails.
enum class anhang { angehaengt, schon_da, fehler };
anhang banfile_anhaengen(const livefund& f, std::string* grund) {
  std::string bytes;
  const eingabe e = datei_lesen(pfad_banfile, &bytes, grund);
  if (e == eingabe::keine_datei || e == eingabe::fehler) return anhang::fehler;
  // A run that replaced the file since live mode started may have banned it.
  for (const std::string& id : banfile_ids(bytes))
    if (id == f.id) return anhang::schon_da;
  if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
  banfile_eintrag(bytes, f.datum, f.nick, "live", f.id);
  return replace_file(pfad_banfile, bytes, grund) ? anhang::angehaengt : anhang::fehler;
}

// Records the cheater in the ban store, when one is set, as a sighting of
// this server with its line as the evidence; false, with *grund, when the
// store cannot be reached.
bool store_eintragen(const livefund& f, std::string_view zeile, std::string* grund) {
  banstore* s = store_open(pcfg->datenbank, true, grund);
  if (s == nullptr) return false;
  const sichtung neu{f.id, f.datum, f.nick, "live", std::string(zeile), f.datum, f.nick, "live", 1};
  const bool ok = store_sichten(s, netz_server(), neu, static_cast<int64_t>(time(nullptr)), grund);
  store_close(s);
  return ok;
}

// Pushes the ban of `id` to every server whose last try lies a minute back
// or more and that has not taken it yet; the console line's RCON part.
std::string pushen(const std::string& id, pushstand& st, const std::string& pw) {
  const auto jetzt = uhr::now();
  std::vector<rconziel> ziele;
  std::vector<size_t> welche;
  for (size_t i = 0; i < pcfg->rcon.size(); ++i) {
    if (st.ok[i] || (st.versucht[i] != uhr::time_point{} && jetzt - st.versucht[i] < sperrzeit))
      continue;
    ziele.push_back(pcfg->rcon[i]);
    welche.push_back(i);
  }
  if (ziele.empty()) return {};
  const std::string befehl = "banid 0 " + id + " kick";
  if (pcfg->debug)
    for (const rconziel& z : ziele)
      std::cout << " -DEBUG- RCON " << rconziel_name(z) << " : " << befehl << std::endl;
  const auto erg = rcon_senden(ziele, pw, {befehl});
  int erreicht = 0;
  std::string fehler;
  for (size_t k = 0; k < erg.size(); ++k) {
    st.versucht[welche[k]] = jetzt;
    st.ok[welche[k]] = erg[k].ok;
    if (erg[k].ok) {
      ++erreicht;
    } else {
      fehler += ", FEHLER: RCON " + rconziel_name(ziele[k]) + " (" + erg[k].grund + ")";
    }
  }
  return "RCON " + std::to_string(erreicht) + " von " + std::to_string(ziele.size()) + " Servern" +
         fehler;
}

}  // namespace

int live(int port) {
  std::cout << std::unitbuf;
  if (port < 0) {
    meldung(" -> ", "FEHLER: -live braucht einen Port von 1 bis 65535");
    return 2;
  }
  if (pcfg->rcon.empty()) {
    meldung(" -> ", "FEHLER: Live-Modus ohne rcon-Server in ../pvconfig.txt (siehe readme.txt)");
    return 2;
  }
  std::string pw;
  std::string grund;
  if (!rconpasswort_laden(pcfg->rconpasswortdatei, &pw, &grund)) {
    meldung(" -> ", "FEHLER: " + rconpasswort_fehler(grund));
    return 2;
  }
  if (pcfg->debug) std::cout << " -DEBUG- RCON-Passwort : <verborgen>" << std::endl;
  std::unordered_set<std::string> erlaubt;
  if (!absender_aufloesen(&erlaubt, &grund)) {
    meldung(" -> ", "FEHLER: RCON " + grund + " (Adresse nicht aufloesbar)");
    return 2;
  }
  if (!unbanlist_load(&grund)) {
    meldung(" -> ", "FEHLER: ../pvunban.txt konnte nicht gelesen werden (" + grund + ")");
    return 2;
  }
  // Every ID that the ban file bans already stays out of the pushes.
  std::unordered_set<std::string> gebannt;
  {
    std::string bytes;
    const eingabe e = datei_lesen(pfad_banfile, &bytes, &grund);
    if (e == eingabe::keine_datei || e == eingabe::fehler) {
      meldung(" -> ", "FEHLER: ../pvban.cfg konnte nicht gelesen werden (" + grund + ")");
      return 2;
    }
    for (std::string& id : banfile_ids(bytes)) gebannt.insert(std::move(id));
  }

  // The signals that end the mode are taken from a descriptor, so that they
  // only ever end it between two datagrams, never within a write.
  sigset_t ende;
  sigemptyset(&ende);
  sigaddset(&ende, SIGTERM);
  sigaddset(&ende, SIGINT);
  sigprocmask(SIG_BLOCK, &ende, nullptr);
  const int sfd = signalfd(-1, &ende, SFD_NONBLOCK | SFD_CLOEXEC);
  const std::string adresse = pcfg->livebind.empty() ? "127.0.0.1" : pcfg->livebind;
  const int fd = binden(adresse, port, &grund);
  if (sfd < 0 || fd < 0) {
    meldung(" -> ", "FEHLER: Live-Modus kann " + adresse + " Port " + std::to_string(port) +
                        " nicht oeffnen (" + (sfd < 0 ? std::string(std::strerror(errno)) : grund) +
                        ")");
    if (sfd >= 0) ::close(sfd);
    return 2;
  }
  std::cout << " -> Live-Modus: empfange Logs auf " << adresse << " Port " << port << " von "
            << pcfg->rcon.size() << " Servern" << std::endl;

  std::unordered_map<std::string, pushstand> stand;
  verworfen v;
  uhr::time_point gemeldet = uhr::now() - sperrzeit;
  long gebannt_neu = 0;
  char buf[live_max_datagramm + 1];
  for (;;) {
    int warten = -1;
    if (v.summe() > 0) {
      const auto bis =
          std::chrono::ceil<std::chrono::milliseconds>(gemeldet + sperrzeit - uhr::now());
      warten = static_cast<int>(std::max<int64_t>(0, bis.count()));
    }
    pollfd fds[2] = {{sfd, POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, warten) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    for (int n = 0; n < 64 && fds[1].revents != 0; ++n) {
      sockaddr_storage von{};
      socklen_t len = sizeof von;
      const ssize_t r =
          ::recvfrom(fd, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&von), &len);
      if (r < 0) break;
      if (!erlaubt.contains(adressbytes(reinterpret_cast<const sockaddr*>(&von)))) {
        ++v.fremd;
        continue;
      }
      // With MSG_TRUNC, r is the datagram's whole length, however much was read.
      if (static_cast<size_t>(r) > live_max_datagramm) {
        ++v.zu_gross;
        continue;
      }
      std::string_view zeile;
      switch (
          live_datagramm(std::string_view(buf, static_cast<size_t>(r)), pcfg->logsecret, &zeile)) {
        case livedatagramm::zu_gross: ++v.zu_gross; continue;
        case livedatagramm::unlesbar: ++v.unlesbar; continue;
        case livedatagramm::falsches_geheimnis: ++v.geheimnis; continue;
        case livedatagramm::zeile: break;
      }
      livefund f;
      if (!live_verstoss(zeile, &f) || entbannt(f.id)) continue;
      const bool neu = gebannt.insert(f.id).second;
      if (!neu && !stand.contains(f.id)) continue;  // banned by the file already
      std::string zeile_aus = " -> Live-Bann " + f.id + (neu ? "" : " erneut") + ": ";
      if (neu) {
        if (!pcfg->datenbank.empty())
          zeile_aus += store_eintragen(f, zeile, &grund)
                           ? "Datenbank ergaenzt, "
                           : "FEHLER: Datenbank nicht erreichbar (" + shown(grund) + "), ";
        switch (banfile_anhaengen(f, &grund)) {
          // The run that put it there pushed it too.
          case anhang::schon_da: continue;
          case anhang::angehaengt: zeile_aus += "../pvban.cfg ergaenzt, "; break;
          case anhang::fehler:
            zeile_aus += "FEHLER: ../pvban.cfg konnte nicht geschrieben werden (" + grund + "), ";
            break;
        }
        ++gebannt_neu;
        pushstand& st = stand[f.id];
        st.versucht.assign(pcfg->rcon.size(), uhr::time_point{});
        st.ok.assign(pcfg->rcon.size(), false);
      }
      const std::string rcon = pushen(f.id, stand[f.id], pw);
      if (rcon.empty()) continue;  // every server has it, or was tried within the minute
      // A ban line that tells of a failure (the store, the ban file or a
      // server) is a problem line from its first "FEHLER: " on.
      const std::string aus = zeile_aus + rcon;
      const size_t fehler = aus.find("FEHLER: ");
      if (fehler == std::string::npos)
        std::cout << aus << std::endl;
      else
        meldung(std::string_view(aus).substr(0, fehler), std::string_view(aus).substr(fehler));
    }
    if (v.summe() > 0 && uhr::now() - gemeldet >= sperrzeit) {
      verworfen_melden(v);
      gemeldet = uhr::now();
    }
  }
  if (v.summe() > 0) verworfen_melden(v);
  ::close(fd);
  ::close(sfd);
  std::cout << " -> Live-Modus beendet, " << gebannt_neu << " neu gebannt" << std::endl;
  return 0;
}
