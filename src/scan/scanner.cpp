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
bool scan_avx512 = __builtin_cpu_supports("avx512bw");
#else
bool scan_avx2 = false;
bool scan_avx512 = false;
#endif

namespace {

constexpr std::string_view secure_word = "Secure:";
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

constexpr std::string_view field_close = ">\" ";  // the player field's last '>' and its quote

// True when a line's event text begins at ls: right after the log's start or
// a line end, past a run of NUL bytes there (the hole that a copy-and-truncate
// rotation leaves) and a byte-order mark there (of a log appended whole).
bool begins_line(std::string_view b, int64_t ls) {
  int64_t p = ls;
  if (p >= 3 && b.substr(static_cast<size_t>(p - 3), 3) == utf8_bom) p -= 3;
  while (p > 0 && b[p - 1] == '\0') --p;
  return p == 0 || b[p - 1] == '\n';
}

// The server writes a violation as the event of its own line: "Secure:" right
// after the 25-byte prefix of a line that begins with "L ". A "Secure:" typed
// in chat or put into a nick stands anywhere else and is no violation.
bool genuine_violation(std::string_view b, int64_t x) {
  const int64_t ls = x - prefix_len;
  if (ls < 0 || b[ls] != 'L' || b[ls + 1] != ' ' || !begins_line(b, ls)) return false;
  return std::memchr(b.data() + ls, '\n', prefix_len) == nullptr;
}

// Offset of the '<' of the group "<...>" whose '>' stands at gt, with neither
// '<' nor '>' inside, opening at or after floor; -1 when there is none. The
// groups are short, so a plain walk beats a library search.
int64_t group_open(std::string_view b, int64_t gt, int64_t floor) {
  for (int64_t i = gt - 1; i >= floor; --i) {
    if (b[i] == '<') return i;
    if (b[i] == '>') return -1;
  }
  return -1;
}

// The quote of `>" ` is rare in a line, so the searches look for it.
bool close_around(std::string_view b, int64_t q) { return b[q - 1] == '>' && b[q + 1] == ' '; }

// Offset of the last `>" ` that ends by `end` and begins at or after
// `from`, or -1.
int64_t last_close(std::string_view b, int64_t from, int64_t end) {
  const char* d = b.data();
  // Its quote lies in [from + 1, end - 2]; e is the last place still open.
  for (int64_t e = end - 2; e >= from + 1;) {
    const void* q = memrchr(d + from + 1, '"', static_cast<size_t>(e - from));
    if (q == nullptr) return -1;
    const int64_t i = static_cast<const char*>(q) - d;
    if (close_around(b, i)) return i - 1;
    e = i - 1;
  }
  return -1;
}

// Offset of the first `>" ` at or after `from` that ends by `end`, or -1.
int64_t first_close(std::string_view b, int64_t from, int64_t end) {
  const char* d = b.data();
  for (int64_t s = from + 1; s <= end - 2;) {
    const void* q = std::memchr(d + s, '"', static_cast<size_t>(end - 1 - s));
    if (q == nullptr) return -1;
    const int64_t i = static_cast<const char*>(q) - d;
    if (close_around(b, i)) return i - 1;
    s = i + 1;
  }
  return -1;
}

// Two byte pairs, each a first byte and a byte k positions on, mark the
// candidates of two words. The search visits every position from `from` on
// where either pair stands, in order, 64, 32 or 16 positions at a time, until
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

template <typename F> int64_t visit_masks(uint64_t mask, int64_t i, F& visit) {
  while (mask != 0) {
    const int64_t x = i + __builtin_ctzll(mask);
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

template <typename F>
__attribute__((target("avx512bw"))) int64_t search_avx512(std::string_view b, int64_t& i,
                                                          const pairs& p, F& visit) {
  const int64_t n = static_cast<int64_t>(b.size());
  const char* d = b.data();
  const int64_t reach = std::max(p.k1, p.k2);
  const __m512i a1 = _mm512_set1_epi8(p.a1), e1 = _mm512_set1_epi8(p.e1);
  const __m512i a2 = _mm512_set1_epi8(p.a2), e2 = _mm512_set1_epi8(p.e2);
  for (; i + 64 + reach <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(d + i);
    const __mmask64 m1 = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v, a1),
                                                     _mm512_loadu_si512(d + i + p.k1), e1);
    const __mmask64 m2 = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v, a2),
                                                     _mm512_loadu_si512(d + i + p.k2), e2);
    const uint64_t mask = static_cast<uint64_t>(m1 | m2);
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
  const int64_t x = scan_avx512 ? search_avx512(b, i, p, visit)
                    : scan_avx2 ? search_avx2(b, i, p, visit)
                                : search_sse2(b, i, p, visit);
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

// The WON IDs that the records of one log hold so far, each with its number
// and where its text was kept: a log that repeats a cheater keeps his WON ID
// once, and his later violations are applied without asking the cheater list
// for him again. Slots of an earlier log are told apart by their generation, so
// a new log costs nothing however many IDs the last one had.
class seenids {
public:
  struct slot {
    uint64_t h = 0;
    size_t id = 0;
    size_t at = 0;  // the WON ID's text
    uint32_t len = 0;
    uint32_t gen = 0;
    char head[16] = {};  // the WON ID's first bytes
  };

