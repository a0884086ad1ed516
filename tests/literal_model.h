// Literal model of the log scanner and the record builder, for differential tests.
// Reads a log file through std::ifstream one word or one character at a time; slow on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ios>
#include <optional>
#include <string>
#include <vector>

namespace literal {

// One filled cheater record, field by field.
struct record {
  std::string wonid;
  std::streamoff position = 0;
  std::string nick;
  std::string datum;
  std::string logname;

  bool operator==(const record&) const = default;
};

// What the scan of a sequence of logs leaves behind.
struct outcome {
  int32_t anzahlcheater = 0;
  std::vector<record> list;      // filled records in list order; their count is verschcheater
  std::vector<std::string> ids;  // ID texts handed to the player set, in order

  bool operator==(const outcome&) const = default;
};

inline std::streamoff file_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

// The read position just after the word read last. A word that ends at the
// end of the file sets eofbit, and tellg() then reports -1; the offset just
// after such a word is the file size.
inline std::streamoff after_word(std::ifstream& in, std::streamoff size) {
  return in.eof() ? size : static_cast<std::streamoff>(in.tellg());
}

inline int char_at(const std::string& path, std::streamoff p) {
  std::ifstream in(path);
  in.seekg(p, std::ios::beg);
  const int ch = in.get();
  return in ? ch : -1;
}

// True when the text of a line begins at offset t: at the start of the file
// or after a LF, past a run of NUL bytes and then a UTF-8 byte-order mark
// standing there.
inline bool line_text_starts(const std::string& path, std::streamoff t) {
  std::streamoff p = t;
  if (p >= 3 && char_at(path, p - 3) == 0xef && char_at(path, p - 2) == 0xbb &&
      char_at(path, p - 1) == 0xbf)
    p -= 3;
  while (p > 0 && char_at(path, p - 1) == 0) --p;
  return p == 0 || char_at(path, p - 1) == '\n';
}

// A "Secure:" word beginning at s is the server's own report only when it
// begins 25 bytes after the start of a line's text that begins with "L ".
inline bool at_report_place(const std::string& path, std::streamoff s) {
  std::streamoff line = s - 25;
  if (line < 0 || !line_text_starts(path, line)) return false;
  std::ifstream in(path);
  in.seekg(line, std::ios::beg);
  std::string head(25, '\0');
  in.read(head.data(), 25);
  if (!in) return false;
  if (head[0] != 'L' || head[1] != ' ') return false;
  return head.find('\n') == std::string::npos;
}

// The line that holds offset p, walked one character at a time: ls is the
// offset just after the LF before p (or 0), le the offset of the LF after it
// (or the file size).
struct line {
  std::streamoff ls = 0;
  std::streamoff le = 0;
};
inline line line_of(const std::string& path, std::streamoff p) {
  std::ifstream in(path);
  line l{p, p};
  while (l.ls > 0) {
    in.seekg(l.ls - 1, std::ios::beg);
    if (in.get() == '\n') break;
    --l.ls;
  }
  in.clear();
  in.seekg(p, std::ios::beg);
  for (int ch = in.get(); in && ch != '\n'; ch = in.get()) ++l.le;
  return l;
}

// Offset just after the first "server." word, or of the '(' of the first
// "(code" word, read from position + 50; 0 when there is none before the end
// of position's line.
inline std::streamoff nextserverfind(const std::string& path, std::streamoff position) {
  std::ifstream in(path);
  std::streamoff size = file_size(path);
  const std::streamoff le = line_of(path, position).le;
  in.seekg(position + 50, std::ios::beg);
  std::streamoff r = 0;
  bool found = false;
  std::string word;
  while (in.good() && !found) {
    if (!(in >> word)) break;
    const std::streamoff end = after_word(in, size);
    if (end > le) break;  // the word stands on a later line
    if (word == "server.") {
      r = end;
      found = true;
    } else if (word == "(code") {
      r = end - 5;
      found = true;
    }
  }
  return r;
}

// True when the three characters `>" ` stand at p.
inline bool field_close_at(const std::string& path, std::streamoff p) {
  return char_at(path, p) == '>' && char_at(path, p + 1) == '"' && char_at(path, p + 2) == ' ';
}

// The group "<...>" whose '>' stands at gt, read back one character at a
// time down to floor: the offset of its '<', or -1 when a '>' comes first or
// no '<' is there.
inline std::streamoff group_back(const std::string& path, std::streamoff gt, std::streamoff floor) {
  for (std::streamoff p = gt - 1; p >= floor; --p) {
    const int ch = char_at(path, p);
    if (ch == '<') return p;
    if (ch == '>') return -1;
  }
  return -1;
}

inline std::string text_between(const std::string& path, std::streamoff from, std::streamoff to) {
  std::string t;
  for (std::streamoff p = from; p < to; ++p) t += static_cast<char>(char_at(path, p));
  return t;
}

// The last three groups of the player field ending at the '>' at close:
// team, ID and user number, right to left, each directly after the one
// before. The offsets of their '<', or none.
struct groups {
  std::streamoff uid, id, team;
};
inline std::optional<groups> player_groups(const std::string& path, std::streamoff floor,
                                           std::streamoff close) {
  const std::streamoff team = group_back(path, close, floor);
  if (team < 1 || char_at(path, team - 1) != '>') return std::nullopt;
  const std::streamoff id = group_back(path, team - 1, floor);
  if (id < 1 || char_at(path, id - 1) != '>') return std::nullopt;
  const std::streamoff uid = group_back(path, id - 1, floor);
  if (uid < 0) return std::nullopt;
  return groups{uid, id, team};
}

// A "connected," word beginning at x is a connection only on a line whose
// text begins with "L " and holds the player field's '"' at offset 25, where
// the first `>" ` after that quote stands right before the word. The ID is
// the middle one of the field's last three groups.
inline std::optional<std::string> connection_id(const std::string& path, std::streamoff c) {
  const std::streamoff x = c - 10;
  std::streamoff t = line_of(path, x).ls;
  while (char_at(path, t) == 0) ++t;
  if (char_at(path, t) == 0xef && char_at(path, t + 1) == 0xbb && char_at(path, t + 2) == 0xbf)
    t += 3;
  const std::streamoff quote = t + 25;
  if (quote >= x || char_at(path, t) != 'L' || char_at(path, t + 1) != ' ' ||
      char_at(path, quote) != '"')
    return std::nullopt;
  std::streamoff close = quote + 1;
  while (close + 3 <= x && !field_close_at(path, close)) ++close;
  if (close != x - 3) return std::nullopt;
  const std::optional<groups> g = player_groups(path, quote + 1, close);
  if (!g) return std::nullopt;
  return text_between(path, g->id + 1, g->team - 1);
}

// The Steam account of an ID text, as the rule reads: "STEAM_", a digit 0 to 5,
// ":", 0 or 1, ":", digits, and 2 * last number + middle digit in 1 .. 2^32 - 1.
// 0 when the text is no Steam ID.
// (Read by hand, not by std::regex: g++ 12 under AddressSanitizer warns falsely
// inside libstdc++'s regex compiler.)
inline uint64_t steam_account(const std::string& id) {
  const auto in = [&id](size_t i, char lo, char hi) { return id[i] >= lo && id[i] <= hi; };
  if (id.size() < 11 || id.compare(0, 6, "STEAM_") != 0 || !in(6, '0', '5') || id[7] != ':' ||
      !in(8, '0', '1') || id[9] != ':')
    return 0;
  std::string z = id.substr(10);
  if (z.find_first_not_of("0123456789") != std::string::npos) return 0;
  z.erase(0, std::min(z.find_first_not_of('0'), z.size()));
  if (z.size() > 10) return 0;
  const uint64_t a = 2 * (z.empty() ? 0 : std::stoull(z)) + static_cast<uint64_t>(id[8] - '0');
  return a <= 4294967295u ? a : 0;
}

// A Steam ID's account under any universe digit is one cheater.
inline bool woninlist(const outcome& out, const std::string& id) {
  const uint64_t account = steam_account(id);
  for (const record& r : out.list)
    if (r.wonid == id || (account != 0 && steam_account(r.wonid) == account)) return true;
  return false;
}

// Builds the record of the violation whose "Secure:" word ends at position.
// Every field is read from that word's own line: its player field closes at
// the last `>" ` before the server word, and its last three groups give the
// ID and where the nick ends. A line without that shape leaves the violation
// without a record.
inline void securecopy(outcome& out, const std::string& path, std::streamoff position,
                       const std::string& file, std::streamoff serverpos) {
  const line l = line_of(path, position - 7);
  record lauf;
  if (serverpos == 0) return;
  const std::streamoff server_at = char_at(path, serverpos) == '(' ? serverpos : serverpos - 7;
  std::streamoff close = server_at - 3;
  while (close >= position + 2 && !field_close_at(path, close)) --close;
  if (close < position + 2) return;
  const std::optional<groups> g = player_groups(path, position + 2, close);
  if (!g) return;
  lauf.wonid = text_between(path, g->id + 1, g->team - 1);
  lauf.nick = text_between(path, position + 2, g->uid);

  // The date, 21 characters from position - 30, all of them on the line.
  if (position - 30 < l.ls) return;
  lauf.datum = text_between(path, position - 30, position - 9);

  if (woninlist(out, lauf.wonid)) return;
  lauf.position = position;
  lauf.logname = file;
  out.list.push_back(lauf);
}

// Scans the log at path (named file in its records), word by word.
inline void securesearch(outcome& out, const std::string& path, const std::string& file,
                         bool statistik) {
  std::ifstream in(path);
  std::streamoff size = file_size(path);
  std::string word;
  while (!in.fail()) {
    if (!(in >> word)) break;
    if (word == "Secure:") {
      std::streamoff p = after_word(in, size);
      if (!at_report_place(path, p - 7)) continue;
      ++out.anzahlcheater;
      std::streamoff r = nextserverfind(path, p);
      securecopy(out, path, p, file, r);
    } else if (statistik && word == "connected,") {
      std::streamoff c = after_word(in, size);
      if (std::optional<std::string> id = connection_id(path, c)) out.ids.push_back(*id);
    }
  }
}

}  // namespace literal
