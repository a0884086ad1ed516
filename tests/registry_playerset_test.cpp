// Tests of the player ID set: ID conversion, slots and probing, growth through
// the prime sizes and beyond, the debug texts, and what the set refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "registry/playerid.h"
#include "scan_state.h"

namespace {

class registry_playerset : public scan_state {};

// The table sizes in order, as the player set must use them.
const int64_t sizes[] = {151,   307,    617,    1237,   2477,    4957,    9923,    20023,   40063,
                         80141, 160481, 321311, 642737, 1285511, 2571071, 5142197, 10806377};

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

const std::string stored = " -DEBUG- <abgelegt>";
const std::string present = " -DEBUG- <doppelt>";
const std::string collided = " -DEBUG- <kollision>";

std::string slot_line(int64_t size, int64_t id, int64_t key) {
  return "\n -DEBUG- Hashgroesse: " + std::to_string(size) + " WonID: " + std::to_string(id) +
         " HashKey: " + std::to_string(key) + "\n";
}

// The WON IDs held by the current table, sorted.
std::vector<int32_t> table_ids() {
  std::vector<int32_t> v;
  for (int64_t i = 0; i < hashgr; ++i)
    if (hash[i] != 0) v.push_back(static_cast<int32_t>(hash[i]));
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(registry_playerset, first_table_has_151_slots_whatever_the_id) {
  for (const char* id : {"1", "150", "151", "-5", "2147483647", "10806377", "4711815"}) {
    reset();
    hash_in(id);
    EXPECT_EQ(hashgr, 151) << id;
    ASSERT_NE(hash, nullptr) << id;
    EXPECT_EQ(gefundeneWonID, 1) << id;
  }
}

TEST_F(registry_playerset, first_insertion_and_repeat_debug_texts) {
  pcfg->debug = true;
  cout_capture out;
  hash_in("4711815");
  EXPECT_EQ(out.text(), " -DEBUG- Hash wird erstellt...\n"
                        " -DEBUG- Hashgroesse: 151 WonID: 4711815 HashKey: 11\n"
                        " -DEBUG- <abgelegt>");
  hash_in("4711815");
  EXPECT_EQ(out.text().substr(out.text().find("<abgelegt>") + 10),
            slot_line(151, 4711815, 11) + present);
  EXPECT_EQ(gefundeneWonID, 1);
  EXPECT_EQ(hash[11], won_key(4711815));
}

TEST_F(registry_playerset, collisions_wrap_from_the_last_slot_to_slot_0) {
  hash_in("150");  // home 150, the last slot
  pcfg->debug = true;
  cout_capture out;
  hash_in("301");  // home 150 as well: on to slot 0
  hash_in("452");  // home 150: slots 150 and 0 taken, slot 1
  hash_in("151");  // home 0: slots 0 and 1 taken, slot 2
  hash_in("452");  // found again at the end of its probe
  EXPECT_EQ(out.text(), slot_line(151, 301, 150) + collided + stored +                 //
                            slot_line(151, 452, 150) + collided + collided + stored +  //
                            slot_line(151, 151, 0) + collided + collided + stored +    //
                            slot_line(151, 452, 150) + collided + collided + present);
  EXPECT_EQ(hash[150], won_key(150));
  EXPECT_EQ(hash[0], won_key(301));
  EXPECT_EQ(hash[1], won_key(452));
  EXPECT_EQ(hash[2], won_key(151));
  EXPECT_EQ(gefundeneWonID, 4);
}

TEST_F(registry_playerset, slot_attempt_answers) {
  hash_in("5");
  EXPECT_EQ(hash_einfuegen(5, 5), 1);
  EXPECT_EQ(hash_einfuegen(6, 5), 2);
  EXPECT_EQ(gefundeneWonID, 1);
  EXPECT_EQ(hash_einfuegen(6, 6), 0);
  EXPECT_EQ(hash[6], won_key(6));
  EXPECT_EQ(gefundeneWonID, 2);
  EXPECT_EQ(hash_key(4711815), 11);
  EXPECT_EQ(hash_key(151), 0);
}

TEST_F(registry_playerset, id_texts_convert_whole_with_saturation) {
  struct conv {
    std::string text;
    int32_t id;
  };
  const std::vector<conv> cases = {
      {"123", 123},
      {"00123x", 123},
      {"+123", 123},
      {" \t\n\v\f\r123", 123},
      {"12 34", 12},
      {"00000000000042", 42},  // longer than 11 characters, read whole
      {"   000000000000000000000099", 99},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {std::string(30, '9'), INT32_MAX},
      {"123456789012345678901234567890", INT32_MAX},
      {"  -99999999999", INT32_MIN},
      {"-" + std::string(40, '7') + "x", INT32_MIN},
      {"-1", -1},
      {"-0", 0},
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"x12", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"\xa0"
       "5",
       0},
      {"BLUE", 0},
  };
  for (const conv& c : cases) EXPECT_EQ(hash_atoi(c.text), c.id) << '"' << c.text << '"';
}

TEST_F(registry_playerset, same_number_is_the_same_player) {
  for (const char* id : {"123", "00123x", "+123", " 123", "123 ", "0000000000000123"}) hash_in(id);
  EXPECT_EQ(gefundeneWonID, 1);
  EXPECT_EQ(table_ids(), std::vector<int32_t>{123});
}

TEST_F(registry_playerset, ids_reading_as_zero_are_no_players) {
  pcfg->debug = true;
  {
    cout_capture out;
    for (const char* id : {"0", "", "abc", "-0", "000", "x5", "+"}) hash_in(id);
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_EQ(hash, nullptr);
  EXPECT_EQ(hashgr, 1);
  EXPECT_EQ(gefundeneWonID, 0);
  pcfg->debug = false;
  hash_in("7");
  pcfg->debug = true;
  cout_capture out;
  hash_in("0");
  hash_in("");
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(gefundeneWonID, 1);
  EXPECT_EQ(table_ids(), std::vector<int32_t>{7});
}

TEST_F(registry_playerset, negative_ids_are_stored_at_their_nonnegative_home) {
  hash_in("1");
  pcfg->debug = true;
  cout_capture out;
  hash_in("-1");           // ((-1 % 151) + 151) % 151 = 150
  hash_in("-152");         // home 150 too: on to slot 0
  hash_in("-151");         // home 0: on to slot 2 (slot 1 holds 1)
  hash_in("-2147483648");  // 2147483648 = 151 * 14221746 + 2: home 149
  hash_in("2147483647");   // 2147483647 = 151 * 14221746 + 1: home 1, taken by 1 ... slot 3
  hash_in("-1");
  EXPECT_EQ(out.text(), slot_line(151, -1, 150) + stored +                                 //
                            slot_line(151, -152, 150) + collided + stored +                //
                            slot_line(151, -151, 0) + collided + collided + stored +       //
                            slot_line(151, INT32_MIN, 149) + stored +                      //
                            slot_line(151, INT32_MAX, 1) + collided + collided + stored +  //
                            slot_line(151, -1, 150) + present);
  EXPECT_EQ(hash[150], won_key(-1));
  EXPECT_EQ(hash[0], won_key(-152));
  EXPECT_EQ(hash[2], won_key(-151));
  EXPECT_EQ(hash[149], won_key(INT32_MIN));
  EXPECT_EQ(hash[3], won_key(INT32_MAX));
  EXPECT_EQ(gefundeneWonID, 6);
}

TEST_F(registry_playerset, saturated_long_texts_are_the_limit_ids) {
  hash_in(std::string(30, '9'));
  hash_in("2147483647");
  hash_in("  -99999999999");
  hash_in("-2147483648");
  EXPECT_EQ(gefundeneWonID, 2);
  EXPECT_EQ(table_ids(), (std::vector<int32_t>{INT32_MIN, INT32_MAX}));
}

// IDs 1..119 take slots 1..119; 308 (home 6) then runs to slot 120 and, as the
// 120th ID, fills the table to its threshold. In the 307-slot table the old
// slots are moved in index order: 1..119 land at home, 308 (home 1) collides
// with all of them and lands in slot 120.
TEST_F(registry_playerset, rebuild_at_the_120th_id_keeps_every_id_and_the_count) {
  for (int id = 1; id <= 119; ++id) hash_in(std::to_string(id));
  EXPECT_EQ(hashgr, 151);
  EXPECT_EQ(gefundeneWonID, 119);
  pcfg->debug = true;
  {
    cout_capture out;
    hash_in("308");
    EXPECT_EQ(out.text(), slot_line(151, 308, 6) + repeat(collided, 114) + stored +
                              "\n--->Re-Hashing...\n -DEBUG- Hash wird erstellt..." +
                              repeat(stored, 119) + repeat(collided, 119) + stored);
  }
  pcfg->debug = false;
  EXPECT_EQ(hashgr, 307);
  EXPECT_EQ(gefundeneWonID, 120);
  EXPECT_EQ(hash[120], won_key(308));
  std::vector<int32_t> expected;
  for (int id = 1; id <= 119; ++id) expected.push_back(id);
  expected.push_back(308);
  EXPECT_EQ(table_ids(), expected);
  // Every ID is still known.
  for (int id = 1; id <= 119; ++id) hash_in(std::to_string(id));
  hash_in("308");
  EXPECT_EQ(gefundeneWonID, 120);
  EXPECT_EQ(hashgr, 307);
  // The next rebuild comes with the 245th distinct ID.
  for (int id = 1000; gefundeneWonID < 244; ++id) hash_in(std::to_string(id));
  EXPECT_EQ(hashgr, 307);
  hash_in("-77");
  EXPECT_EQ(gefundeneWonID, 245);
  EXPECT_EQ(hashgr, 617);
  EXPECT_EQ(table_ids().size(), 245u);
}

bool prime(int64_t n) {
  if (n < 2) return false;
  for (int64_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

TEST_F(registry_playerset, creation_walks_the_listed_sizes_then_the_next_primes) {
  int64_t from = 1;
  for (int64_t size : sizes) {
    playerset_reset();
    hashgr = from;
    hash_erstellen();
    EXPECT_EQ(hashgr, size) << "from " << from;
    from = size;
  }
  // From sizes between the listed ones: the first listed size above twice.
  playerset_reset();
  hashgr = 619;  // twice is 1238: 2477, not 1237
  hash_erstellen();
  EXPECT_EQ(hashgr, 2477);
  playerset_reset();
  hashgr = 75;  // twice is 150: 151
  hash_erstellen();
  EXPECT_EQ(hashgr, 151);

  // Past the last listed size: the smallest prime above twice the current size.
  int64_t next = 2 * 10806377 + 1;
  while (!prime(next)) ++next;
  playerset_reset();
  hashgr = 10806377;
  hash_erstellen();
  EXPECT_EQ(hashgr, next);
  ASSERT_NE(hash, nullptr);
  EXPECT_TRUE(std::all_of(hash, hash + hashgr, [](uint64_t s) { return s == 0; }));
}

TEST_F(registry_playerset, table_that_cannot_be_allocated_is_reported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts on a request this large";
#endif
  pcfg->debug = true;
  hashgr = int64_t{1} << 45;  // the next size takes 2^48 bytes: more than any address space here
  cout_capture out;
  hash_erstellen();
  EXPECT_EQ(out.text(), " -DEBUG- Hash konnte nicht allokiert!");
  EXPECT_EQ(hash, nullptr);
}

// Sequential IDs fill the table without collisions; every listed threshold
// is crossed, and the last listed table grows into the next prime size.
TEST_F(registry_playerset, growth_through_every_size_and_past_the_last) {
  int64_t next = 2 * 10806377 + 1;
  while (!prime(next)) ++next;
  int32_t id = 0;
  for (size_t k = 0; k < std::size(sizes); ++k) {
    const int64_t threshold = sizes[k] * 80 / 100;
    while (gefundeneWonID < threshold - 1) hash_insert(++id);
    ASSERT_EQ(hashgr, sizes[k]) << "count " << gefundeneWonID;
    hash_insert(++id);
    ASSERT_EQ(gefundeneWonID, threshold);
    ASSERT_EQ(hashgr, k + 1 < std::size(sizes) ? sizes[k + 1] : next)
        << "after " << threshold << " IDs";
  }
  EXPECT_EQ(gefundeneWonID, 8645101);
  // Every ID is held once in the largest table.
  int64_t held = 0;
  for (int64_t i = 0; i < hashgr; ++i) held += hash[i] != 0;
  EXPECT_EQ(held, 8645101);
  hash_in("1");
  hash_in("8645101");
  EXPECT_EQ(gefundeneWonID, 8645101);
}

// IDs j * P + r share one home slot in a table of P slots. The insertion that
// probes past 1,024 occupied slots grows the table before the next one; from
// then on the keys are spread again, and the count stays exact.
TEST_F(registry_playerset, crafted_ids_of_one_home_slot_grow_the_table) {
  const auto crafted = [](uint64_t j, uint64_t p) { return j * p + 3; };
  // The 990th ID rebuilds into 2,477 slots; there the 1,026th probes 1,025.
  for (uint64_t j = 1; j <= 1025; ++j) hash_insert(crafted(j, 2477));
  EXPECT_EQ(hashgr, 2477);
  hash_insert(crafted(1026, 2477));
  EXPECT_EQ(hashgr, 4957);
  EXPECT_EQ(gefundeneWonID, 1026);

  // Crafted against the size a count of 28,000 ends in, and offered twice.
  reset();
  constexpr uint64_t n = 28000, p = 40063;
  for (int round = 0; round < 2; ++round)
    for (uint64_t j = 1; j <= n; ++j) hash_insert(crafted(j, p));
  EXPECT_EQ(gefundeneWonID, static_cast<int64_t>(n));
  // The rebuild into 40,063 slots met the long probe: every key is spread by
  // the mix instead, and none lies far from its home slot.
  int64_t farthest = 0;
  for (int64_t i = 0; i < hashgr; ++i) {
    const uint64_t key = hash_slot(i);
    if (key != 0) farthest = std::max(farthest, (i - hash_key(key) + hashgr) % hashgr);
  }
  EXPECT_LE(farthest, 1024);
}

}  // namespace
