// The ban store in a run: the store phase after the sweep (this server's
// cheaters recorded, the network's bans fetched), what the ban file takes from
// it, the check run's test of it, and the commands that work on it alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

// What the store gave this run.
struct netzstand {
  bool erreicht = false;  // a store is set and the run's recording and reading succeeded
  std::vector<netzban> aktive;
  std::vector<aufhebung> aufgehoben;
  std::vector<listenban> liste;  // every ban, for the ban list page; only when it is on
};
extern netzstand netz;

// Notes the calling user's login name, before a run as root takes another identity.
void netz_benutzer_merken();

// This server's key in the store: its serverip setting when set, else its
// servername; and how it is shown (server_zeigen): by its servername, with
// its serverip beside it where both are set.
std::string netz_server();
std::string netz_server_zeigen();

// The store phase: records this server's cheater records and fetches the
// network's bans. Without a store it does nothing and gives true; when the
// store cannot be reached it prints the failure line and gives false, and
// the outputs are written from the own records alone.
bool netz_phase();

// True when the store has lifted the ban of this ID's account.
bool netz_aufgehoben(std::string_view id);

// The check run's test of the store: why it cannot be read, empty when it
// can (its bans are then at hand as in a run) or when no store is set.
// Writes nothing.
std::string netz_pruefen();

// Runs the command of `befehl` (run/run_state.h) and gives the exit status.
int netz_befehl();

// Most bans the game server's ban list holds: it refuses every banid beyond.
constexpr size_t netz_grenze = 32768;
