// pvpush: the time of a push of many commands to a fake console on loopback
// that answers each packet late (a server far away), for both protocols.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rcon/rcon.h"
#include "rcon_fake.h"

int main(int argc, char** argv) {
  size_t n = 20006;
  int verzoegerung = 100;
  rconoptionen o;
  o.frist_ms = 0;
  std::vector<rconprotokoll> protokolle = {rconprotokoll::hl, rconprotokoll::source};
  // Arguments are read as name and value pairs, so a last name without a value ends the loop
  // unread.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const char* w = argv[i + 1];
    if (a == "--befehle") {
      n = std::strtoul(w, nullptr, 10);
    } else if (a == "--verzoegerung") {
      verzoegerung = static_cast<int>(std::strtol(w, nullptr, 10));
    } else if (a == "--paket") {
      o.paket_bytes = std::strtoul(w, nullptr, 10);
    } else if (a == "--fenster") {
      o.fenster = static_cast<int>(std::strtol(w, nullptr, 10));
    } else if (a == "--protokoll") {
      // Either choice replaces the default pair with one protocol; any value but "source" selects
      // hl.
      protokolle = {std::strcmp(w, "source") == 0 ? rconprotokoll::source : rconprotokoll::hl};
    } else {
      std::fprintf(stderr, "pvpush [--befehle N] [--verzoegerung MS] [--paket BYTES] [--fenster N] "
                           "[--protokoll hl|source]\n");
      return 2;
    }
  }
  // Numeric and STEAM IDs alternate: 0 gives "banid 0 4000000 kick", 1 gives "banid 0
  // STEAM_0:1:10000001 kick". No two commands are equal, so a lost, repeated or reordered one
  // shows in the comparison below.
  std::vector<std::string> befehle;
  for (size_t i = 0; i < n; ++i)
    befehle.push_back(i % 2 == 0 ? "banid 0 " + std::to_string(4000000 + i) + " kick"
                                 : "banid 0 STEAM_0:1:" + std::to_string(10000000 + i) + " kick");
  int status = 0;
  for (const rconprotokoll p : protokolle) {
    fake_optionen f;
    f.verzoegerung_ms = verzoegerung;
    // A new fake for each protocol, so its list of commands holds this push alone. It is built
    // before the clock starts.
    fake_rcon server(p, f);
    const auto start = std::chrono::steady_clock::now();
    const auto erg = rcon_senden({server.ziel()}, "geheim", befehle, o);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // `erg[0]` belongs to the single target. Success also needs the fake to have received the same
    // commands in the same order.
    const bool alle = erg[0].ok && server.befehle() == befehle;
    std::printf(
        "%-6s %zu Befehle, Antwort nach %d ms, Pakete bis %zu Bytes, Fenster %d: %.2f s%s\n",
        p == rconprotokoll::hl ? "hl" : "source", n, verzoegerung, o.paket_bytes, o.fenster, s,
        alle ? "" : " (nicht alle bestaetigt)");
    // One incomplete push makes the exit status 1, but the remaining protocol is still measured.
    if (!alle) status = 1;
  }
  return status;
}
