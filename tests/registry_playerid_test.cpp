// Tests of player IDs: which texts are Steam IDs and WON IDs, which the ban file
// writes, and how Steam accounts and WON-era IDs are counted as players.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "registry/playerid.h"
#include "scan_state.h"

namespace {

struct idcase {
  std::string text;
  uint64_t account;  // 0: no Steam ID
  bool won;          // a WON ID
  uint64_t key;      // the player set's key; 0: no player
};

constexpr uint64_t base = steam_key_base;

const std::vector<idcase> idcases = {
    // Steam IDs: A = 2 * last number + middle digit.
    {"STEAM_0:1:2345678", 4691357, false, base + 4691357},
    {"STEAM_0:0:1", 2, false, base + 2},
    {"STEAM_0:1:0", 1, false, base + 1},                               // A = 1, the lowest
    {"STEAM_0:1:2147483647", 4294967295u, false, base + 4294967295u},  // the highest
    {"STEAM_0:0:2147483648", 0, false, 0},                             // one past it
    {"STEAM_0:1:2147483648", 0, false, 0},
    {"STEAM_0:0:0", 0, false, 0},                        // A = 0
    {"STEAM_0:1:99999999999999999999999", 0, false, 0},  // overflows
    {"STEAM_1:1:5", 11, false, base + 11},
    {"STEAM_2:1:5", 11, false, base + 11},
    {"STEAM_3:1:5", 11, false, base + 11},
    {"STEAM_4:1:5", 11, false, base + 11},
    {"STEAM_5:1:5", 11, false, base + 11},
    {"STEAM_6:1:5", 0, false, 0},  // universe digits stop at 5
    {"STEAM_0:2:5", 0, false, 0},
    {"STEAM_0:1:0005", 11, false, base + 11},  // leading zeros
    {"STEAM_0:1:00000000000000000000005", 11, false, base + 11},
    {"STEAM_00:1:5", 0, false, 0},
    {"STEAM_0:1:", 0, false, 0},
    {"STEAM_0:1:5 ", 0, false, 0},  // trailing text
    {"STEAM_0:1:5x", 0, false, 0},
    {"STEAM_0:1:5:7", 0, false, 0},
    {" STEAM_0:1:5", 0, false, 0},
    {"steam_0:1:5", 0, false, 0},
    {"STEAM_0:1:-5", 0, false, 0},
    {"STEAM_0:1:+5", 0, false, 0},
    // The successor engine's form is a Steam ID too; without its brackets and
    // as a profile number it names the account (the player's key) but is no
    // Steam ID the ban file writes; a profile number is a WON ID's text.
    {"[U:1:11]", 11, false, base + 11},
    {"[U:1:4294967295]", 4294967295u, false, base + 4294967295u},
    {"[U:1:4294967296]", 0, false, 0},
    {"[U:1:0]", 0, false, 0},
    {"[U:1:]", 0, false, 0},
    {"[U:0:11]", 0, false, 0},
    {"[U:1:11", 0, false, 0},
    {"[u:1:11]", 0, false, 0},
    {"U:1:11", 0, false, base + 11},
    {"76561197960265739", 0, true, base + 11},
    {"76561197960265728", 0, true, 2147483647},  // account 0: a WON ID's value
    {"76561202255233023", 0, true, base + 4294967295u},
    {"76561202255233024", 0, true, 2147483647},
    {"STEAM_ID_PENDING", 0, false, 0},
    {"STEAM_ID_LAN", 0, false, 0},
    {"VALVE_ID_LAN", 0, false, 0},
    {"VALVE_ID_PENDING", 0, false, 0},
    {"BOT", 0, false, 0},
    {"HLTV", 0, false, 0},
    {"UNKNOWN", 0, false, 0},
    {"", 0, false, 0},
    // WON-era texts: a WON ID is digits whose value is not 0; the key is the
    // whole text's conversion, its 32 bits unsigned.
    {"4711815", 0, true, 4711815},
    {"11", 0, true, 11},
    {"0345678", 0, true, 345678},
    {"0", 0, false, 0},
    {"000", 0, false, 0},
    {"99999999999", 0, true, 2147483647},
    {"00123x", 0, false, 123},
    {"-1", 0, false, 0xffffffffu},
    {"-2147483648", 0, false, 0x80000000u},
    {"12 34", 0, false, 12},
};

TEST(registry_playerid, id_texts) {
  for (const idcase& c : idcases) {
    uint64_t a = 0;
    EXPECT_EQ(steam_account(c.text, &a), c.account != 0) << '"' << c.text << '"';
    if (c.account != 0) {
      EXPECT_EQ(a, c.account) << '"' << c.text << '"';
    }
    EXPECT_EQ(won_id(c.text), c.won) << '"' << c.text << '"';
    EXPECT_EQ(gueltige_id(c.text), c.won || c.account != 0) << '"' << c.text << '"';
    EXPECT_EQ(player_key(c.text), c.key) << '"' << c.text << '"';
  }
}

// account_of: one account under every spelling, a WON ID as its text, and
// nothing for a text that is neither.
TEST(registry_playerid, account_of_every_spelling) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"STEAM_0:1:5", "<11"},
      {"STEAM_1:1:5", "<11"},
      {"[U:1:11]", "<11"},
      {"U:1:11", "<11"},
      {"76561197960265739", "<11"},
      {"4711815", "4711815"},
      {"0345678", "0345678"},
      {"76561197960265728", "76561197960265728"},
      {"STEAM_ID_PENDING", ""},
      {"0", ""},
      {"BOT", ""},
      {"u:1:11", ""},
      {"", ""},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(account_text(account_of(text)), want) << '"' << text << '"';
}

