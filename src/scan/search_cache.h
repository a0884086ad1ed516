// Search caches of one log's scan. The hits of a log are handled in file order,
// so the offsets each walk starts from only grow, and a walk can start where the
// previous one of its kind left off: the cost of all walks together is linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/scanner.h"

// Offset of the last '<' at or before p, or -1.
struct backfinder {
  char c;
  int64_t hi = -1;   // searched up to here
  int64_t ans = -1;  // last c at or before hi
  int64_t find(std::string_view b, int64_t p) {
    if (p < hi) {
      const void* r = memrchr(b.data(), c, static_cast<size_t>(p + 1));
      return r ? static_cast<const char*>(r) - b.data() : -1;
    }
    if (p > hi) {
      const void* r = memrchr(b.data() + hi + 1, c, static_cast<size_t>(p - hi));
      if (r) ans = static_cast<const char*>(r) - b.data();
      hi = p;
    }
    return ans;
  }
};

// Offset of the first c at or after p, or -1.
struct forwardfinder {
  char c;
  int64_t lo = -1;   // searched from here
  int64_t ans = -1;  // first c at or after lo, or -1 for none up to the end
  int64_t find(std::string_view b, int64_t p) {
    const int64_t n = static_cast<int64_t>(b.size());
    if (p >= n) return -1;
    if (lo >= 0 && p >= lo && (ans < 0 || p <= ans)) return ans;
    const void* r = std::memchr(b.data() + p, c, static_cast<size_t>(n - p));
    lo = p;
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

struct scancache {
  backfinder conn_lt{'<'};     // connection walk back to the ID field
  forwardfinder conn_gt{'>'};  // and on to its end
  backfinder wonid_lt{'<'};    // violation: back from serverpos - 55
  forwardfinder wonid_gt{'>'};
  backfinder nick_lt{'<'};  // violation: back to the user-number field
  serverfinder server;
  int64_t last_wonid_at = -1;  // WON ID field of the previous violation
  int64_t last_conn_lt = -1;   // ID field of the previous connection, and its key
  uint64_t last_conn_id = 0;
};

// The candidate search runs 32 bytes at a time where the CPU has AVX2, else 16;
// tests turn this off to run the 16-byte search too.
extern bool scan_avx2;

violation read_violation(std::string_view log, int64_t position, int64_t serverpos,
                         scancache& cache);
void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos,
                scancache& cache);
int64_t nextserverfind(std::string_view log, int64_t position, scancache& cache);
// The ID text of a connection line; *field is the offset of its '<', or -1.
std::string_view connection_id(std::string_view log, int64_t c, scancache& cache, int64_t* field);
