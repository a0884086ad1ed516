// The log scanner: finds the "Secure:" and "connected," words of one log with a
// fast search and applies the offset rules only at those hits.
#include "scan/scanner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "registry/playerset.h"
#include "run/run_state.h"
#include "scan/scan_internal.h"

#ifdef __x86_64__
bool scan_avx2 = __builtin_cpu_supports("avx2");
#else
bool scan_avx2 = false;
#endif

namespace {

constexpr std::string_view secure_word = "Secure:";
constexpr std::string_view connected_word = "connected,";
constexpr int64_t prefix_len = 25;  // "L mm/dd/yyyy - hh:mm:ss: "

bool whole_word(std::string_view b, int64_t x, std::string_view word) {
  const int64_t n = static_cast<int64_t>(b.size());
  const int64_t len = static_cast<int64_t>(word.size());
  return x + len <= n && std::memcmp(b.data() + x, word.data(), word.size()) == 0 &&
         (x == 0 || is_space(static_cast<unsigned char>(b[x - 1]))) &&
         (x + len == n || is_space(static_cast<unsigned char>(b[x + len])));
}

// The server writes a violation as the event of its own line: "Secure:" right
// after the 25-byte prefix of a line that begins with "L ". A "Secure:" typed
// in chat or put into a nick stands anywhere else and is no violation.
bool genuine_violation(std::string_view b, int64_t x) {
  const int64_t ls = x - prefix_len;
  if (ls < 0 || (ls > 0 && b[ls - 1] != '\n')) return false;
  if (b[ls] != 'L' || b[ls + 1] != ' ') return false;
  return std::memchr(b.data() + ls, '\n', prefix_len) == nullptr;
}

// Two byte pairs, each a first byte and a byte k positions on, mark the
// candidates of two words. The search visits every position from `from` on
// where either pair stands, in order, 32 or 16 positions at a time, until
// `visit` returns true; it returns that position, or -1 at the end.
struct pairs {
  char a1;
  int k1;
  char e1;
  char a2;
  int k2;
  char e2;
  bool at(const char* d, int64_t i, int64_t n) const {
    return (d[i] == a1 && i + k1 < n && d[i + k1] == e1) ||
           (d[i] == a2 && i + k2 < n && d[i + k2] == e2);
  }
};

template <typename F> int64_t visit_masks(unsigned mask, int64_t i, F& visit) {
  while (mask != 0) {
    const int64_t x = i + __builtin_ctz(mask);
    if (visit(x)) return x;
    mask &= mask - 1;
  }
  return -1;
}

#ifdef __x86_64__
template <typename F>
__attribute__((target("avx2"))) int64_t search_avx2(std::string_view b, int64_t& i, const pairs& p,
                                                    F& visit) {
  const int64_t n = static_cast<int64_t>(b.size());
  const char* d = b.data();
  const int64_t reach = std::max(p.k1, p.k2);
  const __m256i a1 = _mm256_set1_epi8(p.a1), e1 = _mm256_set1_epi8(p.e1);
  const __m256i a2 = _mm256_set1_epi8(p.a2), e2 = _mm256_set1_epi8(p.e2);
  for (; i + 32 + reach <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + p.k1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + p.k2));
    const __m256i m =
        _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v, a1), _mm256_cmpeq_epi8(v1, e1)),
                        _mm256_and_si256(_mm256_cmpeq_epi8(v, a2), _mm256_cmpeq_epi8(v2, e2)));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(m));
    if (mask != 0) {
      const int64_t x = visit_masks(mask, i, visit);
      if (x >= 0) return x;
    }
  }
  return -1;
}
#endif

template <typename F>
int64_t search_sse2(std::string_view b, int64_t& i, const pairs& p, F& visit) {
#ifdef __SSE2__
  const int64_t n = static_cast<int64_t>(b.size());
  const char* d = b.data();
  const int64_t reach = std::max(p.k1, p.k2);
  const __m128i a1 = _mm_set1_epi8(p.a1), e1 = _mm_set1_epi8(p.e1);
  const __m128i a2 = _mm_set1_epi8(p.a2), e2 = _mm_set1_epi8(p.e2);
  for (; i + 16 + reach <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + p.k1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + p.k2));
    const __m128i m = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, a1), _mm_cmpeq_epi8(v1, e1)),
                                   _mm_and_si128(_mm_cmpeq_epi8(v, a2), _mm_cmpeq_epi8(v2, e2)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (mask != 0) {
      const int64_t x = visit_masks(mask, i, visit);
      if (x >= 0) return x;
    }
  }
#else
  (void)b, (void)i, (void)p, (void)visit;
#endif
  return -1;
}

template <typename F>
int64_t pairsearch(std::string_view b, int64_t from, const pairs& p, F visit) {
  const int64_t n = static_cast<int64_t>(b.size());
  int64_t i = from;
#ifdef __x86_64__
  const int64_t x = scan_avx2 ? search_avx2(b, i, p, visit) : search_sse2(b, i, p, visit);
#else
  const int64_t x = search_sse2(b, i, p, visit);
#endif
  if (x >= 0) return x;
  const char* d = b.data();
  for (; i < n; ++i)
    if (p.at(d, i, n) && visit(i)) return i;
  return -1;
}

