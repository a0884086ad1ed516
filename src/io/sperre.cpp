// The writer lock: flock() on a lock file, tried again every few milliseconds
// until the wait is over, since flock() itself cannot wait for a bounded time.
#include "io/sperre.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "io/fehlergrund.h"

namespace {

// The pid the holder wrote into the lock file; 0 when there is none.
long halter_lesen(int fd) {
  char buf[32];
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  long pid = 0;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) {
    pid = pid * 10 + (buf[i] - '0');
    if (pid > 1L << 40) return 0;
  }
  return pid;
}

void halter_schreiben(int fd) {
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + '\n';
  // The pid only names the holder to a writer kept waiting: a failure to
  // write it leaves the lock itself as sound as before.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
}

}  // namespace

sperrstand sperre_nehmen(const char* pfad, int warten_ms, schreibsperre* s, long* halter,
                         std::string* grund) {
  *halter = 0;
  const int fd = ::open(pfad, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0664);
  if (fd < 0) {
    *grund = errno == ELOOP ? std::string(grund_fremder_link) : fehlergrund(errno, true);
    return sperrstand::fehler;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *grund = grund_nicht_regulaer;
    ::close(fd);
    return sperrstand::fehler;
  }
  const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(warten_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *grund = fehlergrund(errno, true);
      ::close(fd);
      return sperrstand::fehler;
    }
    if (std::chrono::steady_clock::now() >= bis) {
      *halter = halter_lesen(fd);
      ::close(fd);
      return sperrstand::belegt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  halter_schreiben(fd);
  s->fd = fd;
  return sperrstand::genommen;
}

void sperre_freigeben(schreibsperre* s) {
  if (s->fd < 0) return;
  // The pid goes while the lock is still held: a free lock names nobody, and
  // the file stays the same bytes from run to run. Closing the descriptor
  // lets go of the flock() lock; the file stays, so that every writer locks
  // the same inode.
  [[maybe_unused]] const int r = ::ftruncate(s->fd, 0);
  ::close(s->fd);
  s->fd = -1;
}
