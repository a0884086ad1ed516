// Whole-file reading of the run's optional inputs, with the reason when a file
// that is there cannot be read.
#include "io/eingabe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/fehlergrund.h"

// datei_lesen reads through datei_stuecke, which gets its descriptor here and closes it after the
// last read. On success the caller owns the descriptor, and *warum and *grund stay unset; a
// missing file sets only *warum.
int datei_oeffnen(const char* path, eingabe* warum, std::string* grund) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *warum = errno == ENOENT ? eingabe::fehlt : eingabe::fehler;
    if (errno != ENOENT) *grund = fehlergrund(errno, false);
    return -1;
  }
  struct stat st;
  // Asking the descriptor, not the path, ties the answer to the file that was opened. The reason
  // is taken before close, which may change errno.
  if (fstat(fd, &st) != 0) {
    *warum = eingabe::fehler;
    *grund = fehlergrund(errno, false);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *warum = eingabe::keine_datei;
    *grund = S_ISDIR(st.st_mode) ? grund_verzeichnis : grund_nicht_regulaer;
    ::close(fd);
    return -1;
  }
  return fd;
}

eingabe datei_lesen(const char* path, std::string* bytes, std::string* grund) {
  const auto anhaengen = [](void* ziel, std::string_view s) {
    static_cast<std::string*>(ziel)->append(s);
  };
  // Bytes are appended, so earlier content of *bytes stays, and a failed read leaves the pieces
  // before it.
  return datei_stuecke(path, anhaengen, bytes, grund);
}

eingabe datei_stuecke(const char* path, void (*stueck)(void* ziel, std::string_view s), void* ziel,
                      std::string* grund) {
  eingabe warum;
  const int fd = datei_oeffnen(path, &warum, grund);
  if (fd < 0) return warum;
  char buf[65536];
  eingabe result = eingabe::gelesen;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *grund = fehlergrund(errno, false);
      result = eingabe::fehler;
    }
    // An empty file ends here at once: gelesen, without a call of stueck.
    if (n <= 0) break;
    // The view points into buf, which the next read overwrites, so stueck must copy what it keeps.
    stueck(ziel, {buf, static_cast<size_t>(n)});
  }
  ::close(fd);
  return result;
}
