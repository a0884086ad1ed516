// Text rules shared by every reader and printer of outside bytes.
#include "io/text.h"

std::string shown(std::string_view s) {
  std::string out;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7f ? '?' : c;
  }
  return out;
}
