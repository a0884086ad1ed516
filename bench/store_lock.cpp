// The write lock of a first run: how long store_lauf's transaction takes for
// a server whose logs hold 20,000 cheaters the store has never seen.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "store/store.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pvstorelock DATENBANK [SIGHTINGS] [RUNS]\n");
    return 2;
  }
  const std::string wert = argv[1];
  const int n = argc > 2 ? std::stoi(argv[2]) : 20000;
  const int runs = argc > 3 ? std::stoi(argv[3]) : 5;
  std::vector<sichtung> liste;
  liste.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    char datum[32];
    std::snprintf(datum, sizeof datum, "07/26/2002 - %02d:%02d:%02d", i / 3600 % 24, i / 60 % 60,
                  i % 60);
    const std::string id = std::to_string(3000000 + i);
    liste.push_back(
        {id, datum, "Spieler" + id, "L0726000.log",
         "L " + std::string(datum) + ": Secure: \"Spieler" + id + "<1><" + id + "><>\" was caught",
         datum, "Spieler" + id, "L0726000.log", 1});
  }
  for (int r = 0; r < runs; ++r) {
    std::string grund;
    banstore* s = store_open(wert, true, &grund);
    if (s == nullptr) {
      std::fprintf(stderr, "pvstorelock: %s\n", grund.c_str());
      return 1;
    }
    // A new server each time, so that every run is a first run.
    const std::string server =
        "Bench " + std::to_string(r) + " " +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    // New accounts each time, so that every run is a first run of new cheaters.
    for (sichtung& x : liste) x.id = std::to_string(std::stoll(x.id) + n);
    laufbericht b;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = store_lauf(s, server, liste, 1027684800 + r, &b, &grund);
    const auto t1 = std::chrono::steady_clock::now();
    store_close(s);
    if (!ok) {
      std::fprintf(stderr, "pvstorelock: %s\n", grund.c_str());
      return 1;
    }
    std::printf("%d sightings, %lld new: %.1f ms\n", n, static_cast<long long>(b.neu),
                std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return 0;
}
