// Live mode: one UDP socket for the log stream, one descriptor for the
// signals that end it, one that the store's worker wakes it with, and the
// sockets of every server's push, in one poll() loop. A new cheater's ban
// goes to the ban store first, whose verdict decides, then into the next
// replacement of ../pvban.cfg and to every server's push, each stepped from
// the loop; nothing of that is waited for, so that every datagram is judged
// at once whatever a server or the store does.
//
// The remote console's outbox (the store's, else ../pvrcon.offen) is sent at
// start and read again every 30 s; what a server takes of it is taken out of
// it, and what no server took by the end waits in it for the next run.
#include "live/live.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/eingabe.h"
#include "io/meldung.h"
#include "io/sperre.h"
#include "io/text.h"
#include "live/livemodus.h"
#include "rcon/rcon.h"
#include "registry/unbanlist.h"
#include "report/report.h"
#include "run/pfade.h"
#include "run/run_state.h"
#include "store/netz.h"
#include "store/store.h"

namespace {

using uhr = liveuhr;
constexpr auto meldepause = std::chrono::minutes(1);  // between two drop reports
constexpr auto kickpause = std::chrono::minutes(1);   // between two kicks of an account on a server
constexpr auto push_pause = std::chrono::minutes(1);  // after a server failed
constexpr int push_frist_ms = 30000;  // the most one conversation with a server takes
constexpr auto store_frist = std::chrono::seconds(2);             // the store's answer to a ban
constexpr auto aufloese_frist = std::chrono::milliseconds(2000);  // the servers' names at start
constexpr auto ende_frist = std::chrono::milliseconds(1500);      // the work left at the end
constexpr size_t push_stapel = 1000;                         // most commands in one conversation
constexpr int empfangspuffer = 8 << 20;                      // bytes asked for the stream's socket
constexpr auto sammelpause = std::chrono::milliseconds(20);  // the longest rest of a busy stream
constexpr size_t sammelziel = 256;  // datagrams a rest lets come, at the stream's last rate
constexpr auto ausgang_pause = std::chrono::seconds(30);         // between readings of the outbox
constexpr auto ausgang_sperre = std::chrono::milliseconds(100);  // its file's next try at the lock
constexpr int ausgang_ende_ms = 30000;  // the most the end waits for the lock

// A sender's address as 4 or 16 bytes in a key of fixed size; an IPv4
// address mapped into IPv6 is its IPv4 address, so a dual-stack socket
// matches an IPv4 server.
struct absender {
  std::array<unsigned char, 16> b{};
  unsigned char laenge = 0;  // 0: neither family
  bool operator==(const absender&) const = default;
};
struct absender_hash {
  size_t operator()(const absender& a) const {
    uint64_t x, y;
    std::memcpy(&x, a.b.data(), 8);
    std::memcpy(&y, a.b.data() + 8, 8);
    return std::hash<uint64_t>{}((x ^ (y * 0x9e3779b97f4a7c15ull)) + a.laenge);
  }
};
using absenderliste = std::unordered_set<absender, absender_hash>;

absender adressbytes(const sockaddr* sa) {
  absender k;
  if (sa->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(sa);
    std::memcpy(k.b.data(), &a->sin_addr, 4);
    k.laenge = 4;
  } else if (sa->sa_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(sa);
    const bool v4 = IN6_IS_ADDR_V4MAPPED(&a->sin6_addr);
    k.laenge = v4 ? 4 : 16;
    std::memcpy(k.b.data(), reinterpret_cast<const unsigned char*>(&a->sin6_addr) + (v4 ? 12 : 0),
                k.laenge);
  }
  return k;
}

// A sender's address bytes as a map's key.
std::string adresstext(const absender& a) {
  return {reinterpret_cast<const char*>(a.b.data()), a.laenge};
}

// The address and the port, for telling servers on one machine apart.
std::string mit_port(const sockaddr* sa) {
  std::string b = adresstext(adressbytes(sa));
  uint16_t port = 0;
  if (sa->sa_family == AF_INET) port = reinterpret_cast<const sockaddr_in*>(sa)->sin_port;
  if (sa->sa_family == AF_INET6) port = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port;
  return b.append(reinterpret_cast<const char*>(&port), sizeof port);
}

// Which servers a log line comes from: the one whose console has the
// sender's address and port, else every one at the sender's address.
struct absenderserver {
  std::unordered_map<std::string, std::vector<size_t>> adresse, genau;
};

// Every address of every configured server (only they may send log lines),
// all names resolved at once within two seconds; the pushes take the same
// addresses. False, with the server's name in *fehler, when one has none.
bool absender_aufloesen(absenderliste* erlaubt, absenderserver* wer,
                        std::vector<rconadressen>* adressen, std::string* fehler) {
  *adressen = rcon_aufloesen(pcfg->rcon, static_cast<int>(aufloese_frist.count()));
  for (size_t i = 0; i < adressen->size(); ++i) {
    if ((*adressen)[i].empty()) {
      *fehler = rconziel_name(pcfg->rcon[i]);
      return false;
    }
    for (const rconadresse& a : (*adressen)[i]) {
      const auto* sa = reinterpret_cast<const sockaddr*>(&a.a);
      erlaubt->insert(adressbytes(sa));
      for (auto* m : {&wer->adresse[adresstext(adressbytes(sa))], &wer->genau[mit_port(sa)]})
        if (std::find(m->begin(), m->end(), i) == m->end()) m->push_back(i);
    }
  }
  return true;
}

int binden(const std::string& adresse, int port, int* puffer, std::string* grund) {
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
  // A deep receive buffer carries a burst of the stream over a slow moment;
  // the kernel may grant less (net.core.rmem_max), and says how much.
  const int wunsch = empfangspuffer;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wunsch, sizeof wunsch) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wunsch, sizeof wunsch);
  socklen_t l = sizeof *puffer;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, puffer, &l) != 0) *puffer = 0;
  return fd;
}

// What live mode has dropped since its last report.
struct verworfen {
  long zu_gross = 0, unlesbar = 0, fremd = 0, geheimnis = 0, veraltet = 0;
  long summe() const { return zu_gross + unlesbar + fremd + geheimnis + veraltet; }
};

void verworfen_melden(verworfen& v) {
  std::cout << " -> Live: " << v.summe() << " Datagramme verworfen (" << v.zu_gross << " zu gross, "
            << v.unlesbar << " unlesbar, " << v.fremd << " fremder Absender, " << v.geheimnis
            << " ohne Logsecret, " << v.veraltet << " veraltet)" << std::endl;
  v = verworfen{};
}

// One ban on its way: the store's verdict, the ban file's, each server's.
struct livebann {
  uint64_t nr = 0;
  dateieintrag datei;
  bool store_wartet = false;
  uhr::time_point store_bis{};
  bool in_datei = false;  // handed to the ban file and the pushes
  bool still = false;     // ends without a line: the store holds it unbanned
  std::string teile;      // the console line's parts so far
  size_t push_offen = 0;  // servers whose first attempt is still to come
  int erreicht = 0;
  std::string rcon_fehler;
};

