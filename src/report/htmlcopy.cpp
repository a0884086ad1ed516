// Copy of the previous run's page ../pvban.htm to the configured target path,
// made before the new page is written.
#include <string>
#include <string_view>

#include "io/eingabe.h"
#include "io/replace_file.h"
#include "report/report.h"
#include "run/pfade.h"
#include "run/run_state.h"

namespace {

// The copy under way: its replacement starts with the page's first piece.
struct kopie {
  ersatz e;
  bool begonnen = false;
  bool ok = false;  // the replacement started
  std::string grund;
};

void beginnen(kopie& k) {
  if (k.begonnen) return;
  k.begonnen = true;
  k.ok = ersatz_beginnen(pcfg->htmlpfad, &k.e, &k.grund);
}

void stueck(void* ziel, std::string_view s) {
  kopie& k = *static_cast<kopie*>(ziel);
  beginnen(k);
  if (k.ok) ersatz_schreiben(k.e, s);
}

}  // namespace

bool htmlcopy(std::string* grund) {
  // Without a previous page (first run, or something else in its place) there
  // is nothing to copy, and the target keeps whatever it holds. A page that is
  // there but cannot be read is no first run: the copy has failed, and the
  // target keeps its bytes. The page goes over piece by piece, never whole in
  // memory.
  kopie k;
  std::string why;
  switch (datei_stuecke(pfad_seite, stueck, &k, &why)) {
    case eingabe::fehlt:
    case eingabe::keine_datei: return true;
    case eingabe::fehler:
      if (k.ok) ersatz_verwerfen(k.e);
      if (grund != nullptr) *grund = std::string(pfad_seite) + ": " + why;
      return false;
    case eingabe::gelesen: break;
  }
  beginnen(k);  // an empty page gave no piece
  if (k.ok) return ersatz_beenden(k.e, grund);
  if (grund != nullptr) *grund = k.grund;
  return false;
}
