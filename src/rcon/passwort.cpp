// The password file of the remote console: a regular file of the run's own
// user that nobody else can read, holding the password alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/eingabe.h"
#include "io/fehlergrund.h"
#include "rcon/rcon.h"

// Opens the password file once and checks owner, mode and size on that open descriptor, so the
// checks hold for the very file that is read. The bytes then go to rconpasswort_aus, which decides
// whether they form a password. On failure the result is false and *pw keeps its old value.
bool rconpasswort_laden(const std::string& pfad, std::string* pw, std::string* grund) {
  if (pfad.empty()) {
    *grund = grund_kein_pfad;
    return false;
  }
  eingabe e;
  const int fd = datei_oeffnen(pfad.c_str(), &e, grund);
  if (fd < 0) {
    if (e == eingabe::fehlt) *grund = fehlergrund(ENOENT, false);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *grund = fehlergrund(errno, false);
  } else if (st.st_uid != geteuid()) {
    *grund = "gehoert nicht dem Benutzer des Laufs";
    ok = false;
  } else if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    *grund = "auch fuer andere lesbar";
    ok = false;
  } else if (st.st_size > 4096) {
    *grund = "groesser als 4096 Bytes";
    ok = false;
  }
  std::string bytes;
  while (ok) {
    // The buffer holds one byte more than the limit, so a single read can show the excess. The
    // size is checked again because the file may grow after fstat.
    char buf[4097];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *grund = fehlergrund(errno, false);
      ok = false;
    }
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > 4096) {
      *grund = "groesser als 4096 Bytes";
      ok = false;
    }
  }
  ::close(fd);
  return ok && rconpasswort_aus(bytes, pw, grund);
}
