// Day-log access: opens a log, maps it (with a SIGBUS handler for a log that
// shrinks while mapped) or reads it into the thread's buffer, and hands the
// bytes on, to the scanner among others.
#include "scan/logfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "scan/daylog.h"
#include "scan/scanner.h"
#include "scan/sweep.h"

namespace {

// The thread's buffer. Allocated without exceptions: a log that does not fit
// into memory is scanned as far as it was read.
struct readbuffer {
  char* data = nullptr;
  size_t cap = 0;
  readbuffer() = default;
  readbuffer(const readbuffer&) = delete;
  readbuffer& operator=(const readbuffer&) = delete;
  ~readbuffer() { std::free(data); }
};
thread_local readbuffer thread_buf;  // each thread's own, freed when it ends

// A read error, or a buffer that cannot grow, sets *err; a log that ends
// early (cut by a rotation) is read as far as it goes. *cached tells whether
// the whole log was in the page cache: the first read takes only what is.
std::string_view read_all(int fd, size_t size, int* err, bool* cached) {
  if (size > thread_buf.cap) {
    char* grown = static_cast<char*>(std::realloc(thread_buf.data, size));
    if (grown != nullptr) {
      thread_buf.data = grown;
      thread_buf.cap = size;
    } else {
      *err = ENOMEM;
    }
  }
  const size_t want = std::min(size, thread_buf.cap);
  size_t got = 0;
  iovec first{thread_buf.data, want};
  const ssize_t nowait = want > 0 ? preadv2(fd, &first, 1, 0, RWF_NOWAIT) : 0;
  if (nowait > 0) got = static_cast<size_t>(nowait);
  *cached = got == want;
  while (got < want) {
    ssize_t r = ::pread(fd, thread_buf.data + got, want - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) *err = errno;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return {thread_buf.data, got};
}

// A mapped log that shrinks while it is scanned (cut by a log rotation) would
// raise SIGBUS at its lost pages, on the thread that reads them. The handler
// puts zero pages in their place, so the scan reads NUL bytes there, which
// hold no word it looks for. Each thread notes the one mapping it reads.
thread_local char* volatile mapped_at = nullptr;
thread_local volatile size_t mapped_len = 0;
thread_local volatile sig_atomic_t mapped_fault = 0;  // the handler stood in for lost pages

void on_sigbus(int sig, siginfo_t* si, void* /*context*/) {
  char* a = static_cast<char*>(si->si_addr);
  char* lo = mapped_at;
  const size_t len = mapped_len;
  if (lo != nullptr && a >= lo && a < lo + len) {
    mapped_fault = 1;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    char* from = a - (reinterpret_cast<uintptr_t>(a) & (page - 1));  // a's page
    if (mmap(from, static_cast<size_t>(lo + len - from), PROT_READ,
             MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
      return;
  }
  signal(sig, SIG_DFL);  // not ours: the fault repeats and ends the process
}

// The handler stays for the rest of the process once a log was mapped: with
// several threads mapping logs, no one of them may take it away from another.
void guard_mappings() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = on_sigbus;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
  });
}

// Filesystems whose listing holds every name that opens: Linux's own disk,
// memory and network filesystems. Others (FUSE, the DOS and Windows ones with
// their short and folded names) are asked name by name.
bool lists_every_name(long type) {
  constexpr long types[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0xF2F52010,  // f2fs
      0x2FC12FC1,  // zfs
      0x794C7630,  // overlayfs
      0x6969,      // nfs
      0xCA451A4E,  // bcachefs
  };
  for (long t : types)
    if (type == t) return true;
  return false;
}

// The system call that counts a file's pages in the page cache (Linux 6.5 on),
// under the number the common architectures give it, where the system's
// headers are older than it.
#if !defined(SYS_cachestat) &&                                                                     \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) ||       \
     defined(__riscv) || defined(__powerpc__) || defined(__s390__) || defined(__loongarch__))
#define SYS_cachestat 451
#endif

#ifdef SYS_cachestat
struct cachestat_range {
  uint64_t off;
  uint64_t len;
};
struct cachestat_counts {
  uint64_t nr_cache;
  uint64_t nr_dirty;
  uint64_t nr_writeback;
  uint64_t nr_evicted;
  uint64_t nr_recently_evicted;
};
#endif

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void logdir::read() {
  trusted_ = false;
  names_.clear();
  regular_.clear();
  entries_.clear();
  struct statfs fs;
  const bool lists_all = statfs(".", &fs) == 0 && lists_every_name(static_cast<long>(fs.f_type));
  DIR* d = opendir(".");
  if (d == nullptr) return;
  if (lists_all) {
    names_.assign(daylog_count, listed::absent);
    regular_.assign(daylog_count, false);
  }
  for (;;) {
    errno = 0;
    const dirent* e = readdir(d);
    if (e == nullptr) break;
    const std::string_view n = e->d_name;
    int month, day, counter;
    if (daylog_parse(n, &month, &day, &counter)) entries_.emplace_back(n);
    if (!lists_all || n.size() != daylog_len) continue;
    // The name as the sweep would write it, if it is one in other case.
    char as_tried[daylog_len] = {};
    for (size_t i = 0; i < daylog_len; ++i) as_tried[i] = i == 0 ? n[0] : lower(n[i]);
    if (as_tried[0] == 'l') as_tried[0] = 'L';
    if (!daylog_parse({as_tried, daylog_len}, &month, &day, &counter) ||
        !daylog_in_sweep(month, day))
      continue;
    // A name in other case may open the same file where names are folded;
    // a symbolic link may lead nowhere, and then the name does not open.
    const bool exact = n == std::string_view(as_tried, daylog_len);
    const listed v =
        exact && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN ? listed::present : listed::unsure;
    const size_t i = daylog_index(month, day, counter);
    listed& at = names_[i];
    at = std::max(at, v);
    if (exact && e->d_type == DT_REG) regular_[i] = true;
  }
  // A listing cut short by an error tells nothing of the names it did not reach.
  trusted_ = lists_all && errno == 0;
  closedir(d);
  if (!trusted_) {
    names_.clear();
    regular_.clear();
  }
}

