// The push: every server's conversation as a small state machine over a
// non-blocking socket, stepped by one poll() loop (the caller's or our own),
// so that a server that does not answer holds up nobody but itself.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "rcon/rcon.h"

namespace {

using uhr = std::chrono::steady_clock;

// Takes each server's conversation from opening to fertig, with a deadline that is set anew at
// each step. An hl conversation goes from challenge to befehl, and back when the server refuses
// the number; a source one goes through verbinden, anmelden and befehl. Commands run one after
// another on a server: naechster moves on only when the current command's reply has ended. Success
// and failure both end in fertig, which takes the session out of the poll loop, and erg tells them
// apart.
enum class phase { verbinden, anmelden, challenge, befehl, fertig };

// A packet of commands in flight: commands [von, bis) of the server's list.
struct einheit {
  size_t von = 0;
  size_t bis = 0;
  int32_t marke = 0;  // the id of the empty packet behind it, or the word its echo prints
  std::string text;   // the commands joined by ';', and the classic echo
  bool bestaetigt = false;
};

struct sitzung {
  const rconziel* z = nullptr;
  const std::vector<std::string>* befehle = nullptr;  // this server's commands, in order
  rconadressen adressen;
  size_t adresse = 0;  // the one being tried
  int fd = -1;
  phase ph = phase::fertig;
  uhr::time_point frist;  // when the current wait ends
  int challenges = 0;     // challenges asked of the current address
  int versuche = 0;       // times the oldest packet in flight was sent
  size_t naechster = 0;   // the first command in no packet yet
  size_t einheiten = 0;   // packets built so far
  bool offen = false;     // a packet was acknowledged: the window is open
  std::deque<einheit> unterwegs;
  std::string challenge;
  std::vector<hlantwort> teile;  // split replies being put together
  std::string ein;               // received bytes not yet read as packets (successor)
  std::string aus;               // bytes still to send (successor)
  rconergebnis erg;
};

constexpr int hl_challenges = 3;  // the first request and at most two retries
constexpr int hl_sendungen = 3;   // a classic packet is sent at most this often
constexpr int32_t auth_id = 1;
constexpr size_t hl_teile_max = 8;  // split replies put together at once
// Reads per readiness: a server that sends without end gets back to the loop,
// where its deadline counts, and never keeps the others from theirs.
constexpr int lesezuege = 64;

// The packet id of packet i's commands; the empty packet behind them has the
// next one: the server answers it only after the commands' whole reply.
int32_t befehl_id(size_t i) { return static_cast<int32_t>(16 + 2 * (i % 0x3ffffff0)); }

std::string netzgrund(int err) {
  switch (err) {
    case ECONNREFUSED: return "Verbindung abgelehnt";
    case ECONNRESET:
    case EPIPE: return grund_getrennt;
    case ENETUNREACH:
    case EHOSTUNREACH: return "Server nicht erreichbar";
    case ETIMEDOUT: return grund_keine_antwort;
    default: return std::strerror(err);
  }
}

// The word a classic packet's echo prints, which marks its reply.
std::string echo_wort(int32_t marke) { return "pv-" + std::to_string(marke); }

// Whether a classic reply's text ends with the line `wort`.
bool endet_mit_wort(std::string_view text, std::string_view wort) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (!text.ends_with(wort)) return false;
  text.remove_suffix(wort.size());
  return text.empty() || text.back() == '\n';
}

}  // namespace

struct rconlauf {
  std::vector<rconziel> ziele;
  std::string pw;
  std::vector<std::vector<std::string>> befehle;
  rconoptionen o;
  uhr::time_point ende = uhr::time_point::max();  // the whole push's deadline
  std::vector<sitzung> s;
  std::vector<size_t> wer;  // the session of each entry the last rcon_pollfds added
};

