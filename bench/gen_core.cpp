// Day-log generator shared by pvgen and the micro-benchmarks: formats the
// lines of a game server's log, seeded, so the same parameters give the same bytes.
#include "gen_core.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Flushes to the descriptor once this much is buffered.
constexpr size_t flush_at = size_t{1} << 20;

// A player with a WON ID as the tool sees it: pool index k maps to a distinct
// positive ID below 10^8 (multiplication modulo a prime is a bijection).
constexpr uint64_t id_prime = 99999989;
constexpr uint64_t id_mult = 48271;
uint32_t wonid_of(uint64_t k) { return static_cast<uint32_t>((k % id_prime) * id_mult % id_prime); }

// A player with a Steam ID: pool index k maps to a distinct account number in
// 1 .. 2^32 - 6 the same way, spread over the whole range of accounts.
constexpr uint64_t account_prime = 4294967291u;  // the largest prime below 2^32
uint64_t account_of(uint64_t k) { return (k % account_prime) * id_mult % account_prime; }

const char* const syllables[16] = {"ka", "zor", "mi",  "vel", "dra", "tum", "ix",  "bor",
                                   "ne", "qua", "sil", "rok", "fen", "ul",  "tra", "gon"};
const char* const weapons[16] = {"ak47",    "m4a1",  "awp",   "deagle", "usp", "glock18",
                                 "mp5navy", "famas", "galil", "scout",  "p90", "knife",
                                 "grenade", "sg552", "aug",   "m3"};
const char* const maps[8] = {"de_dust",    "de_dust2", "de_aztec", "cs_office",
                             "de_inferno", "de_nuke",  "cs_italy", "de_train"};
// The last phrase holds a real server word; the modes without one skip it.
const char* const chats[16] = {"gg",          "lol", "nice shot", "rush b",
                               "noob",        "wtf", "go go go",  "cover me",
                               "need backup", "thx", "sry",       "who is admin?",
                               "camper!",     "brb", "ok",        "nice server. thx"};

// The tail of a violation line after the player field. Each puts R - 55 on the
// WON ID's closing '>': "server." ends, or "(code" begins, 55 bytes after it.
constexpr std::string_view reason_server = " was caught by the cheat check on this game server.";
constexpr std::string_view reason_code =
    " was caught by the cheat check on this game engine (code 17)";
constexpr std::string_view reason_noserver = " was caught by the cheat check on this game host.";
static_assert(reason_server.size() == 51, "server. must end 55 bytes after the WON ID");
static_assert(reason_code.find('(') == 51, "(code must begin 55 bytes after the WON ID");
// The engine's text of today, with "server." 55 bytes after the ID's '>' as well.
constexpr std::string_view reason_steam = " was detected cheating and dropped from the server.";
static_assert(reason_steam.size() == 51, "server. must end 55 bytes after the Steam ID");

struct onserver {
  uint64_t k;    // identity (nick and WON ID)
  uint32_t uid;  // user number of this connection
  bool ct;       // team
};

}  // namespace

struct genstate {
  genparams p;
  bool steam = false;  // Steam IDs in place of WON IDs
  uint64_t rng;
  uint32_t next_uid = 1;
  int64_t fresh_used = 0;     // new IDs handed out in players mode
  int64_t cheaters_used = 0;  // new cheaters handed out in cheaters mode
  double cheat_p;             // violation probability per line
  double connect_p;           // connection probability per event
  std::vector<onserver> on;
  int map = 0;
  std::string filler;  // the repeating block of a huge word
  // Timestamp of the line being written.
  char prefix[25];
};

