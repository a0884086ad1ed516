// pvlivegrenze: live mode's rate of bans as the ban file grows to the
// server's limit and past it. Starts the real binary with -live in a
// temporary server directory with a fake classic server on loopback, sends
// 40,000 violation lines of new cheaters in bursts of 100 (each burst once
// the last one's bans have reached the server, so no datagram is dropped),
// and prints the bans per second over the first and the last 4,000, and how
// many bans ../pvban.cfg holds at the end.
//   pvlivegrenze <path of pellmorvane>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "live_start.h"
#include "rcon_fake.h"

namespace {

using uhr = std::chrono::steady_clock;

double rate(const std::vector<uhr::time_point>& t, size_t von, size_t bis) {
  return static_cast<double>(bis - von) / std::chrono::duration<double>(t[bis] - t[von]).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of pellmorvane>\n", argv[0]);
    return 64;
  }
  constexpr size_t bans = 40000, stoss = 100, fenster = 4000;
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  fake_optionen o;
  o.passwort = "bench-geheim";
  fake_rcon hl(rconprotokoll::hl, o);
  const std::string root = serververzeichnis(
      "pvlivegrenze", o.passwort, "rcon 127.0.0.1:" + std::to_string(hl.port()) + " hl\n");
  sockaddr_in a{};
  if (!freier_port(&a)) return 1;
  const std::string out = root + "/live.out";
  livewahl wahl;
  wahl.mit_fehlern = true;
  const pid_t pid = live_starten(binary, root, ntohs(a.sin_port), out, wahl);
  warten_auf(out, "empfange Logs", 2000);
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  for (size_t i = 0; i < bans; ++i) {
    const std::string line = "L 07/26/2002 - 12:34:56: Secure: \"Cheater<" + std::to_string(i) +
                             "><" + std::to_string(1000000 + i) +
                             "><>\" was caught by the cheat check on this game server.\n";
    const std::string d = "\xff\xff\xff\xfflog " + line + std::string(1, '\0');
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if ((i + 1) % stoss == 0 && !hl.warte_auf(i + 1, 20000)) {
      const std::string c = datei_lesen(out);
      std::fprintf(stderr, "ban %zu never arrived:\n%s\n", i,
                   c.substr(c.size() > 2000 ? c.size() - 2000 : 0).c_str());
      return 1;
    }
  }
  // The last window's replacement is at most 100 ms behind the push.
  ::usleep(300000);
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);
  const auto t = hl.ankunft();
  const std::string ban = datei_lesen(root + "/pvban.cfg");
  size_t im_file = 0;
  for (size_t at = ban.find("banid 0.0 "); at != std::string::npos;
       at = ban.find("banid 0.0 ", at + 1))
    ++im_file;
  const double erst = rate(t, 0, fenster), letzt = rate(t, bans - fenster, bans - 1);
  std::printf("%zu live bans pushed, %zu in ../pvban.cfg (%zu bytes)\n", t.size(), im_file,
              ban.size());
  std::printf("bans/s, first %zu: %.0f   last %zu: %.0f   (last/first %.2f)\n", fenster, erst,
              fenster, letzt, letzt / erst);
  std::printf("bans/s by 4,000:");
  for (size_t i = 0; i + fenster < bans; i += fenster)
    std::printf(" %.0f", rate(t, i, i + fenster));
  std::printf("\n");
  std::printf("whole run: %.2f s; exit status after SIGTERM: %d\n",
              std::chrono::duration<double>(t.back() - t.front()).count(),
              WIFEXITED(st) ? WEXITSTATUS(st) : -1);
  const std::string console = datei_lesen(out);
  const size_t w = console.find("WARNUNG: Bans ueber");
  if (w != std::string::npos)
    std::printf("%s\n", console.substr(w, console.find('\n', w) - w).c_str());
  std::filesystem::remove_all(root);
  return im_file == 32768 ? 0 : 1;
}
