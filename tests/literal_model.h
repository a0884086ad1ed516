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

// A "Secure:" word beginning at s is the server's own report only when it
// begins 25 bytes after the start of a line that begins with "L ". The first
// line starts after a UTF-8 byte-order mark when the file begins with one.
inline bool at_report_place(const std::string& path, std::streamoff s) {
  std::streamoff line = s - 25;
  if (line < 0) return false;
  std::ifstream in(path);
  if (line == 3) {  // the first line, after a UTF-8 byte-order mark
    char bom[3];
    in.read(bom, 3);
    if (!in) return false;
    if (std::string(bom, 3) != "\xef\xbb\xbf") {
      in.seekg(line - 1, std::ios::beg);
      if (in.get() != '\n') return false;
    }
  } else if (line > 0) {
    in.seekg(line - 1, std::ios::beg);
    if (in.get() != '\n') return false;
  }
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

// Walks back one character at a time from p to a '<' without leaving the
// line [ls, le); the offset of the '<', or -1.
inline std::streamoff walk_back(std::ifstream& in, std::streamoff p, const line& l) {
  for (; p >= l.ls; --p) {
    in.seekg(p, std::ios::beg);
    int ch = in.get();
    if (!in) return -1;
    if (ch == '<') return p;
  }
  return -1;
}

// Reads on from p up to a '>' before the line's end; the text read, or none.
inline std::optional<std::string> walk_on(std::ifstream& in, std::streamoff p, const line& l) {
  std::string text;
  in.seekg(p, std::ios::beg);
  for (; p < l.le; ++p) {
    int ch = in.get();
    if (!in) return std::nullopt;
    if (ch == '>') return text;
    text += static_cast<char>(ch);
  }
  return std::nullopt;
}

// The connection walk: back from c - 17 to a '<', then forward up to a '>',
// both inside the line of the "connected," word; none when either walk would
// leave it.
inline std::optional<std::string> connection_id(const std::string& path, std::streamoff c) {
  std::ifstream in(path);
  const line l = line_of(path, c - 10);
  std::streamoff lt = walk_back(in, c - 17, l);
  if (lt < 0) return std::nullopt;
  in.clear();
  return walk_on(in, lt + 1, l);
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

inline bool woninlist(const outcome& out, const std::string& id) {
  for (const record& r : out.list)
    if (r.wonid == id) return true;
  return false;
}

// Builds the record of the violation whose "Secure:" word ends at position.
// Every field is read from that word's own line; a walk that would leave it,
// or a WON ID field that does not close in it, leaves the violation without a
// record.
inline void securecopy(outcome& out, const std::string& path, std::streamoff position,
                       const std::string& file, std::streamoff serverpos) {
  std::ifstream in(path);
  const line l = line_of(path, position - 7);
  record lauf;
  if (serverpos == 0) return;

  // Back from serverpos - 55 to the '<' of the WON ID field, and on to its '>'.
  std::streamoff w = walk_back(in, serverpos - 55, l);
  if (w < 0) return;
  in.clear();
  std::optional<std::string> wonid = walk_on(in, w + 1, l);
  if (!wonid) return;
  lauf.wonid = *wonid;

  // Back from w - 2 to the '<' of the user-number field; the nick stops before it.
  in.clear();
  std::streamoff stop = walk_back(in, w - 2, l);
  if (stop < 0) return;
  stop = stop + 1;

  in.clear();
  in.seekg(position + 2, std::ios::beg);
  for (;;) {
    int ch = in.get();
    if (!in) break;
    if (static_cast<std::streamoff>(in.tellg()) < stop)
      lauf.nick += static_cast<char>(ch);
    else
      break;
  }

  // The date, 21 characters from position - 30, all of them on the line.
  if (position - 30 < l.ls) return;
  in.clear();
  in.seekg(position - 30, std::ios::beg);
  for (int i = 0; i < 21; ++i) {
    int ch = in.get();
    if (!in) break;
    lauf.datum += static_cast<char>(ch);
  }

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
