// Values that may name a database, and how a setting may be shown.
#include "run/datenbankwert.h"

#include <algorithm>

namespace {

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
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      d += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      d += s[i];
    }
  }
  return d;
}

}  // namespace

std::string passwort_verdeckt(std::string_view wert) {
  if (!pg_uri(wert)) return std::string(wert);
  std::string out(wert);
  // user:password@ in the authority: libpq takes everything up to the '@'
  // before the path as user and password, a '?' or '#' included.
  const size_t from = out.find("://") + 3;
  const size_t end = std::min(out.find('/', from), out.size());
  size_t host = from;
  const size_t at = out.rfind('@', end - 1);
  if (at != std::string::npos && at >= from) {
    host = at + 1;
    const size_t colon = out.find(':', from);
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
    if (eq >= e || percent_decoded(std::string_view(out).substr(k, eq - k)) != "password") continue;
    out.replace(eq + 1, e - eq - 1, "***");
    p = eq + 4;
  }
  return out;
}
