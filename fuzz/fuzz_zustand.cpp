// Fuzz target of the readers of the state a run keeps beside its outputs:
// the outbox file, the list page's network rows, the network's part and the
// own part of a ban file, and live mode's bans in it. What each reads must be
// what its writer would write again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/text.h"
#include "rcon/rcon.h"
#include "registry/playerid.h"
#include "report/banplan.h"
#include "report/listenseite.h"
#include "report/report.h"
#include "run/run_state.h"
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
  netzzahlen lz;
  if (listenzeilen_lesen(bytes, &l, &lz)) {
    for (const listenban& x : l) check(gueltige_id(x.id), "a kept row carries a valid ID");
    check(lz.server >= 0 && lz.spieler >= -1 && lz.cheater >= 0, "kept figures are counts");
    std::vector<listenban> m;
    netzzahlen mz;
    check(listenzeilen_lesen(listenzeilen_text(l, lz), &m, &mz) && m.size() == l.size(),
          "the rows read back");
    check(listenzeilen_text(m, mz) == listenzeilen_text(l, lz), "the rows read back unchanged");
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

  std::vector<eigeneintrag> e;
  std::vector<std::string> u;
  banfile_eigenteil(bytes, &e, &u);
  // A field the writer leaves as it is: no ';' and no control byte.
  auto bleibt = [](std::string_view f) {
    for (char c : f)
      if (c == ';' || defused(c) != c) return false;
    return true;
  };
  for (const eigeneintrag& x : e) {
    check(gueltige_id(x.id), "a kept own record carries a valid ID");
    if (!bleibt(x.datum) || !bleibt(x.nick) || !bleibt(x.logname) || contains(bytes, "\r"))
      continue;
    std::string eintrag;
    banfile_eintrag(eintrag, x.datum, x.nick, x.logname, x.id);
    // Its comment line and ban line, as they stand in the file (the last
    // line of which may lack its line end).
    eintrag.resize(eintrag.size() - 2);
    check(contains(bytes, eintrag), "a kept own record is written again as it stands");
  }
  for (const std::string& x : u) check(gueltige_id(x), "a kept unban list ID is valid");

  // Live mode's bans as a run keeps them: plain entries, one per account,
  // that read back as themselves.
  run_state_reset();
  banfile_live_behalten(bytes);
  const std::string live = banfile_text(banplan_machen());
  for (std::string_view rest = live; !rest.empty();) {
    const size_t nl = rest.find('\n');
    check(nl != std::string_view::npos, "a kept live ban ends with a line end");
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    check(line.empty() || line.starts_with("//") || line.starts_with("banid 0.0 "),
          "a kept live ban is a comment and a ban line");
    check(line.find(';') == std::string_view::npos, "no ';' in a kept live ban");
    for (char c : line) {
      const unsigned char u = static_cast<unsigned char>(c);
      check(u >= 0x20 && u != 0x7f, "no control byte in a kept live ban");
    }
  }
  std::vector<std::string> konten;
  for (const std::string& id : banfile_ids(live)) {
    check(gueltige_id(id), "a kept live ban carries a valid ID");
    konten.push_back(account_text(account_of(id)));
  }
  std::sort(konten.begin(), konten.end());
  check(std::adjacent_find(konten.begin(), konten.end()) == konten.end(),
        "one kept live ban per account");
  banfile_live_behalten(live);
  check(banfile_text(banplan_machen()) == live, "the kept live bans read back unchanged");
  banfile_live_behalten("");
  return 0;
}
