// Text rules shared by every reader and printer of outside bytes.
#include "io/text.h"

#include <algorithm>

std::string shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) out += defused(c);
  return out;
}

std::string passwort_verdeckt(std::string_view wert) {
  if (!pg_uri(wert)) return std::string(wert);
  std::string out(wert);
  // user:password@ in the authority.
  const size_t from = out.find("://") + 3;
  const size_t end = std::min(out.find_first_of("/?#", from), out.size());
  const size_t at = out.rfind('@', end);
  if (at != std::string::npos && at >= from) {
    const size_t colon = out.find(':', from);
    if (colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  // password=... among the parameters.
  for (size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
    if (p > 0 && out[p - 1] != '?' && out[p - 1] != '&') continue;
    const size_t v = p + 9;
    const size_t e = std::min(out.find('&', v), out.size());
    out.replace(v, e - v, "***");
  }
  return out;
}
