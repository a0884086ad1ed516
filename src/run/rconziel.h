// A game server's remote console as the settings name it: the value of an
// rcon line, read and shown.
#pragma once

#include <string>
#include <string_view>

// The classic engine's console over UDP, or its successor's over TCP.
enum class rconprotokoll { hl, source };

// A server of an `rcon <host>:<port> <protokoll>` line.
struct rconziel {
  std::string host;  // a name, an IPv4 address, or an IPv6 address (given in brackets)
  std::string port;  // decimal, 1 to 65535
  rconprotokoll protokoll = rconprotokoll::hl;
  bool operator==(const rconziel&) const = default;
};

// The value of an rcon line: host, ':', port, blanks, "hl" or "source". False
// for anything else.
bool rconziel_lesen(std::string_view wert, rconziel* z);

// "<host>:<port>" as the console lines name a server (an IPv6 host in brackets).
std::string rconziel_name(const rconziel& z);
