// Literal model of the log scanner and the record builder, for differential tests.
// Reads a log file through std::ifstream one word or one character at a time; slow on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ios>
#include <regex>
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

// Offset just after the first "server." word, or of the '(' of the first
// "(code" word, read from position + 50; 0 when there is none.
inline std::streamoff nextserverfind(const std::string& path, std::streamoff position) {
  std::ifstream in(path);
  std::streamoff size = file_size(path);
  in.seekg(position + 50, std::ios::beg);
  std::streamoff r = 0;
  bool found = false;
  std::string word;
  while (in.good() && !found) {
    if (!(in >> word)) break;
    if (word == "server.") {
      r = after_word(in, size);
      found = true;
    } else if (word == "(code") {
      r = after_word(in, size) - 5;
      found = true;
    }
  }
  return r;
}

// Steps back one byte at a time from p to a '<' and gives where it stopped;
// `in` stands just past that '<', or has failed when a read failed first.
inline std::streamoff back_to_lt(std::ifstream& in, std::streamoff p) {
  in.seekg(p, std::ios::beg);
  int ch = in.get();
  while (in && ch != '<') {
    --p;
    in.seekg(p, std::ios::beg);
    ch = in.get();
  }
  return p;
}

// The connection walk: back from c - 17 to a '<', then forward up to a '>'.
// A failed read ends either walk; the text gathered so far is the result.
inline std::string connection_id(const std::string& path, std::streamoff c) {
  std::ifstream in(path);
  back_to_lt(in, c - 17);
  std::string id;
  for (int ch = in.get(); in && ch != '>'; ch = in.get()) id += static_cast<char>(ch);
  return id;
}

// The Steam account of an ID text, as the rule reads: "STEAM_", a digit 0 to 5,
// ":", 0 or 1, ":", digits, and 2 * last number + middle digit in 1 .. 2^32 - 1.
// 0 when the text is no Steam ID.
inline uint64_t steam_account(const std::string& id) {
  static const std::regex form("STEAM_[0-5]:[01]:([0-9]+)");
  std::smatch m;
  if (!std::regex_match(id, m, form)) return 0;
  std::string z = m[1].str();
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

// Builds the record of the violation whose "Secure:" word ends at position,
// on one stream that stays failed once a read of it has failed.
inline void securecopy(outcome& out, const std::string& path, std::streamoff position,
                       const std::string& file, std::streamoff serverpos) {
  std::ifstream in(path);
  record lauf;

  // Back from serverpos - 55 to the '<' of the WON ID field.
  const std::streamoff w = back_to_lt(in, serverpos - 55);

  int ch;
  for (ch = in.get(); in && ch != '>'; ch = in.get()) lauf.wonid += static_cast<char>(ch);

  if (woninlist(out, lauf.wonid)) return;

  // Back from w - 2 to the '<' of the user-number field; the nick stops before it.
  const std::streamoff stop = back_to_lt(in, w - 2) + 1;

  in.seekg(position + 2, std::ios::beg);
  for (;;) {
    ch = in.get();
    if (!in) break;
    if (static_cast<std::streamoff>(in.tellg()) < stop)
      lauf.nick += static_cast<char>(ch);
    else
      break;
  }

  in.seekg(position - 30, std::ios::beg);
  for (int i = 0; i < 21; ++i) {
    ch = in.get();
    if (!in) break;
    lauf.datum += static_cast<char>(ch);
  }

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
      out.ids.push_back(connection_id(path, c));
    }
  }
}

}  // namespace literal
