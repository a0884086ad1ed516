// Fuzz target of the log scanner: the bytes are one day log, scanned with a
// sink for the connection IDs, then into the player set, then without statistics;
// the middle scan takes the 16-byte candidate search, the others the machine's own.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "list_shape.h"
#include "registry/cheaterlist.h"
#include "registry/playerid.h"
#include "registry/playerset.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/scanner.h"
#include "scan/simd.h"
#include "support/reference.h"

namespace {

const char* const logname = "L0726002.log";

std::string_view scanned;  // the log of the current input
std::vector<std::string_view> ids;
bool ids_inside = true;           // every ID text handed over is a closed field of the log
const char* last_line = nullptr;  // start of the line of the last ID handed over
bool one_per_line = true;         // no line hands over two IDs

void collect(std::string_view id) {
  const char* b = scanned.data();
  const char* e = b + scanned.size();
  // An ID comes from its connection's own line, from a field closed by '>' there.
  const char* after = id.data() + id.size();
  if (id.data() < b || id.data() >= e || after >= e || *after != '>' ||
      id.find('\n') != std::string_view::npos)
    ids_inside = false;
  const char* ls = id.data();
  while (ls > b && ls[-1] != '\n') --ls;
  if (last_line != nullptr && ls <= last_line) one_per_line = false;
  last_line = ls;
  ids.push_back(id);
}

struct rec {
  std::string wonid, nick, datum, logname;
  int64_t position;
  bool operator==(const rec&) const = default;
};

// The filled records, after checking that the list has the shape its readers rely on.
std::vector<rec> records() {
  check(list_shape_fault().empty(),
        "verschcheater filled records precede listenende, the empty tail without a successor");
  std::vector<rec> out;
  for (const cheater* c : cheaterlist_records())
    out.push_back({c->wonid, c->nick, c->datum, c->logname, c->position});
  return out;
}

bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Violations the server reported: "Secure:" as a whole word 25 bytes into a
// line that begins with "L ".
int32_t reported_violations(std::string_view log) {
  int32_t n = 0;
  for (size_t ls = 0; ls < log.size();) {
    size_t nl = log.find('\n', ls);
    std::string_view line =
        log.substr(ls, nl == std::string_view::npos ? std::string_view::npos : nl - ls);
    // A line's text begins after a run of NUL bytes and a byte-order mark.
    size_t t = 0;
    while (t < line.size() && line[t] == '\0') ++t;
    if (line.substr(t, 3) == "\xef\xbb\xbf") t += 3;
    line.remove_prefix(t);
    if (line.size() >= 32 && line.substr(0, 2) == "L " && space(line[24]) &&
        line.substr(25, 7) == "Secure:" && (line.size() == 32 || space(line[32])))
      ++n;
    if (nl == std::string_view::npos) break;
    ls = nl + 1;
  }
  return n;
}

// The ID as the standard atoi reads it, saturated to the 32-bit range.
int32_t id_value(std::string_view text) {
  std::string s(text);
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The player key of an ID text: a Steam account above every WON-era ID.
uint64_t key_of(std::string_view text) {
  if (const uint64_t account = account_of(text).steam; account != 0)
    return steam_key_base + account;
  return won_key(id_value(text));
}

// Looks the key up along its probe chain without touching the table.
bool in_table(uint64_t key) {
  if (hash == nullptr) return false;
  for (int64_t slot = hash_key(key), n = 0; n < hashgr; slot = (slot + 1) % hashgr, ++n) {
    if (hash_slot(slot) == key) return true;
    if (hash[slot] == 0) return false;
  }
  return false;
}

void reset() {
  run_state_reset();
  ids.clear();
  ids_inside = true;
  last_line = nullptr;
  one_per_line = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool wide = scan_avx2, widest = scan_avx512;  // what this machine's scans use
  // A copy of exactly the input's size: reads past the log's end are caught.
  std::vector<char> copy(data, data + size);
  const std::string_view log(copy.data(), copy.size());
  scanned = log;
  pcfg->debug = false;

  // 1. Statistics on, IDs to the sink.
  reset();
  pcfg->statistik = true;
  scan_avx2 = wide;
  scan_avx512 = widest;
  scanlog(log, logname, collect);
  const std::vector<rec> list = records();
  const int32_t violations = anzahlcheater;
  check(ids_inside, "every connection ID text is a piece of its line, closed by '>'");
  check(one_per_line, "a line hands over one connection ID at most");
  check(gefundeneWonID == 0 && hash == nullptr, "with a sink no ID reaches the player set");
  check(violations == reported_violations(log), "anzahlcheater counts every reported violation");
  check(violations >= static_cast<int32_t>(list.size()), "no more records than violations");
  std::set<uint64_t> distinct;
  for (std::string_view id : ids)
    if (key_of(id) != 0) distinct.insert(key_of(id));

  std::set<std::string> wonids;
  for (const rec& r : list) {
    check(wonids.insert(r.wonid).second, "the records' WON IDs are distinct");
    check(r.logname == logname, "a record carries the log's name");
    check(r.datum.size() == 21, "datum holds the 21 bytes of its line");
    check(r.wonid.find('\n') == std::string::npos && r.nick.find('\n') == std::string::npos &&
              r.datum.find('\n') == std::string::npos,
          "every field comes from the line of its Secure: word");
    check(contains(log, r.wonid) && contains(log, r.nick) && contains(log, r.datum),
          "a record's texts are pieces of the log");
    check(r.position >= 7 && r.position <= static_cast<int64_t>(log.size()) &&
              log.substr(static_cast<size_t>(r.position - 7), 7) == "Secure:",
          "position is the offset just after a Secure: word");
    if (!r.datum.empty())
      check(r.position >= 30 &&
                log.substr(static_cast<size_t>(r.position - 30), r.datum.size()) == r.datum,
            "datum is read from 30 bytes before position");
    if (!r.nick.empty())
      check(log.substr(static_cast<size_t>(r.position + 2), r.nick.size()) == r.nick,
            "the nick is read from 2 bytes after position");
  }

  // 2. The same log into the player set, through the 16-byte candidate search
  // (debug on for odd sizes, to cover its texts). For every third size the set
  // already holds the players 1 .. prefill, so the log's IDs probe past them and
  // the table grows through several sizes while the log is scanned.
  reset();
  const int32_t prefill = size % 3 == 0 ? static_cast<int32_t>(size % 600) : 0;
  for (int32_t id = 1; id <= prefill; ++id) hash_insert(id);
  for (int32_t id = 1; id <= prefill; ++id) distinct.insert(won_key(id));
  pcfg->debug = (size & 1) != 0;
  scan_avx2 = false;
  scan_avx512 = false;
  scanlog(log, logname, nullptr);
  scan_avx2 = wide;
  scan_avx512 = widest;
  pcfg->debug = false;
  check(records() == list && anzahlcheater == violations,
        "neither the player set nor the 16-byte search changes the records");
  check(gefundeneWonID == static_cast<int64_t>(distinct.size()),
        "gefundeneWonID counts the distinct non-zero IDs: the prefilled ones and the log's");
  check(gefundeneWonID == 0 || gefundeneWonID < hashgr * 80 / 100,
        "the player table stays below 80 per cent full");
  for (uint64_t key : distinct) check(in_table(key), "every player is found in the table");

  // 3. Statistics off: connection lines are passed over, violations are not.
  reset();
  pcfg->statistik = false;
  scanlog(log, logname, collect);
  check(ids.empty(), "with statistics off no connection is handled");
  check(records() == list && anzahlcheater == violations, "statistics do not change the records");
  return 0;
}
