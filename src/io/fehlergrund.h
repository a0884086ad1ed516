// Failure reasons: the text that a failure line carries in parentheses, in
// German ASCII for the common causes and the system's own message otherwise.
#pragma once

#include <string>

// Why an operation on a file failed with errno `err`. `writing` picks the
// wording of a missing permission ("keine Schreibrechte" or "keine Leserechte").
std::string fehlergrund(int err, bool writing);

// Reasons that no errno carries.
inline constexpr const char* grund_verzeichnis = "ist ein Verzeichnis";
inline constexpr const char* grund_nicht_regulaer = "keine regulaere Datei";
inline constexpr const char* grund_kein_pfad = "kein Pfad angegeben";
inline constexpr const char* grund_fremder_link = "Link eines anderen Benutzers";
inline constexpr const char* grund_fremde_datei = "Datei eines anderen Benutzers";
