/*
 * Prepares and starts a live session for the benchmarks and reads back what it writes. A caller
 * first makes the server directory and picks a port, then starts the binary, which runs as a
 * forked child with its console redirected to a file. That file is the only link back: the parent
 * polls it for a text to learn that the child is ready. Stopping the child, reaping it and
 * removing the directory are left to the caller.
 */
#include "live_start.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

// A file that cannot be opened reads as an empty string, so polling may begin before the child has
// created its output.
std::string datei_lesen(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void datei_schreiben(const std::string& path, const std::string& bytes, mode_t mode) {
  // The temporary stream closes at the end of this statement, so the bytes are written before the
  // mode is set.
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

double ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's order stays. `t` must not be empty. For 100 values the
// median is the mean of those at 49 and 50.
void zeigen(const char* name, std::vector<double> t, int breite, int ziffern) {
  std::sort(t.begin(), t.end());
  const double median =
      t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  std::printf("%-*s median %*.3f ms   worst %*.3f ms   (n = %zu)\n", breite, name, ziffern, median,
              ziffern, t.back(), t.size());
}

std::string serververzeichnis(const char* name, const std::string& passwort,
                              const std::string& einstellungen) {
  std::string tmpl = std::string("/tmp/") + name + ".XXXXXX";
  std::string root = ::mkdtemp(tmpl.data());
  ::mkdir((root + "/logs").c_str(), 0755);
  datei_schreiben(root + "/rcon.pw", passwort + "\n", 0600);
  datei_schreiben(root + "/pvconfig.txt",
                  "rconpasswortdatei " + root + "/rcon.pw\n" + einstellungen);
  return root;
}

bool freier_port(sockaddr_in* a) {
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  *a = sockaddr_in{};
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof *a;
  // Port 0 lets the kernel choose; getsockname then writes the chosen port into `*a`.
  const bool ok = ::bind(probe, reinterpret_cast<sockaddr*>(a), sizeof *a) == 0 &&
                  ::getsockname(probe, reinterpret_cast<sockaddr*>(a), &len) == 0;
  ::close(probe);
  return ok;
}

// Only the parent returns from here. The child either becomes the binary or exits with 126 (no
// logs directory) or 127 (exec failed).
pid_t live_starten(const std::string& binary, const std::string& root, int port,
                   const std::string& ausgabe, const livewahl& w) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (w.cpu >= 0) {
    cpu_set_t c;
    CPU_ZERO(&c);
    CPU_SET(w.cpu, &c);
    ::sched_setaffinity(0, sizeof c, &c);
  }
  // Opened before the chdir, so a relative `ausgabe` is resolved against the caller's directory; a
  // relative `binary` would be looked up from logs/.
  const int fd = ::open(ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, 1);
  if (w.mit_fehlern) ::dup2(fd, 2);
  if (::chdir((root + "/logs").c_str()) != 0) ::_exit(126);
  const std::string p = std::to_string(port);
  if (!w.callgrind.empty()) {
    const std::string f = "--callgrind-out-file=" + w.callgrind;
    ::execlp("valgrind", "valgrind", "--tool=callgrind", f.c_str(), binary.c_str(), "-live",
             p.c_str(), static_cast<char*>(nullptr));
  }
  ::execl(binary.c_str(), binary.c_str(), "-live", p.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

bool warten_auf(const std::string& datei, const std::string& text, int ms) {
  for (int i = 0; i < ms; ++i) {
    if (datei_lesen(datei).find(text) != std::string::npos) return true;
    ::usleep(1000);
  }
  return false;
}
