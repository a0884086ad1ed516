// Search caches of one log's scan. The hits of a log are handled in file order,
// so the offsets each walk starts from only grow, and a walk can start where the
// previous one of its kind left off: the cost of all walks together is linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Offset of the last c in [floor, p], or -1. A query whose p and floor are not
// below the previous one's searches only the bytes that query did not cover;
// any other query searches [floor, p] alone, which is one line of the log.
struct backfinder {
  char c;
  int64_t from = 0;  // the cache covers [from, hi]
  int64_t hi = -1;
  int64_t ans = -1;  // last c in [from, hi], or -1
  int64_t find(std::string_view b, int64_t p, int64_t floor) {
    if (p < floor || floor < 0) return -1;
    if (floor < from || p < hi) {
      const void* r = memrchr(b.data() + floor, c, static_cast<size_t>(p - floor + 1));
      return r ? static_cast<const char*>(r) - b.data() : -1;
    }
    const int64_t s = hi + 1 >= floor ? hi + 1 : floor;
    const void* r = memrchr(b.data() + s, c, static_cast<size_t>(p - s + 1));
    if (s > hi + 1) {
      from = floor;
      ans = -1;
    }
    if (r) ans = static_cast<const char*>(r) - b.data();
    hi = p;
    return ans >= floor ? ans : -1;
  }
};

// Offset of the first c in [p, ceil), or -1. The cache holds the first c in
// [lo, hi); a query inside what it covers costs nothing, and a query past its
// answer searches from its own p, so searched ranges do not overlap.
struct forwardfinder {
  char c;
  int64_t lo = 0;  // the cache covers [lo, hi)
  int64_t hi = 0;
  int64_t ans = -1;  // first c in [lo, hi), or -1
  int64_t find(std::string_view b, int64_t p, int64_t ceil) {
    if (p >= ceil || p < 0) return -1;
    if (p >= lo && p <= hi && (ans < 0 || p <= ans)) {
      if (ans < 0 && ceil > hi) {
        const void* r = std::memchr(b.data() + hi, c, static_cast<size_t>(ceil - hi));
        if (r) ans = static_cast<const char*>(r) - b.data();
        hi = ceil;
      }
      return ans >= 0 && ans < ceil ? ans : -1;
    }
    const void* r = std::memchr(b.data() + p, c, static_cast<size_t>(ceil - p));
    lo = p;
    hi = ceil;
    ans = r ? static_cast<const char*>(r) - b.data() : -1;
    return ans;
  }
};

// Start of the first whole word "server." or "(code" that begins at or after p,
// or -1.
struct serverfinder {
  int64_t lo = -1;   // searched from here
  int64_t ans = -1;  // first such word at or after lo, or -1 for none up to the end
  int64_t find(std::string_view b, int64_t p);
};

// The line that holds offset p: from just after the LF before it to the LF
// that ends it (or the log's edge).
struct linefinder {
  backfinder start{'\n'};
  forwardfinder end{'\n'};
  int64_t line_start(std::string_view b, int64_t p) { return start.find(b, p - 1, 0) + 1; }
  int64_t line_end(std::string_view b, int64_t p) {
    const int64_t n = static_cast<int64_t>(b.size());
    const int64_t e = end.find(b, p, n);
    return e < 0 ? n : e;
  }
};

struct scancache {
  linefinder line;  // the hit's own line, which bounds every walk
  serverfinder server;
  int64_t judged_line = -1;  // start of the last line judged as a connection
};