namespace {

void scheitern(sitzung& s, std::string grund) {
  s.erg.ok = false;
  s.erg.grund = std::move(grund);
  s.ph = phase::fertig;
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

void gelungen(sitzung& s) {
  s.erg.ok = true;
  s.ph = phase::fertig;
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

void frist_neu(const rconlauf& l, sitzung& s) {
  s.frist = uhr::now() + std::chrono::milliseconds(l.o.timeout_ms);
}

bool tcp(const sitzung& s) { return s.z->protokoll == rconprotokoll::source; }

void eroeffnen(rconlauf& l, sitzung& s);

// A failure to reach the current address: the next one is tried, if any.
void adresse_verfehlt(rconlauf& l, sitzung& s, std::string grund) {
  if (s.adresse + 1 < s.adressen.size()) {
    ++s.adresse;
    eroeffnen(l, s);
    return;
  }
  scheitern(s, std::move(grund));
}

// Sends one datagram; a failure ends the conversation with this address.
bool datagramm(rconlauf& l, sitzung& s, const std::string& d) {
  if (::send(s.fd, d.data(), d.size(), MSG_NOSIGNAL) >= 0) return true;
  const int err = errno;
  if (s.offen)
    scheitern(s, netzgrund(err));
  else
    adresse_verfehlt(l, s, netzgrund(err));
  return false;
}

void challenge_fragen(rconlauf& l, sitzung& s) {
  ++s.challenges;
  s.ph = phase::challenge;
  frist_neu(l, s);
  datagramm(l, s, hl_challenge_anfrage());
}

// Sends a packet built before, again after a lost reply or a new challenge.
bool einheit_senden(rconlauf& l, sitzung& s, const einheit& e) {
  if (tcp(s)) {
    s.aus += source_paket(e.marke - 1, source_execcommand, e.text);
    s.aus += source_paket(e.marke, source_response_value, "");
    return true;
  }
  return datagramm(l, s, hl_befehl(s.challenge, l.pw, e.text));
}

// Fills the window with new packets; the conversation ends when every
// command is acknowledged.
void fuellen(rconlauf& l, sitzung& s) {
  const std::vector<std::string>& befehle = *s.befehle;
  const size_t fenster = s.offen ? static_cast<size_t>(std::max(1, l.o.fenster)) : 1;
  while (s.unterwegs.size() < fenster && s.naechster < befehle.size()) {
    einheit e;
    e.von = s.naechster;
    e.text = befehle[s.naechster++];
    while (s.naechster < befehle.size() &&
           e.text.size() + 1 + befehle[s.naechster].size() <= l.o.paket_bytes)
      e.text += ';' + befehle[s.naechster++];
    e.bis = s.naechster;
    e.marke = tcp(s) ? befehl_id(s.einheiten) + 1 : static_cast<int32_t>(s.einheiten % INT_MAX);
    ++s.einheiten;
    if (!tcp(s)) e.text += ";echo " + echo_wort(e.marke);
    if (s.unterwegs.empty()) {
      frist_neu(l, s);
      s.versuche = 1;
    }
    s.unterwegs.push_back(std::move(e));
    if (!einheit_senden(l, s, s.unterwegs.back())) return;
  }
  if (s.unterwegs.empty()) gelungen(s);
}

// The packet with marker `marke` was acknowledged; the leading acknowledged
// packets leave the window, and their commands count as sent.
void bestaetigen(rconlauf& l, sitzung& s, int32_t marke) {
  auto e = std::find_if(s.unterwegs.begin(), s.unterwegs.end(),
                        [&](const einheit& x) { return x.marke == marke; });
  if (e == s.unterwegs.end()) return;
  e->bestaetigt = true;
  if (!s.unterwegs.front().bestaetigt) return;
  while (!s.unterwegs.empty() && s.unterwegs.front().bestaetigt) {
    s.erg.gesendet += static_cast<int>(s.unterwegs.front().bis - s.unterwegs.front().von);
    s.unterwegs.pop_front();
  }
  s.offen = true;
  s.versuche = 1;
  frist_neu(l, s);
  fuellen(l, s);
}

// Sends every packet in flight again, oldest first, so that the server runs
// the commands in their order whatever it ran before.
void nochmal(rconlauf& l, sitzung& s) {
  s.ph = phase::befehl;
  frist_neu(l, s);
  for (const einheit& e : s.unterwegs)
    if (!einheit_senden(l, s, e)) return;
}

void source_anmelden(rconlauf& l, sitzung& s) {
  s.ph = phase::anmelden;
  frist_neu(l, s);
  s.aus = source_paket(auth_id, source_auth, l.pw);
}

// Opens a socket to the current address: the challenge is asked for at once
// (classic), or the connection is on its way (successor).
void eroeffnen(rconlauf& l, sitzung& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.challenges = 0;
  s.ein.clear();
  s.aus.clear();
  s.teile.clear();
  const rconadresse& a = s.adressen[s.adresse];
  s.fd = ::socket(a.a.ss_family, (tcp(s) ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                  0);
  if (s.fd < 0) {
    scheitern(s, netzgrund(errno));
    return;
  }
  // A connected datagram socket receives from that server only.
  const int rc = ::connect(s.fd, reinterpret_cast<const sockaddr*>(&a.a), a.laenge);
  const int err = errno;
  if (rc != 0 && !(tcp(s) && err == EINPROGRESS)) {
    adresse_verfehlt(l, s, netzgrund(err));
    return;
  }
  if (!tcp(s)) {
    challenge_fragen(l, s);
    return;
  }
  s.ph = phase::verbinden;
  frist_neu(l, s);
}

// One receive: the bytes' count, 0 at the connection's end, or -1 when
// nothing waits (or the receive failed, which ends the conversation).
ssize_t empfangen(rconlauf& l, sitzung& s, char* buf, size_t len) {
  for (;;) {
    const ssize_t n = ::recv(s.fd, buf, len, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      const int err = errno;
      if (s.ph == phase::challenge && !s.offen)
        adresse_verfehlt(l, s, netzgrund(err));
      else
        scheitern(s, netzgrund(err));
    }
    return -1;
  }
}

// The whole reply a classic datagram completes, if any.
bool hl_ganz(sitzung& s, std::string_view d, std::string* text) {
  int32_t folge = 0;
  if (!hl_teil_folge(d, &folge)) {
    hlantwort a;
    return hl_antwort_lesen(a, d, text) == hlteil::fertig;
  }
  auto a = std::find_if(s.teile.begin(), s.teile.end(),
                        [&](const hlantwort& x) { return x.teile != 0 && x.folge == folge; });
  if (a == s.teile.end()) {
    if (s.teile.size() == hl_teile_max) s.teile.erase(s.teile.begin());
    a = s.teile.insert(s.teile.end(), hlantwort{});
  }
  const hlteil t = hl_antwort_lesen(*a, d, text);
  if (t != hlteil::teil) s.teile.erase(a);
  return t == hlteil::fertig;
}

void hl_lesen(rconlauf& l, sitzung& s) {
  char buf[65536];
  for (int k = 0; k < lesezuege && s.ph != phase::fertig; ++k) {
    const ssize_t n = empfangen(l, s, buf, sizeof buf);
    if (n < 0) return;
    const std::string_view d(buf, static_cast<size_t>(n));
    if (s.ph == phase::challenge) {
      if (!hl_challenge_lesen(d, &s.challenge)) continue;
      if (s.unterwegs.empty()) {
        s.ph = phase::befehl;
        fuellen(l, s);
      } else {
        nochmal(l, s);
      }
      continue;
    }
    std::string text;
    if (!hl_ganz(s, d, &text)) continue;
    switch (hl_urteil(text)) {
      case hlurteil::falsches_passwort:
        scheitern(s, grund_falsches_passwort);
        s.erg.passwort_abgelehnt = true;
        return;
      case hlurteil::falsche_challenge:
        if (s.challenges >= hl_challenges) {
          scheitern(s, "Challenge abgelehnt");
          return;
        }
        challenge_fragen(l, s);
        break;
      case hlurteil::ausgefuehrt:
        for (const einheit& e : s.unterwegs)
          if (endet_mit_wort(text, echo_wort(e.marke))) {
            bestaetigen(l, s, e.marke);
            break;
          }
        break;
    }
  }
}

void source_lesen_alles(rconlauf& l, sitzung& s) {
  char buf[16384];
  for (int k = 0; k < lesezuege; ++k) {
    const ssize_t n = empfangen(l, s, buf, sizeof buf);
    if (n < 0) return;
    if (n == 0) {
      scheitern(s, grund_getrennt);
      return;
    }
    s.ein.append(buf, static_cast<size_t>(n));
    size_t at = 0;
    for (;;) {
      sourcepaket p;
      size_t used = 0;
      const sourcelesen r = source_lesen(std::string_view(s.ein).substr(at), &p, &used);
      if (r == sourcelesen::unvollstaendig) break;
      if (r == sourcelesen::kaputt) {
        scheitern(s, grund_unverstaendlich);
        return;
      }
      at += used;
      if (s.ph == phase::anmelden && p.typ == source_auth_response) {
        if (p.id == -1) {
          scheitern(s, grund_falsches_passwort);
          s.erg.passwort_abgelehnt = true;
          return;
        }
        if (p.id == auth_id) {
          s.ph = phase::befehl;
          s.offen = true;  // the password is settled: the window opens at once
          fuellen(l, s);
        }
      } else if (s.ph == phase::befehl && p.typ == source_response_value && (p.id & 1) != 0) {
        bestaetigen(l, s, p.id);
      }
      if (s.ph == phase::fertig) return;
    }
    s.ein.erase(0, at);
  }
}

void source_schreiben(sitzung& s) {
  while (!s.aus.empty()) {
    const ssize_t n = ::send(s.fd, s.aus.data(), s.aus.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) scheitern(s, netzgrund(errno));
      return;
    }
    // send may take only part of the bytes; while a rest stays in aus, the loop asks for POLLOUT.
    s.aus.erase(0, static_cast<size_t>(n));
  }
}

void bereit(rconlauf& l, sitzung& s, short re) {
  if (s.ph == phase::verbinden) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      adresse_verfehlt(l, s, netzgrund(err));
      return;
    }
    source_anmelden(l, s);
  }
  if (tcp(s)) {
    if ((re & POLLOUT) != 0) source_schreiben(s);
    if (s.ph != phase::fertig && (re & (POLLIN | POLLHUP | POLLERR)) != 0) source_lesen_alles(l, s);
    if (s.ph != phase::fertig) source_schreiben(s);
  } else if ((re & (POLLIN | POLLERR)) != 0) {
    hl_lesen(l, s);
  }
}

// A wait that ended without its answer.
void abgelaufen(rconlauf& l, sitzung& s) {
  if (s.ph == phase::verbinden) {
    adresse_verfehlt(l, s, grund_keine_antwort);
  } else if (s.ph == phase::challenge && !s.offen && s.adresse + 1 < s.adressen.size()) {
    ++s.adresse;
    eroeffnen(l, s);
  } else if (s.ph == phase::challenge && s.challenges < hl_challenges) {
    challenge_fragen(l, s);
  } else if (s.ph == phase::befehl && !tcp(s) && s.versuche < hl_sendungen) {
    // A datagram or its reply was lost.
    ++s.versuche;
    nochmal(l, s);
  } else {
    scheitern(s, grund_keine_antwort);
  }
}

// Looks up one host; empty when it does not resolve.
rconadressen nachschlagen(const rconziel& z, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = z.protokoll == rconprotokoll::source ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV | flags;
  addrinfo* ai = nullptr;
  rconadressen out;
  if (getaddrinfo(z.host.c_str(), z.port.c_str(), &hints, &ai) != 0) return out;
  for (const addrinfo* p = ai; p != nullptr; p = p->ai_next) {
    if (p->ai_addrlen > sizeof(sockaddr_storage)) continue;
    rconadresse a;
    std::memcpy(&a.a, p->ai_addr, p->ai_addrlen);
    a.laenge = p->ai_addrlen;
    out.push_back(a);
  }
  freeaddrinfo(ai);
  return out;
}

}  // namespace

