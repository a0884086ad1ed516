// The log scanner against a literal model of its stream rules: hand-made logs
// from the worked examples, then thousands of generated logs, compared field by field.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "list_shape.h"
#include "literal_model.h"
#include "loglines.h"
#include "registry/cheaterlist.h"
#include "registry/playerset.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/scanner.h"
#include "scan/simd.h"
#include "scan/sweep.h"
#include "serverdir.h"
#include "support/reference.h"

namespace {

using literal::outcome;
using literal::record;

// The names the logs of one case are scanned under, in sweep order.
const char* const lognames[] = {"L0726000.log", "L0726001.log", "L0726002.log", "L0727000.log"};

// A temporary directory that holds the model's copies of the logs.
class scratchdir {
public:
  scratchdir() : root_(make_temp_dir("pvmodel")) {}
  ~scratchdir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Each object removes its directory when it ends, so a copy would delete the logs under the
  // object it was copied from.
  scratchdir(const scratchdir&) = delete;
  scratchdir& operator=(const scratchdir&) = delete;

  const std::string& root() const { return root_; }

  // A file of the same name is overwritten, but files of other names stay: after a case with three
  // logs, a case with one still finds the second and third on disk. Callers either limit how many
  // logs they read or delete the leftovers first. The stream closes on return, so the bytes are
  // written out before a caller opens the path.
  std::string put(const std::string& name, const std::string& bytes) const {
    std::string path = root_ + "/" + name;
    // Binary mode keeps CR LF, NUL and non-ASCII bytes as given; the recorded positions are byte
    // offsets and would shift under any translation.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

private:
  std::string root_;
};

// One outcome runs through all the logs, so the count and the records carry over from log to log
// as they do in the scanner's run state. The log at index i goes under lognames[i], so a case may
// hold at most four logs. The files stay in `dir` afterwards, where run_securesearch and run_sweep
// read them.
outcome run_model(const scratchdir& dir, const std::vector<std::string>& logs, bool statistik) {
  outcome out;
  for (size_t i = 0; i < logs.size(); ++i)
    literal::securesearch(out, dir.put(lognames[i], logs[i]), lognames[i], statistik);
  return out;
}

// Leaves the run state as a fresh process has it, whatever a test did to it.
struct freshstate {
  // Tests declare this first, so the reset also happens when they return early on a mismatch.
  ~freshstate() { run_state_reset(); }
};

// scanlog takes its sink as a plain function without a context argument, so the target vector is
// reached through this pointer. It is non-null only while run_scanner is scanning.
std::vector<std::string>* sunk = nullptr;
// The text is copied because the view may point into the log buffer, which run_scanner frees after
// each log.
void sink(std::string_view id) { sunk->emplace_back(id); }

// Copies the filled records into `out` and tells in `fault` what is wrong with
// the list's shape (empty when it is sound).
void check_list(outcome* out, std::string* fault) {
  *fault = list_shape_fault();
  // The records are appended in list order, and the outcomes are compared with that order
  // included, so a right set of records in the wrong order counts as a mismatch.
  for (const cheater* c : cheaterlist_records())
    out->list.push_back({c->wonid, c->position, c->nick, c->datum, c->logname});
}

// Scans the logs with scanlog on a fresh list, watching the connection IDs
// through the sink; `fault` tells what is wrong with the list's shape.
outcome run_scanner(const std::vector<std::string>& logs, bool statistik, std::string* fault) {
  // The reset comes first and the setting after it, so the setting holds whatever the reset does
  // to the configuration. There is no further reset between the logs: a WON ID met in the first
  // log must still be known in the second.
  run_state_reset();
  pcfg->statistik = statistik;
  outcome out;
  // Points into the local outcome, so it has to be cleared again before this function returns.
  sunk = &out.ids;
  for (size_t i = 0; i < logs.size(); ++i) {
    // An exactly sized copy, so that a sanitizer build catches any read past the end.
    std::unique_ptr<char[]> bytes(new char[logs[i].size()]);
    std::copy(logs[i].begin(), logs[i].end(), bytes.get());
    // The view has the exact size and no NUL behind it, so the scanner must find the end of the
    // log by length alone.
    scanlog(std::string_view(bytes.get(), logs[i].size()), lognames[i], sink);
  }
  sunk = nullptr;
  out.anzahlcheater = anzahlcheater;

  check_list(&out, fault);
  return out;
}

// Scans the logs that run_model left in `dir` through securesearch, which
// reads each file and hands its connections to the player set.
outcome run_securesearch(const scratchdir& dir, size_t logcount, bool statistik,
                         std::string* fault) {
  // Unlike run_scanner this leaves out.ids empty, because no sink collects the texts here. The
  // caller compares the number of players instead, and reads it before the next reset.
  run_state_reset();
  pcfg->statistik = statistik;
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  // The logs are opened by their bare names relative to the working directory, so that the log
  // name in a record equals the one the model was given.
  std::filesystem::current_path(dir.root(), ec);
  outcome out;
  for (size_t i = 0; i < logcount; ++i) {
    int err = 0;
    // Faults are appended and the loop goes on, so one report names each log that failed. The
    // caller must pass in an empty text, or an older fault is reported again.
    if (!securesearch(lognames[i], &err)) *fault += std::string(lognames[i]) + " did not open; ";
    if (err != 0) *fault += std::string(lognames[i]) + " was not read whole; ";
  }
  // Goes back before the results are gathered, so nothing later in the test runs inside the
  // scratch directory.
  std::filesystem::current_path(here, ec);
  out.anzahlcheater = anzahlcheater;
  // check_list overwrites its fault text, so it gets a string of its own here; passing `fault`
  // directly would wipe the file errors gathered in the loop.
  std::string listfault;
  check_list(&out, &listfault);
  *fault += listfault;
  return out;
}

// The ID as the player set reads the text: leading whitespace, a sign, then
// decimal digits, saturated to the 32-bit range.
int64_t idvalue(const std::string& text) {
  // Text that does not start like a number gives 0, and digits end at the first other byte: "abc"
  // is 0, "12 34" is 12, "00123x" is 123 and " -5" is -5.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  // Only one sign is taken. In "+-5" the plus is skipped, the minus then stops the digits, and the
  // value is 0.
  bool minus = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int64_t v = 0;
  // The cap of 2^32 keeps v * 10 far inside 64 bits however long the text is, and it lies outside
  // the 32-bit range for either sign. For "99999999999" the tenth digit makes 9999999999, which is
  // cut to 4294967296; the eleventh is cut to the same, and the final clamp gives 2147483647, or
  // -2147483648 after a minus.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t{1} << 32);
  v = minus ? -v : v;
  return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// Distinct players among the ID texts: Steam accounts, and apart from them the
// WON-era numbers; an ID of 0 is no player.
int64_t players(const std::vector<std::string>& ids) {
  // Two sets, because an account and a WON-era number may have the same value and are still two
  // players. Within one set the value decides, not the text: "5" and "05" are one player, and so
  // are two numbers that both saturate.
  std::set<uint64_t> accounts;
  std::set<int64_t> numbers;
  for (const std::string& id : ids) {
    if (uint64_t a = literal::steam_account(id); a != 0)
      accounts.insert(a);
    else if (int64_t v = idvalue(id); v != 0)
      numbers.insert(v);
  }
  return static_cast<int64_t>(accounts.size() + numbers.size());
}

// The bytes as a C++ string literal, so that a failing case can be pasted into a test.
std::string escaped(const std::string& s) {
  std::string e = "\"";
  // Read as unsigned, so that bytes from 0x80 up fall through to the octal branch instead of
  // comparing as negative values where char is signed.
  for (unsigned char c : s) {
    if (c == '\n') {
      // Closes the literal and opens the next one on a new row; adjacent literals join again when
      // compiled, and each log line stands on its own row in the report.
      e += "\\n\"\n\"";
    } else if (c == '"' || c == '\\') {
      e += '\\';
      e += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      e += static_cast<char>(c);
    } else {
      char oct[8];
      // Three octal digits are the most such an escape can take, so a digit that follows in the
      // log is not swallowed: a NUL before '1' becomes \0001, which reads back as those two bytes.
      // A hex escape would run on into the digit.
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      e += oct;
    }
  }
  return e + "\"";
}

std::string describe(const outcome& o) {
  std::ostringstream s;
  s << "anzahlcheater " << o.anzahlcheater << ", " << o.list.size() << " records\n";
  for (const record& r : o.list)
    s << "  {wonid " << escaped(r.wonid) << ", position " << r.position << ", nick "
      << escaped(r.nick) << ", datum " << escaped(r.datum) << ", logname " << r.logname << "}\n";
  s << "  ids:";
  for (const std::string& id : o.ids) s << " " << escaped(id);
  return s.str();
}

std::string describe_logs(const std::vector<std::string>& logs) {
  std::string s;
  for (size_t i = 0; i < logs.size(); ++i)
    s += std::string(lognames[i]) + " (" + std::to_string(logs[i].size()) + " bytes):\n" +
         escaped(logs[i]) + "\n";
  return s;
}

// ---------------------------------------------------------------------------
// Hand-made logs with known results.

const std::string opening = "L 07/26/2002 - 12:00:00: Log file started\n";  // 42 bytes

// A log and what the scan of it must leave behind. `anzahlcheater` counts each violation, repeated
// ones and those without a record included, while `list` holds one record per WON ID, from its
// first violation. `ids` holds the texts handed over by connections, with repeats, and stays empty
// when `statistik` is off.
struct handcase {
  const char* what;
  std::vector<std::string> logs;
  bool statistik;
  int32_t anzahlcheater;
  std::vector<record> list;
  std::vector<std::string> ids;
};

// The position is the offset in the log of the byte after "Secure:". The word starts 25 bytes into
// its line and is 7 long, hence 32 for a violation that opens the file.
record rec(std::string wonid, std::streamoff position, std::string nick, std::string datum,
           std::string logname = lognames[0]) {
  return {std::move(wonid), position, std::move(nick), std::move(datum), std::move(logname)};
}

const std::string d1 = "07/26/2002 - 12:34:56";

// Positions are written as sums so that they can be checked by eye: the lengths of the lines
// before, then 32. The opening line has 42 bytes, the worked connection 57 and the worked
// violation 105, each with its line end, and a byte-order mark adds 3. Changing any text in a log
// shifts each position behind it.
std::vector<handcase> handcases() {
  const std::string v = worked_violation + "\n";
  const std::string k = worked_connection + "\n";
  return {
      {"worked violation", {v}, true, 1, {rec("345678", 32, "Nick", d1)}, {}},
      {"worked violation after a first line",
       {opening + v},
       true,
       1,
       {rec("345678", 42 + 32, "Nick", d1)},
       {}},
      {"worked violation with CR LF",
       {opening + worked_violation + "\r\n"},
       true,
       1,
       {rec("345678", 42 + 32, "Nick", d1)},
       {}},
      {"worked connection", {k}, true, 0, {}, {"345678"}},
      {"worked connection without final line end",
       {opening + worked_connection},
       true,
       0,
       {},
       {"345678"}},
      {"connection with CR LF", {worked_connection + "\r\n"}, true, 0, {}, {"345678"}},
      {"statistics off: connections are not handled",
       {k + v},
       false,
       1,
       {rec("345678", 57 + 32, "Nick", d1)},
       {}},
      {"one-digit WON ID",
       {"L 07/26/2002 - 12:30:01: \"Nick<12><5><>\" connected,\n"},
       true,
       0,
       {},
       {"5"}},
      {"empty ID group hands over an empty text",
       {"L 07/26/2002 - 12:30:01: \"Nick<12><><>\" connected,\n"},
       true,
       0,
       {},
       {""}},
      {"a team in the third group: the middle group is the ID",
       {"L 07/26/2002 - 12:30:01: \"Nick<12><345678><BLUE>\" connected,\n"},
       true,
       0,
       {},
       {"345678"}},
      {"chat naming connections adds no player",
       {"L 07/26/2002 - 12:30:01: \"Bob<3><111><>\" say \"<11>a connected, <22>a connected, "
        "\"x<1><33><>\" connected,\"\n"
        "L 07/26/2002 - 12:30:02: \"x<1><44><>\" connected,\n"},
       true,
       0,
       {},
       {"44"}},
      {"connection whose field's first >\" is not followed by the word",
       {"L 07/26/2002 - 12:30:01: \"a>\" b<1><55><>\" connected,\n"
        "L 07/26/2002 - 12:30:01: \"Nick<12><66><>\" connected, \"<1><77><>\" connected,\n"
        " 07/26/2002 - 12:30:01: \"Nick<12><88><>\" connected,\n"
        "L 07/26/2002 - 12:30:01:  \"Nick<12><99><>\" connected,\n"},
       true,
       0,
       {},
       {"66"}},
      {"connection word near the start: the backward walk fails, no ID",
       {"<1> connected,\n" + k},
       true,
       0,
       {},
       {"345678"}},
      {"connection field that the end of the file cuts hands no ID",
       {"x<12345678 connected,"},
       true,
       0,
       {},
       {}},
      {"connection walks stay on their line",
       {"L 07/26/2002 - 12:30:00: \"Old<11><222><>\"\nL 07/26/2002 - 12:30:01: connected,\n"
        "L 07/26/2002 - 12:30:02: \"Cut<12345678 connected,\n<444>\n" +
        k},
       true,
       0,
       {},
       {"345678"}},
      {"words that are not the connection word",
       {"L 07/26/2002 - 12:30:01: \"Nick<12><345678><>\" Connected, connected connected,x\n"},
       true,
       0,
       {},
       {}},
      {"same violation twice in one log", {v + v}, true, 2, {rec("345678", 32, "Nick", d1)}, {}},
      {"same violation in a later log keeps the first log name",
       {v, opening + v},
       true,
       2,
       {rec("345678", 32, "Nick", d1)},
       {}},
      {"two WON IDs, in order of first violation",
       {v +
        "L 07/26/2002 - 12:40:00: Secure: \"Other<3><0345678><>\" was caught by the cheat "
        "check on this game server.\n" +
        v},
       true,
       3,
       {rec("345678", 32, "Nick", d1), rec("0345678", 105 + 32, "Other", "07/26/2002 - 12:40:00")},
       {}},
      {"nick with blanks and angle brackets",
       {"L 07/26/2002 - 12:34:56: Secure: \"A <b> c<12><345678><>\" was caught by the cheat "
        "check on this game server.\n"},
       true,
       1,
       {rec("345678", 32, "A <b> c", d1)},
       {}},
      {"empty user-number field",
       {"L 07/26/2002 - 12:34:56: Secure: \"Nick<><345678><>\" was caught by the cheat check on "
        "this game server.\n"},
       true,
       1,
       {rec("345678", 32, "Nick", d1)},
       {}},
      {"no server word on their lines: counted, no records",
       {"L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught\n"
        "L 07/26/2002 - 12:34:57: Secure: \"Rick<13><345679><>\" was caught\n"},
       true,
       2,
       {},
       {}},
      {"Secure: as the last word without a final line end",
       {opening + "L 07/26/2002 - 12:34:56: Secure:"},
       true,
       1,
       {},
       {}},
      {"status line before a real violation: the real cheater is listed",
       {"L 07/26/2002 - 12:00:00: Secure: secure mode is activated.\n" + v},
       true,
       2,
       {rec("345678", 59 + 32, "Nick", d1)},
       {}},
      {"line cut off by a crash before a real violation",
       {"L 07/26/2002 - 12:00:00: Secure: \"Cut<7><999\n" + v},
       true,
       2,
       {rec("345678", 45 + 32, "Nick", d1)},
       {}},
      {"WON ID field that its line does not close",
       {"L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678 was caught by the cheat check on "
        "this game server.\n"},
       true,
       1,
       {},
       {}},
      {"chat forgery is no violation",
       {"L 07/26/2002 - 12:40:00: \"Bob<3><111><>\" say \"Secure: \"Nick<12><345678><>\" was "
        "caught by the cheat check on this game server.\"\n"},
       true,
       0,
       {},
       {}},
      {"Secure: at the report place of a line that does not begin with L",
       {"X 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the cheat check "
        "on this game server.\n"},
       true,
       0,
       {},
       {}},
      {"Secure: one byte off the report place",
       {"L 07/26/2002 - 12:34:56:  Secure: \"Nick<12><345678><>\" was caught by the cheat check "
        "on this game server.\n"},
       true,
       0,
       {},
       {}},
      {"line break inside the first 25 bytes",
       {"L 07/26/2002\n - 12:34:5: Secure: \"Nick<12><345678><>\" was caught by the cheat check "
        "on this game server.\n"},
       true,
       0,
       {},
       {}},
      {"byte-order mark at the start of any line",
       {"\xef\xbb\xbf" + v + "\xef\xbb\xbf" + v},
       true,
       2,
       {rec("345678", 3 + 32, "Nick", d1)},
       {}},
      {"byte-order mark after a line end; a cut or doubled mark is none",
       {opening + "\xef\xbb\xbf" + v, "\xef\xbb" + v, "\xef\xbb\xbf\xef\xbb\xbf" + v},
       true,
       1,
       {rec("345678", 42 + 3 + 32, "Nick", d1)},
       {}},
      {"NUL runs of a rotation at the start and after a line end, then a mark",
       {std::string(5, '\0') + v,
        opening + std::string(9, '\0') + "\xef\xbb\xbf" + k +
            "L 07/26/2002 - 12:40:00: Secure: \"Zed<3><111><>\" was caught by the cheat check on "
            "this game server.\n" +
            std::string(3, '\0')},
       true,
       2,
       {rec("345678", 5 + 32, "Nick", d1),
        rec("111", 42 + 9 + 3 + 57 + 32, "Zed", "07/26/2002 - 12:40:00", lognames[1])},
       {"345678"}},
      {"a NUL inside a line changes nothing; a mark before NULs is none",
       {std::string("L 07/26/2002 - 12:34:56: Secure: \"Ni") + '\0' +
        "k<12><345678><>\" was caught by the cheat check on this game server.\n" +
        std::string("\xef\xbb\xbf\0", 4) + v},
       true,
       1,
       {rec("345678", 32, std::string("Ni\0k", 4), d1)},
       {}},
      {"fields from the player field's structure: short IDs, (code, a team",
       {"L 07/26/2002 - 12:34:56: Secure: \"Kurz<12><54321><>\" was caught by the cheat check on "
        "this game (code 7)\n"
        "L 07/26/2002 - 12:34:57: Secure: \"Ku<rz<13><54322><>\" was caught by the cheat check "
        "on this game (code 7)\n"
        "L 07/26/2002 - 12:34:58: Secure: \"a<x<4711815>c<14><5><>\" was caught by the cheat "
        "check on this game server.\n"
        "L 07/26/2002 - 12:34:59: Secure: \"Cee<15><77><CT>\" was caught by the cheat check on "
        "this game server.\n"},
       true,
       4,
       {rec("54321", 32, "Kurz", d1), rec("54322", 105 + 32, "Ku<rz", "07/26/2002 - 12:34:57"),
        rec("5", 105 + 106 + 32, "a<x<4711815>c", "07/26/2002 - 12:34:58"),
        rec("77", 105 + 106 + 109 + 32, "Cee", "07/26/2002 - 12:34:59")},
       {}},
      {"a player field without the shape: counted, no record",
       {"L 07/26/2002 - 12:34:56: Secure: \"Nick<12><3<4><>\" was caught by the cheat check on "
        "this game server.\n"
        "L 07/26/2002 - 12:34:56: Secure: \"Nick<12> <34><>\" was caught by the cheat check on "
        "this game server.\n"
        "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><34><> \" was caught by the cheat check on "
        "this game server.\n"
        "L 07/26/2002 - 12:34:56: Secure: \"Nick<34><>\" was caught by the cheat check on "
        "this game server.\n"},
       true,
       4,
       {},
       {}},
      {"Steam-era lines",
       {"L 08/05/2013 - 20:50:01: \"Blah<8><STEAM_0:1:2345678><>\" connected, address "
        "\"10.0.0.9:27005\"\n"
        "L 08/05/2013 - 20:51:40: Secure: \"Blah<8><STEAM_0:1:2345678><>\" was detected "
        "cheating and dropped from the server.\n"
        "L 08/05/2013 - 20:51:41: \"B<9><STEAM_ID_PENDING><>\" connected,\n"},
       true,
       1,
       {rec("STEAM_0:1:2345678", 92 + 25 + 7, "Blah", "08/05/2013 - 20:51:40")},
       {"STEAM_0:1:2345678", "STEAM_ID_PENDING"}},
      {"words that only look like Secure:",
       {"L 07/26/2002 - 12:34:56: Secure:x \"Nick<12><345678><>\" server.\n"
        "L 07/26/2002 - 12:34:56: secure: \"Nick<12><345678><>\" server.\n"},
       true,
       0,
       {},
       {}},
  };
}

std::string show(const handcase& c) { return std::string(c.what) + "\n" + describe_logs(c.logs); }

outcome expected(const handcase& c) { return {c.anzahlcheater, c.list, c.ids}; }

// The model has to pass the hand-made cases itself, since the tests on generated logs take its
// answers as the truth.
TEST(scan_literal_model, hand_made_logs) {
  scratchdir dir;
  for (const handcase& c : handcases()) {
    outcome got = run_model(dir, c.logs, c.statistik);
    // EXPECT rather than ASSERT, so one wrong case does not hide the results of those after it.
    EXPECT_EQ(got, expected(c)) << show(c) << "model:    " << describe(got)
                                << "\nexpected: " << describe(expected(c));
  }
}

// Calls the server word search on its own, with the model reading a file and the scanner taking
// the bytes. A disagreement shows up here as a plain offset, where in a whole scan it could only
// be inferred from the records.
TEST(scan_literal_model, server_word_offsets_agree_with_scanner) {
  scratchdir dir;
  // `position` is where the violation's "Secure:" ends, and the search starts 50 bytes after it.
  // `r` is the offset just past "server.", or that of the '(' of "(code", and 0 when nothing is
  // found.
  struct servercase {
    std::string log;
    std::streamoff position;
    std::streamoff r;
  };
  // These 44 bytes follow a line start of 53, so the text added after them begins at offset 97. In
  // the case that ends in "(codex server." the words passed over fill 40 bytes, and the real one
  // ends at 97 + 40 + 7 = 144.
  const std::string tail = " was caught by the cheat check on this game ";
  // With position 32 the search starts at 82, well inside the tail. The cases with 78 filler bytes
  // use position 30, so it starts at 80, just past the "xx": "server." then ends at 87 and "(code"
  // begins at 80. In "short" the start lies beyond the end of the file, which gives 0.
  const servercase cases[] = {
      {worked_violation + "\n", 32, 104},
      {worked_violation, 32, 104},  // "server." ends the file
      // "(code" gives the offset of its '('.
      {"L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\"" + tail + "(code 7)\n", 32, 97},
      // Near misses are passed over; the search ends with the line.
      {"L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\"" + tail +
           "xserver. server server.x Server. (codex\nL 07/26/2002 - 12:34:57: a server.\n",
       32, 0},
      {"L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\"" + tail +
           "xserver. server server.x Server. (codex server.\r\n",
       32, 144},
      {"L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\"" + tail + "server\n", 32, 0},
      // A word cut by the start of the search counts by its tail.
      {std::string(78, 'a') + "xxserver. z", 30, 87},
      {std::string(78, 'a') + "xx(code", 30, 80},  // "(code" ends the file
      {"short", 0, 0},
  };
  for (const servercase& c : cases) {
    std::string path = dir.put("L0726000.log", c.log);
    EXPECT_EQ(literal::nextserverfind(path, c.position), c.r) << "model " << escaped(c.log);
    EXPECT_EQ(nextserverfind(c.log, c.position), c.r) << "scanner " << escaped(c.log);
  }
}

// Same table as for the model, so both sides are tied to results worked out by hand and not only
// to each other.
TEST(scan_model, hand_made_logs) {
  freshstate restore;
  for (const handcase& c : handcases()) {
    std::string fault;
    outcome got = run_scanner(c.logs, c.statistik, &fault);
    EXPECT_EQ(fault, "") << show(c);
    EXPECT_EQ(got, expected(c)) << show(c) << "scanner:  " << describe(got)
                                << "\nexpected: " << describe(expected(c));
  }
}

// ---------------------------------------------------------------------------
// Generated logs: server-shaped lines, cut and spoilt, mixed with noise.

class loggen {
public:
  // Every other pair of seeds writes Steam-era logs: most IDs are Steam IDs, and some
  // logs begin with a UTF-8 byte-order mark.
  explicit loggen(uint64_t seed) : rng_(seed), steam_(seed / 2 % 2 == 1) {}

  // Gives one to three logs, within the four names there are. Call it once per object: a second
  // call goes on from the advanced random state and gives other logs than the seed stands for.
  std::vector<std::string> logs() {
    std::vector<std::string> out(1 + below(3));
    for (std::string& log : out) log = onelog();
    return out;
  }

private:
  // All choices are drawn from this one generator, so adding, removing or reordering a draw
  // changes everything a seed produces after it. The distribution's algorithm is up to the
  // standard library, and the order of draws within one expression up to the compiler, so a seed
  // is sure to replay only with the same build.
  std::mt19937_64 rng_;
  // True for seeds 2, 3, 6, 7, 10, 11 and so on. A seed divisible by 4 therefore writes WON-era
  // logs.
  bool steam_;
  // Shared by all the logs of the case, so an ID can come back in a later log as well as in the
  // same one.
  std::vector<std::string> wonpool_;  // WON IDs met so far in the case, so duplicates occur

  // Gives 0 to n - 1. `n` must not be 0: n - 1 would wrap round to the largest size_t and the
  // result would be useless as an index.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
  // The length is deduced from the array, for named tables and for braced lists written in the
  // call alike, so entries can be added without changing a count.
  template <size_t N> std::string any(const char* const (&list)[N]) { return list[below(N)]; }

  // Leading zeros can occur, and n = 0 gives an empty text.
  std::string digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }

  // One byte of the noise alphabet: word characters, every kind of
  // whitespace, the field characters, NUL and non-ASCII bytes.
  char noisebyte() {
    // The angle brackets and the quote stand in the list twice and so come up twice as often as
    // the others. The size less one leaves out the terminating NUL, which has a case of its own
    // above with a tenth of the draws.
    static const char alphabet[] = "abcSvx019 \t\n\v\f\r<<>>\"\":.,(";
    switch (below(10)) {
      case 0: return '\0';
      case 1: return static_cast<char>(0x80 + below(128));
      default: return alphabet[below(sizeof alphabet - 1)];
    }
  }

  std::string noise(size_t n) {
    // Whole words that the scanner looks for, near misses of them and bits of field ends; single
    // random bytes would almost never spell one.
    static const char* const pieces[] = {"Secure:",
                                         "connected,",
                                         "server.",
                                         "(code",
                                         "xserver.",
                                         "Secure: ",
                                         " connected,",
                                         " server.",
                                         "L ",
                                         "\n",
                                         ">\" ",
                                         "><>\" ",
                                         "<1><2><>\" connected,",
                                         "<CT>\" "};
    std::string s;
    // `n` is a lower bound, not the length: a piece is appended whole, so the result may be a few
    // bytes longer. Only n = 0 gives an empty text.
    while (s.size() < n) {
      if (chance(15))
        s += any(pieces);
      else
        s += noisebyte();
    }
    return s;
  }

  std::string datum() {
    char buf[32];
    // Gives 21 bytes, as in "07/26/2002 - 12:34:56". With "L " before and ": " after it, the next
    // word starts at offset 25, the report place. The day is drawn without regard to the month, so
    // 02/31 occurs.
    std::snprintf(buf, sizeof buf, "%02zu/%02zu/2002 - %02zu:%02zu:%02zu", 1 + below(12),
                  1 + below(31), below(24), below(60), below(60));
    std::string d = buf;
    if (chance(5)) {
      for (char& c : d) {  // same length, so the report place is kept
        // A line break is replaced by 'x', as it would end the line and move the report place
        // after all.
        char n = noisebyte();
        if (chance(30)) c = n == '\n' ? 'x' : n;
      }
    } else if (chance(3)) {
      // The word after the date now starts at 4 plus this length, which is off the report place
      // unless the noise happens to be 21 bytes long. Line breaks are left in here.
      d = noise(below(30));  // any length
    }
    return d;
  }

  // The fixed nicks hold the marks that the field search depends on: brackets, quotes, the
  // searched words, and "<12><345678><>", which looks like a complete set of fields inside the
  // nick. None holds a line break, and random ones get '_' in its place, so a nick by itself does
  // not split its line.
  std::string nick() {
    static const char* const odd[] = {"Nick",
                                      "",
                                      "Player One",
                                      "a<b",
                                      "x>y",
                                      "<<",
                                      ">>",
                                      "\"Q\"",
                                      "Secure:",
                                      "Secure: x",
                                      "connected,",
                                      "server.",
                                      "(code",
                                      "\t",
                                      " ",
                                      "\xc3\xa4rger",
                                      "[TAG] Very Long Nick Name",
                                      "<12><345678><>",
                                      "a\"b",
                                      "\xff\xfe"};
    if (chance(70)) return any(odd);
    std::string s;
    size_t n = below(20);
    for (size_t i = 0; i < n; ++i) {
      char c = noisebyte();
      s += c == '\n' ? '_' : c;
    }
    return s;
  }

  // Covers the edges of both readings of an ID. As text, "0345678" and "345678" are two cheaters
  // with a record each; as a number they are one player.
  std::string idtext() {
    if (steam_ && chance(70)) return steamid();
    switch (below(10)) {
      case 0: return "";
      case 1: return digits(1);
      case 2: return "0" + digits(below(8));
      // Ten to thirteen digits, enough to pass 2147483647 and reach the saturation that idvalue
      // models.
      case 3: return digits(10 + below(4));
      // A sign, no digits, digits that break off, and brackets that spoil the shape of the player
      // field.
      case 4: return any({"-5", "abc", "12 34", "00123x", "<>", "9>"});
      default: return digits(2 + below(8));
    }
  }

  // Steam IDs of every universe, near the bounds of the account number, and
  // the texts that only look like one.
  std::string steamid() {
    const std::string head = "STEAM_" + std::to_string(below(7)) + ":" + (chance(50) ? "1" : "0");
    switch (below(8)) {
      case 0: return any({"STEAM_ID_PENDING", "STEAM_ID_LAN", "VALVE_ID_LAN", "BOT", "HLTV"});
      // The account number is twice the last number plus the middle one, so 2147483647 with a
      // middle 1 gives 4294967295, the largest that 32 bits hold, and 2147483648 is one too many.
      // A middle 0 with "0" gives account 0.
      case 1: return head + ":" + any({"0", "2147483647", "2147483648", "0005", "99999999999"});
      // The empty choice leaves a well-formed ID; the others put something after the number.
      case 2: return head + ":" + digits(1 + below(3)) + any({"x", " ", ":1", ""});
      case 3: return head + any({":", "", ":-1", "::5"});
      default: return head + ":" + digits(1 + below(9));
    }
  }

  // Two in five draws repeat an earlier ID once there is one, which is what brings up second
  // violations and returning players. A repeated ID is not stored again, but equal texts drawn
  // afresh are.
  std::string wonid() {
    if (!wonpool_.empty() && chance(40)) return wonpool_[below(wonpool_.size())];
    std::string id = idtext();
    wonpool_.push_back(id);
    return id;
  }

  // The player field after the opening quote: nick, user number, WON ID, team.
  std::string player() {
    // One time in ten the user number is shaped like a WON ID, so a scan that picks the wrong
    // group returns a believable but different ID.
    std::string uid = chance(90) ? digits(1 + below(3)) : idtext();
    std::string third = chance(75) ? "" : any({"BLUE", "TERRORIST", "CT", "1", "<", "x y"});
    std::string p = nick();
    // Four of the twelve cases break the three-group shape. The quotes on both sides are left to
    // the callers.
    switch (below(12)) {
      case 0: return p + "<" + wonid() + "><" + third + ">";                 // no user number
      case 1: return p + "<" + uid + "><" + wonid() + ">";                   // no third field
      case 2: return p + "<" + uid + "><" + wonid();                         // cut field
      case 3: return p + "<" + uid + "><" + wonid() + "><><" + third + ">";  // extra field
      default: return p + "<" + uid + "><" + wonid() + "><" + third + ">";
    }
  }

  std::string violation() {
    std::string line = "L " + datum() + ": Secure: \"" + player() + "\"";
    // Three in eight lines are complete, and the rest vary how the server word ends the line or
    // leave it out. The line end is added by onelog, not here.
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
        return line + (steam_ ? " was detected cheating and dropped from the server."
                              : " was caught by the cheat check on this game server.");
      case 3: return line + " failed the check " + any({"(code 12)", "(code", "x(code", "(code)"});
      case 4: return line;  // the server word, if any, comes on a later line
      default: {
        // Real server words among near misses. A line may get several of them, one or none, so
        // both the choice of the first valid word and the stop at the line's end are put to the
        // test.
        static const char* const words[] = {
            "was",      "caught",    "by",    "the",    "cheat",  "check",   "on",
            "this",     "game",      "a",     "xx",     "server", "Server.", "server.x",
            "xserver.", "server.",   "(code", "(codex", "x(code", "code",    "bad",
            "file",     "\"model\"", "<1>",   "<"};
        size_t n = below(16);
        for (size_t i = 0; i < n; ++i) line += any({" ", " ", "  ", "\t"}) + any(words);
        return line;
      }
    }
  }

