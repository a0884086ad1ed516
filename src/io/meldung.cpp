// Problem lines on standard output and, once more, on standard error.
#include "io/meldung.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace {

// Whether standard error is another file than standard output. Without a
// standard error there is nowhere to write; without a standard output,
// standard error is the only place the line can reach.
bool eigene_fehlerausgabe() {
  static const bool eigene = [] {
    struct stat err;
    struct stat out;
    if (fstat(STDERR_FILENO, &err) != 0) return false;
    if (fstat(STDOUT_FILENO, &out) != 0) return true;
    return err.st_dev != out.st_dev || err.st_ino != out.st_ino;
  }();
  return eigene;
}

}  // namespace

void meldung(std::string_view vorne, std::string_view text) {
  std::cout << vorne << text << std::endl;
  if (!eigene_fehlerausgabe()) return;
  // One write, so that lines of other writers never cut into it.
  std::string line = "pellmorvane: ";
  line += text;
  line += '\n';
  std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cerr.flush();
}