// A command for a server, and the ban it belongs to.
struct befehl {
  uint64_t nr = 0;
  std::string text;
  bool erster = true;    // its ban's line waits for this attempt
  int64_t ereignis = 0;  // the store's event it carries; 0: none
  // The outbox's entry it stands for, taken out once the server has it: a
  // row of the store, and one of the file (by its time of queueing).
  int64_t ausgang_nr = 0;
  bool aus_datei = false;
  int64_t datei_zeit = 0;
};

// A server and its conversation, stepped from the loop: one at a time, so
// that a server that does not answer holds up nobody but itself.
struct serverstand {
  rconziel z;
  std::vector<rconadressen> adressen;  // its addresses (one list)
  rconlauf* lauf = nullptr;            // the conversation in progress
  size_t fds_von = 0, fds_bis = 0;     // its entries of the loop's poll list
  std::deque<befehl> warten;           // not sent yet, in order
  std::vector<befehl> unterwegs;       // in the conversation now
  bool abgelehnt = false;              // refused the password: nothing until the file changes
  dateistempel abgelehnt_bei;          // the password file when it did
  bool sperre_vermerkt = false;        // the outbox holds a refusal of it
  uhr::time_point wieder{};            // no attempt before this after a failure
  int64_t stand = -1;                  // the store's events taken up to this one; -1: unknown
  // The texts of the commands from the outbox that wait or are under way,
  // counted; and by ID the last command the server took, and when.
  std::unordered_map<std::string, size_t> aus_ausgang;
  std::unordered_map<std::string, std::pair<std::string, int64_t>> zugestellt;
};

// The changes of ../pvrcon.offen that wait for the writer lock.
struct dateiausgang {
  std::vector<rconauftrag> weg;  // taken by a server: the entry for it and its ID, if not newer
  std::vector<rconauftrag> neu;
  std::vector<rconablehnung> abgelehnt;
  std::vector<std::string> frei;  // servers whose refusal no longer holds
  bool leer() const { return weg.empty() && neu.empty() && abgelehnt.empty() && frei.empty(); }
};

struct livestand {
  int sfd = -1, fd = -1, weck = -1;
  std::string pw;
  dateistempel pw_st;  // the password file as it was when `pw` was read from it
  absenderliste erlaubt;
  absenderserver wer;
  std::vector<rconadressen> adressen;
  std::unordered_set<std::string> gebannt;     // the ban file's IDs and this session's
  std::unordered_set<std::string> eigene;      // this session's
  std::unordered_set<std::string> aufgehoben;  // the ban file's removeid IDs
  dateistempel banfile_st, unban_st;
  storezeiger store;
  bool store_haengt = false;  // a ban's answer did not come in time
  bandatei datei;
  std::deque<livebann> offen;  // by number, the oldest first
  uint64_t naechste_nr = 1;
  std::vector<serverstand> server;
  verworfen v;
  livefund fund;  // the judged line's cheater, reused: a line costs no allocation
  uhr::time_point gemeldet{};
  long neu_gebannt = 0;
  // Following the store: the accounts turned away at join, how far the
  // store's changes are handed to the servers, the events that went out with
  // a ban of this instance, the listening connection, and the last kick of
  // each account on each server.
  kontenset konten;
  bool gestartet = false;
  int64_t gelesen = 0;
  std::set<int64_t> direkt;
  banstore* lauscher = nullptr;
  std::map<std::pair<size_t, uint64_t>, uhr::time_point> gekickt;
  // The outbox: the file as last read, when both are read again, the
  // entries taken this session (so that a reading takes none twice), and
  // what waits to be written to each.
  dateistempel ausgang_st;
  uhr::time_point ausgang_bis{};
  std::unordered_set<std::string> ausgang_genommen;
  dateiausgang datei_ausgang;
  uhr::time_point datei_ausgang_bis{};
  ausgangsaenderung store_ausgang;
};

// ---- Start-up.

// The line of an input file that is there but cannot be read.
void nicht_lesbar(const char* pfad, const std::string& grund) {
  meldung(" -> ", std::string("FEHLER: ") + pfad + " konnte nicht gelesen werden (" + grund + ")");
}

// Reads the ban file's bans and lifts; false, with *grund, when it is there
// but cannot be read.
bool banfile_einlesen(livestand& st, std::string* grund) {
  std::string bytes;
  const dateistempel vorher = stempel_von(pfad_banfile);
  const eingabe e = datei_lesen(pfad_banfile, &bytes, grund);
  if (e == eingabe::keine_datei || e == eingabe::fehler) return false;
  st.gebannt = st.eigene;
  // A temporary ban of the network ends; a violation meanwhile bans for good.
  for (bandatei_ban& b : banfile_bans(bytes))
    if (b.minuten == 0) st.gebannt.insert(std::move(b.id));
  st.aufgehoben.clear();
  for (std::string& id : banfile_removeids(bytes)) st.aufgehoben.insert(std::move(id));
  for (const bannaenderung& b : bandatei_vermerke(bytes)) konten_setzen(st.konten, b);
  st.banfile_st = vorher;
  return true;
}

// What live mode needs before it opens anything: a port, the servers, their
// password and addresses, and the unban list and the ban file read. False
// when it cannot run.
bool vorbereiten(livestand& st, int port) {
  if (port < 0) {
    meldung(" -> ", "FEHLER: -live braucht einen Port von 1 bis 65535");
    return false;
  }
  if (pcfg->rcon.empty()) {
    meldung(" -> ", std::string("FEHLER: Live-Modus ohne rcon-Server in ") + pfad_config +
                        " (siehe readme.txt)");
    return false;
  }
  std::string grund;
  st.pw_st = stempel_von(pcfg->rconpasswortdatei.c_str());
  if (!rconpasswort_laden(pcfg->rconpasswortdatei, &st.pw, &grund)) {
    meldung(" -> ", "FEHLER: " + rconpasswort_fehler(grund));
    return false;
  }
  if (pcfg->debug) std::cout << " -DEBUG- RCON-Passwort : <verborgen>" << std::endl;
  if (!absender_aufloesen(&st.erlaubt, &st.wer, &st.adressen, &grund)) {
    meldung(" -> ", "FEHLER: RCON " + grund + " (Adresse nicht aufloesbar)");
    return false;
  }
  st.unban_st = stempel_von(pfad_unban);
  if (!unbanlist_load(&grund)) {
    nicht_lesbar(pfad_unban, grund);
    return false;
  }
  if (!banfile_einlesen(st, &grund)) {
    nicht_lesbar(pfad_banfile, grund);
    return false;
  }
  return true;
}

