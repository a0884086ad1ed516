// The remote console's pieces without I/O: the password's bytes, and the
// datagrams and packets of the two protocols.
#include <cstdlib>

#include "io/text.h"
#include "rcon/rcon.h"

namespace {

// Builds and parses the bytes of both console protocols without any socket, on strings the caller
// owns. In the classic one, the number hl_challenge_lesen extracts goes into hl_befehl, and each
// answer passes through hl_antwort_lesen and then hl_urteil; only the caller's hlantwort carries
// state from one datagram to the next. In the successor's, source_paket writes what source_lesen
// takes off the front of a receive buffer.
constexpr std::string_view ff4 = "\xff\xff\xff\xff";
constexpr std::string_view fe4 = "\xfe\xff\xff\xff";

// Reads the first four bytes, lowest first, so 0a 00 00 00 gives 10; callers must have checked
// that four are there.
int32_t le32(std::string_view s) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

void put_le32(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>(u >> (8 * i) & 0xff);
}

}  // namespace

bool rconpasswort_aus(std::string_view bytes, std::string* pw, std::string* grund) {
  // The order strips one "\r\n" as a whole; a second line end stays and is refused below.
  if (bytes.ends_with('\n')) bytes.remove_suffix(1);
  if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  if (bytes.empty()) {
    *grund = "Passwort leer";
    return false;
  }
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test for control
    // bytes; unsigned, UTF-8 passes.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '"') {
      *grund = "Passwort mit Zeilenumbruch, Steuerzeichen oder '\"'";
      return false;
    }
  }
  pw->assign(bytes);
  return true;
}

std::string hl_challenge_anfrage() { return std::string(ff4) + "challenge rcon\n"; }

bool hl_challenge_lesen(std::string_view d, std::string* n) {
  constexpr std::string_view kopf = "challenge rcon ";
  if (!d.starts_with(ff4)) return false;
  d.remove_prefix(ff4.size());
  if (!d.starts_with(kopf)) return false;
  d.remove_prefix(kopf.size());
  while (!d.empty() && (d.back() == '\0' || d.back() == '\n')) d.remove_suffix(1);
  if (!only_digits(d) || d.size() > 10) return false;
  n->assign(d);
  return true;
}

// Nothing is escaped here: the quotes hold only because rconpasswort_aus refuses a '"' in the
// password.
std::string hl_befehl(std::string_view n, std::string_view pw, std::string_view befehl) {
  std::string out(ff4);
  out += "rcon ";
  out += n;
  out += " \"";
  out += pw;
  out += "\" ";
  out += befehl;
  return out;
}

hlteil hl_antwort_lesen(hlantwort& a, std::string_view d, std::string* text) {
  std::string ganz;
  if (d.starts_with(ff4)) {
    ganz.assign(d);
  } else if (d.starts_with(fe4) && d.size() >= 9) {
    // A split reply: a sequence number, then the part's index in the high
    // and the number of parts in the low half of one byte.
    const int32_t folge = le32(d.substr(4, 4));
    // For example, 0x12 is index 1 of 2 parts, the last one.
    const auto b = static_cast<unsigned char>(d[8]);
    const int teile = b & 0x0f;
    const int index = b >> 4;
    if (teile == 0 || index >= teile) return hlteil::fremd;
    // Another sequence number or part count starts a new reply and drops the parts gathered so
    // far.
    if (a.teile == 0 || a.folge != folge || a.teile != teile) {
      a.folge = folge;
      a.teile = teile;
      a.stuecke.assign(static_cast<size_t>(teile), std::string());
      a.da = 0;
    }
    std::string& s = a.stuecke[static_cast<size_t>(index)];
    // A repeated part is not counted again, so `da` reaches `teile` only when every slot is
    // filled.
    if (s.empty()) {
      s.assign(d.substr(9));
      if (s.empty()) return hlteil::fremd;  // an empty part could never be told from a missing one
      ++a.da;
    }
    if (a.da < static_cast<size_t>(a.teile)) return hlteil::teil;
    for (const std::string& t : a.stuecke) ganz += t;
    a = hlantwort{};
    // The joined parts must begin with the four 0xFF bytes themselves, as they are cut off below.
    if (!std::string_view(ganz).starts_with(ff4)) return hlteil::fremd;
  } else {
    return hlteil::fremd;
  }
  std::string_view t = ganz;
  t.remove_prefix(ff4.size());
  if (!t.starts_with('l')) return hlteil::fremd;
  t.remove_prefix(1);
  while (!t.empty() && t.back() == '\0') t.remove_suffix(1);
  text->assign(t);
  return hlteil::fertig;
}

bool hl_teil_folge(std::string_view d, int32_t* folge) {
  if (!d.starts_with(fe4) || d.size() < 9) return false;
  *folge = le32(d.substr(4, 4));
  return true;
}

hlurteil hl_urteil(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  if (text.starts_with("Bad rcon_password")) return hlurteil::falsches_passwort;
  if (text.starts_with("Bad challenge")) return hlurteil::falsche_challenge;
  return hlurteil::ausgefuehrt;
}

std::string source_paket(int32_t id, int32_t typ, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 14);
  // The size leaves out its own four bytes: id, type and two NULs make 10, so an empty body gives
  // a 14-byte packet.
  put_le32(out, static_cast<int32_t>(body.size() + 10));
  put_le32(out, id);
  put_le32(out, typ);
  out += body;
  out += '\0';
  out += '\0';
  return out;
}

sourcelesen source_lesen(std::string_view puffer, sourcepaket* p, size_t* verbraucht) {
  if (puffer.size() < 4) return sourcelesen::unvollstaendig;
  const int32_t groesse = le32(puffer);
  // Checked before waiting for the rest, so that a bad size fails at once; the minimum of 10 also
  // leaves `rest` at least two bytes.
  if (groesse < 10 || groesse > source_max_groesse) return sourcelesen::kaputt;
  const size_t laenge = static_cast<size_t>(groesse) + 4;
  if (puffer.size() < laenge) return sourcelesen::unvollstaendig;
  // The body ends at its first NUL; the packet's last byte ends the empty
  // string behind it. Bytes between the two are no part of the body.
  const std::string_view rest = puffer.substr(12, laenge - 12);
  if (rest.back() != '\0') return sourcelesen::kaputt;
  const size_t nul = rest.find('\0');
  // The first NUL being the last byte means that body and empty string would share one terminator.
  if (nul == rest.size() - 1) return sourcelesen::kaputt;
  p->id = le32(puffer.substr(4));
  p->typ = le32(puffer.substr(8));
  p->body.assign(rest.substr(0, nul));
  *verbraucht = laenge;
  return sourcelesen::paket;
}
