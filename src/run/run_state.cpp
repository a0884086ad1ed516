// Definitions of the start-up objects and run counters, in creation order.
#include "run/run_state.h"

#include "registry/cheaterlist.h"
#include "registry/playerset.h"
#include "registry/unbanlist.h"

std::string s_version = PV_VERSION;
std::string s_datum = "26.7.02";
std::string wert;
cfgvalues* pcfg = new cfgvalues();

int32_t anzahlcheater = 0;
int32_t gesamttage = 0;
int32_t logs = 0;
int32_t monate[13] = {};
int32_t tage[13] = {};
char htmlexist = 0;
std::string ausgaben_sperre;
bool pruefen = false;
int livemodus = 0;
storebefehl befehl;

// The one call from run/ up into registry/: the cheater list, the player set
// and the unban list keep their state there, and a reset must reach it.
void run_state_reset() {
  wert.clear();
  *pcfg = cfgvalues();
  cheaterlist_reset();
  playerset_reset();
  unbanlist_reset();
  anzahlcheater = 0;
  gesamttage = 0;
  logs = 0;
  for (int m = 0; m <= 12; ++m) monate[m] = tage[m] = 0;
  htmlexist = 0;
  ausgaben_sperre.clear();
  pruefen = false;
  livemodus = 0;
  befehl = {};
}

const char* const homepage_host = PV_HOMEPAGE_HOST;
const char* const homepage_url = PV_HOMEPAGE_URL;
