// pvlive: the time from a violation's datagram to the ban's arrival on the
// servers, in live mode. Starts the real binary with -live in a temporary
// server directory, a fake classic and a fake successor server on loopback,
// sends 100 violation lines of new cheaters one after another and prints the
// median and the worst time for each server, then the session's console.
//   pvlive <path of pellmorvane>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "live_start.h"
#include "rcon_fake.h"

namespace {

using uhr = std::chrono::steady_clock;

}  // namespace

// Returns 64 for a wrong call, 1 when no port was found or a ban did not arrive, and 0 otherwise.
// How the binary itself ended is printed but does not change that result.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of pellmorvane>\n", argv[0]);
    return 64;
  }
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  fake_optionen o;
  o.passwort = "bench-geheim";
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  // Both fakes are built before this because the settings text needs their port numbers.
  const std::string root =
      serververzeichnis("pvlive", o.passwort,
                        "rcon 127.0.0.1:" + std::to_string(hl.port()) +
                            " hl\nrcon 127.0.0.1:" + std::to_string(source.port()) + " source\n");
  sockaddr_in a{};
  if (!freier_port(&a)) return 1;
  const std::string out = root + "/live.out";
  const pid_t pid = live_starten(binary, root, ntohs(a.sin_port), out);
  // A datagram sent before the binary listens would be lost, since UDP does not resend.
  warten_auf(out, "empfange Logs", 2000);

  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  std::vector<double> t_hl, t_source, t_alle;
  std::string erste;
  for (int i = 0; i < 100; ++i) {
    const std::string id = std::to_string(500000 + i);
    // Name, slot and ID all change with `i`, so no line repeats an earlier cheater: i = 7 gives
    // "Cheater7<17><500007><>".
    const std::string line = "L 07/26/2002 - 12:34:56: Secure: \"Cheater" + std::to_string(i) +
                             "<" + std::to_string(10 + i) + "><" + id +
                             "><>\" was caught by the cheat check on this game server.\n";
    // The closing NUL is added as a one-character string because a plain "\0" literal would count
    // as empty text and add nothing.
    const std::string d = "\xff\xff\xff\xfflog " + line + std::string(1, '\0');
    if (i == 0) erste = line;
    // Taken before the send, so the cost of the call itself is part of the measured time.
    const auto t0 = uhr::now();
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // The count is cumulative. Waiting for both servers before the next line keeps one ban's time
    // free of any queue behind an earlier one.
    if (!hl.warte_auf(static_cast<size_t>(i) + 1, 5000) ||
        !source.warte_auf(static_cast<size_t>(i) + 1, 5000)) {
      std::fprintf(stderr, "ban %d never arrived:\n%s\n", i, datei_lesen(out).c_str());
      return 1;
    }
    // With one ban under way at a time, arrival `i` belongs to line `i`. The recorded arrival
    // times are used, so waiting for the classic server first does not lengthen the other's
    // figure.
    const auto h = hl.ankunft()[static_cast<size_t>(i)];
    const auto s = source.ankunft()[static_cast<size_t>(i)];
    t_hl.push_back(ms(h - t0));
    t_source.push_back(ms(s - t0));
    // The slower server decides: arrivals after 0.4 and 0.9 ms count as 0.9.
    t_alle.push_back(ms(std::max(h, s) - t0));
  }
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);

  std::printf("stream sent (first of 100): %s", erste.c_str());
  std::printf("classic server received:     %s\n", hl.befehle().front().c_str());
  std::printf("successor server received:   %s\n", source.befehle().front().c_str());
  std::printf("datagram to push, 100 new cheaters, one after another:\n");
  zeigen("classic (UDP) server", t_hl, 28, 7);
  zeigen("successor (TCP) server", t_source, 28, 7);
  zeigen("both servers", t_alle, 28, 7);
  const std::string ban = datei_lesen(root + "/pvban.cfg");
  size_t bans = 0;
  for (size_t at = ban.find("banid 0.0 "); at != std::string::npos;
       at = ban.find("banid 0.0 ", at + 1))
    ++bans;
  std::printf("exit status after SIGTERM: %d; ../pvban.cfg holds %zu bans\n",
              WIFEXITED(st) ? WEXITSTATUS(st) : -1, bans);
  std::printf("--- console of the session (first and last lines) ---\n");
  const std::string console = datei_lesen(out);
  const size_t from = console.find(" -> Live-Modus:");
  std::istringstream lines(console.substr(from == std::string::npos ? 0 : from));
  std::vector<std::string> l;
  for (std::string x; std::getline(lines, x);) l.push_back(x);
  // Ten lines print as 0 to 2 and 7 to 9; six or fewer print whole, none twice. Adding 3 to `i`
  // instead of subtracting it from the unsigned size avoids a wrap for very short consoles.
  for (size_t i = 0; i < l.size(); ++i)
    if (i < 3 || i + 3 >= l.size()) std::printf("%s\n", l[i].c_str());
  std::filesystem::remove_all(root);
  return 0;
}
