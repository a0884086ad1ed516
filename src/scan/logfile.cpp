// Day-log access: opens a log, maps it (with a SIGBUS handler for a log that
// shrinks while mapped) or reads it into one reused buffer, and hands the bytes on.
#include "scan/logfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Logs are mapped: that spares the copy out of the page cache, and memory
// stays bounded by the largest log. Tiny ones, and any that cannot be mapped,
// are read into one reused buffer.
constexpr off_t map_threshold = 16 << 10;

// The reused buffer. Allocated without exceptions: a log that does not fit
// into memory is scanned as far as it was read.
struct readbuffer {
  char* data = nullptr;
  size_t cap = 0;
};

std::string_view read_all(int fd, size_t size) {
  static readbuffer buf;
  if (size > buf.cap) {
    char* grown = static_cast<char*>(std::realloc(buf.data, size));
    if (grown != nullptr) {
      buf.data = grown;
      buf.cap = size;
    }
  }
  const size_t want = std::min(size, buf.cap);
  size_t got = 0;
  while (got < want) {
    ssize_t r = ::read(fd, buf.data + got, want - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return {buf.data, got};
}

// A mapped log that shrinks while it is scanned (cut by a log rotation) would
// raise SIGBUS at its lost pages. The handler puts zero pages in their place,
// so the scan reads NUL bytes there, which hold no word it looks for.
char* volatile mapped_at = nullptr;
volatile size_t mapped_len = 0;

void on_sigbus(int sig, siginfo_t* si, void* /*context*/) {
  char* a = static_cast<char*>(si->si_addr);
  char* lo = mapped_at;
  const size_t len = mapped_len;
  if (lo != nullptr && a >= lo && a < lo + len) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    char* from = a - (reinterpret_cast<uintptr_t>(a) & (page - 1));  // a's page
    if (mmap(from, static_cast<size_t>(lo + len - from), PROT_READ,
             MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
      return;
  }
  signal(sig, SIG_DFL);  // not ours: the fault repeats and ends the process
}

}  // namespace

bool log_scan_mapped(int fd, size_t size, const char* file, logscan scan) {
  void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) return false;
  madvise(m, size, MADV_SEQUENTIAL);
  struct sigaction sa {
  }, old{};
  sa.sa_sigaction = on_sigbus;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, &old);
  mapped_len = size;
  mapped_at = static_cast<char*>(m);
  scan(std::string_view(static_cast<const char*>(m), size), file);
  mapped_at = nullptr;
  sigaction(SIGBUS, &old, nullptr);
  munmap(m, size);
  return true;
}

bool log_read(const char* file, logscan scan) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    // Opens, but holds no words (a directory, say): found, and nothing in it.
    ::close(fd);
    return true;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (st.st_size <= map_threshold || !log_scan_mapped(fd, size, file, scan))
    scan(read_all(fd, size), file);
  ::close(fd);
  return true;
}
