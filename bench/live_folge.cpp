// pvfolge: live mode following the ban store. Starts the real binary with
// -live in a temporary server directory on the store given, with a fake
// classic and a fake successor console on loopback, then
//  - commits 100 bans on the store from this process, one after another at
//    moments spread over 300 ms, and times each from its commit to its
//    arrival on both consoles;
//  - sends 100 connection lines of banned accounts from the successor
//    server's port and times each to its kick;
//  - fills the accounts that live mode turns away at join with 100,000 bans
//    in this process and prints the heap they take.
//   pvfolge <path of pellmorvane> <datenbank: an SQLite path or a postgresql:// URI>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "live/livemodus.h"
#include "live_start.h"
#include "rcon_fake.h"
#include "run/datenbankwert.h"
#include "store/store.h"

namespace {

using uhr = std::chrono::steady_clock;

size_t heap() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <path of pellmorvane> <datenbank>\n", argv[0]);
    return 64;
  }
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  const std::string wert = argv[2];
  std::string grund;
  banstore* db = store_open(wert, true, &grund);
  if (db == nullptr) {
    std::fprintf(stderr, "store: %s\n", grund.c_str());
    return 1;
  }
  fake_optionen o;
  o.passwort = "bench-geheim";
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  const std::string root =
      serververzeichnis("pvfolge", o.passwort,
                        "datenbank " + wert + "\nrcon 127.0.0.1:" + std::to_string(hl.port()) +
                            " hl\nrcon 127.0.0.1:" + std::to_string(source.port()) + " source\n");
  sockaddr_in a{};
  if (!freier_port(&a)) return 1;
  const std::string out = root + "/live.out";
  const pid_t pid = live_starten(binary, root, ntohs(a.sin_port), out);
  if (!warten_auf(out, "folgt der Datenbank", 5000)) {
    std::fprintf(stderr, "live mode did not start:\n%s\n", datei_lesen(out).c_str());
    return 1;
  }

  const int64_t basis = static_cast<int64_t>(time(nullptr)) % 1000000 * 1000;
  std::vector<double> t_hl, t_source, t_alle, t_kick;
  std::vector<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    const std::string id = "STEAM_0:1:" + std::to_string(basis + i);
    ids.push_back(id);
    // At a moment spread over 300 ms, so that SQLite's look every 250 ms
    // falls anywhere before it, as it would for a ban made at random.
    ::usleep(static_cast<useconds_t>((i * 37 % 300) * 1000));
    if (!store_bannen(db, id, "bench", "bench", "", time(nullptr), &grund)) {
      std::fprintf(stderr, "store: %s\n", grund.c_str());
      return 1;
    }
    const auto t0 = uhr::now();
    if (!hl.warte_auf(static_cast<size_t>(i) + 1, 5000) ||
        !source.warte_auf(static_cast<size_t>(i) + 1, 5000)) {
      std::fprintf(stderr, "ban %d never arrived:\n%s\n", i, datei_lesen(out).c_str());
      return 1;
    }
    const auto h = hl.ankunft()[static_cast<size_t>(i)];
    const auto s = source.ankunft()[static_cast<size_t>(i)];
    t_hl.push_back(ms(h - t0));
    t_source.push_back(ms(s - t0));
    t_alle.push_back(ms(std::max(h, s) - t0));
  }

  // Connections of the banned accounts, under the other universe digit,
  // from the successor server's own port.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in von{};
  von.sin_family = AF_INET;
  von.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  von.sin_port = htons(static_cast<uint16_t>(source.port()));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&von), sizeof von) != 0) return 1;
  for (int i = 0; i < 100; ++i) {
    const std::string id = "STEAM_1" + ids[static_cast<size_t>(i)].substr(7);
    const std::string d = "\xff\xff\xff\xfflog L 07/26/2002 - 12:30:01: \"Nick<12><" + id +
                          "><>\" connected, address \"10.0.0.2:27005\"\n" + std::string(1, '\0');
    const auto t0 = uhr::now();
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (!source.warte_auf(101 + static_cast<size_t>(i), 5000)) {
      std::fprintf(stderr, "kick %d never arrived:\n%s\n", i, datei_lesen(out).c_str());
      return 1;
    }
    t_kick.push_back(ms(source.ankunft()[100 + static_cast<size_t>(i)] - t0));
  }
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);
  store_close(db);

  std::printf("store: %s\n", pg_uri(wert) ? "PostgreSQL" : "SQLite");
  std::printf("commit of a ban on the store (another process) to the consoles, 100 bans:\n");
  zeigen("classic (UDP) console", t_hl, 34, 8);
  zeigen("successor (TCP) console", t_source, 34, 8);
  zeigen("both consoles", t_alle, 34, 8);
  std::printf("connection line of a banned account to its kick, 100 accounts:\n");
  zeigen("successor (TCP) console", t_kick, 34, 8);
  std::printf("exit status after SIGTERM: %d\n", WIFEXITED(st) ? WEXITSTATUS(st) : -1);

  // The accounts at join, 100,000 bans as the store gives them.
  const size_t vorher = heap();
  {
    kontenset k;
    for (int i = 0; i < 100000; ++i)
      konten_setzen(k, {0, true, "STEAM_0:1:" + std::to_string(10000000 + i),
                        "07/26/2002 - 12:34:56", "L0726000.log"});
    const size_t mit = heap();
    std::printf("accounts at join, 100,000 bans: %zu entries, %.1f MB of heap (%.0f bytes a ban)\n",
                k.konten.size(), static_cast<double>(mit - vorher) / 1e6,
                static_cast<double>(mit - vorher) / 100000.0);
  }
  std::filesystem::remove_all(root);
  return 0;
}