namespace {

uint64_t next(genstate* g) {
  // wyrand: one multiply per number, good enough for traffic shapes.
  g->rng += 0xa0761d6478bd642full;
  __uint128_t m = static_cast<__uint128_t>(g->rng) * (g->rng ^ 0xe7037ed1a0b428dbull);
  return static_cast<uint64_t>(m >> 64) ^ static_cast<uint64_t>(m);
}
uint32_t below(genstate* g, uint32_t n) {
  return static_cast<uint32_t>(((next(g) >> 32) * n) >> 32);
}
double unit(genstate* g) { return static_cast<double>(next(g) >> 11) * 0x1.0p-53; }

void put(logout& out, std::string_view s) { out.buf.append(s.data(), s.size()); }
void put(logout& out, char c) { out.buf.push_back(c); }
void putnum(logout& out, uint64_t v) {
  char tmp[24];
  char* e = tmp + sizeof tmp;
  char* b = e;
  do {
    *--b = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.buf.append(b, static_cast<size_t>(e - b));
}
void two(char* at, int v) {
  at[0] = static_cast<char>('0' + v / 10);
  at[1] = static_cast<char>('0' + v % 10);
}

void endline(logout& out) {
  out.buf.push_back('\n');
  if (out.fd >= 0 && out.buf.size() >= flush_at) logout_flush(out);
}

void putnick(logout& out, uint64_t k, bool steam) {
  uint64_t h = k * 0x9e3779b97f4a7c15ull;
  h ^= h >> 29;
  unsigned shape = static_cast<unsigned>(h % 200);
  if (shape < 20) put(out, "[KH] ");
  if (shape == 20) put(out, "<=");
  put(out, syllables[(h >> 8) & 15]);
  // Today's clients send UTF-8, old ones Latin-1.
  if (steam && shape >= 30 && shape < 60) put(out, "\xc3\xa4");
  if (steam && shape >= 60 && shape < 70) put(out, "\xfc");
  if (steam && shape >= 70 && shape < 75) put(out, "\xe2\x98\x85");
  put(out, syllables[(h >> 12) & 15]);
  if ((h >> 16) & 1) put(out, syllables[(h >> 20) & 15]);
  if (shape == 20) put(out, "=>");
  if (shape > 150) putnum(out, (h >> 24) % 100);
  if (shape > 190) put(out, " (2)");
}

// The player's ID: a WON ID, or a Steam ID of the player's account (now and
// then in universe 1, which is the same account). Every 100th Steam player is
// one the server never identified.
void putid(logout& out, uint64_t k, bool steam) {
  if (!steam) {
    putnum(out, wonid_of(k));
    return;
  }
  if (k % 100 == 99) {
    put(out, "STEAM_ID_PENDING");
    return;
  }
  const uint64_t a = account_of(k);
  put(out, k % 7 == 3 ? "STEAM_1:" : "STEAM_0:");
  put(out, static_cast<char>('0' + (a & 1)));
  put(out, ':');
  putnum(out, a >> 1);
}

// "Nick<uid><id><TEAM>"
void putplayer(logout& out, bool steam, uint64_t k, uint32_t uid, const char* team) {
  put(out, '"');
  putnick(out, k, steam);
  put(out, '<');
  putnum(out, uid);
  put(out, "><");
  putid(out, k, steam);
  put(out, "><");
  put(out, team);
  put(out, ">\"");
}
void putplayer(genstate* g, logout& out, uint64_t k, uint32_t uid, const char* team) {
  putplayer(out, g->steam, k, uid, team);
}
void putplayer(genstate* g, logout& out, const onserver& s) {
  putplayer(out, g->steam, s.k, s.uid, s.ct ? "CT" : "TERRORIST");
}

void line(genstate* g, logout& out) { put(out, std::string_view(g->prefix, 25)); }

uint32_t new_uid(genstate* g) {
  uint32_t u = g->next_uid++;
  if (g->next_uid > 9999) g->next_uid = 1;
  return u;
}

uint64_t pool_player(genstate* g) { return 1 + below(g, static_cast<uint32_t>(g->p.players)); }

void connect(genstate* g, logout& out) {
  uint64_t k;
  bool stays = true;
  if (g->p.mode == genmode::players) {
    int64_t base = int64_t{g->p.players} + g->p.cheaters;
    if (g->fresh_used < g->p.distinct) {
      k = static_cast<uint64_t>(base + ++g->fresh_used);
    } else {
      k = static_cast<uint64_t>(base + 1 + below(g, static_cast<uint32_t>(g->p.distinct)));
    }
    stays = (next(g) & 1) != 0;  // half of them time out before entering
  } else {
    k = pool_player(g);
  }
  uint32_t uid = new_uid(g);
  line(g, out);
  putplayer(g, out, k, uid, "");
  put(out, " connected, address \"");
  uint64_t a = next(g);
  putnum(out, 1 + (a & 0xfd));
  put(out, '.');
  putnum(out, (a >> 8) & 0xff);
  put(out, '.');
  putnum(out, (a >> 16) & 0xff);
  put(out, '.');
  putnum(out, 1 + ((a >> 24) & 0xfd));
  put(out, ':');
  putnum(out, 27005 + ((a >> 32) & 7));
  put(out, '"');
  endline(out);
  if (g->steam) {
    line(g, out);
    putplayer(g, out, k, uid, "");
    put(out, " STEAM USERID validated");
    endline(out);
  }
  if (!stays) return;
  line(g, out);
  putplayer(g, out, k, uid, "");
  put(out, " entered the game");
  endline(out);
  onserver s{k, uid, (next(g) & 1) != 0};
  line(g, out);
  putplayer(g, out, k, uid, "");
  put(out, " joined team \"");
  put(out, s.ct ? "CT" : "TERRORIST");
  put(out, '"');
  endline(out);
  g->on.push_back(s);
}

void disconnect(genstate* g, logout& out) {
  uint32_t i = below(g, static_cast<uint32_t>(g->on.size()));
  line(g, out);
  putplayer(g, out, g->on[i]);
  put(out, " disconnected");
  endline(out);
  g->on[i] = g->on.back();
  g->on.pop_back();
}

void kill(genstate* g, logout& out) {
  uint32_t n = static_cast<uint32_t>(g->on.size());
  uint32_t a = below(g, n);
  // Mostly across the teams, now and then a team kill.
  uint32_t b = a;
  for (int tries = 0; tries < 4 && (b == a || g->on[b].ct == g->on[a].ct); ++tries) b = below(g, n);
  if (b == a) b = (a + 1) % n;
  line(g, out);
  putplayer(g, out, g->on[a]);
  put(out, " killed ");
  putplayer(g, out, g->on[b]);
  put(out, " with \"");
  put(out, weapons[next(g) & 15]);
  put(out, '"');
  endline(out);
}

bool has_server_words(genmode m) { return m != genmode::noserver; }

void say(genstate* g, logout& out) {
  const onserver& s = g->on[below(g, static_cast<uint32_t>(g->on.size()))];
  unsigned c = next(g) & 15;
  if (c == 15 && !has_server_words(g->p.mode)) c = 0;
  line(g, out);
  putplayer(g, out, s);
  put(out, " say \"");
  put(out, chats[c]);
  put(out, '"');
  endline(out);
}

void mapchange(genstate* g, logout& out) {
  g->map = static_cast<int>(next(g) & 7);
  line(g, out);
  put(out, "Loading map \"");
  put(out, maps[g->map]);
  put(out, '"');
  endline(out);
  line(g, out);
  put(out, "Started map \"");
  put(out, maps[g->map]);
  put(out, "\" (CRC \"");
  putnum(out, 1000000 + static_cast<uint64_t>(g->map) * 7919);
  put(out, "\")");
  endline(out);
}

uint64_t cheater_of(genstate* g) {
  if (g->p.mode == genmode::cheaters) {
    uint64_t base = static_cast<uint64_t>(g->p.players);
    if (g->cheaters_used < g->p.cheaters) return base + static_cast<uint64_t>(++g->cheaters_used);
    return base + 1 + below(g, static_cast<uint32_t>(g->p.cheaters));
  }
  // Every fiftieth regular is a cheater.
  uint32_t n = static_cast<uint32_t>(g->p.players / 50);
  return n == 0 ? static_cast<uint64_t>(g->p.players)
                : 50 * (1 + static_cast<uint64_t>(below(g, n)));
}

// L mm/dd/yyyy - hh:mm:ss: Secure: "Nick<12><345678><>" was caught by ...
void violation(genstate* g, logout& out) {
  uint64_t k = cheater_of(g);
  line(g, out);
  put(out, "Secure: ");
  putplayer(g, out, k, new_uid(g), "");
  if (!has_server_words(g->p.mode)) {
    put(out, reason_noserver);
  } else {
    put(out, (next(g) & 7) == 0 ? reason_code : g->steam ? reason_steam : reason_server);
  }
  endline(out);
}

// Chat that quotes violation or connection text: some of it forms real words
// "Secure:" and "connected,", some only looks like them.
void forged(genstate* g, logout& out) {
  const onserver& s = g->on[below(g, static_cast<uint32_t>(g->on.size()))];
  line(g, out);
  putplayer(g, out, s);
  put(out, " say \"");
  bool server = has_server_words(g->p.mode);
  switch (next(g) % 3) {
    case 0:
      put(out, "Secure: \"Admin<1><1><>\"");
      put(out, server ? reason_server : reason_noserver);
      break;
    case 1:
      put(out, "see Secure: \"Fake<7><4242><>\"");
      put(out, server ? reason_server : reason_noserver);
      break;
    default: put(out, "i got connected, again"); break;
  }
  put(out, '"');
  endline(out);
}

void build_filler(genstate* g) {
  static const char alphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>\"._-:,()";
  static const char* const bait[5] = {"Secure:", "connected,", "server.", "(code",
                                      "<12><345678><>"};
  g->filler.resize(flush_at);
  for (size_t i = 0; i < g->filler.size(); ++i)
    g->filler[i] = alphabet[below(g, sizeof alphabet - 1)];
  // Words the scanner looks for, glued into the huge word every 4 KiB.
  for (size_t at = 1000, n = 0; at + 16 < g->filler.size(); at += 4096, ++n) {
    const char* b = bait[n % 5];
    std::memcpy(&g->filler[at], b, std::strlen(b));
  }
}

// A chat line whose text is one word of hugeword_size bytes.
void hugeword(genstate* g, logout& out) {
  if (g->filler.empty()) build_filler(g);
  violation(g, out);  // its server word lies beyond the huge word
  line(g, out);
  putplayer(g, out, g->on[0]);
  put(out, " say \"");
  int64_t left = g->p.hugeword_size;
  while (left > 0) {
    size_t n = left < static_cast<int64_t>(g->filler.size()) ? static_cast<size_t>(left)
                                                             : g->filler.size();
    out.buf.append(g->filler.data(), n);
    left -= static_cast<int64_t>(n);
    if (out.fd >= 0) logout_flush(out);
  }
  put(out, '"');
  endline(out);
}

void set_time(genstate* g, int second) {
  two(g->prefix + 15, second / 3600);
  two(g->prefix + 18, second / 60 % 60);
  two(g->prefix + 21, second % 60);
}

}  // namespace

void logout_flush(logout& out) {
  if (out.fd < 0) return;
  const char* p = out.buf.data();
  const char* e = p + out.buf.size();
  while (p < e) {
    ssize_t n = write(out.fd, p, static_cast<size_t>(e - p));
    if (n < 0) {
      if (errno == EINTR) continue;
      out.failed = true;
      break;
    }
    p += n;
  }
  out.written += static_cast<int64_t>(out.buf.size());
  out.buf.clear();
}

genstate* genstate_new(const genparams& p) {
  genstate* g = new genstate;
  g->p = p;
  g->steam = p.mode == genmode::steam;
  if (g->p.players < 2) g->p.players = 2;
  if (g->p.cheaters < 1) g->p.cheaters = 1;
  if (g->p.distinct < 1) g->p.distinct = 1;
  g->rng = p.seed * 0x9e3779b97f4a7c15ull + 0x2545f4914f6cdd1dull;
  double rate = p.cheat_rate;
  if (rate < 0) {
    switch (p.mode) {
      case genmode::noserver: rate = 10; break;
      case genmode::cheaters: rate = 250; break;
      default: rate = 0.5; break;
    }
  }
  g->cheat_p = rate / 1000.0;
  g->connect_p = p.connect_share >= 0 ? p.connect_share : (p.mode == genmode::players ? 0.5 : 0.04);
  std::memcpy(g->prefix, "L 01/01/2002 - 00:00:00: ", 25);
  return g;
}

void genstate_free(genstate* g) { delete g; }

void gen_log(genstate* g, logout& out, const char* name, int index, int month, int day,
             int first_second, int last_second) {
  two(g->prefix + 2, month);
  two(g->prefix + 5, day);
  char year[5];
  year[0] = static_cast<char>('0' + g->p.year / 1000 % 10);
  year[1] = static_cast<char>('0' + g->p.year / 100 % 10);
  year[2] = static_cast<char>('0' + g->p.year / 10 % 10);
  year[3] = static_cast<char>('0' + g->p.year % 10);
  std::memcpy(g->prefix + 8, year, 4);

  int64_t begin = out.written + static_cast<int64_t>(out.buf.size());
  int64_t target = g->p.log_size;
  int span = last_second > first_second ? last_second - first_second : 1;
  bool huge = g->p.mode == genmode::hugeword && index < g->p.hugewords;
  bool huge_done = false;

  set_time(g, first_second);
  line(g, out);
  put(out, "Log file started (file \"logs/");
  put(out, name);
  put(out, "\") (game \"cstrike\") (version \"1.1.1.0\")");
  endline(out);
  mapchange(g, out);

  int64_t huge_bytes = 0;
  for (;;) {
    int64_t done = out.written + static_cast<int64_t>(out.buf.size()) - begin - huge_bytes;
    if (done >= target) break;
    set_time(g, first_second + static_cast<int>(done * span / (target > 0 ? target : 1)));
    if (huge && !huge_done && done >= target / 2 && !g->on.empty()) {
      int64_t before = out.written + static_cast<int64_t>(out.buf.size());
      hugeword(g, out);
      huge_bytes = out.written + static_cast<int64_t>(out.buf.size()) - before;
      huge_done = true;
      continue;
    }
    size_t n = g->on.size();
    if (n < 6) {
      connect(g, out);
      continue;
    }
    double x = unit(g);
    if (x < g->cheat_p) {
      violation(g, out);
      continue;
    }
    x = unit(g);
    if (x < 0.0002) {
      forged(g, out);
    } else if (x < g->connect_p) {
      if (n < 20)
        connect(g, out);
      else
        disconnect(g, out);
    } else if (x < 2 * g->connect_p) {
      disconnect(g, out);
    } else if (x < 2 * g->connect_p + 0.002) {
      mapchange(g, out);
    } else if (x < 2 * g->connect_p + 0.2) {
      say(g, out);
    } else {
      kill(g, out);
    }
  }
  line(g, out);
  put(out, "Log file closed");
  endline(out);
}

std::string gen_one_log(const genparams& p) {
  genstate* g = genstate_new(p);
  logout out;
  out.buf.reserve(
      static_cast<size_t>(p.log_size + (p.mode == genmode::hugeword ? p.hugeword_size : 0)) + 4096);
  gen_log(g, out, "L0726000.log", 0, 7, 26, 0, 86399);
  genstate_free(g);
  return std::move(out.buf);
}

void day_of_year(int year, int n, int* month, int* day) {
  static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int m = 0;
  for (;;) {
    int l = len[m] + (m == 1 && leap ? 1 : 0);
    if (n < l || m == 11) break;
    n -= l;
    ++m;
  }
  *month = m + 1;
  *day = n + 1;
}

bool parse_mode(const char* text, genmode* mode) {
  static const struct {
    const char* name;
    genmode mode;
  } names[] = {{"realistic", genmode::realistic}, {"noserver", genmode::noserver},
               {"hugeword", genmode::hugeword},   {"cheaters", genmode::cheaters},
               {"players", genmode::players},     {"steam", genmode::steam}};
  for (const auto& n : names) {
    if (std::strcmp(text, n.name) == 0) {
      *mode = n.mode;
      return true;
    }
  }
  return false;
}