  void clear() {
    count_ = 0;
    if (++gen_ == 0) {
      slots_.assign(slots_.size(), slot{});
      gen_ = 1;
    }
  }

  // The slot of `id`, or null when no record of this log holds it.
  slot* find(std::string_view id, uint64_t h, std::string_view texts) {
    if (slots_.empty()) return nullptr;
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      slot& s = slots_[i];
      if (s.gen != gen_) return nullptr;
      if (s.h != h || s.len != id.size()) continue;
      // Most IDs fit the slot, so the kept text is read only for long ones.
      if (id.size() <= sizeof s.head ? std::memcmp(s.head, id.data(), id.size()) == 0
                                     : texts.compare(s.at, s.len, id) == 0)
        return &s;
    }
  }

  // The WON ID of the record f, whose texts were just kept. The set holds the
  // first 4,096 WON IDs of a log, whose slots stay in the core's cache; later
  // ones are copied and looked up in the cheater list at each violation, as
  // if every one were the first.
  void insert(std::string_view id, uint64_t h, const foundviolation& f) {
    if (count_ >= max_ids || id.size() > UINT32_MAX) return;
    if (2 * (count_ + 1) > slots_.size()) grow();
    slot s{h, f.id, f.wonid_at, static_cast<uint32_t>(id.size()), gen_, {}};
    std::memcpy(s.head, id.data(), std::min(id.size(), sizeof s.head));
    place(s);
    ++count_;
  }

private:
  void place(const slot& s) {
    size_t i = s.h & mask_;
    while (slots_[i].gen == gen_) i = (i + 1) & mask_;
    slots_[i] = s;
  }

  void grow() {
    std::vector<slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), slot{});
    mask_ = slots_.size() - 1;
    for (const slot& s : old)
      if (s.gen == gen_) place(s);
  }

  static constexpr size_t max_ids = 4096;
  std::vector<slot> slots_;
  size_t count_ = 0;
  size_t mask_ = 0;
  uint32_t gen_ = 1;
};

struct scanner {
  std::string_view b;
  idsink sink;
  bool statistik;
  logresult& r;
  seenids& seen;
  scancache cache;

  // A violation right after the last one, with no connection between, that
  // needs nothing but counting joins it: a line that yields no record, or the
  // same record (WON ID, nick and date) again.
  foundviolation* joinable() {
    if (r.violations.empty()) return nullptr;
    foundviolation& last = r.violations.back();
    return last.players_before == r.players.size() ? &last : nullptr;
  }

  void violation_at(int64_t x) {
    if (!whole_word(b, x, secure_word) || !genuine_violation(b, x)) return;
    const int64_t p = x + static_cast<int64_t>(secure_word.size());
    const int64_t rpos = nextserverfind(b, p, cache);
    const violation v = read_violation(b, p, rpos, cache);
    foundviolation* last = joinable();
    if (v.wonid_at < 0) {
      if (last != nullptr) {
        ++last->plain;
        return;
      }
      r.violations.push_back({p, r.players.size(), false, false});
      return;
    }
    const uint64_t h = wonid_hash(v.wonid);
    seenids::slot* s = seen.find(v.wonid, h, r.texts);
    if (s == nullptr) {
      foundviolation f{p, r.players.size(), true, false};
      f.id = r.ids++;
      keep(r.texts, v, f);
      seen.insert(v.wonid, h, f);
      r.violations.push_back(f);
      return;
    }
    // The entry before it, just written, is compared; a record further back is
    // not, whose texts would have to come from memory.
    const std::string_view t = r.texts;
    if (last != nullptr && last->record && last->id == s->id &&
        t.substr(last->nick_at, last->nick_len) == v.nick &&
        t.substr(last->datum_at, last->datum_len) == v.datum) {
      ++last->again;
      return;
    }
    foundviolation f{p, r.players.size(), true, true};
    f.id = s->id;
    f.wonid_at = s->at;
    f.wonid_len = v.wonid.size();
    f.nick_at = r.texts.size();
    f.nick_len = v.nick.size();
    r.texts.append(v.nick);
    f.datum_at = r.texts.size();
    f.datum_len = v.datum.size();
    r.texts.append(v.datum);
    r.violations.push_back(f);
  }