std::vector<rconadressen> rcon_aufloesen(const std::vector<rconziel>& ziele, int frist_ms) {
  // Names are looked up in threads of their own: the resolver has no
  // deadline, and one that is still asking when ours passes is left to it.
  struct auftrag {
    std::mutex m;
    std::condition_variable cv;
    size_t offen = 0;
    std::vector<rconadressen> erg;
  };
  const auto a = std::make_shared<auftrag>();
  a->erg.resize(ziele.size());
  const auto bis = uhr::now() + std::chrono::milliseconds(std::max(0, frist_ms));
  for (size_t i = 0; i < ziele.size(); ++i) {
    a->erg[i] = nachschlagen(ziele[i], AI_NUMERICHOST);
    if (!a->erg[i].empty()) continue;
    std::lock_guard<std::mutex> g(a->m);
    ++a->offen;
    std::thread([a, i, z = ziele[i]] {
      rconadressen r = nachschlagen(z, 0);
      std::lock_guard<std::mutex> g2(a->m);
      a->erg[i] = std::move(r);
      --a->offen;
      a->cv.notify_all();
    }).detach();
  }
  std::unique_lock<std::mutex> g(a->m);
  a->cv.wait_until(g, bis, [&] { return a->offen == 0; });
  return a->erg;
}

