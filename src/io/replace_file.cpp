// Atomic replacement of an output file: the one place where the reports write
// to disk. A failed write leaves the old file exactly as it was.
#include "io/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "io/fehlergrund.h"
#include "io/text.h"

namespace {

// As many links as the kernel itself follows in one lookup.
constexpr int max_links = 40;
// Tries at unique temporary names before giving up.
constexpr int max_attempts = 1000;
// A temporary's name carries at most this much of the target's name, so that
// it stays within the length limit of a file name.
constexpr size_t max_base_in_temp = 200;

// What replace_file writes to: the final file of a chain of links.
struct target {
  std::string dir;   // its directory, "." when the path names none
  std::string base;  // its name within that directory
  bool exists = false;
  struct stat st {};  // mode and owner of the file it replaces, when it exists
};

// The errno of the call that just failed; never 0, so that a failure stays one.
int last_errno() { return errno != 0 ? errno : EIO; }

// Why a replacement failed: the reason text, or the errno it comes from.
void set_grund(std::string* grund, int err) {
  if (grund != nullptr) *grund = fehlergrund(err, true);
}
void set_grund(std::string* grund, const char* text) {
  if (grund != nullptr) *grund = text;
}

// Only links and files of the run's own user or of root are followed and
// replaced: anyone else who can put one there (in a web directory that all
// may write, say) would have the run write where that user cannot, or hand
// the page over with that file's owner and mode.
bool own_or_roots(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// What stands at `path` instead of a regular file, as a reason.
const char* kind_of(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? grund_verzeichnis : grund_nicht_regulaer;
}

// Follows `path` through every symbolic link to the file that really gets
// written, so that a link stays a link. Relative link texts count from the
// directory of the link; a dangling link names the file to be created.
// False, with its reason, for a directory, anything else that is not a
// regular file, a link loop, or a path that cannot be looked at.
bool resolve(const std::string& path, target* t, std::string* grund) {
  std::string cur = path;
  for (int hops = 0;; ++hops) {
    if (cur.empty()) {
      set_grund(grund, grund_kein_pfad);
      return false;
    }
    struct stat st;
    if (cur.back() == '/') {
      // A name that ends in "/" can only be a directory.
      if (stat(cur.c_str(), &st) == 0)
        set_grund(grund, kind_of(st));
      else
        set_grund(grund, last_errno());
      return false;
    }
    if (lstat(cur.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        set_grund(grund, last_errno());
        return false;
      }
      t->exists = false;
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!own_or_roots(st)) {
        set_grund(grund, grund_fremder_link);
        return false;
      }
      if (hops == max_links) {
        set_grund(grund, ELOOP);
        return false;
      }
      std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      ssize_t n;
      while ((n = readlink(cur.c_str(), link.data(), link.size())) >= 0 &&
             static_cast<size_t>(n) == link.size())
        link.resize(link.size() * 2);
      if (n <= 0) {
        set_grund(grund, n < 0 ? last_errno() : ENOENT);
        return false;
      }
      link.resize(static_cast<size_t>(n));
      if (link.front() == '/') {
        cur = link;
      } else {
        size_t slash = cur.rfind('/');
        cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + link;
      }
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      set_grund(grund, kind_of(st));
      return false;
    }
    if (!own_or_roots(st)) {
      set_grund(grund, grund_fremde_datei);
      return false;
    }
    t->exists = true;
    t->st = st;
    break;
  }
  size_t slash = cur.rfind('/');
  if (slash == std::string::npos) {
    t->dir.assign(1, '.');
    t->base = cur;
  } else {
    t->dir = slash == 0 ? std::string(1, '/') : cur.substr(0, slash);
    t->base = cur.substr(slash + 1);
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  const char* e = p + bytes.size();
  while (p < e) {
    ssize_t n = write(fd, p, static_cast<size_t>(e - p));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
  }
  return true;
}

bool sync_fd(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The temporary being written, so that a run ended by SIGINT, SIGTERM or
// SIGHUP removes it before it dies. Names carry the process id, so the
// handler never removes another run's file.
int pending_dirfd = -1;
char pending_name[256];

void remove_pending(int sig) {
  if (pending_dirfd >= 0) unlinkat(pending_dirfd, pending_name, 0);
  signal(sig, SIG_DFL);
  raise(sig);
}

void watch_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup stays
    struct sigaction sa {};
    sa.sa_handler = remove_pending;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void note_temp(int dirfd, const std::string& name) {
  watch_signals();
  pending_dirfd = -1;
  const size_t n = std::min(name.size(), sizeof pending_name - 1);
  std::memcpy(pending_name, name.data(), n);
  pending_name[n] = '\0';
  pending_dirfd = dirfd;
}

void forget_temp() { pending_dirfd = -1; }

// A temporary's name: "." + name + ".tmp-<pid>-<attempt>", the target's name
// cut to max_base_in_temp bytes. temp_name() builds one; temp_pid() recognises
// one of this target's and gives the process id it carries.
std::string temp_prefix(const target& t) {
  std::string prefix(1, '.');
  prefix.append(t.base, 0, max_base_in_temp);
  prefix += ".tmp-";
  return prefix;
}

std::string temp_name(const target& t, long pid, int attempt) {
  return temp_prefix(t) + std::to_string(pid) + '-' + std::to_string(attempt);
}

bool temp_pid(const target& t, std::string_view name, long* pid) {
  const std::string prefix = temp_prefix(t);
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size())
    return false;
  const std::string_view digits = rest.substr(0, dash);
  if (!only_digits(digits) || !only_digits(rest.substr(dash + 1))) return false;
  long n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  *pid = n;
  return true;
}

// Removes what runs killed outright (SIGKILL, a power cut) left of their
// temporaries for this target: names of our pattern whose process is gone.
// A temporary of a run still writing has a live process and stays.
void remove_stale_temps(const target& t) {
  DIR* d = opendir(t.dir.c_str());
  if (d == nullptr) return;
  const int dfd = dirfd(d);
  while (const dirent* e = readdir(d)) {
    long pid = 0;
    if (!temp_pid(t, e->d_name, &pid) || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(dfd, e->d_name, 0);
  }
  closedir(d);
}

// Creates a new temporary beside the target, exclusively, so that neither a
// leftover of a killed run nor anyone else's file is ever opened. A taken name
// moves on to the next attempt.
int create_temp(int dirfd, const target& t, mode_t mode, std::string* name) {
  const long pid = static_cast<long>(getpid());
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    *name = temp_name(t, pid, attempt);
    note_temp(dirfd, *name);
    int fd = openat(dirfd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno == EINTR) {
      --attempt;
      continue;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Gives the temporary the mode and owner of the file it replaces. The owner
// first: changing it may clear set-ID bits that the mode restores. Only root
// may hand a file to another owner; for anyone else (EPERM) the temporary
// stays the runner's, which is no reason to give up. Any other failure fails
// the write, with its reason.
bool take_over(int fd, const ersatz& e) {
  if (!e.exists) return true;
  if (fchown(fd, e.st.st_uid, e.st.st_gid) != 0 && errno != EPERM) return false;
  return fchmod(fd, e.st.st_mode & 07777) == 0;
}

// Reads up to n bytes of fd at offset `at`; what pread() gives, EINTR retried.
ssize_t read_at(int fd, char* buf, size_t n, size_t at) {
  for (;;) {
    const ssize_t r = pread(fd, buf, n, static_cast<off_t>(at));
    if (r >= 0 || errno != EINTR) return r;
  }
}

constexpr size_t piece = 64 << 10;  // bytes gathered before they are written

target target_of(const ersatz& e) {
  target t;
  t.dir = e.dir;
  t.base = e.base;
  return t;
}

// The pieces no longer match the file there, or there is none to match: the
// temporary is made, and gets the bytes that matched, from that file.
void diverge(ersatz& e) {
  e.fd = create_temp(e.dirfd, target_of(e), e.exists ? 0600 : 0664, &e.name);
  if (e.fd < 0 || !take_over(e.fd, e)) e.err = last_errno();
  char buf[16384];
  for (size_t at = 0; e.err == 0 && at < e.menge;) {
    const ssize_t n = read_at(e.alt, buf, std::min(sizeof buf, e.menge - at), at);
    if (n <= 0) {
      e.err = n < 0 ? last_errno() : EIO;  // it shrank while it was read
      break;
    }
    if (!write_all(e.fd, {buf, static_cast<size_t>(n)})) e.err = last_errno();
    at += static_cast<size_t>(n);
  }
  if (e.alt >= 0) close(e.alt);
  e.alt = -1;
}

// Whether the file there holds `bytes` at offset e.menge.
bool matches(const ersatz& e, std::string_view bytes) {
  char buf[16384];
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = read_at(e.alt, buf, std::min(sizeof buf, bytes.size() - at), e.menge + at);
    if (n <= 0 || std::memcmp(buf, bytes.data() + at, static_cast<size_t>(n)) != 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string replace_ziel(const std::string& path) {
  target t;
  if (!resolve(path, &t, nullptr)) return path;
  return t.dir + "/" + t.base;
}

bool replace_possible(const std::string& path, std::string* grund) {
  target t;
  if (!resolve(path, &t, grund)) return false;
  // The same steps as a replacement, without its writes: the directory must
  // be one, and this process must be allowed to create in it and to replace
  // the file that is there.
  const int dirfd = open(t.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    set_grund(grund, last_errno());
    return false;
  }
  bool ok = faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS) == 0 &&
            (!t.exists || faccessat(dirfd, t.base.c_str(), W_OK, AT_EACCESS) == 0);
  if (!ok) set_grund(grund, last_errno());
  close(dirfd);
  return ok;
}

bool replace_file(const std::string& path, std::string_view bytes, std::string* grund) {
  ersatz e;
  if (!ersatz_beginnen(path, &e, grund)) return false;
  ersatz_schreiben(e, bytes);
  return ersatz_beenden(e, grund);
}

bool ersatz_beginnen(const std::string& path, ersatz* e, std::string* grund) {
  target t;
  if (!resolve(path, &t, grund)) return false;

  // The directory is opened first (a search permission is all it takes), and
  // nothing has been touched yet.
  const int dirfd = open(t.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    set_grund(grund, last_errno());
    return false;
  }
  // A file its owner has made read-only stays as it is, as it would for an
  // opening for writing.
  if (t.exists && faccessat(dirfd, t.base.c_str(), W_OK, AT_EACCESS) != 0) {
    set_grund(grund, last_errno());
    close(dirfd);
    return false;
  }
  e->dir = t.dir;
  e->base = t.base;
  e->exists = t.exists;
  e->st = t.st;
  e->dirfd = dirfd;
  // A file that holds the run's bytes already is left as it is: writing the
  // same bytes again would cost two flushes to disk and change nothing but
  // its time stamps. The pieces are compared with it as they come. It must
  // still be the file resolve() looked at, so nothing put there since is
  // taken for it, and the directory must still take a replacement: a run
  // whose output could not be written fails now, not only on the day its
  // bytes change.
  if (t.exists && faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS) == 0) {
    e->alt = openat(dirfd, t.base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (e->alt >= 0 && (fstat(e->alt, &st) != 0 || !S_ISREG(st.st_mode) ||
                        st.st_dev != t.st.st_dev || st.st_ino != t.st.st_ino)) {
      close(e->alt);
      e->alt = -1;
    }
  }
  if (e->alt < 0) diverge(*e);
  return true;
}

void ersatz_schreiben(ersatz& e, std::string_view bytes) {
  if (e.err != 0) return;
  if (e.alt >= 0) {
    if (matches(e, bytes)) {
      e.menge += bytes.size();
      return;
    }
    diverge(e);
    if (e.err != 0) return;
  }
  e.menge += bytes.size();
  if (e.puffer.empty() && bytes.size() >= piece) {
    if (!write_all(e.fd, bytes)) e.err = last_errno();
    return;
  }
  e.puffer.append(bytes);
  if (e.puffer.size() < piece) return;
  if (!write_all(e.fd, e.puffer)) e.err = last_errno();
  e.puffer.clear();
}

bool ersatz_beenden(ersatz& e, std::string* grund) {
  if (e.alt >= 0 && e.err == 0) {
    // Every piece matched: the file holds them all unless it holds more. One
    // more byte would also mean it grew while it was read.
    char c;
    if (read_at(e.alt, &c, 1, e.menge) == 0) {
      e.ersetzt = true;
      close(e.alt);
      close(e.dirfd);
      remove_stale_temps(target_of(e));
      return true;
    }
    diverge(e);
  }
  if (e.alt >= 0) close(e.alt);
  // The first error is the one reported; cleaning up may set errno again.
  int err = e.err;
  if (err == 0 && !e.puffer.empty() && !write_all(e.fd, e.puffer)) err = last_errno();
  if (err == 0 && !sync_fd(e.fd)) err = last_errno();
  if (e.fd >= 0 && close(e.fd) != 0 && err == 0) err = last_errno();
  if (err == 0 && renameat(e.dirfd, e.name.c_str(), e.dirfd, e.base.c_str()) != 0)
    err = last_errno();
  e.ersetzt = err == 0;
  if (err != 0 && e.fd >= 0) unlinkat(e.dirfd, e.name.c_str(), 0);
  forget_temp();
  close(e.dirfd);
  remove_stale_temps(target_of(e));

  // Make the rename itself durable. A directory that cannot be read cannot be
  // flushed either, and one that knows no flushing (EINVAL) needs none; any
  // other error leaves the rename's durability in doubt.
  if (err == 0) {
    const int syncfd = open(e.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (syncfd >= 0) {
      if (!sync_fd(syncfd) && errno != EINVAL) err = last_errno();
      close(syncfd);
    }
  }
  if (err != 0) set_grund(grund, err);
  return err == 0;
}

void ersatz_verwerfen(ersatz& e) {
  if (e.alt >= 0) close(e.alt);
  if (e.fd >= 0) {
    close(e.fd);
    unlinkat(e.dirfd, e.name.c_str(), 0);
  }
  forget_temp();
  close(e.dirfd);
}
