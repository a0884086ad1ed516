// Fuzz target of everything the remote console reads from outside: the rcon
// line's value, the password file's bytes, classic replies (whole and split)
// and the successor's packet stream. The first byte picks the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "rcon/rcon.h"

namespace {

// An empty string is refused, so a challenge checked with this needs at least one digit.
bool nur_ziffern(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void ziel(std::string_view b) {
  rconziel z;
  if (!rconziel_lesen(b, &z)) return;
  // Turning the number back into text and comparing catches leading zeros or trailing characters:
  // "027015" parses to 27015, whose text differs.
  const long port = std::strtol(z.port.c_str(), nullptr, 10);
  check(port >= 1 && port <= 65535 && std::to_string(port) == z.port, "port 1 to 65535, canonical");
  check(!z.host.empty() && z.host.find_first_of(" \t;\"\n") == std::string::npos,
        "host is one word without a separator");
  rconziel wieder;
  // The protocol is written out so that the equality below covers it along with host and port.
  const std::string text =
      rconziel_name(z) + (z.protokoll == rconprotokoll::hl ? " hl" : " source");
  check(rconziel_lesen(text, &wieder) && wieder == z, "the name reads back as the same server");
}

void passwort(std::string_view b) {
  std::string pw;
  std::string grund;
  const bool ok = rconpasswort_aus(b, &pw, &grund);
  check(ok == grund.empty(), "a refusal has a reason, an acceptance none");
  if (!ok) return;
  check(!pw.empty(), "a password is never empty");
  for (char c : pw) {
    const auto u = static_cast<unsigned char>(c);
    check(u >= 0x20 && u != 0x7f && c != '"', "no control byte or quote in a password");
  }
  // The command holds the password as one quoted word.
  const std::string cmd = hl_befehl("1", pw, "status");
  // The password is taken to start at index 12, so its closing quote is at 12 + pw.size(). The
  // search starts one past that: for "abc" the quote is at 15 and the search begins at 16.
  check(cmd.find('"', 12 + pw.size() + 1) == std::string::npos, "the password ends at its quote");
}

// Datagrams one after another, each behind a length byte.
void hl(std::string_view b) {
  // One state lives across all datagrams, so parts of a split reply can be joined.
  hlantwort a;
  while (!b.empty()) {
    // The length is cut to what is left: 05 41 42 gives n = 2. A zero length still uses up its own
    // byte, so the loop ends.
    const size_t n = std::min<size_t>(static_cast<unsigned char>(b[0]), b.size() - 1);
    const std::string_view d = b.substr(1, n);
    b.remove_prefix(n + 1);
    std::string ch;
    if (hl_challenge_lesen(d, &ch))
      check(nur_ziffern(ch) && ch.size() <= 10, "a challenge is at most ten digits");
    int32_t folge = 0;
    if (hl_teil_folge(d, &folge))
      check(d.size() >= 9 && d.starts_with("\xfe\xff\xff\xff"), "only a part has a sequence");
    std::string text;
    const hlteil t = hl_antwort_lesen(a, d, &text);
    check(a.stuecke.size() <= 15 && a.da <= a.stuecke.size(), "at most 15 parts, counted right");
    // b has already moved past d, so the 4096 covers earlier parts: 15 of at most 255 bytes make
    // 3825.
    if (t == hlteil::fertig)
      check(text.size() <= b.size() + d.size() + 4096, "no text from nothing");
  }
}

void source(std::string_view b) {
  while (true) {
    sourcepaket p;
    size_t used = 0;
    const sourcelesen r = source_lesen(b, &p, &used);
    if (r != sourcelesen::paket) return;
    // An empty body gives the minimum: three four-byte fields and two NULs. The lower bound also
    // guarantees that the loop advances.
    check(used >= 14 && used <= b.size() && used <= source_max_groesse + 4, "a packet's length");
    check(p.body.find('\0') == std::string::npos, "a body ends at its NUL");
    const std::string wieder = source_paket(p.id, p.typ, p.body);
    sourcepaket q;
    size_t used2 = 0;
    // The fields are compared, not the input bytes.
    check(source_lesen(wieder, &q, &used2) == sourcelesen::paket && q.id == p.id &&
              q.typ == p.typ && q.body == p.body && used2 == wieder.size(),
          "a packet written from what was read reads the same");
    b.remove_prefix(used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no reader to pick, and size - 1 would wrap around.
  if (size == 0) return 0;
  const std::string_view b(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: ziel(b); break;
    case 1: passwort(b); break;
    case 2: hl(b); break;
    case 3: source(b); break;
  }
  return 0;
}
