// The push: every server's conversation as a small state machine over a
// non-blocking socket, all of them driven by one poll() loop, so that a
// server that does not answer holds up nobody but itself.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "rcon/rcon.h"

namespace {

using uhr = std::chrono::steady_clock;

enum class phase { verbinden, anmelden, challenge, befehl, fertig };

struct sitzung {
  const rconziel* z = nullptr;
  const std::vector<std::string>* befehle = nullptr;  // this server's commands, in order
  int fd = -1;
  phase ph = phase::fertig;
  uhr::time_point frist;
  int challenges = 0;    // challenges asked for so far
  size_t naechster = 0;  // the command being run
  std::string challenge;
  hlantwort antwort;
  std::string ein;  // received bytes not yet read as packets (successor)
  std::string aus;  // bytes still to send (successor)
  rconergebnis erg;
};

constexpr int hl_challenges = 3;  // the first request and at most two retries
constexpr int32_t auth_id = 1;
// Reads per readiness: a server that sends without end gets back to the loop,
// where its deadline counts, and never keeps the others from theirs.
constexpr int lesezuege = 64;

// The packet ids of command i and of the empty packet sent behind it: the
// server answers that one only after the command's whole reply.
int32_t befehl_id(size_t i) { return static_cast<int32_t>(16 + 2 * (i % 0x3ffffff0)); }
int32_t marke_id(size_t i) { return befehl_id(i) + 1; }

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

void scheitern(sitzung& s, std::string grund) {
  s.erg.ok = false;
  s.erg.grund = std::move(grund);
  s.ph = phase::fertig;
}

void gelungen(sitzung& s) {
  s.erg.ok = true;
  s.ph = phase::fertig;
}

// Sends one datagram; a failure ends the conversation.
void datagramm(sitzung& s, const std::string& d) {
  if (::send(s.fd, d.data(), d.size(), MSG_NOSIGNAL) < 0) scheitern(s, netzgrund(errno));
}

void frist_neu(sitzung& s, int timeout_ms) {
  s.frist = uhr::now() + std::chrono::milliseconds(timeout_ms);
}

void challenge_fragen(sitzung& s, int timeout_ms) {
  ++s.challenges;
  s.ph = phase::challenge;
  frist_neu(s, timeout_ms);
  datagramm(s, hl_challenge_anfrage());
}

void hl_naechster(sitzung& s, const std::string& pw, int timeout_ms) {
  const std::vector<std::string>& befehle = *s.befehle;
  if (s.naechster == befehle.size()) {
    gelungen(s);
    return;
  }
  s.ph = phase::befehl;
  s.antwort = hlantwort{};
  frist_neu(s, timeout_ms);
  datagramm(s, hl_befehl(s.challenge, pw, befehle[s.naechster]));
}

void source_naechster(sitzung& s, int timeout_ms) {
  const std::vector<std::string>& befehle = *s.befehle;
  if (s.naechster == befehle.size()) {
    gelungen(s);
    return;
  }
  s.ph = phase::befehl;
  frist_neu(s, timeout_ms);
  s.aus += source_paket(befehl_id(s.naechster), source_execcommand, befehle[s.naechster]);
  s.aus += source_paket(marke_id(s.naechster), source_response_value, "");
}

// One receive: the bytes' count, 0 at the connection's end, or -1 when
// nothing waits (or the receive failed, which ends the conversation).
ssize_t empfangen(sitzung& s, char* buf, size_t len) {
  for (;;) {
    const ssize_t n = ::recv(s.fd, buf, len, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) scheitern(s, netzgrund(errno));
    return -1;
  }
}

void hl_lesen(sitzung& s, const std::string& pw, int timeout_ms) {
  char buf[65536];
  for (int k = 0; k < lesezuege; ++k) {
    const ssize_t n = empfangen(s, buf, sizeof buf);
    if (n < 0) return;
    const std::string_view d(buf, static_cast<size_t>(n));
    if (s.ph == phase::challenge) {
      if (hl_challenge_lesen(d, &s.challenge)) hl_naechster(s, pw, timeout_ms);
    } else if (s.ph == phase::befehl) {
      std::string text;
      if (hl_antwort_lesen(s.antwort, d, &text) != hlteil::fertig) continue;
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
          challenge_fragen(s, timeout_ms);
          break;
        case hlurteil::ausgefuehrt:
          ++s.erg.gesendet;
          ++s.naechster;
          hl_naechster(s, pw, timeout_ms);
          break;
      }
    }
    if (s.ph == phase::fertig) return;
  }
}

