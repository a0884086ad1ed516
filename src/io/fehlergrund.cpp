// Failure reasons for the console: errno values in the operator's words, so
// that every failure line says what to mend.
#include "io/fehlergrund.h"

#include <cerrno>
#include <cstring>

std::string fehlergrund(int err, bool writing) {
  switch (err) {
    case EACCES:
    case EPERM: return writing ? "keine Schreibrechte" : "keine Leserechte";
    // A file to be written is created when it is missing, so a missing name
    // on the way to it can only be a directory.
    case ENOENT: return writing ? "Verzeichnis fehlt" : "Datei fehlt";
    case ENOTDIR: return "Teil des Pfads ist kein Verzeichnis";
    case ENOSPC:
    case EDQUOT: return "kein Platz auf dem Datentraeger";
    case EROFS: return "Dateisystem nur lesbar";
    case EISDIR: return grund_verzeichnis;
    case EIO: return "Ein-/Ausgabefehler";
    case ELOOP: return "zu viele symbolische Links";
    default: return std::strerror(err);
  }
}
