// Fuzz target of the two argument passes: the bytes, split at NUL, are the
// arguments; each lives in an allocation of its exact size, as does the vector.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/text.h"
#include "run/cfgvalues.h"
#include "run/datenbankwert.h"
#include "run/options.h"
#include "run/run_state.h"

namespace {

// An argument vector whose every string and whose array are separate heap
// blocks of exactly the needed size, so any read past an argument's NUL or
// past argv[argc] is caught by AddressSanitizer.
class argvector {
public:
  explicit argvector(const std::vector<std::string>& args) : argc_(static_cast<int>(args.size())) {
    argv_.reset(new char*[args.size() + 1]);
    for (size_t i = 0; i < args.size(); ++i) {
      argv_[i] = new char[args[i].size() + 1];
      std::memcpy(argv_[i], args[i].c_str(), args[i].size() + 1);
    }
    argv_[args.size()] = nullptr;
  }
  ~argvector() {
    for (int i = 0; i < argc_; ++i) delete[] argv_[i];
  }
  argvector(const argvector&) = delete;
  argvector& operator=(const argvector&) = delete;
  int argc() const { return argc_; }
  char** argv() const { return argv_.get(); }

private:
  int argc_;
  std::unique_ptr<char*[]> argv_;
};

// The first n characters of both, each text ending in its terminating NUL:
// the comparison of the standard strncmp, so a length past the option's end
// compares the ends too.
bool starts(std::string_view arg, std::string_view option, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char a = i < arg.size() ? arg[i] : '\0';
    const char o = i < option.size() ? option[i] : '\0';
    if (a != o) return false;
    if (a == '\0') return true;
  }
  return true;
}

struct opt {
  const char* text;
  size_t compared;                // comparison length: leading characters that must match
  std::string cfgvalues::*field;  // null for a switch
};

// The override table, tried top to bottom: {option, comparison length, setting}.
const opt options[] = {
    {"-htpfad", 6, &cfgvalues::htmlpfad},          {"-httitel", 7, &cfgvalues::htmltitel},
    {"-hthgfarbe", 9, &cfgvalues::htmlhgfarbe},    {"-htsfarbe", 7, &cfgvalues::htmlschriftfarbe},
    {"-tfarbe", 6, &cfgvalues::tabellenfarbe},     {"-thgfarbe", 8, &cfgvalues::tabellenhgfarbe},
    {"-tstaerke", 8, &cfgvalues::tabellenstaerke}, {"-nfett", 5, nullptr},
    {"-sgroesse", 7, &cfgvalues::schriftgroesse},  {"-tops", 4, &cfgvalues::topschrift},
    {"-lfarbe", 6, &cfgvalues::linkfarbe},         {"-serverip", 8, &cfgvalues::serverip},
    {"-servername", 10, &cfgvalues::servername},   {"-nostats", 9, nullptr},
    {"-datenbank", 11, &cfgvalues::datenbank},     {"-listenseite", 13, &cfgvalues::listenseite},
};

// The commands on the ban store, matched as whole words, with the number of
// values each takes; their values are never options.
int command_values(std::string_view a) {
  if (a == "-bannen" || a == "-entbannen") return 2;
  if (a == "-suche" || a == "-import") return 1;
  if (a == "-liste") return 0;
  return -1;
}

// The values the command at args[i] takes: its own as far as they go, then
// one more for -bannen (a length) and -import (a reason) when all of its own
// were there and the next argument begins with no '-'.
size_t command_takes(const std::vector<std::string>& args, size_t i, int n) {
  const size_t own = std::min(static_cast<size_t>(n), args.size() - 1 - i);
  const bool extra = args[i] == "-bannen" || args[i] == "-import";
  if (extra && own == static_cast<size_t>(n) && i + own + 1 < args.size() &&
      !args[i + own + 1].starts_with('-'))
    return own + 1;
  return own;
}

// The options of the command that runs, given after it: 1 for one that
// takes a value, 0 for a switch, -1 for none of them.
int command_option(std::string_view command, std::string_view a) {
  if (command == "-liste") {
    if (a == "--server" || a == "--seit" || a == "--grund" || a == "--herkunft") return 1;
    if (a == "--aufgehoben" || a == "--json") return 0;
  }
  if (command == "-suche" && a == "--json") return 0;
  return -1;
}

const opt* match(std::string_view arg) {
  for (const opt& o : options)
    if (starts(arg, o.text, o.compared)) return &o;
  return nullptr;
}

bool help(std::string_view a) {
  return starts(a, "-help", 4) || starts(a, "--help", 5) || starts(a, "/h", 2);
}

struct expected {
  bool help = false;
  bool debug = false;
  cfgvalues c;
  bool html = false;
  std::string command;                 // the first command given, "" for none
  std::vector<std::string> values;     // the values that followed it
  std::vector<std::string> warnungen;  // of the arguments that set nothing
  std::string fehler;                  // the command's first refused argument
  int live = 0;                        // -live's port, -1 for a value that is none
};