  std::string connection() {
    std::string line = "L " + datum() + ": \"" + player() + "\" connected,";
    // Text after the connection word, so the word is not met only at the end of a line.
    if (chance(30)) line += " address \"10.0.0." + digits(1 + below(3)) + ":27005\"";
    return line;
  }

  // Puts the searched words where a player or a damaged line could bring them. Whether one of them
  // counts is left to the model, so nothing is assumed here.
  std::string forgery() {
    static const char* const said[] = {
        "Secure: \"Fake<1><999><>\" was caught by the cheat check on this game server.",
        "Secure:", "connected,", "x connected,", "Secure: server."};
    // Either the words stand inside a chat message, or the line start is altered. With a regular
    // 21-byte date "X " and "L\t" keep the next word at offset 25, "L  " moves it to 26 and the
    // empty start to 23.
    std::string head = chance(50) ? "L " + datum() + ": \"" + player() + "\" say \""
                                  : any({"X ", "L  ", "", "L\t"}) + datum() + ": ";
    return head + any(said) + (chance(50) ? "\"" : "");
  }

  // Lines that are neither violation nor connection. One contains "server.", which must not serve
  // a violation on an earlier line that lacks the word.
  std::string otherline() {
    static const char* const text[] = {
        "Log file started (file \"logs/L0726000.log\") (game \"cstrike\")",
        "World triggered \"Round_Start\"",
        "Server say \"server.\"",
        "\"Nick<2><111><TERRORIST>\" triggered \"Begin_Bomb_Defuse\"",
        "Server cvars end",
        "Loading map \"de_dust\""};
    return "L " + datum() + ": " + any(text);
  }

