// Cheater records and the cheater list: one record per distinct WON ID, in the
// order in which each WON ID is first met in the sweep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct cheater {
  std::string wonid;
  int64_t position;  // offset just after the "Secure:" word in its log
  std::string nick;
  std::string datum;
  std::string logname;
  cheater* next;

  cheater() : position(0), next(nullptr) {}
};

// True when a filled record holds this WON ID. Answered from an index kept
// beside the list, so the cost does not grow with the list.
bool woninlist(std::string_view id);

// Builds the record of the violation whose "Secure:" word ends at `position`
// in `log`, with `serverpos` from nextserverfind (0 when none was found).
// Appends it to the list unless its WON ID is listed already.
void securecopy(std::string_view log, int64_t position, const char* file, int64_t serverpos);

// The fields that the offset rules cut out of a violation line, as views into
// the log; pure, so tests call it on a literal string.
struct violation {
  std::string_view wonid;
  std::string_view nick;
  std::string_view datum;
  int64_t wonid_at;  // offset of the WON ID field's '<', or -1 when the walk failed
};
violation read_violation(std::string_view log, int64_t position, int64_t serverpos);

// Forgets every record (tests only): the list is one empty record again.
void cheaterlist_reset();
