// What the live-mode benchmarks share: a temporary server directory whose
// settings name the fake consoles and their password file, a free UDP port
// on loopback for the stream, the real binary started with -live from the
// directory's logs/, its console in a file, and the times they print.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

std::string datei_lesen(const std::string& path);
void datei_schreiben(const std::string& path, const std::string& bytes, mode_t mode = 0644);

double ms(std::chrono::steady_clock::duration d);
// Prints the median and the worst of `t` (ms) after `name`, left in
// `breite` columns, the figures `ziffern` wide.
void zeigen(const char* name, std::vector<double> t, int breite, int ziffern);

// A new directory /tmp/<name>.XXXXXX with logs/, a password file rcon.pw
// holding `passwort` (mode 0600), and pvconfig.txt: the password file's
// line, then `einstellungen`. Returns its path.
std::string serververzeichnis(const char* name, const std::string& passwort,
                              const std::string& einstellungen);

// A UDP port on loopback that was free a moment ago, as the address to send
// to; false when none could be bound.
bool freier_port(sockaddr_in* a);

// How the binary is started besides its directory and port.
struct livewahl {
  bool mit_fehlern = false;  // standard error into the output file too
  int cpu = -1;              // pinned to this core, -1 for none
  std::string callgrind;     // run under callgrind, its output file
};
// Starts `binary -live <port>` in root/logs, its standard output into
// `ausgabe`; the child's pid.
pid_t live_starten(const std::string& binary, const std::string& root, int port,
                   const std::string& ausgabe, const livewahl& w = livewahl());

// Waits up to `ms` milliseconds for `text` to appear in `datei`.
bool warten_auf(const std::string& datei, const std::string& text, int ms);
