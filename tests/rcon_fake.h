// Fake game servers for the tests: the remote console of each protocol on a
// loopback port, in a thread of its own, with the faults a real one shows.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "rcon/rcon.h"

struct fake_optionen {
  std::string passwort = "geheim";
  bool stumm = false;       // never answers (a source server never even accepts)
  bool geteilt = false;     // replies come in parts: split datagrams, or several
                            // packets written a few bytes at a time
  bool abbruch = false;     // the reply to the first packet stops halfway: the
                            // classic one sends one part of two, the successor closes
  int verzoegerung_ms = 0;  // each reply leaves this long after its packet came
                            // (a server far away: the replies overlap)
  int verliere = 0;         // the reply to the n-th command datagram (from 1) is lost
};

class fake_rcon {
public:
  fake_rcon(rconprotokoll p, fake_optionen o = {}) : p_(p), o_(std::move(o)) {
    const bool tcp = p_ == rconprotokoll::source;
    fd_ = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    port_ = bind_loopback(fd_);
    if (port_ < 0) std::abort();
    if (tcp) ::listen(fd_, 8);
    if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    // Started last, because lauf() uses the socket and the pipe at once.
    t_ = std::thread([this] { lauf(); });
  }
  ~fake_rcon() {
    // The byte wakes the thread from its endless poll. Descriptors are closed only after the join,
    // since the thread may use them until then.
    while (::write(stop_[1], "x", 1) < 0 && errno == EINTR) {
    }
    t_.join();
    for (int c : conns_) ::close(c);
    ::close(fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  fake_rcon(const fake_rcon&) = delete;
  fake_rcon& operator=(const fake_rcon&) = delete;

  int port() const { return port_; }
  rconziel ziel() const { return rconziel{"127.0.0.1", std::to_string(port_), p_}; }

  // The commands run with the right password, in order of arrival.
  std::vector<std::string> befehle() {
    std::lock_guard<std::mutex> l(m_);
    return befehle_;
  }
  // Attempts with a wrong password: classic rcon lines, or AUTH packets.
  int falsche() {
    std::lock_guard<std::mutex> l(m_);
    return falsche_;
  }
  // Challenge requests (classic) or AUTH packets (successor) received.
  int anfragen() {
    std::lock_guard<std::mutex> l(m_);
    return anfragen_;
  }
  // Waits until n commands have come, for at most `ms`; the time each came.
  bool warte_auf(size_t n, int ms) {
    std::unique_lock<std::mutex> l(m_);
    // The predicate is checked before waiting too, so commands that came earlier count. False
    // means that the time ran out.
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return befehle_.size() >= n; });
  }
  std::vector<std::chrono::steady_clock::time_point> ankunft() {
    std::lock_guard<std::mutex> l(m_);
    return ankunft_;
  }

private:
  static constexpr const char* challenge_ = "7654321";

  void merke(const std::string& befehl) {
    std::lock_guard<std::mutex> l(m_);
    befehle_.push_back(befehl);
    ankunft_.push_back(std::chrono::steady_clock::now());
    cv_.notify_all();
  }
  // Without copying the commands, which grow to tens of thousands in a benchmark.
  bool keine_befehle() {
    std::lock_guard<std::mutex> l(m_);
    return befehle_.empty();
  }
  void zaehle(int& z) {
    std::lock_guard<std::mutex> l(m_);
    ++z;
  }

