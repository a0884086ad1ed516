// Log lines for the tests: the worked violation and connection lines, and
// builders of violation and connection lines in the server's layout, as the
// day logs hold them, with date, IDs and tail as parameters.
#pragma once

#include <string>

// The worked lines, without their line ends: in the violation the WON ID
// field's '>' stands 55 bytes before the end of "server.", so the offset rules
// find every field ("Secure:" ends at 32, "server." at 104, "connected," at 56).
inline const std::string worked_violation =
    "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
    "this game server.";
inline const std::string worked_connection =
    "L 07/26/2002 - 12:30:01: \"Nick<12><345678><>\" connected,";
// A first line of a log that holds neither word.
inline const std::string first_line =
    "L 07/26/2002 - 12:00:00: Log file started (map \"de_dust\")\n";

// A violation line in the server's layout. With the default tail the WON ID
// field's '>' stands 55 bytes before the end of "server.", so the offset rules
// find every field.
inline std::string
violation_line(const std::string& nick, const std::string& user, const std::string& wonid,
               const std::string& datum = "07/26/2002 - 12:34:56",
               const std::string& tail = " was caught by the cheat check on this game server.") {
  return "L " + datum + ": Secure: \"" + nick + "<" + user + "><" + wonid + "><>\"" + tail + "\n";
}

// A connection line in the server's layout.
inline std::string connection_line(const std::string& wonid, const std::string& nick = "Nick",
                                   const std::string& datum = "07/26/2002 - 12:30:01",
                                   const std::string& user = "12",
                                   const std::string& address = "10.0.0.2:27005") {
  return "L " + datum + ": \"" + nick + "<" + user + "><" + wonid + "><>\" connected, address \"" +
         address + "\"\n";
}
