// Outside bytes as the pages show them: the code point of each byte or UTF-8
// sequence, and a nick's tail that the engine's length limit cut.
#include "io/seitentext.h"

#include "io/text.h"

namespace {

// Code points of the bytes 0x80 to 0x9F in the windows-1252 encoding as browsers
// decode it; 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for themselves. From 0xA0 on
// a byte is its own code point.
const uint16_t cp1252_high[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The control codes U+0080 to U+009F and the noncharacters.
bool forbidden(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffe) == 0xfffe;
}

// How many bytes the UTF-8 sequence that begins with c has; 0 for no lead byte.
size_t sequence_length(unsigned char c) {
  if (c >= 0xc2 && c <= 0xdf) return 2;
  if (c >= 0xe0 && c <= 0xef) return 3;
  if (c >= 0xf0 && c <= 0xf4) return 4;
  return 0;
}

}  // namespace

uint32_t seiten_zeichen(std::string_view s, size_t i, size_t* n) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  *n = 1;
  if (c < 0x80) return c;
  uint32_t cp;
  if (const size_t len = utf8_sequence(s, i, &cp); len != 0)
    *n = len;
  else
    cp = c < 0xa0 ? cp1252_high[c - 0x80] : c;
  return forbidden(cp) ? 0xfffd : cp;
}

void utf8_anhaengen(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

std::string als_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (size_t i = 0, n = 0; i < s.size(); i += n) utf8_anhaengen(out, seiten_zeichen(s, i, &n));
  return out;
}

std::string_view nick_uncut(std::string_view nick) {
  constexpr size_t limit = 31;  // the engine's longest name, in bytes
  if (nick.size() != limit) return nick;
  bool multibyte = false;
  size_t i = 0;
  uint32_t cp;
  while (i < nick.size()) {
    const size_t n = static_cast<unsigned char>(nick[i]) < 0x80 ? 1 : utf8_sequence(nick, i, &cp);
    if (n == 0) break;
    multibyte = multibyte || n > 1;
    i += n;
  }
  if (i == nick.size() || !multibyte) return nick;
  // What is left must be the start of one character, cut by the limit: its
  // lead byte and fewer continuation bytes than it needs.
  const size_t need = sequence_length(static_cast<unsigned char>(nick[i]));
  if (need == 0 || nick.size() - i >= need) return nick;
  for (size_t k = i + 1; k < nick.size(); ++k)
    if (!continuation(static_cast<unsigned char>(nick[k]))) return nick;
  return nick.substr(0, i);
}