// Everything before the first datagram; the exit status when live mode
// cannot run, else -1.
int starten(livestand& st, int port) {
  if (!vorbereiten(st, port)) return 2;
  // The signals that end the mode are taken from a descriptor, so that they
  // only ever end it between two datagrams, never within a write.
  sigset_t ende;
  sigemptyset(&ende);
  sigaddset(&ende, SIGTERM);
  sigaddset(&ende, SIGINT);
  sigprocmask(SIG_BLOCK, &ende, nullptr);
  st.sfd = signalfd(-1, &ende, SFD_NONBLOCK | SFD_CLOEXEC);
  st.weck = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const std::string adresse = pcfg->livebind.empty() ? "127.0.0.1" : pcfg->livebind;
  int puffer = 0;
  std::string grund;
  st.fd = binden(adresse, port, &puffer, &grund);
  if (st.sfd < 0 || st.weck < 0 || st.fd < 0) {
    if (st.sfd < 0 || st.weck < 0) grund = std::strerror(errno);
    meldung(" -> ", "FEHLER: Live-Modus kann " + adresse + " Port " + std::to_string(port) +
                        " nicht oeffnen (" + grund + ")");
    return 2;
  }
  for (size_t i = 0; i < pcfg->rcon.size(); ++i) {
    serverstand s;
    s.z = pcfg->rcon[i];
    s.adressen = {st.adressen[i]};
    st.server.push_back(std::move(s));
  }
  if (!pcfg->datenbank.empty()) {
    std::vector<std::string> konsolen;
    for (const serverstand& s : st.server) konsolen.push_back(rconziel_name(s.z));
    st.store = store_anlegen(pcfg->datenbank, netz_server(), konsolen, st.weck);
  }
  std::cout << " -> Live-Modus: empfange Logs auf " << adresse << " Port " << port << " von "
            << pcfg->rcon.size() << " Servern" << std::endl;
  std::cout << " -> Live-Modus: Empfangspuffer " << puffer << " Bytes" << std::endl;
  if (pcfg->logsecret.empty())
    meldung(" -> ", "WARNUNG: kein logsecret gesetzt, jeder Absender mit der Adresse eines "
                    "Servers wird angenommen");
  return -1;
}

// ---- The judgement of one datagram.

livebann* bann_nr(livestand& st, uint64_t nr) {
  if (st.offen.empty() || nr < st.offen.front().nr || nr > st.offen.back().nr) return nullptr;
  return &st.offen[nr - st.offen.front().nr];
}

// The ban goes into the next replacement of the ban file and to every
// server, carrying the store's event that set it (0: none).
void weitergeben(livestand& st, livebann& b, int64_t ereignis = 0) {
  b.in_datei = true;
  st.datei.warten.push_back(&b.datei);
  const std::string text = rcon_bannbefehl(0, b.datei.f.id);
  for (serverstand& s : st.server) {
    // A server that refused the password or failed a moment ago gets it
    // later; the line does not wait for that.
    const bool jetzt = !s.abgelehnt && uhr::now() >= s.wieder;
    s.warten.push_back({b.nr, text, jetzt, ereignis > s.stand ? ereignis : 0});
    if (jetzt) ++b.push_offen;
  }
}

// How far server i has taken the store's changes: every one read, but for
// the first it has not acknowledged yet. The store learns of each advance.
void stand_melden(livestand& st, size_t i) {
  serverstand& s = st.server[i];
  if (!st.store || !st.gestartet) return;
  int64_t p = st.gelesen;
  for (const befehl& c : s.unterwegs)
    if (c.ereignis > 0) p = std::min(p, c.ereignis - 1);
  for (const befehl& c : s.warten)
    if (c.ereignis > 0) p = std::min(p, c.ereignis - 1);
  if (p <= s.stand) return;
  s.stand = p;
  store_quittung(*st.store, i, p);
}

// The ban lines waiting for this server's next attempt no longer wait for it.
void keiner_wartet(livestand& st, serverstand& s) {
  for (befehl& c : s.warten)
    if (c.erster) {
      c.erster = false;
      if (livebann* b = bann_nr(st, c.nr)) --b->push_offen;
    }
}

// Merges the marks of `c` into the command `da` for the same text.
void zusammenlegen(serverstand& s, befehl& da, const befehl& c) {
  if (c.ereignis > 0 && (da.ereignis == 0 || c.ereignis < da.ereignis)) da.ereignis = c.ereignis;
  const bool markiert = da.ausgang_nr != 0 || da.aus_datei;
  if (c.ausgang_nr != 0) da.ausgang_nr = c.ausgang_nr;
  if (c.aus_datei) {
    da.aus_datei = true;
    da.datei_zeit = std::max(da.datei_zeit, c.datei_zeit);
  }
  if (!markiert && (da.ausgang_nr != 0 || da.aus_datei)) ++s.aus_ausgang[da.text];
}

// The server took `c` (or a newer command replaced it, `ersetzt`): its
// outbox entry is taken out.
void quittieren(livestand& st, serverstand& s, const befehl& c, bool ersetzt = false) {
  if (c.ausgang_nr == 0 && !c.aus_datei) return;
  if (const auto it = s.aus_ausgang.find(c.text); it != s.aus_ausgang.end() && --it->second == 0)
    s.aus_ausgang.erase(it);
  rconauftrag x;
  if (!rconauftrag_aus(c.text, &x)) return;
  if (c.ausgang_nr != 0)
    (ersetzt ? st.store_ausgang.weg : st.store_ausgang.quittiert).push_back(c.ausgang_nr);
  if (c.aus_datei) {
    x.server = rconziel_name(s.z);
    x.zeit = c.datei_zeit;
    st.datei_ausgang.weg.push_back(std::move(x));
  }
}

// Queues a command that no ban line waits for. When the same command from
// the outbox waits already or is under way, that one takes its marks: the
// server gets it once.
void einreihen(livestand& st, serverstand& s, befehl c) {
  // A waiting command of the outbox for the same ID but of the other kind is
  // older: only the newer one counts.
  if (rconauftrag x; !s.aus_ausgang.empty() && rconauftrag_aus(c.text, &x)) {
    x.befehl = x.befehl == "banid" ? "removeid" : "banid";
    const std::string gegen = rconauftrag_befehl(x);
    if (s.aus_ausgang.contains(gegen)) {
      const auto w = std::find_if(s.warten.begin(), s.warten.end(), [&](const befehl& da) {
        return da.text == gegen && da.nr == 0 && (da.ausgang_nr != 0 || da.aus_datei);
      });
      if (w != s.warten.end()) {
        quittieren(st, s, *w, true);
        s.warten.erase(w);
      }
    }
  }
  if (s.aus_ausgang.contains(c.text)) {
    const auto gleich = [&](const befehl& da) {
      return da.text == c.text && (da.ausgang_nr != 0 || da.aus_datei);
    };
    if (const auto u = std::find_if(s.unterwegs.begin(), s.unterwegs.end(), gleich);
        u != s.unterwegs.end()) {
      zusammenlegen(s, *u, c);
      return;
    }
    if (const auto w = std::find_if(s.warten.begin(), s.warten.end(), gleich);
        w != s.warten.end()) {
      zusammenlegen(s, *w, c);
      return;
    }
  }
  if (c.ausgang_nr != 0 || c.aus_datei) ++s.aus_ausgang[c.text];
  s.warten.push_back(std::move(c));
}

