// Text rules shared by every reader and printer of outside bytes.
#include "io/text.h"

namespace {

bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

}  // namespace

std::string shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char u = static_cast<unsigned char>(s[i]);
    uint32_t cp = u;
    const size_t n = u < 0x80 ? 1 : utf8_sequence(s, i, &cp);
    if (n == 0) {
      // A stray byte from 0x80 to 0x9F is a control code in Latin-1; from 0xA0 on it is kept raw,
      // so the result need not be valid UTF-8.
      out += u <= 0x9f ? '?' : s[i];
      ++i;
      continue;
    }
    // The bytes C2 85 decode to U+0085 and give a single '?', since i then moves past both.
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f))
      out += '?';
    else
      out.append(s, i, n);
    i += n;
  }
  return out;
}

// Returns 0 and leaves *cp untouched when the bytes at i are malformed. ASCII gives 0 too, so
// callers test for it first; i must be below s.size().
size_t utf8_sequence(std::string_view s, size_t i, uint32_t* cp) {
  const size_t left = s.size() - i;
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = at(0);
  // C0 and C1 are no lead bytes: they could only encode values below 0x80, which take one byte.
  if (c >= 0xc2 && c <= 0xdf) {
    if (left < 2 || !continuation(at(1))) return 0;
    *cp = (uint32_t{c} & 0x1f) << 6 | (at(1) & 0x3f);
    return 2;
  }
  if (c >= 0xe0 && c <= 0xef) {
    if (left < 3 || !continuation(at(1)) || !continuation(at(2))) return 0;
    if (c == 0xe0 && at(1) < 0xa0) return 0;  // overlong
    if (c == 0xed && at(1) > 0x9f) return 0;  // surrogate
    *cp = (uint32_t{c} & 0x0f) << 12 | uint32_t{at(1) & 0x3fu} << 6 | (at(2) & 0x3f);
    return 3;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    if (left < 4 || !continuation(at(1)) || !continuation(at(2)) || !continuation(at(3))) return 0;
    if (c == 0xf0 && at(1) < 0x90) return 0;  // overlong
    if (c == 0xf4 && at(1) > 0x8f) return 0;  // above U+10FFFF
    *cp = (uint32_t{c} & 0x07) << 18 | uint32_t{at(1) & 0x3fu} << 12 |
          uint32_t{at(2) & 0x3fu} << 6 | (at(3) & 0x3f);
    return 4;
  }
  return 0;
}
