// The unban list ../pvunban.txt: IDs of players the operator exempts, left out
// of the ban file and the page's cheater table; every count stays that of the logs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The IDs in the bytes of an unban list, in file order: one a line as the page
// and the ban file show it. Empty lines and lines beginning with '#' hold none;
// blanks and tabs around the ID, one CR before the LF and a UTF-8 byte-order
// mark at the start of the file are no part of it. For the tests: the loader
// reads the entries with their line numbers (unbanlist_eintraege).
std::vector<std::string> unbanlist_parse(std::string_view bytes);

// An ID of the list with the number of its line (from 1).
struct unbaneintrag {
  int zeile = 0;
  std::string id;
};
// The IDs of unbanlist_parse(), each with its line number.
std::vector<unbaneintrag> unbanlist_eintraege(std::string_view bytes);

// The entries of the list that unbanlist_load() read last, in file order.
const std::vector<unbaneintrag>& unbanlist_gelesen();

// Reads ../pvunban.txt into the list; a missing file is an empty list. False
// when the file is there but cannot be read, with *grund saying why (the
// reason alone, as io/fehlergrund.h words it; the caller names the file): a
// ban file written without it would ban the exempted players again.
bool unbanlist_load(std::string* grund);

// Makes `ids` the list (for tests, and for the loader).
void unbanlist_set(const std::vector<std::string>& ids);

// The list's valid entries (WON IDs and Steam IDs), in list order, each text
// once: the ban file lifts each of them at its end.
const std::vector<std::string>& unbanlist_gueltig();

// True when the list exempts this ID: a WON ID listed as the same text, or a
// Steam account listed under any spelling (account_of). An entry that is
// neither exempts nobody.
bool entbannt(std::string_view id);

// Empties the list.
void unbanlist_reset();