// The outbox's waiting commands, oldest first, and its refusals: a server
// that refused the password file as it is now gets nothing until it
// changes; a command the server took in this session after it was queued is
// taken out at once; the others wait with the live bans.
void ausgang_nehmen(livestand& st, const std::vector<rconauftrag>& offen,
                    const std::vector<rconablehnung>& abgelehnt, bool datei) {
  const std::string kennung = passwort_kennung();
  for (const rconablehnung& x : abgelehnt)
    for (serverstand& s : st.server) {
      if (rconziel_name(s.z) != x.server) continue;
      s.sperre_vermerkt = true;
      if (!s.abgelehnt && x.kennung == kennung) {
        s.abgelehnt = true;
        s.abgelehnt_bei = stempel_von(pcfg->rconpasswortdatei.c_str());
        keiner_wartet(st, s);
        meldung(" -> ", "FEHLER: RCON " + x.server +
                            " Passwort abgelehnt, keine weiteren Versuche bis " + passwort_name() +
                            " geaendert");
      }
    }
  // By server, the commands that wait or are under way, by text: an entry
  // that one of them sends already is merged into it.
  std::vector<std::unordered_map<std::string, befehl*>> da(st.server.size());
  std::vector<bool> gebaut(st.server.size(), false);
  for (const rconauftrag& x : offen) {
    const std::string schluessel =
        datei ? x.server + ' ' + std::to_string(x.zeit) + ' ' + x.befehl + ' ' + x.id
              : std::to_string(x.nr);
    if (!st.ausgang_genommen.insert((datei ? "d " : "s ") + schluessel).second) continue;
    for (size_t i = 0; i < st.server.size(); ++i) {
      serverstand& s = st.server[i];
      if (rconziel_name(s.z) != x.server) continue;
      if (!gebaut[i]) {
        gebaut[i] = true;
        for (befehl& c : s.unterwegs) da[i].try_emplace(c.text, &c);
        for (befehl& c : s.warten) da[i].try_emplace(c.text, &c);
      }
      befehl c{0, rconauftrag_befehl(x), false, 0};
      if (datei) {
        c.aus_datei = true;
        c.datei_zeit = x.zeit;
      } else {
        c.ausgang_nr = x.nr;
      }
      if (const auto z = s.zugestellt.find(x.id);
          z != s.zugestellt.end() && z->second.first == c.text && z->second.second >= x.zeit) {
        ++s.aus_ausgang[c.text];
        quittieren(st, s, c);
      } else if (const auto d = da[i].find(c.text); d != da[i].end()) {
        zusammenlegen(s, *d->second, c);
      } else {
        ++s.aus_ausgang[c.text];
        s.warten.push_back(std::move(c));
        da[i].try_emplace(s.warten.back().text, &s.warten.back());
      }
      break;
    }
  }
}

// Reads ../pvrcon.offen when it changed since the last reading.
void ausgang_datei_lesen(livestand& st) {
  const dateistempel jetzt = stempel_von(pfad_rcon_offen);
  if (jetzt == st.ausgang_st) return;
  st.ausgang_st = jetzt;
  if (!jetzt.da) return;
  ausgangsort o;
  ausgang_laden(&o, false);
  ausgang_nehmen(st, o.a.offen, o.a.abgelehnt, true);
}

// Writes the changes of ../pvrcon.offen under the writer lock, waiting at
// most `warten_ms` for it; false while another holds it.
bool ausgang_datei_aendern(livestand& st, int warten_ms) {
  dateiausgang& d = st.datei_ausgang;
  if (d.leer()) return true;
  schreibsperre sp;
  long halter = 0;
  std::string grund;
  if (sperre_nehmen(pfad_sperre, warten_ms, &sp, &halter, &grund) == sperrstand::belegt)
    return false;
  // A lock file that cannot be made leaves the write to fail with its own reason.
  ausgangsort o;
  ausgang_laden(&o, false);
  for (const rconauftrag& w : d.weg)
    std::erase_if(o.a.offen, [&](const rconauftrag& x) {
      return x.server == w.server && x.befehl == w.befehl && x.id == w.id && x.zeit <= w.zeit;
    });
  for (const rconauftrag& x : d.neu) rconausgang_dazu(&o.a, x, nullptr);
  for (const std::string& f : d.frei)
    std::erase_if(o.a.abgelehnt, [&](const rconablehnung& y) { return y.server == f; });
  for (const rconablehnung& x : d.abgelehnt) {
    std::erase_if(o.a.abgelehnt, [&](const rconablehnung& y) { return y.server == x.server; });
    o.a.abgelehnt.push_back(x);
  }
  ausgang_datei_schreiben(&o);
  // Its own write is nothing new to read.
  st.ausgang_st = stempel_von(pfad_rcon_offen);
  sperre_freigeben(&sp);
  d = {};
  return true;
}

// The outbox's work of a step: its reading every 30 s, and the changes that wait.
void ausgang_schritt(livestand& st, uhr::time_point jetzt) {
  if (jetzt >= st.ausgang_bis) {
    st.ausgang_bis = jetzt + ausgang_pause;
    ausgang_datei_lesen(st);
    if (st.store) store_ausgang_lesen(*st.store);
  }
  if (st.store) {
    store_ausgang_aendern(*st.store, std::move(st.store_ausgang));
    st.store_ausgang = {};
  } else {
    // Without a store its changes, the refusals, are the file's.
    for (rconablehnung& x : st.store_ausgang.abgelehnt)
      st.datei_ausgang.abgelehnt.push_back(std::move(x));
    for (std::string& x : st.store_ausgang.frei) st.datei_ausgang.frei.push_back(std::move(x));
    st.store_ausgang = {};
  }
  if (!st.datei_ausgang.leer() && jetzt >= st.datei_ausgang_bis && !ausgang_datei_aendern(st, 0))
    st.datei_ausgang_bis = jetzt + ausgang_sperre;
}

// A change of the store from elsewhere: the accounts at join follow it, and
// every server that has not taken it gets its command.
void aenderung(livestand& st, const bannaenderung& a, size_t* banns, size_t* entbanns) {
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  // A temporary ban that has ended meanwhile changes nothing the servers hold.
  if (a.bann && a.bis != 0 && a.bis <= jetzt) {
    konten_weg(st.konten, a.id);
    st.direkt.erase(a.nr);
    return;
  }
  if (a.bann) {
    konten_setzen(st.konten, a);
  } else {
    konten_weg(st.konten, a.id);
    // A later violation bans again, as the store decides.
    st.gebannt.erase(a.id);
    st.eigene.erase(a.id);
  }
  // This instance's own ban went out with its line already.
  if (st.direkt.erase(a.nr) > 0) return;
  const std::string text =
      rconauftrag_befehl({0, "", a.bann ? "banid" : "removeid", a.id, 0, a.bis}, jetzt);
  bool gesendet = false;
  for (serverstand& s : st.server)
    if (s.stand < a.nr) {
      einreihen(st, s, {0, text, false, a.nr});
      gesendet = true;
    }
  if (gesendet) ++*(a.bann ? banns : entbanns);
}