void source_lesen_alles(sitzung& s, int timeout_ms) {
  char buf[16384];
  for (int k = 0; k < lesezuege; ++k) {
    const ssize_t n = empfangen(s, buf, sizeof buf);
    if (n < 0) return;
    if (n == 0) {
      scheitern(s, grund_getrennt);
      return;
    }
    s.ein.append(buf, static_cast<size_t>(n));
    for (;;) {
      sourcepaket p;
      size_t used = 0;
      const sourcelesen r = source_lesen(s.ein, &p, &used);
      if (r == sourcelesen::unvollstaendig) break;
      if (r == sourcelesen::kaputt) {
        scheitern(s, grund_unverstaendlich);
        return;
      }
      s.ein.erase(0, used);
      if (s.ph == phase::anmelden && p.typ == source_auth_response) {
        if (p.id == -1) {
          scheitern(s, grund_falsches_passwort);
          s.erg.passwort_abgelehnt = true;
          return;
        }
        if (p.id == auth_id) source_naechster(s, timeout_ms);
      } else if (s.ph == phase::befehl && p.typ == source_response_value &&
                 p.id == marke_id(s.naechster)) {
        ++s.erg.gesendet;
        ++s.naechster;
        source_naechster(s, timeout_ms);
      }
      if (s.ph == phase::fertig) return;
    }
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
    s.aus.erase(0, static_cast<size_t>(n));
  }
}

void eroeffnen(sitzung& s, const std::string& pw, int timeout_ms) {
  const bool tcp = s.z->protokoll == rconprotokoll::source;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* ai = nullptr;
  if (getaddrinfo(s.z->host.c_str(), s.z->port.c_str(), &hints, &ai) != 0 || ai == nullptr) {
    scheitern(s, "Adresse nicht aufloesbar");
    return;
  }
  s.fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.fd < 0) {
    scheitern(s, netzgrund(errno));
    freeaddrinfo(ai);
    return;
  }
  // A connected datagram socket receives from that server only.
  const int rc = ::connect(s.fd, ai->ai_addr, ai->ai_addrlen);
  const int err = errno;
  freeaddrinfo(ai);
  if (rc != 0 && !(tcp && err == EINPROGRESS)) {
    scheitern(s, netzgrund(err));
    return;
  }
  if (!tcp) {
    challenge_fragen(s, timeout_ms);
    return;
  }
  s.ph = phase::verbinden;
  frist_neu(s, timeout_ms);
  s.aus = source_paket(auth_id, source_auth, pw);
}

}  // namespace

std::vector<rconergebnis> rcon_senden(const std::vector<rconziel>& ziele, const std::string& pw,
                                      const std::vector<std::string>& befehle, int timeout_ms) {
  return rcon_senden_je(ziele, pw, std::vector<std::vector<std::string>>(ziele.size(), befehle),
                        timeout_ms);
}

std::vector<rconergebnis> rcon_senden_je(const std::vector<rconziel>& ziele, const std::string& pw,
                                         const std::vector<std::vector<std::string>>& befehle,
                                         int timeout_ms) {
  std::vector<sitzung> s(ziele.size());
  for (size_t i = 0; i < ziele.size(); ++i) {
    s[i].z = &ziele[i];
    s[i].befehle = &befehle[i];
    if (befehle[i].empty())
      gelungen(s[i]);
    else
      eroeffnen(s[i], pw, timeout_ms);
  }
  std::vector<pollfd> fds;
  std::vector<size_t> wer;
  for (;;) {
    fds.clear();
    wer.clear();
    uhr::time_point naechste = uhr::time_point::max();
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i].ph == phase::fertig) continue;
      short ev = POLLIN;
      if (s[i].ph == phase::verbinden || !s[i].aus.empty()) ev = POLLOUT;
      if (s[i].ph != phase::verbinden && !s[i].aus.empty()) ev = POLLIN | POLLOUT;
      fds.push_back(pollfd{s[i].fd, ev, 0});
      wer.push_back(i);
      naechste = std::min(naechste, s[i].frist);
    }
    if (fds.empty()) break;
    const auto warten = std::chrono::ceil<std::chrono::milliseconds>(naechste - uhr::now()).count();
    const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, warten)));
    if (rc < 0 && errno != EINTR) {
      const std::string grund = netzgrund(errno);
      for (sitzung& x : s)
        if (x.ph != phase::fertig) scheitern(x, grund);
      break;
    }
    for (size_t k = 0; rc > 0 && k < fds.size(); ++k) {
      sitzung& x = s[wer[k]];
      const short re = fds[k].revents;
      if (re == 0) continue;
      if (x.ph == phase::verbinden) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(x.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
          scheitern(x, netzgrund(err));
          continue;
        }
        x.ph = phase::anmelden;
        frist_neu(x, timeout_ms);
      }
      if (x.z->protokoll == rconprotokoll::source) {
        if ((re & POLLOUT) != 0) source_schreiben(x);
        if (x.ph != phase::fertig && (re & (POLLIN | POLLHUP | POLLERR)) != 0)
          source_lesen_alles(x, timeout_ms);
        if (x.ph != phase::fertig) source_schreiben(x);
      } else if ((re & (POLLIN | POLLERR)) != 0) {
        hl_lesen(x, pw, timeout_ms);
      }
    }
    const auto jetzt = uhr::now();
    for (sitzung& x : s) {
      if (x.ph == phase::fertig || jetzt < x.frist) continue;
      if (x.ph == phase::challenge && x.challenges < hl_challenges) {
        challenge_fragen(x, timeout_ms);
      } else {
        scheitern(x, grund_keine_antwort);
      }
    }
  }
  std::vector<rconergebnis> out;
  out.reserve(s.size());
  for (sitzung& x : s) {
    if (x.fd >= 0) ::close(x.fd);
    out.push_back(x.erg);
  }
  return out;
}
