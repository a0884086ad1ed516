// Log-line builders for the tests: violation and connection lines in the
// server's layout, as the day logs hold them.
#pragma once

#include <string>

// A violation line in the server's layout: the WON ID field's '>' stands 55
// bytes before the end of "server.", so the offset rules find every field.
inline std::string violation_line(const std::string& nick, const std::string& user,
                                  const std::string& wonid,
                                  const std::string& datum = "07/26/2002 - 12:34:56") {
  return "L " + datum + ": Secure: \"" + nick + "<" + user + "><" + wonid +
         "><>\" was caught by the cheat check on this game server.\n";
}

// A connection line in the server's layout.
inline std::string connection_line(const std::string& wonid, const std::string& nick = "Nick") {
  return "L 07/26/2002 - 12:30:01: \"" + nick + "<12><" + wonid +
         "><>\" connected, address \"10.0.0.2:27005\"\n";
}
