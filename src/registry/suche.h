// The search of the bans, one rule for -suche and the ban list page's search
// box: a query names an account under any spelling, or else is a part of a
// row's text, letters folded to lower case (ASCII, Latin with diacritics,
// Greek, Cyrillic), nicks in UTF-8 or Latin-1 alike as the page shows them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The folding: each code point cp of von .. bis with (cp - von) divisible by
// schritt becomes cp + abstand. The page's script carries this table.
struct faltbereich {
  uint32_t von, bis;
  int32_t abstand;
  uint32_t schritt;
};
std::span<const faltbereich> faltbereiche();
uint32_t falten(uint32_t cp);

// The bytes as the pages show them (io/seitentext.h), folded, in UTF-8.
std::string such_text(std::string_view bytes);

// A query: the account it names (account_of's spellings, in any case), else
// its text folded; blanks around it are no part of it.
struct suchanfrage {
  uint64_t konto = 0;
  std::string text;
};
suchanfrage such_anfrage(std::string_view eingabe);

// The text of a ban that a query's text is searched in, as the page's script
// builds it from a row: the nick as the page shows it, the ID, a Steam
// account's other spellings, the server, each on its own line, folded.
std::string such_zeile(std::string_view nick, std::string_view id, std::string_view server);

// True when the query finds the ban of account `konto` (0: a WON ID) whose
// text (such_zeile, and what else is searched) is `text`.
bool such_treffer(const suchanfrage& q, uint64_t konto, std::string_view text);

// The table as the page's script declares it: "[[65,90,32,1],...]".
std::string faltbereiche_js();