rconlauf* rcon_beginnen(const std::vector<rconziel>& ziele, const std::string& pw,
                        const std::vector<std::vector<std::string>>& befehle,
                        const rconoptionen& o) {
  auto* l = new rconlauf;
  l->ziele = ziele;
  l->pw = pw;
  l->befehle = befehle;
  l->befehle.resize(ziele.size());
  l->o = o;
  l->o.adressen = nullptr;
  l->o.paket_bytes = std::max<size_t>(1, o.paket_bytes);
  const auto start = uhr::now();
  if (o.frist_ms > 0) l->ende = start + std::chrono::milliseconds(o.frist_ms);
  std::vector<rconadressen> adressen;
  if (o.adressen != nullptr) {
    adressen = *o.adressen;
  } else {
    std::vector<rconziel> gefragt;
    for (size_t i = 0; i < ziele.size(); ++i)
      if (!l->befehle[i].empty()) gefragt.push_back(ziele[i]);
    int ms = o.aufloesen_ms;
    if (o.frist_ms > 0) ms = std::min(ms, o.frist_ms);
    const std::vector<rconadressen> r = rcon_aufloesen(gefragt, ms);
    adressen.resize(ziele.size());
    for (size_t i = 0, k = 0; i < ziele.size(); ++i)
      if (!l->befehle[i].empty()) adressen[i] = r[k++];
  }
  adressen.resize(ziele.size());
  l->s.resize(ziele.size());
  for (size_t i = 0; i < ziele.size(); ++i) {
    sitzung& s = l->s[i];
    s.z = &l->ziele[i];
    s.befehle = &l->befehle[i];
    s.adressen = std::move(adressen[i]);
    if (s.befehle->empty())
      gelungen(s);
    else if (s.adressen.empty())
      scheitern(s, grund_unaufgeloest);
    else
      eroeffnen(*l, s);
  }
  return l;
}