// A player connects: an account the store or the ban file bans is kicked by
// the servers the line came from, once a minute at most.
void anmeldung(livestand& st, std::string_view id, const sockaddr* von) {
  uint64_t schluessel = 0;
  std::string_view bann_id, seit, grund;
  int64_t bis = 0;
  if (!live_konto(id, &schluessel) ||
      !konten_finden(st.konten, schluessel, &bann_id, &seit, &grund, &bis) || entbannt(id) ||
      entbannt(bann_id))
    return;
  // A temporary ban is over at its end: the account joins freely from then.
  const int64_t sekunde = static_cast<int64_t>(time(nullptr));
  if (bis != 0 && bis <= sekunde) {
    konten_weg(st.konten, bann_id);
    return;
  }
  const auto g = st.wer.genau.find(mit_port(von));
  const auto a = st.wer.adresse.find(adresstext(adressbytes(von)));
  const std::vector<size_t>* wer = g != st.wer.genau.end()     ? &g->second
                                   : a != st.wer.adresse.end() ? &a->second
                                                               : nullptr;
  if (wer == nullptr) return;
  const auto jetzt = uhr::now();
  // Kicks older than the pause are forgotten, so that a flood of joins
  // does not grow the list without end.
  if (st.gekickt.size() > 10000)
    std::erase_if(st.gekickt, [&](const auto& k) { return jetzt - k.second >= kickpause; });
  for (size_t i : *wer) {
    auto [k, neu] = st.gekickt.try_emplace({i, schluessel}, jetzt);
    if (!neu && jetzt - k->second < kickpause) continue;
    k->second = jetzt;
    serverstand& s = st.server[i];
    einreihen(
        st, s,
        {0, rconauftrag_befehl({0, "", "banid", std::string(id), 0, bis}, sekunde), false, 0});
    std::cout << " -> Live-Kick " << id << " auf " << rconziel_name(s.z) << ": gebannt seit "
              << shown(seit) << " (" << (grund.empty() ? "importiert" : shown(grund)) << ")"
              << std::endl;
  }
}

// Rereads the unban list and the ban file when they changed; a file that
// cannot be read now keeps what was read of it last.
void listen_auffrischen(livestand& st) {
  std::string grund;
  if (const dateistempel u = stempel_von(pfad_unban); !(u == st.unban_st)) {
    st.unban_st = u;
    if (!unbanlist_load(&grund)) nicht_lesbar(pfad_unban, grund);
  }
  if (const dateistempel b = stempel_von(pfad_banfile);
      !(b == st.banfile_st) && !(b == st.datei.geschrieben))
    if (!banfile_einlesen(st, &grund)) nicht_lesbar(pfad_banfile, grund);
}

void verstoss(livestand& st, const livefund& f, std::string_view zeile) {
  listen_auffrischen(st);
  // Exempted by the unban list, or lifted by the ban file when no store
  // keeps the history: the line bans nobody.
  if (entbannt(f.id) || (!st.store && st.aufgehoben.contains(f.id))) {
    ++st.v.veraltet;
    return;
  }
  // Banned already: by the ban file, this session, or the store.
  uint64_t schluessel = 0;
  // A temporary ban is no reason to pass a violation over: it bans for good.
  if (st.store && live_konto(f.id, &schluessel)) {
    const auto k = st.konten.konten.find(schluessel);
    if (k != st.konten.konten.end() && k->second.bis == 0) return;
  }
  if (!st.gebannt.insert(f.id).second) return;
  st.eigene.insert(f.id);
  livebann& b = st.offen.emplace_back();
  b.nr = st.naechste_nr++;
  b.datei.f = f;
  if (!st.store) {
    weitergeben(st, b);
    return;
  }
  if (st.store_haengt) {
    b.teile = "FEHLER: Datenbank nicht erreichbar (keine Antwort), ";
    weitergeben(st, b);
  } else {
    b.store_wartet = true;
    b.store_bis = uhr::now() + store_frist;
  }
  const livefund& x = b.datei.f;
  const sichtung neu{x.id, x.datum, x.nick, "live", std::string(zeile), x.datum, x.nick, "live", 1};
  store_auftrag(*st.store, b.nr, neu, static_cast<int64_t>(time(nullptr)));
}

void datagramm(livestand& st, std::string_view d, const sockaddr* von) {
  if (!st.erlaubt.contains(adressbytes(von))) {
    ++st.v.fremd;
    return;
  }
  std::string_view zeile;
  switch (live_datagramm(d, pcfg->logsecret, &zeile)) {
    case livedatagramm::zu_gross: ++st.v.zu_gross; return;
    case livedatagramm::unlesbar: ++st.v.unlesbar; return;
    case livedatagramm::falsches_geheimnis: ++st.v.geheimnis; return;
    case livedatagramm::zeile: break;
  }
  if (live_verstoss(zeile, &st.fund)) {
    verstoss(st, st.fund, zeile);
    return;
  }
  std::string_view id;
  if (live_anmeldung(zeile, &id)) anmeldung(st, id, von);
}

// Takes up to 64 datagrams a system call, four calls a readiness at most,
// into buffers that live as long as the mode: no allocation per datagram.
// True when it took all that had come; *genommen counts the datagrams.
constexpr unsigned int stapel = 64;
struct empfangspuffer_t {
  char buf[stapel][live_max_datagramm + 1];
  sockaddr_storage von[stapel];
  iovec iov[stapel];
  mmsghdr msg[stapel];
  unsigned int benutzt = stapel;  // the headers the last call filled in
};