// The argument as a warning names it: a URI's password hidden, then shown as
// the terminal may see it (control bytes and the control codes U+0080 to
// U+009F as '?'). What this target checks is which arguments are named and in which order.
std::string as_warned(std::string_view a) { return shown(passwort_verdeckt(a)); }

// A port of -live: 1 to 65535 in decimal digits only (leading zeros too).
int live_port(const std::string& v) {
  if (v.empty()) return -1;
  long n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return -1;
    n = std::min(n * 10 + (c - '0'), 1000000L);
  }
  return n >= 1 && n <= 65535 ? static_cast<int>(n) : -1;
}

// Both passes over the arguments as a plain walk: the first pass stops at
// help, turns debug on, and steps over the value of a value option; the
// second stores each value verbatim and ignores a value option without value,
// and names each argument that set nothing: neither option (-debug, -check or
// an override) nor value, or a value option without its value.
expected model(const std::vector<std::string>& args, const cfgvalues& before) {
  expected e;
  e.c = before;
  for (size_t i = 1; i < args.size(); ++i) {
    if (help(args[i])) {
      e.help = true;
      return e;
    }
    if (starts(args[i], "-debug", 6)) {
      e.debug = true;
      continue;
    }
    if (const int n = command_values(args[i]); n >= 0) {
      const size_t takes = command_takes(args, i, n);
      if (e.command.empty()) {
        e.command = args[i];
        for (size_t k = i + 1; k <= i + takes; ++k) e.values.push_back(args[k]);
      }
      i += takes;
      continue;
    }
    if (const int n = command_option(e.command, args[i]); n >= 0) {
      if (n == 1 && i + 1 < args.size())
        ++i;
      else if (n == 1 && e.fehler.empty())
        e.fehler = args[i] + " braucht einen Wert";
      continue;
    }
    // -live, as a whole word, takes the next argument as its port.
    const opt* o = match(args[i]);
    if ((o != nullptr && o->field != nullptr) || args[i] == "-live") ++i;
  }
  e.c.debug = e.debug;
  bool after_command = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (const int n = command_values(args[i]); n >= 0) {
      i += command_takes(args, i, n);
      after_command = true;
      continue;
    }
    if (const int n = after_command ? command_option(e.command, args[i]) : -1; n >= 0) {
      i += static_cast<size_t>(n);
      continue;
    }
    if (args[i] == "-check") continue;
    if (args[i] == "-live") {
      e.live = i + 1 < args.size() ? live_port(args[++i]) : -1;
      continue;
    }
    const opt* o = match(args[i]);
    if (o == nullptr) {
      // A command on the store refuses it instead of passing it over.
      if (starts(args[i], "-debug", 6)) continue;
      if (e.command.empty())
        e.warnungen.push_back("WARNUNG: Argument \"" + as_warned(args[i]) +
                              "\" unbekannt, ignoriert");
      else if (e.fehler.empty())
        e.fehler = "Argument \"" + as_warned(args[i]) + "\" unbekannt";
      continue;
    }
    if (o->field == nullptr) {
      (o->text[2] == 'f' ? e.c.schriftfett : e.c.statistik) = false;
      continue;
    }
    if (i + 1 >= args.size()) {
      e.warnungen.push_back("WARNUNG: Argument \"" + as_warned(args[i]) +
                            "\" ohne Wert, ignoriert");
      continue;
    }
    e.c.*(o->field) = args[++i];
    if (o->field == &cfgvalues::htmlpfad) e.html = true;
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"pellmorvane"};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t from = 0; from <= bytes.size();) {
    size_t nul = bytes.find('\0', from);
    if (nul == std::string_view::npos) nul = bytes.size();
    args.emplace_back(bytes.substr(from, nul - from));
    from = nul + 1;
  }

  // Settings as a configuration file might have left them.
  *pcfg = cfgvalues();
  pcfg->htmltitel = "aus der Datei";
  pcfg->schriftfett = true;
  pcfg->statistik = true;
  pcfg->debug = false;
  htmlexist = 0;
  befehl = {};
  livemodus = 0;
  const expected e = model(args, *pcfg);

  argvector av(args);
  const bool asked = first_pass(av.argc(), av.argv());
  check(asked == e.help, "help is detected exactly as the model detects it");
  if (asked) {
    help_out(av.argv()[0]);
    return 0;
  }
  check(pcfg->debug == e.debug, "debug is on exactly when a -debug argument was examined");
  check(e.command == befehl.name && e.values == befehl.werte,
        "the first command is taken with the values that follow it");
  const std::vector<std::string> warnungen = second_pass(av.argc(), av.argv());
  check(livemodus == e.live, "-live takes its port as the model reads it");
  check(*pcfg == e.c, "overrides differ from the model: values must be stored verbatim");
  check(warnungen == e.warnungen, "each argument that set nothing is named, in order, defused");
  check(befehl.fehler == e.fehler, "a command refuses its first unknown argument");
  check((htmlexist == 1) == e.html, "htmlexist is set exactly when -htpfad took a value");
  for (int i = 0; i < av.argc(); ++i)
    check(std::string_view(av.argv()[i]) == args[static_cast<size_t>(i)],
          "arguments stay unchanged");
  printcfg();
  return 0;
}
