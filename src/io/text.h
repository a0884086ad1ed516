// Text rules shared by every reader and printer of outside bytes: C
// whitespace, the byte-order mark, the lines of a text file, control bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// C-locale whitespace: blank, tab, LF, VT, FF, CR.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A non-empty run of the digits 0 to 9 and nothing else.
inline bool only_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Editors that save UTF-8 may put a byte-order mark first; it is no part of
// the text's first line.
inline constexpr std::string_view utf8_bom = "\xef\xbb\xbf";
inline bool starts_with_bom(std::string_view bytes) { return bytes.starts_with(utf8_bom); }
inline std::string_view without_bom(std::string_view bytes) {
  return starts_with_bom(bytes) ? bytes.substr(utf8_bom.size()) : bytes;
}

// Cuts the next line off *rest into *line: up to its LF, which is dropped, or
// to the end. A CR LF file reads like an LF file: one CR at the line's end is
// dropped too. False when *rest is empty; a text that ends with LF has no empty
// last line.
inline bool next_line(std::string_view* rest, std::string_view* line) {
  if (rest->empty()) return false;
  const size_t end = rest->find('\n');
  *line = rest->substr(0, end);
  rest->remove_prefix(end == std::string_view::npos ? rest->size() : end + 1);
  if (line->ends_with('\r')) line->remove_suffix(1);
  return true;
}

// A control byte (below 0x20, and 0x7f) as '?', any other byte as it is: texts
// from the logs and the files can then steer no terminal and break no line.
inline char defused(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f ? '?' : c;
}

// The text with every control byte defused, for the console; so are the control
// codes U+0080 to U+009F, as a UTF-8 character or as a byte 0x80 to 0x9F
// outside one, which a terminal may take for the start of a command.
std::string shown(std::string_view s);

// Length of the well-formed UTF-8 sequence of two to four bytes at s[i]
// (shortest form, no surrogates, at most U+10FFFF), with its code point in
// *cp; 0 when none starts there.
size_t utf8_sequence(std::string_view s, size_t i, uint32_t* cp);