  std::string line() {
    std::string l;
    // Of twenty draws six are violations, five connections, two forgeries, two other lines, one a
    // short connection and four pure noise.
    switch (below(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: l = violation(); break;
      case 6:
      case 7:
      case 8:
      case 9:
      case 10: l = connection(); break;
      case 11:
      case 12: l = forgery(); break;
      case 13:
      case 14: l = otherline(); break;
      case 15: l = noise(below(20)) + " connected,"; break;  // short connection lines
      default: l = noise(below(90)); break;
    }
    // The new length runs from 0 to the present one, so the line may vanish or stay whole but does
    // not grow. With an empty line the + 1 keeps the argument of below() above 0.
    if (chance(12)) l.resize(below(l.size() + 1));  // cut anywhere
    if (chance(5))
      for (size_t n = 1 + below(3); n > 0 && !l.empty(); --n) l[below(l.size())] = noisebyte();
    return l;
  }

  std::string onelog() {
    // Mostly up to 29 lines, with nearly a third of the logs at 0 to 3, where the start and the
    // end of the file lie close together. About one log in 140 may have up to 399 lines. With 0
    // lines the log can stay empty.
    size_t lines = chance(30) ? below(4) : chance(1) ? below(400) : below(30);
    std::string log = steam_ && chance(30) ? "\xef\xbb\xbf" : "";
    for (size_t i = 0; i < lines; ++i) {
      // The hole a copy-and-truncate rotation leaves, and a log appended whole.
      if (chance(4)) log += std::string(1 + below(8), '\0');
      // Comes after the NUL run, in the order in which a mark still counts; a mark from the
      // previous log line's end is not involved.
      if (chance(3)) log += "\xef\xbb\xbf";
      log += line();
      // Three lines in twenty end in CR LF and one has no end at all, so the next line's "L "
      // falls in the middle of a line and what follows is no longer at its report place.
      switch (below(20)) {
        case 0:
        case 1:
        case 2: log += "\r\n"; break;
        case 3: break;  // runs on into the next line
        default: log += "\n"; break;
      }
    }
    // The first three endings add a line without a line end, so the file's last byte belongs to a
    // word or field that the scanner must not read past.
    switch (below(10)) {  // how the file ends
      case 0: log += "L " + datum() + ": Secure:"; break;
      case 1: log += connection(); break;
      case 2: log += violation(); break;
      case 3:
        // Only the '\n' goes; after CR LF the '\r' stays as the last byte.
        if (!log.empty() && log.back() == '\n') log.pop_back();
        break;
      default: break;
    }
    return log;
  }
};

// A violation line whose server search, from P + 50, starts one byte into `word`.
std::string cut_by_search_start(const std::string& player, const std::string& word) {
  std::string line = "L 07/26/2002 - 12:34:57: Secure: \"" + player + "\" ";
  // "Secure:" ends at 32 and the search starts at 82, so the word must start at 81 with a blank
  // before it. For "B<2><222><>" the line is 47 bytes long here: 33 times 'a' fills it to 80, the
  // blank stands at 80, the 'x' at 81, and the search begins at the 's' of "server.". A player
  // longer than 44 bytes would make the count wrap below zero.
  line += std::string(32 + 50 - 1 - line.size() - 1, 'a') + " " + word;
  // A proper server word further on, so a search that passes over the cut word still finds
  // something, but at another offset.
  return line + " and later the game server.\n";
}

// Logs that reach the rarer paths on purpose: a violation whose search starts
// inside "xserver." or "x(code" takes the word's tail, after a violation whose
// own line holds no server word and that a later line's word must not serve.
TEST(scan_model, matches_literal_model_on_targeted_logs) {
  freshstate restore;
  const std::string early = "L 07/26/2002 - 12:34:56: Secure: \"A<1><111><>\" was caught\n";
  // The last two logs are cut right behind the word: it starts at 81, so 89 bytes end after the 8
  // of "xserver." and 88 after the 7 of "xx(code". The end of the file then has to serve as the
  // end of the word.
  const std::vector<std::vector<std::string>> cases = {
      {early + cut_by_search_start("B<2><222><>", "xserver.")},
      {early + cut_by_search_start("B<2><222><>", "x(code")},
      {early + cut_by_search_start("B<2><222><>", "xserver.") + early +
       cut_by_search_start("C<3><333><>", "x(code") + worked_violation},
      {opening + cut_by_search_start("B<2><222><>", "xserver.").substr(0, 89)},
      {opening + cut_by_search_start("B<2><222><>", "xx(code").substr(0, 88)},
  };
  scratchdir dir;
  for (const std::vector<std::string>& logs : cases) {
    outcome want = run_model(dir, logs, true);
    std::string fault;
    outcome got = run_scanner(logs, true, &fault);
    EXPECT_EQ(fault, "") << describe_logs(logs);
    EXPECT_EQ(got, want) << describe_logs(logs) << "model:   " << describe(want)
                         << "\nscanner: " << describe(got);
  }
}

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  // An unset or empty variable gives the fallback. Base 0 also takes hex with 0x and octal with a
  // leading 0, so "010" means 8; text that is no number gives 0.
  return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

// PV_MODEL_SEED picks the first case seed, PV_MODEL_CASES the number of cases;
// a failing case is replayed with its own seed and PV_MODEL_CASES=1.
TEST(scan_model, matches_literal_model_on_generated_logs) {
  freshstate restore;
  const uint64_t first = env_number("PV_MODEL_SEED", 20020726);
  const uint64_t count = env_number("PV_MODEL_CASES", 3000);
  scratchdir dir;
  uint64_t violations = 0, records = 0, ids = 0, steam_ids = 0;
  // The cases take turns at the 64-, 32- and 16-byte candidate searches, as far
  // as this machine has them.
  const bool avx512 = scan_avx512, avx2 = scan_avx2;
  // Puts the search switches back on each way out, early returns included, so that tests run later
  // use what the machine offers.
  struct restore_search {
    bool v512, v2;
    ~restore_search() {
      scan_avx512 = v512;
      scan_avx2 = v2;
    }
  } restore_search{avx512, avx2};
  for (uint64_t seed = first; seed < first + count; ++seed) {
    // Seeds divisible by 3 leave both switches as the machine has them, a remainder of 1 turns the
    // 64-byte search off, and a remainder of 2 turns both off. A switch is never turned on where
    // it was off at the start. The remainder depends on the seed alone, so a replay uses the same
    // search.
    scan_avx512 = avx512 && seed % 3 == 0;
    scan_avx2 = avx2 && seed % 3 != 2;
    loggen gen(seed);
    std::vector<std::string> logs = gen.logs();
    // One case in eight runs without statistics, where connections must leave no trace.
    bool statistik = seed % 8 != 0;
    outcome want = run_model(dir, logs, statistik);
    std::string fault;
    outcome got = run_scanner(logs, statistik, &fault);
    // The totals come from the model, so they tell what the generator produced and not what the
    // scanner made of it.
    violations += static_cast<uint64_t>(want.anzahlcheater);
    records += want.list.size();
    ids += want.ids.size();
    for (const std::string& id : want.ids) steam_ids += literal::steam_account(id) != 0;
    std::string replay =
        "case seed " + std::to_string(seed) + " (replay: PV_MODEL_SEED=" + std::to_string(seed) +
        " PV_MODEL_CASES=1), statistik " + std::to_string(statistik) + "\n" + describe_logs(logs);
    // The first mismatch ends the test: a single fault tends to repeat over many seeds, and one
    // replay text is enough to work with.
    if (got != want || !fault.empty()) {
      ADD_FAILURE() << replay << "model:   " << describe(want) << "\nscanner: " << describe(got)
                    << "\n"
                    << fault;
      return;
    }
    // Read from the files, with the connections going to the player set.
    outcome fromfiles = run_securesearch(dir, logs.size(), statistik, &fault);
    // Counted before the next line empties the texts. The player set keeps no texts to compare, so
    // from here on the number stands for them.
    int64_t want_players = players(want.ids);
    want.ids.clear();
    // gefundeneWonID still holds what run_securesearch left; the next reset would lose it, so
    // nothing that resets may come between.
    if (fromfiles != want || gefundeneWonID != want_players || !fault.empty()) {
      ADD_FAILURE() << replay << "model:        " << describe(want) << "\n  players "
                    << want_players << "\nsecuresearch: " << describe(fromfiles) << "\n  players "
                    << gefundeneWonID << "\n"
                    << fault;
      return;
    }
  }
  // The generator must reach the interesting paths, or the comparison proves
  // little (a replay of a few cases is exempt).
  if (count >= 1000) {
    // At the default of 3000 cases this asks for more than 3000 violations, 1500 records, 3000
    // connection IDs and 1500 Steam IDs. A change to the generator's odds that starves one of
    // these paths fails here instead of passing with nothing tested.
    EXPECT_GT(violations, count);
    EXPECT_GT(records, count / 2);
    EXPECT_GT(ids, count);
    EXPECT_GT(steam_ids, count / 2);
  }
  std::printf(
      "compared %llu cases: %llu violations, %llu records, %llu connection IDs (%llu Steam IDs)\n",
      static_cast<unsigned long long>(count), static_cast<unsigned long long>(violations),
      static_cast<unsigned long long>(records), static_cast<unsigned long long>(ids),
      static_cast<unsigned long long>(steam_ids));
}

// Sweeps `dir` in-process with PELLMORVANE_THREADS at `threads`, from a fresh
// run state; the console text of the sweep goes to `console`.
outcome run_sweep(const scratchdir& dir, bool statistik, bool debug, int threads,
                  std::string* console, std::string* fault) {
  // As in run_securesearch, out.ids stays empty and the caller has to read gefundeneWonID before
  // the next run.
  run_state_reset();
  pcfg->statistik = statistik;
  pcfg->debug = debug;
  // Has to be in place before logcheck is called, and replaces a value the tester's own
  // environment may hold.
  setenv("PELLMORVANE_THREADS", std::to_string(threads).c_str(), 1);
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  std::filesystem::current_path(dir.root(), ec);
  std::ostringstream text;
  // Catches what is written through std::cout, debug texts included. The old buffer must be back
  // before `text` goes out of scope, or std::cout would write into a destroyed object.
  std::streambuf* cout_was = std::cout.rdbuf(text.rdbuf());
  logcheck();
  std::cout.rdbuf(cout_was);
  std::filesystem::current_path(here, ec);
  unsetenv("PELLMORVANE_THREADS");
  *console = text.str();
  outcome out;
  out.anzahlcheater = anzahlcheater;
  check_list(&out, fault);
  return out;
}

// The whole sweep against the model, with one thread and with eight: the same
// records, count and players as the model, and the same console text, debug
// texts included.
TEST(scan_model, sweep_with_one_and_eight_threads_matches_literal_model) {
  freshstate restore;
  const uint64_t first = env_number("PV_MODEL_SEED", 19990401);
  // The same two variables steer the other generated test, so a replay should also select the test
  // by name. Each case here sweeps twice, and the default number is much lower.
  const uint64_t count = env_number("PV_MODEL_CASES", 150);
  scratchdir dir;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    loggen gen(seed);
    const std::vector<std::string> logs = gen.logs();
    const bool statistik = seed % 8 != 0;
    // Each case with statistics off is also a debug case, as a seed divisible by 8 is divisible by
    // 4.
    const bool debug = seed % 4 == 0;
    // The sweep looks for logs in the directory by itself and is not told how many there are, so a
    // log left by the previous case would be counted in. Removing a name that does not exist is no
    // error.
    for (const char* name : lognames) std::filesystem::remove(dir.root() + "/" + name);
    outcome want = run_model(dir, logs, statistik);
    const int64_t want_players = players(want.ids);
    want.ids.clear();
    const std::string replay = "case seed " + std::to_string(seed) +
                               " (replay: PV_MODEL_SEED=" + std::to_string(seed) +
                               " PV_MODEL_CASES=1)\n" + describe_logs(logs);
    std::string one_text, fault;
    const outcome one = run_sweep(dir, statistik, debug, 1, &one_text, &fault);
    // Saved now, because the second sweep starts with a reset that clears it.
    const int64_t one_players = gefundeneWonID;
    if (one != want || one_players != want_players || !fault.empty()) {
      ADD_FAILURE() << replay << "model: " << describe(want) << "\n  players " << want_players
                    << "\nsweep: " << describe(one) << "\n  players " << one_players << "\n"
                    << fault;
      return;
    }
    std::string eight_text;
    const outcome eight = run_sweep(dir, statistik, debug, 8, &eight_text, &fault);
    // Compared with the one-thread sweep, which has just been found equal to the model, so the
    // model holds for this one too. The console text has no counterpart in the model; that it is
    // the same for both thread counts is what is checked, so output in an order that depends on
    // thread timing fails.
    if (eight != one || gefundeneWonID != one_players || eight_text != one_text || !fault.empty()) {
      ADD_FAILURE() << replay << "one thread: " << describe(one) << "\n"
                    << one_text << "\neight threads: " << describe(eight) << "\n"
                    << eight_text << "\n"
                    << fault;
      return;
    }
  }
}

}  // namespace
