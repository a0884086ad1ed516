// The cheater list: records built from violation lines at fixed offsets, one
// per distinct WON ID, kept in first-seen order with an index beside it.
#include "scan/cheater.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

#include "run/run_state.h"
#include "scan/scan_internal.h"

namespace {

// The WON IDs of the filled records: an open-addressing table, at most half
// full, of each ID's hash, its first bytes and its record's string (records are
// never moved or freed, so the pointers stay valid). Most IDs fit the slot, so
// a lookup touches one slot and no record.
class wonindex {
public:
  bool contains(std::string_view id) const {
    if (slots_.empty()) return false;
    const uint64_t h = hash(id);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const slot& s = slots_[i];
      if (s.id == nullptr) return false;
      if (s.h == h && equal(s, id)) return true;
    }
  }

  void insert(const std::string* id) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(slot_of(id));
    ++count_;
  }

  void clear() {
    slots_.clear();
    count_ = 0;
    mask_ = 0;
  }

private:
  static constexpr size_t inline_bytes = 15;
  struct slot {
    uint64_t h = 0;
    const std::string* id = nullptr;
    uint64_t len = 0;  // length of the ID; its first bytes are held in `head`
    char head[inline_bytes] = {};
  };

  static uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
  }

  static uint64_t hash(std::string_view s) {
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = mix(h ^ w);
    }
    uint64_t w = 0;
    if (i < s.size()) std::memcpy(&w, s.data() + i, s.size() - i);
    return mix(h ^ w);
  }

  static bool equal(const slot& s, std::string_view id) {
    if (s.len != id.size()) return false;
    if (id.empty()) return true;
    if (id.size() <= inline_bytes) return std::memcmp(s.head, id.data(), id.size()) == 0;
    return *s.id == id;
  }

  static slot slot_of(const std::string* id) {
    slot s;
    s.h = hash(*id);
    s.id = id;
    s.len = id->size();
    if (!id->empty()) std::memcpy(s.head, id->data(), std::min(id->size(), inline_bytes));
    return s;
  }

  void place(const slot& s) {
    size_t i = s.h & mask_;
    while (slots_[i].id != nullptr) i = (i + 1) & mask_;
    slots_[i] = s;
  }

  void grow() {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), slot{});
    mask_ = slots_.size() - 1;
    for (const slot& s : old)
      if (s.id != nullptr) place(s);
  }

  std::vector<slot> slots_;
  size_t count_ = 0;
  size_t mask_ = 0;
};

wonindex& listed() {
  static wonindex index;
  return index;
}

}  // namespace

bool woninlist(std::string_view id) { return listed().contains(id); }

void cheaterlist_reset() {
  listed().clear();
  while (start != nullptr) {
    cheater* next = start->next;
    delete start;
    start = next;
  }
  start = lauf = new cheater();
  verschcheater = 0;
}

violation read_violation(std::string_view log, int64_t position, int64_t serverpos) {
  scancache cache;
  return read_violation(log, position, serverpos, cache);
}

// Every read of the original walks one character at a time through one stream;
// a read before offset 0 or at the end of the log fails, and after that every
// later read fails too. The views below are what those reads deliver.
violation read_violation(std::string_view log, int64_t position, int64_t serverpos,
                         scancache& cache) {
  const int64_t n = static_cast<int64_t>(log.size());
  violation v{{}, {}, {}, -1};

  // The WON ID field: back from serverpos - 55 to its '<', then on to its '>'.
  const int64_t from = serverpos - 55;
  if (from < 0 || from >= n) return v;
  const int64_t w = cache.wonid_lt.find(log, from);
  if (w < 0) return v;
  v.wonid_at = w;
  const int64_t g = cache.wonid_gt.find(log, w + 1);
  if (g < 0) {
    v.wonid = log.substr(static_cast<size_t>(w + 1));
    return v;
  }
  v.wonid = log.substr(static_cast<size_t>(w + 1), static_cast<size_t>(g - w - 1));

  // The nick ends before the '<' of the field in front of the WON ID field.
  if (w - 2 < 0) return v;
  const int64_t l = cache.nick_lt.find(log, w - 2);
  if (l < 0) return v;
  const int64_t nickfrom = position + 2;
  if (nickfrom >= n) return v;
  if (nickfrom < l)
    v.nick = log.substr(static_cast<size_t>(nickfrom), static_cast<size_t>(l - nickfrom));

  // The 21 characters of date and time in front of "Secure:".
  const int64_t datefrom = position - 30;
  if (datefrom < 0) return v;
  v.datum = log.substr(static_cast<size_t>(datefrom),
                       static_cast<size_t>(std::min<int64_t>(21, n - datefrom)));
  return v;
}

void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos) {
  scancache cache;
  securecopy(log, position, file, serverpos, cache);
}

void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos,
                scancache& cache) {
  const violation v = read_violation(log, position, serverpos, cache);

  // A violation whose WON ID field is the one the previous violation used has
  // that WON ID, which is listed by now: no need to look it up again.
  const bool same_field = v.wonid_at >= 0 && v.wonid_at == cache.last_wonid_at;
  cache.last_wonid_at = v.wonid_at;
  if (same_field || woninlist(v.wonid)) {
    if (pcfg->debug) std::cout << std::endl << "-> WONID bereits vorhanden, ignoriere " << v.wonid;
    return;
  }
  ++verschcheater;
  lauf->wonid.assign(v.wonid);
  lauf->nick.assign(v.nick);
  lauf->datum.assign(v.datum);
  lauf->position = position;
  lauf->logname = file;
  listed().insert(&lauf->wonid);
  lauf->next = new cheater();
  lauf = lauf->next;
  lauf->next = nullptr;
}
