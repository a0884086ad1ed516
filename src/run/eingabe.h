// Reading an input file whole, at the edge of the run: the unban list and the
// previous page, each a regular file or nothing to read.
#pragma once

#include <string>

enum class eingabe {
  gelesen,      // read to its end
  fehlt,        // no file of that name
  keine_datei,  // a directory or another non-regular file stands there
  fehler,       // it exists but cannot be opened or read
};

// Reads the file `path` into *bytes. Only a regular file is read, and opening
// never blocks (a FIFO in its place is keine_datei). For keine_datei and
// fehler, *grund says why in the words of fehlergrund().
eingabe datei_lesen(const char* path, std::string* bytes, std::string* grund);
