// Test support for the ban list page: rows in bulk, as a busy network of
// servers would hand them to the page.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/listenseite.h"

// The facts of a run on 3 September 2002 at 07:05 that saw 19 players.
inline listenfakten fakten() {
  listenfakten f;
  f.titel = "Bans auf dem Kesselhaus";
  f.stand.tm_year = 2002 - 1900;
  f.stand.tm_mon = 8;  // September
  f.stand.tm_mday = 3;
  f.stand.tm_hour = 7;
  f.stand.tm_min = 5;
  f.spieler = 19;
  f.anteil = 4.0 / 19.0 * 100.0;
  f.version = "1.36";
  f.homepage = "https://pellmorvane.example.org/tool/";
  return f;
}

// One ban, last seen when first seen.
inline listenzeile zeile(std::string id, std::string nick, std::string server, std::string erstmals,
                         int64_t verstoesse = 1, bool aktiv = true) {
  listenzeile z;
  z.id = std::move(id);
  z.nick = std::move(nick);
  z.server = std::move(server);
  z.zuletzt = erstmals;
  z.erstmals = std::move(erstmals);
  z.verstoesse = verstoesse;
  z.aktiv = aktiv;
  return z;
}

// `n` bans of the engine's longest nicks (31 bytes) and ten-digit Steam
// numbers, over two years and three servers, in first-seen order.
inline std::vector<listenzeile> viele_bans(int n) {
  std::vector<listenzeile> zeilen;
  const char* const server[] = {"Kesselhaus Public #1", "Kesselhaus Clanwar", "Werkstatt 24/7"};
  for (int i = 0; i < n; ++i) {
    char datum[32];
    std::snprintf(datum, sizeof datum, "%02d/%02d/%04d - %02d:%02d:%02d", i * 12 / n + 1,
                  i % 28 + 1, 2001 + i % 2, i % 24, i % 60, (i * 7) % 60);
    listenzeile z;
    z.id = "STEAM_0:" + std::to_string(i % 2) + ":" + std::to_string(1000000000 + i);
    z.nick = "Spieler_mit_langem_Namen_" + std::to_string(100000 + i);
    z.nick.resize(31, 'x');
    z.server = server[i % 3];
    z.erstmals = datum;
    z.zuletzt = datum;
    z.verstoesse = i % 50 + 1;
    zeilen.push_back(z);
  }
  return zeilen;
}