  void connection_at(int64_t x) {
    if (!statistik || !whole_word(b, x, connected_word)) return;
    // Only the word right after the player field's `>" ` can be the event;
    // a line holds at most one such connection, so it is judged once.
    if (x < 3 || b.substr(static_cast<size_t>(x - 3), 3) != field_close) return;
    const int64_t ls = cache.line.line_start(b, x);
    if (ls == cache.judged_line) return;
    cache.judged_line = ls;
    const int64_t le = cache.line.line_end(b, x);
    int64_t word = -1;
    const std::optional<std::string_view> text =
        connection_of_line(b.substr(static_cast<size_t>(ls), static_cast<size_t>(le - ls)), &word);
    if (!text || ls + word != x) return;
    if (sink != nullptr)
      sink(*text);
    else
      r.players.push_back(player_key(*text));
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

int64_t event_start(std::string_view line) {
  size_t p = 0;
  while (p < line.size() && line[p] == '\0') ++p;
  if (line.substr(p, 3) == utf8_bom) p += 3;
  return static_cast<int64_t>(p);
}

bool player_groups(std::string_view s, int64_t floor, int64_t close, playergroups& g) {
  if (floor < 0 || close >= static_cast<int64_t>(s.size()) || s[close] != '>') return false;
  const int64_t team = group_open(s, close, floor);
  if (team < 1 || s[team - 1] != '>') return false;
  const int64_t id = group_open(s, team - 1, floor);
  if (id < 1 || s[id - 1] != '>') return false;
  const int64_t uid = group_open(s, id - 1, floor);
  if (uid < 0) return false;
  g = {uid, id, team};
  return true;
}

bool violation_of_line(std::string_view line, violation& v) {
  v = violation{};
  const int64_t x = event_start(line) + prefix_len;
  if (!whole_word(line, x, secure_word) || !genuine_violation(line, x)) return false;
  const int64_t p = x + static_cast<int64_t>(secure_word.size());
  v = read_violation(line, p, nextserverfind(line, p));
  return true;
}

std::optional<std::string_view> connection_of_line(std::string_view line, int64_t* word) {
  const int64_t n = static_cast<int64_t>(line.size());
  const int64_t ls = event_start(line);
  const int64_t quote = ls + prefix_len;
  if (quote >= n || line[ls] != 'L' || line[ls + 1] != ' ' || line[quote] != '"')
    return std::nullopt;
  const int64_t close = first_close(line, quote + 1, n);
  if (close < 0) return std::nullopt;
  const int64_t w = close + static_cast<int64_t>(field_close.size());
  playergroups g;
  if (!whole_word(line, w, connected_word) || !player_groups(line, quote + 1, close, g))
    return std::nullopt;
  if (word != nullptr) *word = w;
  return line.substr(static_cast<size_t>(g.id + 1), static_cast<size_t>(g.team - g.id - 2));
}

size_t logresult::violation_count() const {
  size_t n = 0;
  for (const foundviolation& f : violations) n += f.count();
  return n;
}

size_t logresult::bytes() const {
  return violations.capacity() * sizeof(foundviolation) + players.capacity() * sizeof(uint64_t) +
         texts.capacity();
}

void scanlog_into(std::string_view log, bool statistik, logresult& r, idsink sink) {
  thread_local seenids seen;
  r.clear();
  seen.clear();
  scanner s{log, sink, statistik, r, seen, {}};
  s.run();
}

violation read_violation(std::string_view log, int64_t position, int64_t serverpos) {
  scancache cache;
  return read_violation(log, position, serverpos, cache);
}

namespace {

// Every field comes from the line that holds position, read from the
// structure of its player field: that field closes at the last `>" ` before
// the server word, and its last three groups, right to left, are the team,
// the WON ID and the user number; the nick runs from position + 2 up to the
// user number's '<'. A line without that shape yields no record.
violation read_violation(std::string_view log, int64_t position, int64_t serverpos,
                         scancache& cache) {
  const violation none{{}, {}, {}, -1};
  const int64_t n = static_cast<int64_t>(log.size());
  if (position < static_cast<int64_t>(secure_word.size()) || position > n) return none;
  const int64_t ls =
      cache.line.line_start(log, position - static_cast<int64_t>(secure_word.size()));
  const int64_t le = cache.line.line_end(log, position);
  if (serverpos <= 0 || serverpos > le) return none;

  // serverpos is the '(' of "(code", or the offset just after "server.".
  const int64_t server_at = serverpos < n && log[serverpos] == '('
                                ? serverpos
                                : serverpos - static_cast<int64_t>(server_word.size());
  const int64_t nickfrom = position + 2;
  const int64_t close = last_close(log, nickfrom, server_at);
  playergroups g;
  if (close < 0 || !player_groups(log, nickfrom, close, g)) return none;

  // The 21 characters of date and time in front of "Secure:".
  const int64_t datefrom = position - 30;
  if (datefrom < ls) return none;

  violation v;
  v.wonid_at = g.id;
  v.wonid = log.substr(static_cast<size_t>(g.id + 1), static_cast<size_t>(g.team - g.id - 2));
  v.nick = log.substr(static_cast<size_t>(nickfrom), static_cast<size_t>(g.uid - nickfrom));
  v.datum = log.substr(static_cast<size_t>(datefrom), 21);
  return v;
}

}  // namespace
