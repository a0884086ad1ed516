// The page's bytes as pure ASCII: nicks in UTF-8 or in Latin-1 and settings in
// either show right whatever character set the web server announces.
#include <cstdint>
#include <string>
#include <string_view>

#include "report/report.h"

namespace {

// Code points of the bytes 0x80 to 0x9F in the windows-1252 encoding as browsers
// decode it; 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for themselves. From 0xA0 on
// a byte is its own code point.
const uint16_t cp1252_high[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i] (shortest form, no
// surrogates, at most U+10FFFF), with its code point in *cp; 0 when none starts there.
size_t utf8_sequence(std::string_view s, size_t i, uint32_t* cp) {
  const size_t left = s.size() - i;
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = at(0);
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

}  // namespace

std::string page_ascii(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp;
    size_t n = utf8_sequence(bytes, i, &cp);
    if (n == 0) {
      cp = c < 0xa0 ? cp1252_high[c - 0x80] : c;
      n = 1;
    }
    out += "&#";
    out += std::to_string(cp);
    out += ';';
    i += n;
  }
  return out;
}
