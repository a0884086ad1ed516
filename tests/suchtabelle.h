// One table of queries for -suche and the ban list page's search: the bans of
// a small store on two servers, with nicks in UTF-8 and in Latin-1, and the
// IDs each query finds (sorted).
#pragma once

#include <string>
#include <vector>

#include "store/store.h"

struct suchban {
  const char* id;
  const char* nick;
  const char* datum;
};

// Kesselhaus has a serverip, its key; Werkstatt has only its name.
inline const std::vector<suchban> suchbans_kesselhaus = {
    {"STEAM_0:1:3333333", "WallHaxx", "07/26/2002 - 12:00:00"},
    {"4711815", "J\xc3\xa4ger", "07/26/2002 - 12:00:01"},  // UTF-8
};
inline const std::vector<suchban> suchbans_werkstatt = {
    {"[U:1:424242]",
     "Gr\xf6\xdf"
     "enwahn",
     "07/26/2002 - 12:00:02"},  // Latin-1
    {"STEAM_0:0:99",
     "\xc3\x9c"
     "bermut",
     "07/26/2002 - 12:00:03"},                         // UTF-8
    {"12345", "\xd6lkanne", "07/26/2002 - 12:00:04"},  // Latin-1
};

struct suchfall {
  std::string text;  // UTF-8
  std::vector<std::string> ids;
};

inline const std::vector<suchfall> suchfaelle = {
    // An account under every spelling, in any case.
    {"76561197966932395", {"STEAM_0:1:3333333"}},
    {"[U:1:6666667]", {"STEAM_0:1:3333333"}},
    {"U:1:6666667", {"STEAM_0:1:3333333"}},
    {"STEAM_1:1:3333333", {"STEAM_0:1:3333333"}},
    {"steam_0:1:3333333", {"STEAM_0:1:3333333"}},
    {"STEAM_0:0:212121", {"[U:1:424242]"}},
    {"76561197960689970", {"[U:1:424242]"}},
    {"[u:1:424242]", {"[U:1:424242]"}},
    // Nicks whatever the case, typed in UTF-8 whatever they were logged in.
    {"wallhaxx", {"STEAM_0:1:3333333"}},
    {"WALLHAXX", {"STEAM_0:1:3333333"}},
    {"Gr\xc3\xb6\xc3\x9f"
     "enwahn",
     {"[U:1:424242]"}},
    {"GR\xc3\x96\xc3\x9f"
     "ENWAHN",
     {"[U:1:424242]"}},
    {"j\xc3\xa4ger", {"4711815"}},
    {"J\xc3\x84GER", {"4711815"}},
    {"\xc3\xbc"
     "bermut",
     {"STEAM_0:0:99"}},
    {"\xc3\x96LKANNE", {"12345"}},
    {"jager", {}},  // a letter's diacritic is no case
    // Servers by name and by serverip, a part of an ID, nothing.
    {"kesselhaus", {"4711815", "STEAM_0:1:3333333"}},
    {"10.0.0.1", {"4711815", "STEAM_0:1:3333333"}},
    {"WERKSTATT", {"12345", "STEAM_0:0:99", "[U:1:424242]"}},
    {"4711", {"4711815"}},
    {"niemand", {}},
};

inline std::vector<sichtung> suchsichtungen(const std::vector<suchban>& bans) {
  std::vector<sichtung> out;
  for (const suchban& b : bans) {
    sichtung s;
    s.id = b.id;
    s.erst_datum = s.letzt_datum = b.datum;
    s.erst_nick = s.letzt_nick = b.nick;
    s.erst_log = s.letzt_log = "L0726000.log";
    s.verstoesse = 1;
    out.push_back(s);
  }
  return out;
}

// Records both servers' runs in the store.
inline bool suchstore_fuellen(banstore* s, std::string* grund) {
  return store_lauf(s, "10.0.0.1:27015", suchsichtungen(suchbans_kesselhaus), 1000, nullptr, grund,
                    "Kesselhaus") &&
         store_lauf(s, "Werkstatt", suchsichtungen(suchbans_werkstatt), 1001, nullptr, grund,
                    "Werkstatt");
}