  // A reply held back until `wann`: to `an` (classic) or on connection `c`.
  struct spaeter {
    std::chrono::steady_clock::time_point wann;
    int c = -1;
    sockaddr_in an{};
    std::string bytes;
  };
  void antworten(int c, const sockaddr_in* an, std::string bytes) {
    spaeter x;
    x.wann = std::chrono::steady_clock::now() + std::chrono::milliseconds(o_.verzoegerung_ms);
    x.c = c;
    if (an != nullptr) x.an = *an;
    x.bytes = std::move(bytes);
    if (o_.verzoegerung_ms == 0) {
      abschicken(x);
      return;
    }
    spaeter_.push_back(std::move(x));
  }
  void abschicken(const spaeter& x) {
    if (x.c < 0) {
      ::sendto(fd_, x.bytes.data(), x.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&x.an),
               sizeof x.an);
    } else {
      schreiben(x.c, x.bytes);
    }
  }
  int bis_zur_naechsten() {
    if (spaeter_.empty()) return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(spaeter_.front().wann -
                                                                 std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, ms.count()));
  }

  // Runs a packet's commands as the console does, split at ';': the echo
  // prints its words, every other command is recorded. Their output.
  std::string ausfuehren(const std::string& zeile) {
    std::string out;
    size_t at = 0;
    for (;;) {
      const size_t semi = zeile.find(';', at);
      std::string b = zeile.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
      while (!b.empty() && b.front() == ' ') b.erase(0, 1);
      while (!b.empty() && b.back() == ' ') b.pop_back();
      if (b.rfind("echo ", 0) == 0) {
        out += b.substr(5) + "\n";
      } else if (!b.empty()) {
        merke(b);
        out += b + " ausgefuehrt\n";
      }
      if (semi == std::string::npos) return out;
      at = semi + 1;
    }
  }

  void lauf() {
    for (;;) {
      std::vector<pollfd> fds{{stop_[0], POLLIN, 0}};
      if (!o_.stumm) fds.push_back({fd_, POLLIN, 0});
      for (int c : conns_) fds.push_back({c, POLLIN, 0});
      ::poll(fds.data(), fds.size(), bis_zur_naechsten());
      if (fds[0].revents != 0) return;
      while (!spaeter_.empty() && spaeter_.front().wann <= std::chrono::steady_clock::now()) {
        abschicken(spaeter_.front());
        spaeter_.pop_front();
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd != fd_) {
          tcp_lesen(fds[i].fd);
        } else if (p_ == rconprotokoll::hl) {
          udp_lesen();
        } else {
          const int c = ::accept(fd_, nullptr, nullptr);
          const int one = 1;
          ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          conns_.push_back(c);
          puffer_.emplace_back();
        }
      }
    }
  }

  // ---- classic
  void udp_lesen() {
    char buf[65536];
    sockaddr_in von{};
    socklen_t len = sizeof von;
    const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&von), &len);
    if (n < 4) return;
    const std::string d(buf + 4, static_cast<size_t>(n) - 4);
    auto senden = [&](const std::string& bytes) { antworten(-1, &von, bytes); };
    const std::string ff4 = "\xff\xff\xff\xff";
    if (d == "challenge rcon\n") {
      zaehle(anfragen_);
      senden(ff4 + "challenge rcon " + challenge_ + "\n");
      return;
    }
    // rcon <n> "<password>" <command>
    if (d.rfind("rcon ", 0) != 0) return;
    const size_t q1 = d.find('"');
    const size_t q2 = d.find('"', q1 + 1);
    if (q1 == std::string::npos || q2 == std::string::npos || d.size() < q2 + 2) return;
    const std::string n_ = d.substr(5, q1 - 6);
    const std::string pw = d.substr(q1 + 1, q2 - q1 - 1);
    const std::string befehl = d.substr(q2 + 2);
    if (pw != o_.passwort) {
      zaehle(falsche_);
      senden(ff4 + "lBad rcon_password.\n");
      return;
    }
    if (n_ != challenge_) {
      senden(ff4 + "lBad challenge.\n");
      return;
    }
    const bool erster = keine_befehle();
    const std::string antwort = ff4 + "l" + ausfuehren(befehl);
    if (++datagramme_ == o_.verliere) return;
    if (!o_.geteilt && !(o_.abbruch && erster)) {
      senden(antwort);
      return;
    }
    // Two parts, the second sent first: the client puts them in order.
    const size_t mitte = antwort.size() / 2;
    auto teil = [&](int index, const std::string& bytes) {
      std::string t = "\xfe\xff\xff\xff";
      t += std::string("\x2a\x00\x00\x00", 4);
      t += static_cast<char>(index << 4 | 2);
      return t + bytes;
    };
    if (!(o_.abbruch && erster)) senden(teil(1, antwort.substr(mitte)));
    senden(teil(0, antwort.substr(0, mitte)));
  }

  // ---- successor
  static std::string paket(int32_t id, int32_t typ, const std::string& body) {
    std::string out;
    auto le = [&](int32_t v) {
      for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    };
    le(static_cast<int32_t>(body.size() + 10));
    le(id);
    le(typ);
    out += body;
    out += std::string(2, '\0');
    return out;
  }
  static int32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
  }
  void schreiben(int c, const std::string& bytes) const {
    if (!o_.geteilt) {
      ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      return;
    }
    for (size_t at = 0; at < bytes.size(); at += 3) {
      ::send(c, bytes.data() + at, std::min<size_t>(3, bytes.size() - at), MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void schliessen(int c) {
    for (size_t i = 0; i < spaeter_.size(); ++i)
      if (spaeter_[i].c == c) spaeter_.erase(spaeter_.begin() + static_cast<long>(i--));
    for (size_t i = 0; i < conns_.size(); ++i)
      if (conns_[i] == c) {
        conns_.erase(conns_.begin() + static_cast<long>(i));
        puffer_.erase(puffer_.begin() + static_cast<long>(i));
      }
    ::close(c);
  }
  void tcp_lesen(int c) {
    size_t k = 0;
    while (conns_[k] != c) ++k;
    char buf[4096];
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) {
      schliessen(c);
      return;
    }
    std::string& in = puffer_[k];
    in.append(buf, static_cast<size_t>(n));
    while (in.size() >= 4 && in.size() >= static_cast<size_t>(le32(in, 0)) + 4) {
      const size_t laenge = static_cast<size_t>(le32(in, 0)) + 4;
      const int32_t id = le32(in, 4);
      const int32_t typ = le32(in, 8);
      const std::string body = in.substr(12, in.find('\0', 12) - 12);
      in.erase(0, laenge);
      if (typ == 3) {
        zaehle(anfragen_);
        const bool recht = body == o_.passwort;
        if (!recht) zaehle(falsche_);
        authed_ = authed_ || recht;
        antworten(c, nullptr, paket(id, 0, "") + paket(recht ? id : -1, 2, ""));
      } else if (typ == 2 && authed_) {
        const bool erster = keine_befehle();
        const std::string text = ausfuehren(body);
        const std::string antwort = paket(id, 0, text);
        if (o_.abbruch && erster) {
          ::send(c, antwort.data(), 6, MSG_NOSIGNAL);
          schliessen(c);
          return;
        }
        if (o_.geteilt) {
          const size_t mitte = text.size() / 2;
          antworten(c, nullptr,
                    paket(id, 0, text.substr(0, mitte)) + paket(id, 0, text.substr(mitte)));
        } else {
          antworten(c, nullptr, antwort);
        }
      } else if (typ == 0) {
        // The empty packet behind a command comes back, followed by the
        // four-byte packet that real servers send after it.
        antworten(c, nullptr, paket(id, 0, "") + paket(id, 0, std::string("\x00\x01\x00\x00", 4)));
      }
    }
  }

  rconprotokoll p_;
  fake_optionen o_;
  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::vector<int> conns_;
  std::vector<std::string> puffer_;
  bool authed_ = false;
  int datagramme_ = 0;  // command datagrams with the right password and challenge
  std::deque<spaeter> spaeter_;
  std::thread t_;
  // Guards befehle_, ankunft_ and both counters. It is not recursive, so no accessor may be called
  // while it is held.
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> befehle_;
  std::vector<std::chrono::steady_clock::time_point> ankunft_;
  int falsche_ = 0;
  int anfragen_ = 0;
};
