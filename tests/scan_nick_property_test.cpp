// Seeded property test: nicks of up to 31 arbitrary bytes (the engine's limit)
// and chat texts, in lines of the engine's shape, never steer which ID a
// violation bans, and add no player but a connection's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "scan_state.h"

namespace {

class scan_nick_property : public scan_state {};

// Builds logs of the engine's shape around random nicks, and the records a
// correct scan must list for them.
class nickgen {
public:
  explicit nickgen(uint64_t seed) : rng_(seed) {}

  std::string log;
  std::vector<record> want;
  // The connections' IDs in order. A nick that holds the field's own end
  // `>" ` may hide its line's ID or put one other ID in its place; no other
  // line hands anything over.
  struct connected {
    std::string id;
    bool surely;
  };
  std::vector<connected> want_ids;

  void make(const char* logname) {
    log.clear();
    want.clear();
    want_ids.clear();
    for (size_t lines = 1 + below(30); lines > 0; --lines) {
      switch (below(6)) {
        case 0: log += status(); break;
        case 1: log += connection(); break;
        case 2: log += chat(); break;
        default: log += violation(logname); break;
      }
    }
  }

private:
  std::mt19937_64 rng_;
  std::vector<std::string> ids_;  // IDs met so far, so that players repeat

  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // Any bytes but LF, with the bytes the offset rules look at made likely.
  std::string bytes(size_t max) {
    static const std::string pieces[] = {"<",  ">",       "\"",         " ",           "\t",
                                         "\r", "Secure:", "connected,", "server.",     "(code",
                                         "<>", "><",      "L ",         "\xef\xbb\xbf"};
    std::string s;
    const size_t n = below(max + 1);
    while (s.size() < n) {
      if (below(3) == 0) {
        s += pieces[below(std::size(pieces))];
      } else {
        char c = static_cast<char>(below(256));
        s += c == '\n' ? '<' : c;
      }
    }
    s.resize(n);
    return s;
  }

  std::string datum() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02zu/%02zu/20%02zu - %02zu:%02zu:%02zu", 1 + below(12),
                  1 + below(31), below(14), below(24), below(60), below(60));
    return buf;
  }

  std::string user() { return std::to_string(1 + below(below(2) == 0 ? 9 : 999)); }

  std::string id() {
    if (!ids_.empty() && below(3) == 0) return ids_[below(ids_.size())];
    std::string id;
    if (below(2) == 0)
      id = std::to_string(1 + below(999999999));
    else
      id = "STEAM_" + std::to_string(below(2)) + ":" + std::to_string(below(2)) + ":" +
           std::to_string(below(99999999));
    ids_.push_back(id);
    return id;
  }

  // The player field as the engine writes it: nick, user number, ID, team.
  std::string player(const std::string& nick, const std::string& id, const std::string& team) {
    return "\"" + nick + "<" + user() + "><" + id + "><" + team + ">\"";
  }

  std::string status() {
    return "L " + datum() + ": Secure: " + (below(2) == 0 ? "secure mode is activated." : "") +
           "\n";
  }

  const char* team() {
    static const char* const teams[] = {"", "CT", "TERRORIST", "SPECTATOR"};
    return teams[below(4)];
  }

  std::string connection() {
    const std::string nick = bytes(31);
    const std::string wonid = id();
    want_ids.push_back({wonid, nick.find(">\" ") == std::string::npos});
    return "L " + datum() + ": " + player(nick, wonid, team()) + " connected, address \"10.0.0." +
           std::to_string(below(256)) + ":27005\"\n";
  }

  std::string chat() {
    return "L " + datum() + ": " + player(bytes(31), id(), team()) + " say \"" + bytes(127) +
           "\"\n";
  }

  std::string violation(const char* logname) {
    const std::string nick = bytes(31);
    const std::string wonid = id();
    const std::string d = datum();
    const std::string line =
        "L " + d + ": Secure: " + player(nick, wonid, team()) +
        (below(2) == 0 ? " was caught by the cheat check on this game server."
                       : " was detected cheating and dropped from the server.");
    bool listed = false;
    for (const record& r : want) listed = listed || r.wonid == wonid;
    if (!listed) want.push_back({wonid, static_cast<int64_t>(log.size()) + 32, nick, d, logname});
    return line + (below(4) == 0 ? "\r\n" : "\n");
  }
};

// True when the handed IDs are the wanted ones in order, where a line that
// is not sure hands over one ID of any kind or none.
bool handed_as_wanted(const std::vector<std::string>& got,
                      const std::vector<nickgen::connected>& want) {
  // can[i][j]: got[i..] matches want[j..].
  std::vector<std::vector<char>> can(got.size() + 1, std::vector<char>(want.size() + 1, 0));
  can[got.size()][want.size()] = 1;
  for (size_t i = got.size() + 1; i-- > 0;)
    for (size_t j = want.size(); j-- > 0;) {
      const bool one =
          i < got.size() && (!want[j].surely || got[i] == want[j].id) && can[i + 1][j + 1] != 0;
      can[i][j] = (one || (!want[j].surely && can[i][j + 1] != 0)) ? 1 : 0;
    }
  return can[0][0] != 0;
}

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

// PV_NICK_SEED picks the first seed, PV_NICK_CASES the number of logs; a
// failing log is replayed with its own seed and PV_NICK_CASES=1.
TEST_F(scan_nick_property, banned_id_is_always_the_genuine_one) {
  const uint64_t first = env_number("PV_NICK_SEED", 31);
  const uint64_t count = env_number("PV_NICK_CASES", 4000);
  uint64_t listed = 0;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    nickgen gen(seed);
    gen.make("L0726000.log");
    reset();
    handed_ids().clear();
    scanlog(gen.log, "L0726000.log", collect_id);
    listed += gen.want.size();
    const std::vector<record> got = records();
    const bool ids_right = handed_as_wanted(handed_ids(), gen.want_ids);
    if (got != gen.want || !ids_right) {
      ADD_FAILURE() << "seed " << seed << " (replay: PV_NICK_SEED=" << seed << " PV_NICK_CASES=1)\n"
                    << ::testing::PrintToString(got) << "\nwanted\n"
                    << ::testing::PrintToString(gen.want) << "\nplayers "
                    << ::testing::PrintToString(handed_ids());
      return;
    }
  }
  // The logs must list cheaters, or the property is shown for nothing.
  if (count >= 1000) {
    EXPECT_GT(listed, count);
  }
}

}  // namespace
