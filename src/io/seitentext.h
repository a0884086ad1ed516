// Outside bytes as the pages show them: a nick in UTF-8 or in Latin-1 is the
// same letters on the page, in its search and in -suche.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The code point the pages show for the bytes at s[i], and in *n how many
// bytes it takes: a well-formed UTF-8 sequence its code point, any other byte
// above ASCII what windows-1252 makes of it, ASCII itself. The control codes
// U+0080 to U+009F and the noncharacters, which no valid page holds, are
// U+FFFD.
uint32_t seiten_zeichen(std::string_view s, size_t i, size_t* n);

// Appends the code point `cp` in UTF-8.
void utf8_anhaengen(std::string& out, uint32_t cp);
// The text as UTF-8, each character as seiten_zeichen reads it.
std::string als_utf8(std::string_view s);

// A nick that the engine's 31-byte limit cut inside its last character:
// valid UTF-8 with a multi-byte character, then the start of one more that
// the limit cut off. The nick without that tail; any other nick as it is.
std::string_view nick_uncut(std::string_view nick);