// "Secure:" ('S', ':' six on) and "connected," ('c', ',' nine on).
constexpr pairs hitpairs{'S', 6, ':', 'c', 9, ','};
// "server." ('s', '.' six on) and "(code" ('(', 'e' four on).
constexpr pairs serverpairs{'s', 6, '.', '(', 4, 'e'};

struct scanner {
  std::string_view b;
  const char* file;
  idsink sink;
  bool statistik;
  scancache cache;

  void violation_at(int64_t x) {
    if (!whole_word(b, x, secure_word) || !genuine_violation(b, x)) return;
    const int64_t p = x + static_cast<int64_t>(secure_word.size());
    ++anzahlcheater;
    const int64_t r = nextserverfind(b, p, cache);
    securecopy(b, p, file, r, cache);
  }

  void connection_at(int64_t x) {
    if (!statistik || !whole_word(b, x, connected_word)) return;
    const int64_t c = x + static_cast<int64_t>(connected_word.size());
    int64_t lt = -1;
    const std::string_view text = connection_id(b, c, cache, &lt);
    if (sink != nullptr) {
      sink(text);
      return;
    }
    // Connections that walk back to the same field hand over the same ID.
    if (lt < 0 || lt != cache.last_conn_lt) {
      cache.last_conn_lt = lt;
      cache.last_conn_id = hash_atoi(text);
    }
    insert_player(cache.last_conn_id);
  }

  // Without debug output the order in which IDs reach the player set shows
  // nowhere (the count of distinct IDs does not depend on it), so IDs wait in
  // a short queue while their home slots are fetched from memory.
  static constexpr int queue_len = 8;
  int32_t queue[queue_len] = {};
  int queued = 0;
  int head = 0;

  void insert_player(int32_t id) {
    if (pcfg->debug || id == 0) {
      flush_players();
      hash_insert(id);
      return;
    }
    if (queued == queue_len) {
      hash_insert(queue[head]);
      queue[head] = id;
      head = (head + 1) % queue_len;
    } else {
      queue[(head + queued++) % queue_len] = id;
    }
    hash_prefetch(id);
  }

  void flush_players() {
    for (; queued > 0; --queued, head = (head + 1) % queue_len) hash_insert(queue[head]);
    head = 0;
  }

  void candidate(int64_t x) {
    if (b[x] == 'S')
      violation_at(x);
    else
      connection_at(x);
  }

  void run() {
    pairsearch(b, 0, hitpairs, [this](int64_t x) {
      candidate(x);
      return false;
    });
  }
};

}  // namespace

int64_t serverfinder::find(std::string_view b, int64_t p) {
  const int64_t n = static_cast<int64_t>(b.size());
  if (p >= n) return -1;
  if (lo >= 0 && p >= lo && (ans < 0 || p <= ans)) return ans;
  lo = p;
  ans = pairsearch(b, p, serverpairs, [b](int64_t x) {
    return whole_word(b, x, b[x] == 's' ? std::string_view("server.") : std::string_view("(code"));
  });
  return ans;
}

// The search reads words from position + 50 on; the first word read there may
// be the tail of a longer word, every later one is a whole word.
int64_t nextserverfind(std::string_view log, int64_t position, scancache& cache) {
  const int64_t n = static_cast<int64_t>(log.size());
  const int64_t s = position + 50;
  if (s >= n) return 0;
  if (!is_space(static_cast<unsigned char>(log[s]))) {
    const std::string_view tail = log.substr(static_cast<size_t>(s));
    auto tail_is = [&](std::string_view w) {
      return tail.substr(0, w.size()) == w &&
             (tail.size() == w.size() || is_space(static_cast<unsigned char>(tail[w.size()])));
    };
    if (tail_is("server.")) return s + 7;
    if (tail_is("(code")) return s;
  }
  const int64_t x = cache.server.find(log, s + 1);
  if (x < 0) return 0;
  return log[x] == 's' ? x + 7 : x;
}

int64_t nextserverfind(std::string_view log, int64_t position) {
  scancache cache;
  return nextserverfind(log, position, cache);
}

// Back from c - 17 to the nearest '<', then on to the next '>' (or the end).
std::string_view connection_id(std::string_view log, int64_t c, scancache& cache, int64_t* field) {
  *field = c - 17 >= 0 ? cache.conn_lt.find(log, c - 17) : -1;
  if (*field < 0) return {};
  const int64_t gt = cache.conn_gt.find(log, *field + 1);
  const int64_t end = gt < 0 ? static_cast<int64_t>(log.size()) : gt;
  return log.substr(static_cast<size_t>(*field + 1), static_cast<size_t>(end - *field - 1));
}

std::string_view connection_id(std::string_view log, int64_t c) {
  scancache cache;
  int64_t field;
  return connection_id(log, c, cache, &field);
}

void scanlog(std::string_view log, const char* file, idsink sink) {
  scanner s{log, file, sink, pcfg->statistik, {}};
  s.run();
  s.flush_players();
}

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

bool scan_mapped(int fd, size_t size, const char* file) {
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
  scanlog(std::string_view(static_cast<const char*>(m), size), file);
  mapped_at = nullptr;
  sigaction(SIGBUS, &old, nullptr);
  munmap(m, size);
  return true;
}

bool securesearch(const char* file) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    // Opens, but holds no words (a directory, say): found, and nothing in it.
    ::close(fd);
    return true;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (st.st_size <= map_threshold || !scan_mapped(fd, size, file))
    scanlog(read_all(fd, size), file);
  ::close(fd);
  return true;
}
