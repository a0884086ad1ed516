// Text rules shared by every reader and printer of outside bytes.
#include "io/text.h"

std::string shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) out += defused(c);
  return out;
}
