// Copy of the previous run's page ../pvban.htm to the configured target path,
// made before the new page is written.
#include <string>

#include "io/eingabe.h"
#include "io/replace_file.h"
#include "report/ausgaben.h"
#include "report/report.h"
#include "run/run_state.h"

bool htmlcopy(std::string* grund) {
  // Without a previous page (first run, or something else in its place) there
  // is nothing to copy, and the target keeps whatever it holds. A page that is
  // there but cannot be read is no first run: the copy has failed, and the
  // target keeps its bytes.
  std::string page;
  std::string why;
  switch (datei_lesen(pfad_seite, &page, &why)) {
    case eingabe::fehlt:
    case eingabe::keine_datei: return true;
    case eingabe::fehler:
      if (grund != nullptr) *grund = std::string(pfad_seite) + ": " + why;
      return false;
    case eingabe::gelesen: break;
  }
  return replace_file(pcfg->htmlpfad, page, grund);
}
