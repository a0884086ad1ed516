// Live mode in the tests: the real binary started in the background with
// -live on a free port, and a game server's log stream sent to it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "loopback.h"
#include "serverdir.h"

// A UDP port on 127.0.0.1 that was free a moment ago.
inline int freier_udp_port() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int port = bind_loopback(fd);
  if (port < 0) std::abort();
  ::close(fd);
  return port;
}

// The binary in live mode, its console going to a file of the server directory.
class livelauf {
public:
  // Standard output and standard error go to one file, as under a service
  // manager's journal; with `eigene_fehler`, standard error has a file of its own.
  explicit livelauf(const serverdir& d, int port = freier_udp_port(), bool eigene_fehler = false)
      : d_(d), port_(port) {
    const std::string out = d.root() + "/live.out";
    const std::string err = d.root() + "/live.err";
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(eigene_fehler ? ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : fd, 2);
      if (::chdir(d.logs().c_str()) != 0) ::_exit(126);
      const std::string p = std::to_string(port);
      ::execl(PV_BINARY, PV_BINARY, "-live", p.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~livelauf() {
    if (pid_ > 0) beenden(SIGKILL);
  }
  livelauf(const livelauf&) = delete;
  livelauf& operator=(const livelauf&) = delete;

  int port() const { return port_; }
  std::string ausgabe() const { return d_.read("live.out"); }
  std::string fehlerausgabe() const { return d_.read("live.err"); }
  // Waits until the mode listens, or has ended.
  bool bereit() const {
    for (int i = 0; i < 1000; ++i) {
      if (contains(ausgabe(), " -> Live-Modus: empfange")) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Sends the signal and gives the exit status (-1: not a normal exit).
  int beenden(int sig) {
    ::kill(pid_, sig);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

private:
  const serverdir& d_;
  int port_;
  pid_t pid_ = -1;
};

// A game server's log stream to live mode, sent from `adresse`.
class logsender {
public:
  // `eigener_port`: the port it sends from (0: any), as a game server sends
  // its stream from its own port.
  explicit logsender(const char* adresse, int ziel = 0, int eigener_port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(eigener_port));
    ::inet_pton(AF_INET, adresse, &a.sin_addr);
    // A sender that cannot take its address would make every test of it vacuous.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    if (ziel != 0) an(ziel);
  }
  ~logsender() { ::close(fd_); }
  logsender(const logsender&) = delete;
  logsender& operator=(const logsender&) = delete;

  void an(int port) { port_ = port; }
  // One datagram as it is.
  void senden(const std::string& d) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One log line, as the classic engine sends it ("log "), or behind a
  // prefix such as "S<secret>"; the line's end goes with it, as the engine's does.
  void zeile(const std::string& line, const std::string& vorn = "log ") const {
    senden("\xff\xff\xff\xff" + vorn + line + std::string(1, '\0'));
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

// The "banid " lines of a ban file.
inline int banid_zeilen(const std::string& datei) {
  int n = 0;
  for (size_t at = datei.find("banid "); at != std::string::npos; at = datei.find("banid ", at + 1))
    ++n;
  return n;
}
