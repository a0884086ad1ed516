/*
 * Cuts an rcon value into host, port and protocol, and builds the display name back from such a
 * record. Brackets round a host are dropped on reading and put back on naming when the host holds
 * a colon.
 */
#include "run/rconziel.h"

#include <cstdlib>

#include "io/text.h"

bool rconziel_lesen(std::string_view wert, rconziel* z) {
  const size_t blank = wert.find_first_of(" \t");
  if (blank == std::string_view::npos) return false;
  const std::string_view adresse = wert.substr(0, blank);
  std::string_view rest = wert.substr(blank);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  // Filled locally, so *z keeps its old content whenever false is returned.
  rconziel r;
  if (rest == "hl") {
    r.protokoll = rconprotokoll::hl;
  } else if (rest == "source") {
    r.protokoll = rconprotokoll::source;
  } else {
    return false;
  }
  // The last colon parts the port, since an IPv6 host has its own: "[::1]:27015" gives "[::1]" and
  // "27015".
  const size_t colon = adresse.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = adresse.substr(0, colon);
  const std::string_view port = adresse.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  // Five digits at most keep strtol below from overflowing.
  if (host.empty() || !only_digits(port) || port.size() > 5) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '_';
    if (!ok) return false;
  }
  const long n = std::strtol(std::string(port).c_str(), nullptr, 10);
  if (n < 1 || n > 65535) return false;
  r.host = host;
  // Written back from the number, so "00080" is stored as "80" and equal ports compare equal.
  r.port = std::to_string(n);
  *z = r;
  return true;
}

std::string rconziel_name(const rconziel& z) {
  return z.host.find(':') != std::string::npos ? '[' + z.host + "]:" + z.port
                                               : z.host + ':' + z.port;
}
