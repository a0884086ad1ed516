// The password file of the remote console: a regular file of the run's own
// user (or root) that nobody else can read or write, holding the password
// alone, reached through no link of another user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "io/fehlergrund.h"
#include "rcon/rcon.h"

namespace {

bool eigen_oder_root(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// Opens `pfad` for reading without blocking. A symbolic link is followed only
// when it belongs to the run's user or root: each one is looked at through a
// descriptor of the link itself, so it cannot be swapped between the look
// and the reading of its target, and the last name opens with O_NOFOLLOW.
int oeffnen(const std::string& pfad, std::string* grund) {
  std::string cur = pfad;
  for (int hops = 0; hops <= 40; ++hops) {
    const int fd = ::open(cur.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ELOOP) {
      *grund = fehlergrund(errno, false);
      return -1;
    }
    const int lfd = ::open(cur.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (lfd < 0 || fstat(lfd, &st) != 0 || !S_ISLNK(st.st_mode)) {
      *grund = fehlergrund(lfd < 0 ? errno : ELOOP, false);
      if (lfd >= 0) ::close(lfd);
      return -1;
    }
    if (!eigen_oder_root(st)) {
      *grund = grund_fremder_link;
      ::close(lfd);
      return -1;
    }
    char ziel[PATH_MAX];
    const ssize_t n = readlinkat(lfd, "", ziel, sizeof ziel);
    const int err = errno;
    ::close(lfd);
    if (n <= 0 || static_cast<size_t>(n) == sizeof ziel) {
      *grund = fehlergrund(n < 0 ? err : ENAMETOOLONG, false);
      return -1;
    }
    const std::string text(ziel, static_cast<size_t>(n));
    const size_t slash = cur.rfind('/');
    cur =
        text.front() == '/' || slash == std::string::npos ? text : cur.substr(0, slash + 1) + text;
  }
  *grund = fehlergrund(ELOOP, false);
  return -1;
}

}  // namespace

bool rconpasswort_laden(const std::string& pfad, std::string* pw, std::string* grund) {
  if (pfad.empty()) {
    *grund = grund_kein_pfad;
    return false;
  }
  const int fd = oeffnen(pfad, grund);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *grund = fehlergrund(errno, false);
  } else if (S_ISDIR(st.st_mode)) {
    *grund = grund_verzeichnis;
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    *grund = grund_nicht_regulaer;
    ok = false;
  } else if (!eigen_oder_root(st)) {
    *grund = "gehoert nicht dem Benutzer des Laufs";
    ok = false;
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *grund = "auch fuer andere beschreibbar";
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