class registry_playerid_set : public scan_state {};

TEST_F(registry_playerid_set, one_account_in_any_universe_and_never_a_won_id) {
  for (const char* id : {"STEAM_0:1:5", "STEAM_1:1:5", "STEAM_0:1:0005", "11", "STEAM_0:0:5", "10",
                         "STEAM_ID_PENDING", "STEAM_ID_LAN", "BOT", "0"})
    hash_in(id);
  // Account 11, WON ID 11, account 10, WON ID 10.
  EXPECT_EQ(gefundeneWonID, 4);
}

TEST_F(registry_playerid_set, debug_texts_show_the_account) {
  pcfg->debug = true;
  cout_capture out;
  hash_in("STEAM_0:1:2345678");  // key 2^32 + 4691357
  hash_in("STEAM_1:1:2345678");
  const uint64_t key = base + 4691357;
  const std::string slot = std::to_string(hash_key(key));
  EXPECT_EQ(out.text(), " -DEBUG- Hash wird erstellt...\n"
                        " -DEBUG- Hashgroesse: 151 Steamkonto: 4691357 HashKey: " +
                            slot +
                            "\n -DEBUG- <abgelegt>\n -DEBUG- Hashgroesse: 151 Steamkonto: "
                            "4691357 HashKey: " +
                            slot + "\n -DEBUG- <doppelt>");
  EXPECT_EQ(hash_slot(hash_key(key)), key);
}

// A WON ID and the Steam account of the same number share a slot's bits but
// for the mark beside the table, through every rebuild.
TEST_F(registry_playerid_set, won_id_and_account_of_one_number_stay_two_through_rebuilds) {
  for (int32_t i = 1; i <= 300; ++i) {
    hash_insert(won_key(i));
    hash_insert(base + static_cast<uint64_t>(i));
  }
  EXPECT_EQ(hashgr, 1237);  // grown at 120, 245 and 493 players
  EXPECT_EQ(gefundeneWonID, 600);
  for (int32_t i = 1; i <= 300; ++i) {
    hash_insert(base + static_cast<uint64_t>(i));
    hash_insert(won_key(i));
  }
  EXPECT_EQ(gefundeneWonID, 600);
  int64_t won = 0, steam = 0;
  for (int64_t i = 0; i < hashgr; ++i) {
    const uint64_t k = hash_slot(i);
    if (k == 0) continue;
    ++(k >= base ? steam : won);
    // Reachable from its home slot without crossing an empty one.
    int64_t at = hash_key(k);
    while (hash_slot(at) != k && hash_slot(at) != 0) at = (at + 1) % hashgr;
    EXPECT_EQ(at, i) << k;
  }
  EXPECT_EQ(won, 300);
  EXPECT_EQ(steam, 300);
}

// Accounts near the top of the range, with the WON IDs of the same numbers'
// low bits beside them: every one counts, none collides with another.
TEST_F(registry_playerid_set, millions_of_accounts_near_two_to_the_32_counted_exactly) {
  const uint64_t n = 3000000;
  const uint64_t first = 4294967295u - n + 1;
  for (uint64_t a = first; a <= 4294967295u; ++a) hash_insert(base + a);
  for (uint64_t a = first; a < first + 1000; ++a) hash_insert(base + a);  // again
  for (int32_t id = 1; id <= 1000; ++id) hash_insert(won_key(id));        // WON IDs
  for (int32_t id = -1000; id <= -1; ++id) hash_insert(won_key(id));      // and negative ones
  EXPECT_EQ(gefundeneWonID, static_cast<int64_t>(n) + 2000);
  int64_t held = 0;
  for (int64_t i = 0; i < hashgr; ++i) held += hash[i] != 0;
  EXPECT_EQ(held, gefundeneWonID);
}

}  // namespace
