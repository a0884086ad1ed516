// The ban file ../pvban.cfg: for every distinct cheater with a WON ID or a Steam
// ID a comment line and a ban command for the server, in the order of detection.
#include <string>
#include <string_view>

#include "io/replace_file.h"
#include "registry/playerid.h"
#include "registry/unbanlist.h"
#include "report/ausgaben.h"
#include "report/report.h"
#include "run/run_state.h"

namespace {

// The comment line is one line of C text to the server: a line break would end
// it, a NUL would end the whole file there and drop every later ban, and the
// server's console splits a line into commands at every ';', even inside a
// "//" comment. So control bytes become '?' and ';' becomes ','; nothing a
// player puts in a nick can keep a cheater out of the file.
void append_defused(std::string& out, std::string_view s) {
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7f ? '?' : c == ';' ? ',' : c;
  }
}

}  // namespace

std::vector<const cheater*> ungebannte_cheater() {
  std::vector<const cheater*> out;
  const cheater* c = start;
  for (int32_t i = 0; i < verschcheater && c != nullptr; ++i, c = c->next)
    if (!gueltige_id(c->wonid)) out.push_back(c);
  return out;
}

std::vector<const cheater*> entbannte_cheater() {
  std::vector<const cheater*> out;
  const cheater* c = start;
  for (int32_t i = 0; i < verschcheater && c != nullptr; ++i, c = c->next)
    if (gueltige_id(c->wonid) && entbannt(c->wonid)) out.push_back(c);
  return out;
}

std::string banfile_text() {
  std::string out;
  const cheater* c = start;
  for (int32_t i = 0; i < verschcheater && c != nullptr; ++i, c = c->next) {
    // Only an ID the server can ban: never an empty one, BOT, STEAM_ID_PENDING
    // or 0, which would ban every player the server could not identify; and
    // none that the operator has exempted.
    if (!gueltige_id(c->wonid) || entbannt(c->wonid)) continue;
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

std::vector<std::string> banfile_ids(std::string_view bytes) {
  std::vector<std::string> ids;
  constexpr std::string_view command = "banid 0.0 ";
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(command)) ids.emplace_back(line.substr(command.size()));
  }
  return ids;
}

bool banfile(std::string* grund) { return replace_file(pfad_banfile, banfile_text(), grund); }
