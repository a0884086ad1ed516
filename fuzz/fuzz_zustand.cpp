// Fuzz target of the readers of the state a run keeps beside its outputs:
// the outbox file, the list page's network rows and the network's part of a
// ban file. What each reads must be what its writer would write again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "rcon/rcon.h"
#include "registry/playerid.h"
#include "report/listenseite.h"
#include "report/report.h"
#include "store/store.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  rconausgang a;
  int unlesbar = 0;
  if (rconausgang_lesen(bytes, &a, &unlesbar)) {
    for (const rconauftrag& x : a.offen) {
      check(gueltige_id(x.id), "a queued command carries a valid ID");
      check(x.befehl == "banid" || x.befehl == "removeid", "only the two commands are queued");
      const std::string b = rconauftrag_befehl(x);
      check(b.find_first_of(";\n\r\"") == std::string::npos, "a command is one plain command");
    }
    rconausgang b;
    int u = 0;
    check(rconausgang_lesen(rconausgang_text(a), &b, &u) && u == 0, "the outbox reads back");
    check(rconausgang_text(b) == rconausgang_text(a), "the outbox reads back unchanged");
  }

  std::vector<listenban> l;
  if (listenzeilen_lesen(bytes, &l)) {
    for (const listenban& x : l) check(gueltige_id(x.id), "a kept row carries a valid ID");
    std::vector<listenban> m;
    check(listenzeilen_lesen(listenzeilen_text(l), &m) && m.size() == l.size(),
          "the rows read back");
    check(listenzeilen_text(m) == listenzeilen_text(l), "the rows read back unchanged");
  }

  std::vector<netzban> n;
  std::vector<aufhebung> h;
  banfile_netzteil(bytes, &n, &h);
  for (const netzban& x : n) {
    check(gueltige_id(x.id), "a kept network ban carries a valid ID");
    check(contains(bytes, (x.bis == 0 ? "banid 0.0 " : " ") + x.id),
          "a kept network ban stands in the file");
    check(x.bis >= 0, "a kept temporary ban's end is a time");
  }
  for (const aufhebung& x : h) check(gueltige_id(x.id), "a kept unban carries a valid ID");
  return 0;
}
