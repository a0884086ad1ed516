// The ban file ../pvban.cfg: for every distinct cheater with a WON ID or a Steam
// ID a comment line and a ban command for the server, in the order of detection.
#include <string>
#include <string_view>

#include "io/replace_file.h"
#include "io/text.h"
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
    out += c == ';' ? ',' : defused(c);
  }
}

// What the ban file makes of a record. Only an ID the server can ban goes in:
// never an empty one, BOT, STEAM_ID_PENDING or 0, which would ban every player
// the server could not identify; and none that the operator has exempted.
enum class bann { ja, ungueltig, entbannt };
bann bann_von(const cheater& c) {
  if (!gueltige_id(c.wonid)) return bann::ungueltig;
  return entbannt(c.wonid) ? bann::entbannt : bann::ja;
}

// The records the ban file makes `b` of, in list order.
std::vector<const cheater*> records_mit(bann b) {
  std::vector<const cheater*> out;
  for (const cheater* c : cheaterlist_records())
    if (bann_von(*c) == b) out.push_back(c);
  return out;
}

}  // namespace

std::vector<const cheater*> ungebannte_cheater() { return records_mit(bann::ungueltig); }

std::vector<const cheater*> entbannte_cheater() { return records_mit(bann::entbannt); }

std::string banfile_text() {
  std::string out;
  for (const cheater* c : records_mit(bann::ja)) {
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
  for (std::string_view line; next_line(&bytes, &line);)
    if (line.starts_with(command)) ids.emplace_back(line.substr(command.size()));
  return ids;
}

bool banfile(std::string* grund) { return replace_file(pfad_banfile, banfile_text(), grund); }
