// The cheater list: one record per distinct WON ID, kept in first-seen order
// with an index beside it.
#include "registry/cheaterlist.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include "registry/playerid.h"

namespace {

// The WON IDs of the filled records: an open-addressing table, at most half
// full, of each ID's hash, its first bytes and its record's string (records are
// never moved or freed, so the pointers stay valid). Most IDs fit the slot, so
// a lookup touches one slot and no record.
class wonindex {
public:
  void prefetch(std::string_view id) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash(id) & mask_]);
  }

  cheater* find(std::string_view id) const {
    if (slots_.empty()) return nullptr;
    const uint64_t h = hash(id);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const slot& s = slots_[i];
      if (s.id == nullptr) return nullptr;
      if (s.h == h && equal(s, id)) return s.id;
    }
  }

  // Files the record under `key`: its WON ID, or a Steam ID's account key.
  void insert(cheater* c, const std::string* key) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(slot_of(c, key));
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
    cheater* id = nullptr;             // the record
    const std::string* key = nullptr;  // the ID it is filed under
    uint64_t len = 0;                  // length of the key; its first bytes are held in `head`
    char head[inline_bytes] = {};
  };

  static uint64_t hash(std::string_view s) { return wonid_hash(s); }

  static bool equal(const slot& s, std::string_view id) {
    if (s.len != id.size()) return false;
    if (id.empty()) return true;
    if (id.size() <= inline_bytes) return std::memcmp(s.head, id.data(), id.size()) == 0;
    return *s.key == id;
  }

  static slot slot_of(cheater* c, const std::string* key) {
    const std::string& id = *key;
    slot s;
    s.h = hash(id);
    s.id = c;
    s.key = key;
    s.len = id.size();
    if (!id.empty()) std::memcpy(s.head, id.data(), std::min(id.size(), inline_bytes));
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

// A Steam ID names its account under every universe digit and as [U:1:N]: the
// index keys it by its account's text (account_text). Other IDs are their own
// text.
std::string account_key(uint64_t account) { return account_text({account, {}}); }

std::string steam_key;
std::string_view index_key(std::string_view id) {
  uint64_t account;
  if (!steam_account(id, &account)) return id;
  steam_key = account_key(account);
  return steam_key;
}

// The accounts' keys of the listed Steam IDs (a deque keeps them in place).
std::deque<std::string>& account_keys() {
  static std::deque<std::string> keys;
  return keys;
}

}  // namespace

cheater* start = new cheater();
cheater* listenende = start;
int32_t verschcheater = 0;
bool letzte_sichtungen = false;

cheater* cheater_finden(std::string_view id) { return listed().find(index_key(id)); }

void woninlist_prefetch(std::string_view id) { listed().prefetch(index_key(id)); }

void cheater_prefetch(std::string_view id) {
  if (const cheater* c = cheater_finden(id)) __builtin_prefetch(&c->verstoesse, 1);
}

std::vector<const cheater*> cheaterlist_records() {
  std::vector<const cheater*> out;
  out.reserve(static_cast<size_t>(verschcheater));
  const cheater* c = start;
  for (int32_t i = 0; i < verschcheater && c != nullptr; ++i, c = c->next) out.push_back(c);
  return out;
}

void cheaterlist_reset() {
  listed().clear();
  account_keys().clear();
  while (start != nullptr) {
    cheater* next = start->next;
    delete start;
    start = next;
  }
  start = listenende = new cheater();
  verschcheater = 0;
}

cheater* cheaterlist_append(const cheaterentry& e) {
  listenende->wonid.assign(e.wonid);
  listenende->nick.assign(e.nick);
  listenende->datum.assign(e.datum);
  listenende->position = e.position;
  listenende->logname.assign(e.logname);
  listenende->verstoesse = 1;
  if (letzte_sichtungen) {
    listenende->letzt_datum.assign(e.datum);
    listenende->letzt_nick.assign(e.nick);
    listenende->letzt_log.assign(e.logname);
  }
  uint64_t account;
  if (steam_account(listenende->wonid, &account)) {
    account_keys().push_back(account_key(account));
    listed().insert(listenende, &account_keys().back());
  } else {
    listed().insert(listenende, &listenende->wonid);
  }
  cheater* filled = listenende;
  listenende->next = new cheater();
  listenende = listenende->next;
  ++verschcheater;
  return filled;
}

void cheater_wieder(cheater* c, const cheaterentry& e) {
  ++c->verstoesse;
  if (!letzte_sichtungen) return;
  c->letzt_datum.assign(e.datum);
  c->letzt_nick.assign(e.nick);
  c->letzt_log.assign(e.logname);
}
