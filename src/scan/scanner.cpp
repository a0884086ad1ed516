// The log scanner: finds the "Secure:" and "connected," words of one log with a
// fast search and applies the offset rules only at those hits, into a logresult.
#include "scan/scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "io/text.h"
#include "registry/playerid.h"
#include "scan/search_cache.h"
#include "scan/simd.h"

#ifdef __x86_64__
bool scan_avx2 = __builtin_cpu_supports("avx2");
#else
bool scan_avx2 = false;
#endif

namespace {

constexpr std::string_view secure_word = "Secure:";
constexpr std::string_view connected_word = "connected,";
constexpr std::string_view server_word = "server.";
constexpr std::string_view code_word = "(code";
constexpr int64_t prefix_len = 25;  // "L mm/dd/yyyy - hh:mm:ss: "

bool whole_word(std::string_view b, int64_t x, std::string_view word) {
  const int64_t n = static_cast<int64_t>(b.size());
  const int64_t len = static_cast<int64_t>(word.size());
  return x + len <= n && std::memcmp(b.data() + x, word.data(), word.size()) == 0 &&
         (x == 0 || is_space(static_cast<unsigned char>(b[x - 1]))) &&
         (x + len == n || is_space(static_cast<unsigned char>(b[x + len])));
}

// A log that begins with a UTF-8 byte-order mark begins its first line after it.
bool after_bom(std::string_view b, int64_t ls) {
  return ls == static_cast<int64_t>(utf8_bom.size()) && starts_with_bom(b);
}

// The server writes a violation as the event of its own line: "Secure:" right
// after the 25-byte prefix of a line that begins with "L ". A "Secure:" typed
// in chat or put into a nick stands anywhere else and is no violation.
bool genuine_violation(std::string_view b, int64_t x) {
  const int64_t ls = x - prefix_len;
  if (ls < 0 || (ls > 0 && b[ls - 1] != '\n' && !after_bom(b, ls))) return false;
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

// The first and the last byte of each of two words.
constexpr pairs pairs_of(std::string_view w1, std::string_view w2) {
  return {w1.front(), static_cast<int>(w1.size() - 1), w1.back(),
          w2.front(), static_cast<int>(w2.size() - 1), w2.back()};
}
constexpr pairs hitpairs = pairs_of(secure_word, connected_word);
constexpr pairs serverpairs = pairs_of(server_word, code_word);

// Copies the fields of a violation into the result's texts. They stand in
// one line of the log, so one copy of the stretch from the first to the end
// of the last usually takes all three.
void keep(std::string& texts, const violation& v, foundviolation& f) {
  const char* lo = v.wonid.data();
  const char* hi = lo + v.wonid.size();
  for (std::string_view field : {v.nick, v.datum}) {
    if (field.empty()) continue;
    lo = std::min(lo, field.data());
    hi = std::max(hi, field.data() + field.size());
  }
  auto at = [&](std::string_view field, size_t base) {
    return field.empty() ? base : base + static_cast<size_t>(field.data() - lo);
  };
  constexpr ptrdiff_t one_copy = 256;
  if (hi - lo <= one_copy) {
    const size_t base = texts.size();
    texts.append(lo, static_cast<size_t>(hi - lo));
    f.wonid_at = at(v.wonid, base);
    f.nick_at = at(v.nick, base);
    f.datum_at = at(v.datum, base);
  } else {
    f.wonid_at = texts.size();
    texts.append(v.wonid);
    f.nick_at = texts.size();
    texts.append(v.nick);
    f.datum_at = texts.size();
    texts.append(v.datum);
  }
  f.wonid_len = v.wonid.size();
  f.nick_len = v.nick.size();
  f.datum_len = v.datum.size();
}

// The offset rules through the scan's caches.
int64_t nextserverfind(std::string_view log, int64_t position, scancache& cache);
violation read_violation(std::string_view log, int64_t position, int64_t serverpos,
                         scancache& cache);
// The ID text of a connection line; *field is the offset of its '<', or -1
// when the line hands no ID to the player set.
std::string_view connection_id(std::string_view log, int64_t c, scancache& cache, int64_t* field);

struct scanner {
  std::string_view b;
  idsink sink;
  bool statistik;
  logresult& r;
  scancache cache;

  void violation_at(int64_t x) {
    if (!whole_word(b, x, secure_word) || !genuine_violation(b, x)) return;
    const int64_t p = x + static_cast<int64_t>(secure_word.size());
    const int64_t rpos = nextserverfind(b, p, cache);
    const violation v = read_violation(b, p, rpos, cache);
    foundviolation f{p, r.players.size(), v.wonid_at >= 0, 0, 0, 0, 0, 0, 0};
    if (f.record) keep(r.texts, v, f);
    r.violations.push_back(f);
  }

  void connection_at(int64_t x) {
    if (!statistik || !whole_word(b, x, connected_word)) return;
    const int64_t c = x + static_cast<int64_t>(connected_word.size());
    int64_t lt = -1;
    const std::string_view text = connection_id(b, c, cache, &lt);
    if (lt < 0) return;  // its line holds no closed ID field
    if (sink != nullptr) {
      sink(text);
      return;
    }
    // Connections that walk back to the same field hand over the same ID.
    if (lt != cache.last_conn_lt) {
      cache.last_conn_lt = lt;
      cache.last_conn_id = player_key(text);
    }
    r.players.push_back(cache.last_conn_id);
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
    return whole_word(b, x, b[x] == 's' ? server_word : code_word);
  });
  return ans;
}

namespace {

// The search reads words from position + 50 on, up to the end of the line
// that holds position; the first word read there may be the tail of a longer
// word, every later one is a whole word.
int64_t nextserverfind(std::string_view log, int64_t position, scancache& cache) {
  const int64_t s = position + 50;
  const int64_t le = cache.line.line_end(log, position);
  if (s >= le) return 0;
  if (!is_space(static_cast<unsigned char>(log[s]))) {
    const std::string_view tail = log.substr(static_cast<size_t>(s));
    auto tail_is = [&](std::string_view w) {
      return tail.substr(0, w.size()) == w &&
             (tail.size() == w.size() || is_space(static_cast<unsigned char>(tail[w.size()])));
    };
    if (tail_is(server_word)) return s + static_cast<int64_t>(server_word.size());
    if (tail_is(code_word)) return s;
  }
  const int64_t x = cache.server.find(log, s + 1);
  if (x < 0 || x >= le) return 0;
  return log[x] == 's' ? x + static_cast<int64_t>(server_word.size()) : x;
}

}  // namespace

int64_t nextserverfind(std::string_view log, int64_t position) {
  scancache cache;
  return nextserverfind(log, position, cache);
}

namespace {

// Back from c - 17 to the nearest '<', then on to the next '>', both inside the
// line of the "connected," word; a walk that would leave it finds no ID.
std::string_view connection_id(std::string_view log, int64_t c, scancache& cache, int64_t* field) {
  *field = -1;
  const int64_t word = c - static_cast<int64_t>(connected_word.size());
  const int64_t ls = cache.line.line_start(log, word);
  const int64_t le = cache.line.line_end(log, c);
  const int64_t lt = cache.conn_lt.find(log, c - 17, ls);
  if (lt < 0) return {};
  const int64_t gt = cache.conn_gt.find(log, lt + 1, le);
  if (gt < 0) return {};
  *field = lt;
  return log.substr(static_cast<size_t>(lt + 1), static_cast<size_t>(gt - lt - 1));
}

}  // namespace

std::optional<std::string_view> connection_id(std::string_view log, int64_t c) {
  scancache cache;
  int64_t field;
  const std::string_view id = connection_id(log, c, cache, &field);
  if (field < 0) return std::nullopt;
  return id;
}

void scanlog_into(std::string_view log, bool statistik, logresult& r, idsink sink) {
  r.clear();
  scanner s{log, sink, statistik, r, {}};
  s.run();
}

violation read_violation(std::string_view log, int64_t position, int64_t serverpos) {
  scancache cache;
  return read_violation(log, position, serverpos, cache);
}

namespace {

// Every field comes from the line that holds position: a walk that would
// leave it, or a WON ID field that this line does not close, yields no record.
violation read_violation(std::string_view log, int64_t position, int64_t serverpos,
                         scancache& cache) {
  const violation none{{}, {}, {}, -1};
  const int64_t n = static_cast<int64_t>(log.size());
  if (position < static_cast<int64_t>(secure_word.size()) || position > n) return none;
  const int64_t ls =
      cache.line.line_start(log, position - static_cast<int64_t>(secure_word.size()));
  const int64_t le = cache.line.line_end(log, position);

  // The WON ID field: back from serverpos - 55 to its '<', then on to its '>'.
  const int64_t from = serverpos - 55;
  if (serverpos > le || from < ls) return none;
  const int64_t w = cache.wonid_lt.find(log, from, ls);
  if (w < 0) return none;
  const int64_t g = cache.wonid_gt.find(log, w + 1, le);
  if (g < 0) return none;

  // The nick ends before the '<' of the field in front of the WON ID field.
  const int64_t l = cache.nick_lt.find(log, w - 2, ls);
  if (l < 0) return none;

  // The 21 characters of date and time in front of "Secure:".
  const int64_t datefrom = position - 30;
  if (datefrom < ls) return none;

  violation v;
  v.wonid_at = w;
  v.wonid = log.substr(static_cast<size_t>(w + 1), static_cast<size_t>(g - w - 1));
  const int64_t nickfrom = position + 2;
  if (nickfrom < l)
    v.nick = log.substr(static_cast<size_t>(nickfrom), static_cast<size_t>(l - nickfrom));
  v.datum = log.substr(static_cast<size_t>(datefrom), 21);
  return v;
}

}  // namespace
