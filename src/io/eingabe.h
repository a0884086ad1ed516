// Reading an input file whole, at the edge of the run: the configuration, the
// unban list and the previous page, each a regular file or nothing to read.
#pragma once

#include <string>
#include <string_view>

enum class eingabe {
  gelesen,      // read to its end
  fehlt,        // no file of that name
  keine_datei,  // a directory or another non-regular file stands there
  fehler,       // it exists but cannot be opened or read
};

// Opens the file `path` for reading without blocking (a FIFO or device opens at
// once) and gives its descriptor when it is a regular file; nothing is read
// yet. Otherwise -1, with *warum (fehlt, keine_datei or fehler) and *grund as
// datei_lesen gives them.
int datei_oeffnen(const char* path, eingabe* warum, std::string* grund);

// Reads the file `path` into *bytes. Only a regular file is read, and opening
// never blocks (a FIFO in its place is keine_datei). For keine_datei and
// fehler, *grund says why in the words of fehlergrund().
eingabe datei_lesen(const char* path, std::string* bytes, std::string* grund);

// As datei_lesen, but hands the bytes to stueck(ziel, ...) piece by piece as
// they are read, so that a large file is never held whole; on fehler the
// pieces given so far are not the whole file.
eingabe datei_stuecke(const char* path, void (*stueck)(void* ziel, std::string_view s), void* ziel,
                      std::string* grund);