bool empfangen(livestand& st, size_t* genommen) {
  static empfangspuffer_t p;
  for (int runde = 0; runde < 4; ++runde) {
    // Only the headers a call filled in need setting again.
    for (unsigned int i = 0; i < p.benutzt; ++i) {
      p.iov[i] = {p.buf[i], sizeof p.buf[i]};
      p.msg[i] = {};
      p.msg[i].msg_hdr.msg_name = &p.von[i];
      p.msg[i].msg_hdr.msg_namelen = sizeof p.von[i];
      p.msg[i].msg_hdr.msg_iov = &p.iov[i];
      p.msg[i].msg_hdr.msg_iovlen = 1;
    }
    p.benutzt = 0;
    const int n = ::recvmmsg(st.fd, p.msg, stapel, MSG_DONTWAIT, nullptr);
    if (n <= 0) return true;
    p.benutzt = static_cast<unsigned int>(n);
    *genommen += p.benutzt;
    for (int i = 0; i < n; ++i) {
      const auto* von = reinterpret_cast<const sockaddr*>(&p.von[i]);
      // A datagram longer than the buffer is cut and flagged.
      if ((p.msg[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || p.msg[i].msg_len > live_max_datagramm) {
        if (st.erlaubt.contains(adressbytes(von)))
          ++st.v.zu_gross;
        else
          ++st.v.fremd;
        continue;
      }
      datagramm(st, std::string_view(p.buf[i], p.msg[i].msg_len), von);
    }
    if (static_cast<unsigned int>(n) < stapel) return true;
  }
  return false;
}

// ---- The store's answers, the ban file's window and the pushes.

// The worker's answers that follow the store: the start's positions and
// active bans, the changes read, the listening connection.
void folge_antwort(livestand& st, storeantwort& a) {
  if (a.a == storeantwort::art::lauscher) {
    st.lauscher = a.lauscher;
    return;
  }
  if (a.a == storeantwort::art::ausgang) {
    ausgang_nehmen(st, a.offen, a.abgelehnt, false);
    return;
  }
  if (a.a == storeantwort::art::start) {
    for (size_t i = 0; i < st.server.size() && i < a.staende.size(); ++i)
      st.server[i].stand = a.staende[i];
    for (const bannaenderung& b : a.bans) konten_setzen(st.konten, b);
    st.gelesen = a.staende.empty() ? 0 : *std::min_element(a.staende.begin(), a.staende.end());
    st.gestartet = true;
    std::cout << " -> Live-Modus: folgt der Datenbank, " << a.bans.size() << " aktive Banns"
              << std::endl;
    return;
  }
  size_t banns = 0, entbanns = 0;
  for (const bannaenderung& b : a.bans) aenderung(st, b, &banns, &entbanns);
  st.gelesen = std::max(st.gelesen, a.bis);
  // Events of this instance that lie behind what was read are no longer awaited.
  st.direkt.erase(st.direkt.begin(), st.direkt.upper_bound(st.gelesen));
  for (size_t i = 0; i < st.server.size(); ++i) stand_melden(st, i);
  if (banns + entbanns > 0)
    std::cout << " -> Live: aus der Datenbank " << banns << " Banns und " << entbanns
              << " Entbanns an die Server" << std::endl;
}

void store_schritt(livestand& st, uhr::time_point jetzt) {
  if (!st.store) return;
  for (storeantwort& a : store_antworten(*st.store)) {
    if (a.a != storeantwort::art::sichtung) {
      folge_antwort(st, a);
      continue;
    }
    st.store_haengt = false;
    // The event of a ban that went out before the store had it.
    if (a.spaet) {
      if (a.ok && a.gebannt && a.ereignis > st.gelesen) st.direkt.insert(a.ereignis);
      continue;
    }
    livebann* b = bann_nr(st, a.nr);
    if (b == nullptr || !b->store_wartet) continue;  // decided without it already
    b->store_wartet = false;
    if (!a.ok) {
      b->teile = "FEHLER: Datenbank nicht erreichbar (" + shown(a.grund) + "), ";
    } else if (!a.gebannt) {
      // An unban lies after this line's violation: it bans nobody.
      ++st.v.veraltet;
      st.gebannt.erase(b->datei.f.id);
      st.eigene.erase(b->datei.f.id);
      b->still = true;
      continue;
    } else {
      b->teile = "Datenbank ergaenzt, ";
      if (a.ereignis > st.gelesen) st.direkt.insert(a.ereignis);
    }
    weitergeben(st, *b, a.ok ? a.ereignis : 0);
  }
  for (livebann& b : st.offen)
    if (b.store_wartet && jetzt >= b.store_bis) {
      st.store_haengt = true;
      b.store_wartet = false;
      b.teile = "FEHLER: Datenbank nicht erreichbar (keine Antwort), ";
      weitergeben(st, b);
    }
}

void datei_schritt(livestand& st, uhr::time_point jetzt) {
  if (bandatei_schreiben(st.datei, jetzt)) st.banfile_st = st.datei.geschrieben;
}

// Whether the password file has changed since the server refused its
// password; then it is read again.
bool passwort_neu(livestand& st, serverstand& s) {
  const dateistempel jetzt = stempel_von(pcfg->rconpasswortdatei.c_str());
  if (jetzt == s.abgelehnt_bei) return false;
  s.abgelehnt_bei = jetzt;
  std::string pw, grund;
  if (!rconpasswort_laden(pcfg->rconpasswortdatei, &pw, &grund)) {
    meldung(" -> ", "FEHLER: " + rconpasswort_fehler(grund));
    return false;
  }
  st.pw = std::move(pw);
  st.pw_st = jetzt;
  return true;
}

// Records in the outbox that the server refused the password (`ja`) or
// takes it again; the last of the changes waiting for it counts.
void sperre_vermerken(livestand& st, serverstand& s, bool ja) {
  const std::string name = rconziel_name(s.z);
  s.sperre_vermerkt = ja;
  std::erase_if(st.store_ausgang.abgelehnt,
                [&](const rconablehnung& x) { return x.server == name; });
  std::erase(st.store_ausgang.frei, name);
  std::erase_if(st.datei_ausgang.abgelehnt,
                [&](const rconablehnung& x) { return x.server == name; });
  std::erase(st.datei_ausgang.frei, name);
  if (!ja) st.store_ausgang.frei.push_back(name);
}

void push_ergebnis(livestand& st, serverstand& s, const rconergebnis& erg, uhr::time_point jetzt) {
  const size_t ok = std::min(static_cast<size_t>(std::max(erg.gesendet, 0)), s.unterwegs.size());
  const int64_t zeit = static_cast<int64_t>(time(nullptr));
  for (size_t i = 0; i < ok; ++i) {
    const befehl& c = s.unterwegs[i];
    quittieren(st, s, c);
    if (rconauftrag x; rconauftrag_aus(c.text, &x)) s.zugestellt[x.id] = {c.text, zeit};
  }
  for (size_t i = 0; i < s.unterwegs.size(); ++i) {
    const befehl& c = s.unterwegs[i];
    livebann* b = bann_nr(st, c.nr);
    if (b == nullptr || !c.erster) continue;
    --b->push_offen;
    if (i < ok)
      ++b->erreicht;
    else
      b->rcon_fehler += ", FEHLER: RCON " + rconziel_name(s.z) + " (" + erg.grund + ")";
  }
  // A server that takes the password again is no longer refused in the outbox.
  if (erg.ok && s.sperre_vermerkt) sperre_vermerken(st, s, false);
  // What was not taken waits, in order, for the next attempt.
  const bool gescheitert = !erg.ok || ok < s.unterwegs.size();
  for (size_t i = s.unterwegs.size(); i > ok; --i) {
    befehl c = std::move(s.unterwegs[i - 1]);
    c.erster = false;
    s.warten.push_front(std::move(c));
  }
  s.unterwegs.clear();
  if (gescheitert) {
    if (erg.passwort_abgelehnt) {
      // The file as it was when the refused password was read: one mended
      // while the attempt was under way counts as changed.
      s.abgelehnt = true;
      s.abgelehnt_bei = st.pw_st;
      meldung(" -> ", "FEHLER: RCON " + rconziel_name(s.z) +
                          " Passwort abgelehnt, keine weiteren Versuche bis " + passwort_name() +
                          " geaendert");
      // The outbox records it, so that runs do not try the password again
      // either; a file mended meanwhile is tried as it is now.
      if (stempel_von(pcfg->rconpasswortdatei.c_str()) == st.pw_st) {
        sperre_vermerken(st, s, true);
        st.store_ausgang.abgelehnt.push_back({rconziel_name(s.z), passwort_kennung()});
      }
    } else {
      s.wieder = jetzt + push_pause;
    }
  }
  // Later bans no longer wait for a server that failed.
  if (s.abgelehnt || jetzt < s.wieder) keiner_wartet(st, s);
}

void push_schritt(livestand& st, uhr::time_point jetzt) {
  for (size_t i = 0; i < st.server.size(); ++i) {
    serverstand& s = st.server[i];
    if (s.lauf != nullptr) {
      if (!rcon_fertig(s.lauf)) continue;
      const std::vector<rconergebnis> erg = rcon_ergebnisse(s.lauf);
      rcon_freigeben(s.lauf);
      s.lauf = nullptr;
      push_ergebnis(st, s, erg.empty() ? rconergebnis{} : erg[0], jetzt);
      stand_melden(st, i);
    }
    if (s.warten.empty()) continue;
    if (s.abgelehnt) {
      if (!passwort_neu(st, s)) continue;
      s.abgelehnt = false;
    }
    if (jetzt < s.wieder) continue;
    std::vector<std::string> befehle;
    while (!s.warten.empty() && s.unterwegs.size() < push_stapel) {
      befehle.push_back(s.warten.front().text);
      s.unterwegs.push_back(std::move(s.warten.front()));
      s.warten.pop_front();
    }
    if (pcfg->debug)
      for (const std::string& b : befehle)
        std::cout << " -DEBUG- RCON " << rconziel_name(s.z) << " : " << b << std::endl;
    rconoptionen o;
    o.frist_ms = push_frist_ms;
    o.adressen = &s.adressen;
    s.lauf = rcon_beginnen({s.z}, st.pw, {std::move(befehle)}, o);
  }
}

// The conversations' sockets after the loop's own in *fds; the time by
// which one of them wants to be stepped.
uhr::time_point push_pollfds(livestand& st, std::vector<pollfd>* fds) {
  uhr::time_point bis = uhr::time_point::max();
  for (serverstand& s : st.server) {
    s.fds_von = fds->size();
    if (s.lauf != nullptr) bis = std::min(bis, rcon_pollfds(s.lauf, fds));
    s.fds_bis = fds->size();
  }
  return bis;
}

void push_poll(livestand& st, const std::vector<pollfd>& fds) {
  for (serverstand& s : st.server)
    if (s.lauf != nullptr)
      rcon_schritt(s.lauf, std::span<const pollfd>(fds.data() + s.fds_von, s.fds_bis - s.fds_von));
}

// The console lines of the bans whose verdicts are all in, in order.
void zeilen(livestand& st, bool alle) {
  const size_t n = st.server.size();
  while (!st.offen.empty()) {
    livebann& b = st.offen.front();
    const bool fertig =
        b.still || (b.in_datei && b.datei.urteil != dateiurteil::offen && b.push_offen == 0);
    if (!fertig && !alle) break;
    if (!b.still && b.datei.urteil != dateiurteil::schon_da) {
      std::string aus = " -> Live-Bann " + b.datei.f.id + ": " + b.teile;
      switch (b.datei.urteil) {
        case dateiurteil::offen: aus += pfad_banfile + std::string(" noch nicht ergaenzt, "); break;
        case dateiurteil::angehaengt: aus += pfad_banfile + std::string(" ergaenzt, "); break;
        case dateiurteil::voll: aus += pfad_banfile + std::string(" voll, "); break;
        case dateiurteil::fehler:
          aus += std::string("FEHLER: ") + pfad_banfile + " konnte nicht geschrieben werden (" +
                 b.datei.grund + "), ";
          break;
        case dateiurteil::schon_da: break;
      }
      aus += "RCON " + std::to_string(b.erreicht) + " von " + std::to_string(n) + " Servern" +
             b.rcon_fehler;
      ++st.neu_gebannt;
      // A ban line that tells of a failure (the store, the ban file or a
      // server) is a problem line from its first "FEHLER: " on.
      const size_t fehler = aus.find("FEHLER: ");
      if (fehler == std::string::npos)
        std::cout << aus << std::endl;
      else
        meldung(std::string_view(aus).substr(0, fehler), std::string_view(aus).substr(fehler));
    }
    st.offen.pop_front();
  }
}

// ---- The timers and the loop.

// The wait until the next timer, `bis` (the conversations') or earlier: the
// drop report, the ban file's window, the store's answers, a server's next
// attempt.
int wartezeit(const livestand& st, uhr::time_point jetzt, uhr::time_point bis) {
  if (st.v.summe() > 0) bis = std::min(bis, st.gemeldet + meldepause);
  bis = std::min(bis, bandatei_faellig(st.datei));
  for (const livebann& b : st.offen)
    if (b.store_wartet) {
      bis = std::min(bis, b.store_bis);
      break;
    }
  for (const serverstand& s : st.server)
    if (!s.warten.empty() && s.lauf == nullptr)
      bis = std::min(bis, s.abgelehnt ? jetzt + std::chrono::seconds(1) : s.wieder);
  bis = std::min(bis, st.ausgang_bis);
  if (!st.datei_ausgang.leer()) bis = std::min(bis, st.datei_ausgang_bis);
  if (bis == uhr::time_point::max()) return -1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(bis - jetzt).count();
  return static_cast<int>(std::clamp<int64_t>(ms, 0, 60000));
}

void schritte(livestand& st) {
  const auto jetzt = uhr::now();
  store_schritt(st, jetzt);
  datei_schritt(st, jetzt);
  push_schritt(st, jetzt);
  ausgang_schritt(st, jetzt);
  zeilen(st, false);
}

// PostgreSQL's notifications on the listening connection: another writer
// committed a change, which the worker reads. A lost connection goes back
// to the worker, which opens another.
void lauscher_lesen(livestand& st) {
  bool neu = false;
  if (!store_benachrichtigt(st.lauscher, &neu)) {
    store_lauscher_weg(*st.store, st.lauscher);
    st.lauscher = nullptr;
    return;
  }
  if (neu) store_nachsehen(*st.store);
}

void wecker_leeren(int fd) {
  uint64_t n = 0;
  while (::read(fd, &n, sizeof n) > 0) {
  }
}

// The one poll() loop, until SIGTERM or SIGINT: the stream's datagrams, the
// store's wake-ups and notifications, the servers' conversations, and the
// timers between them.
void schleife(livestand& st) {
  std::vector<pollfd> fds;
  // A read that found several datagrams queued up and took them all lets the
  // stream rest, so that a busy stream is read in batches, not woken for at
  // every datagram: for as long as the last read's rate brings about four
  // calls' worth, 20 ms at most, so that a slow stream is read a few times
  // a second and a fast one queues no more than at a wake-up before. A lone
  // datagram is read at once.
  uhr::time_point strom_ab{};
  uhr::time_point gelesen = uhr::now();
  for (;;) {
    const int lausch_fd = st.lauscher != nullptr ? store_lausch_fd(st.lauscher) : -1;
    const auto jetzt = uhr::now();
    const bool strom = jetzt >= strom_ab;
    fds.assign({{st.sfd, POLLIN, 0},
                {st.weck, POLLIN, 0},
                {strom ? st.fd : -1, POLLIN, 0},
                {lausch_fd, POLLIN, 0}});
    auto t = push_pollfds(st, &fds);
    if (!strom) t = std::min(t, strom_ab);
    if (::poll(fds.data(), fds.size(), wartezeit(st, jetzt, t)) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) wecker_leeren(st.weck);
    if (size_t n = 0; fds[2].revents != 0) {
      const auto vorher = std::exchange(gelesen, uhr::now());
      if (empfangen(st, &n) && n > 1)
        strom_ab =
            gelesen + std::min<uhr::duration>(sammelpause, (gelesen - vorher) * sammelziel / n);
    }
    if (fds[3].revents != 0) lauscher_lesen(st);
    push_poll(st, fds);
    schritte(st);
    if (st.v.summe() > 0 && uhr::now() - st.gemeldet >= meldepause) {
      verworfen_melden(st.v);
      st.gemeldet = uhr::now();
    }
  }
}

// ---- The end.

// A command that no server took by the end, for the outbox: one from it
// waits there still, one with a store's event is sent again from the store.
void ins_ausgang(const serverstand& s, const befehl& c, int64_t zeit,
                 std::vector<rconauftrag>* neu) {
  if (c.ausgang_nr != 0 || c.aus_datei || c.ereignis > 0) return;
  rconauftrag x;
  if (!rconauftrag_aus(c.text, &x)) return;
  x.server = rconziel_name(s.z);
  x.zeit = zeit;
  neu->push_back(std::move(x));
}

// The end of the servers' conversations, with the bans each did not take
// named. What no server took waits in the outbox: the commands not from it,
// but for those that carry a store's event, which the console's position in
// the store holds back for the next start.
void ausgang_ablegen(livestand& st) {
  const int64_t zeit = static_cast<int64_t>(time(nullptr));
  std::vector<rconauftrag> neu;
  for (serverstand& s : st.server) {
    const size_t offen = s.warten.size() + s.unterwegs.size();
    if (s.lauf != nullptr) rcon_freigeben(s.lauf);
    s.lauf = nullptr;
    if (offen > 0)
      meldung(" -> ", "WARNUNG: RCON " + rconziel_name(s.z) + ": " + std::to_string(offen) +
                          " Live-Banns nicht gesendet");
    for (const befehl& c : s.unterwegs) ins_ausgang(s, c, zeit, &neu);
    for (const befehl& c : s.warten) ins_ausgang(s, c, zeit, &neu);
  }
  ausgang_schritt(st, uhr::now());
  std::vector<ausgangsaenderung> liegen;
  if (st.store) {
    ausgangsaenderung a;
    a.neu = neu;
    store_ausgang_aendern(*st.store, std::move(a));
    if (const size_t offen =
            store_ende(std::move(st.store), uhr::now() + std::chrono::seconds(1), &liegen);
        offen > 0)
      meldung(" -> ", "WARNUNG: " + std::to_string(offen) +
                          " Live-Banns nicht in der Datenbank eingetragen");
    // What the store did not take goes to the file.
    bool in_store = true;
    for (ausgangsaenderung& a : liegen) {
      for (rconauftrag& x : a.neu) {
        in_store = false;
        st.datei_ausgang.neu.push_back(std::move(x));
      }
      for (rconablehnung& x : a.abgelehnt) st.datei_ausgang.abgelehnt.push_back(std::move(x));
    }
    if (!neu.empty() && in_store)
      std::cout << " -> RCON-Ausgang: " << neu.size() << " offen in der Datenbank" << std::endl;
  } else {
    for (rconauftrag& x : neu) st.datei_ausgang.neu.push_back(std::move(x));
  }
  const size_t in_datei = st.datei_ausgang.neu.size();
  if (!ausgang_datei_aendern(st, ausgang_ende_ms))
    meldung(" -> ", std::string("FEHLER: ") + pfad_sperre + " seit " +
                        std::to_string(ausgang_ende_ms / 1000) + " s gehalten, " +
                        std::to_string(in_datei) + " RCON-Befehle nicht in " + pfad_rcon_offen);
  else if (in_datei > 0)
    std::cout << " -> RCON-Ausgang: " << in_datei << " offen in " << pfad_rcon_offen << std::endl;
}

// The work still on its way when the mode ends gets a moment; what the
// servers or the store did not take is named.
void abschliessen(livestand& st) {
  const auto bis = uhr::now() + ende_frist;
  std::vector<pollfd> fds;
  for (;;) {
    schritte(st);
    const auto jetzt = uhr::now();
    // A conversation under way finishes, so that what the server took counts.
    const bool im_gespraech = std::any_of(st.server.begin(), st.server.end(),
                                          [](const serverstand& s) { return s.lauf != nullptr; });
    if ((st.offen.empty() && !im_gespraech) || jetzt >= bis) break;
    fds.assign(1, pollfd{st.weck, POLLIN, 0});
    const auto t = std::min(bis, push_pollfds(st, &fds));
    ::poll(fds.data(), fds.size(), wartezeit(st, jetzt, t));
    if (fds[0].revents != 0) wecker_leeren(st.weck);
    push_poll(st, fds);
  }
  zeilen(st, true);
  if (st.lauscher != nullptr) store_close(st.lauscher);
  st.lauscher = nullptr;
  ausgang_ablegen(st);
}

}  // namespace

int live(int port) {
  std::cout << std::unitbuf;
  livestand st;
  st.gemeldet = uhr::now() - meldepause;
  if (const int status = starten(st, port); status >= 0) {
    for (int fd : {st.sfd, st.weck, st.fd})
      if (fd >= 0) ::close(fd);
    return status;
  }
  schleife(st);
  abschliessen(st);
  if (st.v.summe() > 0) verworfen_melden(st.v);
  ::close(st.fd);
  ::close(st.sfd);
  // The wake-up descriptor stays open: a store worker left to its store's
  // timeout may still write to it.
  std::cout << " -> Live-Modus beendet, " << st.neu_gebannt << " neu gebannt" << std::endl;
  return 0;
}