std::chrono::steady_clock::time_point rcon_pollfds(rconlauf* l, std::vector<pollfd>* fds) {
  l->wer.clear();
  uhr::time_point naechste = l->ende;
  for (size_t i = 0; i < l->s.size(); ++i) {
    const sitzung& s = l->s[i];
    if (s.ph == phase::fertig) continue;
    short ev = POLLIN;
    if (s.ph == phase::verbinden) ev = POLLOUT;
    if (s.ph != phase::verbinden && !s.aus.empty()) ev = POLLIN | POLLOUT;
    fds->push_back(pollfd{s.fd, ev, 0});
    l->wer.push_back(i);
    naechste = std::min(naechste, s.frist);
  }
  return naechste;
}

void rcon_schritt(rconlauf* l, std::span<const pollfd> fds) {
  for (size_t k = 0; k < fds.size() && k < l->wer.size(); ++k) {
    sitzung& s = l->s[l->wer[k]];
    if (fds[k].revents == 0 || s.ph == phase::fertig || fds[k].fd != s.fd) continue;
    bereit(*l, s, fds[k].revents);
  }
  l->wer.clear();
  const auto jetzt = uhr::now();
  if (jetzt >= l->ende) {
    rcon_abbrechen(l, grund_frist);
    return;
  }
  for (sitzung& s : l->s)
    if (s.ph != phase::fertig && jetzt >= s.frist) abgelaufen(*l, s);
}

void rcon_abbrechen(rconlauf* l, const std::string& grund) {
  for (sitzung& s : l->s)
    if (s.ph != phase::fertig) scheitern(s, grund);
}

bool rcon_fertig(const rconlauf* l) {
  return std::all_of(l->s.begin(), l->s.end(),
                     [](const sitzung& s) { return s.ph == phase::fertig; });
}

std::vector<rconergebnis> rcon_ergebnisse(const rconlauf* l) {
  std::vector<rconergebnis> out;
  out.reserve(l->s.size());
  for (const sitzung& s : l->s) out.push_back(s.erg);
  return out;
}

void rcon_freigeben(rconlauf* l) {
  if (l == nullptr) return;
  for (sitzung& s : l->s)
    if (s.fd >= 0) ::close(s.fd);
  delete l;
}

std::vector<rconergebnis> rcon_senden_je(const std::vector<rconziel>& ziele, const std::string& pw,
                                         const std::vector<std::vector<std::string>>& befehle,
                                         const rconoptionen& o) {
  rconlauf* l = rcon_beginnen(ziele, pw, befehle, o);
  std::vector<pollfd> fds;
  while (!rcon_fertig(l)) {
    fds.clear();
    const auto bis = rcon_pollfds(l, &fds);
    const auto warten = std::chrono::ceil<std::chrono::milliseconds>(bis - uhr::now()).count();
    const int rc =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<int64_t>(warten, 0, INT_MAX)));
    if (rc < 0 && errno != EINTR) {
      rcon_abbrechen(l, netzgrund(errno));
      break;
    }
    rcon_schritt(l, fds);
  }
  std::vector<rconergebnis> out = rcon_ergebnisse(l);
  rcon_freigeben(l);
  return out;
}

std::vector<rconergebnis> rcon_senden(const std::vector<rconziel>& ziele, const std::string& pw,
                                      const std::vector<std::string>& befehle,
                                      const rconoptionen& o) {
  return rcon_senden_je(ziele, pw, std::vector<std::vector<std::string>>(ziele.size(), befehle), o);
}