listed logdir::at(int month, int day, int counter) const {
  if (!trusted_) return listed::unsure;
  return names_[daylog_index(month, day, counter)];
}

bool logdir::regular(int month, int day, int counter) const {
  return trusted_ && regular_[daylog_index(month, day, counter)];
}

bool log_open(const char* file, openlog& l) {
  l = openlog{};
  // Opening never waits: a FIFO or a device in a log's place opens at once and
  // never becomes the run's controlling terminal.
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    // A socket does not open: no regular file, found with no words. Anything
    // else that is there but does not open (no read permission, say) is found
    // and cannot be read.
    if (errno != ENXIO) l.err = errno;
    return true;
  }
  struct stat st;
  // Opens, but is no regular file (a directory, FIFO or device): found, and
  // nothing in it is read.
  if (fstat(fd, &st) != 0)
    l.err = errno;
  else if (S_ISREG(st.st_mode) && st.st_size > 0)
    l.size = static_cast<size_t>(st.st_size);
  l.fd = fd;
  return true;
}

void log_willneed(const openlog& l) {
  if (l.size > 0)
    posix_fadvise(l.fd, 0, static_cast<off_t>(std::min(l.size, willneed_bytes)),
                  POSIX_FADV_WILLNEED);
}

bool log_in_memory(const openlog& l) {
  if (l.size == 0) return true;
  const size_t len = std::min(l.size, willneed_bytes);
#ifdef SYS_cachestat
  cachestat_range range{0, len};
  cachestat_counts counts{};
  if (syscall(SYS_cachestat, l.fd, &range, &counts, 0) == 0) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return counts.nr_cache >= (len + page - 1) / page;
  }
#endif
  // An older kernel: a read that takes only what the page cache holds.
  char first;
  iovec one{&first, 1};
  return preadv2(l.fd, &one, 1, 0, RWF_NOWAIT) == 1;
}

std::string_view log_bytes(openlog& l, size_t map_from) {
  l.cached = l.size == 0;
  if (l.size == 0) return {};
  if (l.size >= map_from) {
    guard_mappings();
    void* m = mmap(nullptr, l.size, PROT_READ, MAP_PRIVATE, l.fd, 0);
    if (m != MAP_FAILED) {
      madvise(m, l.size, MADV_SEQUENTIAL);
      l.map = m;
      mapped_len = l.size;
      mapped_fault = 0;
      mapped_at = static_cast<char*>(m);
      return {static_cast<const char*>(m), l.size};
    }
  }
  return read_all(l.fd, l.size, &l.err, &l.cached);
}

std::optional<std::string_view> log_reread(openlog& l) {
  if (l.map == nullptr || mapped_fault == 0) return std::nullopt;
  mapped_at = nullptr;
  mapped_fault = 0;
  munmap(l.map, l.size);
  l.map = nullptr;
  struct stat st;
  if (fstat(l.fd, &st) != 0) {
    l.err = errno;
    return std::string_view();
  }
  l.size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (l.size == 0) return std::string_view();
  return read_all(l.fd, l.size, &l.err, &l.cached);
}

int log_close(openlog& l) {
  int err = l.err;
  if (l.map != nullptr) {
    mapped_at = nullptr;
    // Pages lost while the log kept its size were not cut by a rotation: the
    // disk could not deliver them.
    struct stat st;
    if (mapped_fault != 0 && err == 0 && fstat(l.fd, &st) == 0 &&
        static_cast<size_t>(st.st_size) >= l.size)
      err = EIO;
    mapped_fault = 0;
    munmap(l.map, l.size);
  }
  if (l.fd >= 0) ::close(l.fd);
  l = openlog{};
  return err;
}

int scan_open_log(openlog& l, bool statistik, logresult& r, bool* cached) {
  scanlog_into(log_bytes(l, map_bytes), statistik, r);
  if (const std::optional<std::string_view> again = log_reread(l))
    scanlog_into(*again, statistik, r);
  if (cached != nullptr) *cached = l.cached;
  return log_close(l);
}
