// Text rules shared by every reader and printer of outside bytes.
#include "io/text.h"

#include <algorithm>

namespace {

bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI part with its %XX escapes decoded; a '%' without two hex digits stays.
std::string percent_decoded(std::string_view s) {
  std::string d;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text, so a cut-off escape such as "%4" at the end is copied
    // as it stands.
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      d += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      // The loop's own step passes the second digit. Decoded bytes are not looked at again:
      // "%2541" gives "%41", not "A".
      i += 2;
    } else {
      d += s[i];
    }
  }
  return d;
}

}  // namespace

std::string shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char u = static_cast<unsigned char>(s[i]);
    uint32_t cp = u;
    const size_t n = u < 0x80 ? 1 : utf8_sequence(s, i, &cp);
    if (n == 0) {
      // Only bytes from 0x80 up get here, since ASCII has n = 1. A stray 0x9b becomes '?', a stray
      // 0xe4 is kept.
      out += u <= 0x9f ? '?' : s[i];
      ++i;
      continue;
    }
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f))
      out += '?';
    else
      out.append(s, i, n);
    i += n;
  }
  return out;
}

std::string passwort_verdeckt(std::string_view wert) {
  if (!pg_uri(wert)) return std::string(wert);
  std::string out(wert);
  // user:password@ in the authority: libpq takes everything up to the '@'
  // before the path as user and password, a '?' or '#' included.
  const size_t from = out.find("://") + 3;
  const size_t end = std::min(out.find('/', from), out.size());
  size_t host = from;
  // The search runs backwards from the path, so an '@' within the password is masked along with
  // the rest of it.
  const size_t at = out.rfind('@', end - 1);
  if (at != std::string::npos && at >= from) {
    host = at + 1;
    const size_t colon = out.find(':', from);
    // Without a colon, find() gives npos, which is larger than any `at`, so a lone user name stays
    // readable.
    if (colon < at) {
      out.replace(colon + 1, at - colon - 1, "***");
      host = colon + 5;
    }
  }
  // password=... among the parameters, whose keywords libpq percent-decodes.
  for (size_t p = out.find('?', host); p != std::string::npos; p = out.find('&', p)) {
    const size_t k = p + 1;
    const size_t e = std::min(out.find('&', k), out.size());
    const size_t eq = out.find('=', k);
    p = e;
    // An `eq` at or past `e` means this parameter has no '=' of its own; the one found belongs to
    // a later parameter, or none exists.
    if (eq >= e || percent_decoded(std::string_view(out).substr(k, eq - k)) != "password") continue;
    out.replace(eq + 1, e - eq - 1, "***");
    // The replacement may have changed the length, so `e` is stale; eq + 4 is the first byte
    // behind the stars.
    p = eq + 4;
  }
  return out;
}

// Needs i < s.size(), as the first byte is read unchecked. *cp is written only on success, so it
// keeps the caller's value when 0 is returned.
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
