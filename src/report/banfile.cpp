// The ban file ../pvban.cfg: for every distinct cheater a comment line and a
// ban command for the game server's console, in the order of first detection.
#include <string>
#include <string_view>

#include "report/report.h"
#include "run/run_state.h"

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool one_line(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

// A record is written only when its entry stays three lines and its command
// keeps exactly one argument.
bool writable(const cheater& c) {
  return is_digits(c.wonid) && one_line(c.datum) && one_line(c.nick) && one_line(c.logname);
}

// The server's console splits a line into commands at every ';', even inside
// a "//" comment, so a nick holding ';' could run a command of the player's
// choosing. The comment line therefore carries every ';' as ','.
void append_defused(std::string& out, std::string_view s) {
  for (char c : s) out += c == ';' ? ',' : c;
}

}  // namespace

std::string banfile_text() {
  std::string out;
  const cheater* c = start;
  for (int32_t i = 0; i < verschcheater && c != nullptr; ++i, c = c->next) {
    if (!writable(*c)) continue;
    out += "//";
    append_defused(out, c->datum);
    out += " - Nickname: ";
    append_defused(out, c->nick);
    out += " - Logname: ";
    append_defused(out, c->logname);
    out += "\nbanid 0.0 ";
    out += c->wonid;
    out += "\n\n";
  }
  return out;
}

bool banfile(std::string* grund) { return replace_file("../pvban.cfg", banfile_text(), grund); }
