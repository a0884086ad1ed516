// Fuzz target of the configuration loader: the bytes of ../pvconfig.txt go to
// loadvalues_from, and the settings it leaves are compared with a plain model.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "run/cfgvalues.h"
#include "run/datenbankwert.h"
#include "run/run_state.h"

namespace {

// The settings as the loader should leave them, built line by line from the
// rules of the file format with no shortcut.
struct model {
  cfgvalues c;
  bool html = false;
  std::string out;  // what the loader prints: debug echo and greetings
};

const std::string_view phrase = "lantern fog over meadows";
const std::string_view greeting = "\n\n* GrEeTz FroM :\v Fennoskraad\r\n\n";

bool yes(const std::string& v) { return v == "ja" || v == "Ja" || v == "JA"; }
bool no(const std::string& v) { return v == "nein" || v == "Nein" || v == "NEIN"; }

void model_line(model& m, const std::string& line, bool debug) {
  if (line.empty()) return;
  if (line[0] == '#') {
    if (line.size() >= 2 + phrase.size() &&
        std::string_view(line).substr(2, phrase.size()) == phrase)
      m.out += greeting;
    return;
  }
  struct key {
    const char* text;
    const char* label;
  };
  // The remote console's and live mode's keys: the first word of their line,
  // then a blank, '=' or tab; the log secret's echo hides it.
  static const key netz[] = {
      {"rcon", " -DEBUG- -> Rcon : "},
      {"rconpasswortdatei", " -DEBUG- -> Rconpasswortdatei : "},
      {"livebind", " -DEBUG- -> Livebind : "},
      {"logsecret", " -DEBUG- -> Logsecret : "},
      {"rcontimeout", " -DEBUG- -> Rcontimeout : "},
      {"prioritaet", " -DEBUG- -> Prioritaet : "},
  };
  for (int i = 0; i < 6; ++i) {
    const std::string k = netz[i].text;
    if (line.size() <= k.size() || line.compare(0, k.size(), k) != 0) continue;
    const char sep = line[k.size()];
    if (sep != ' ' && sep != '=' && sep != '\t') continue;
    const std::string v = line.substr(k.size() + 1);
    cfgvalues& c = m.c;
    rconziel z;
    switch (i) {
      case 0:
        if (rconziel_lesen(v, &z) && std::find(c.rcon.begin(), c.rcon.end(), z) == c.rcon.end())
          c.rcon.push_back(z);
        break;
      case 1: c.rconpasswortdatei = v; break;
      case 2: c.livebind = v; break;
      case 3: c.logsecret = v; break;
      case 4:
        // Whole seconds from 1 to 3600, in at most four digits.
        if (!v.empty() && v.size() <= 4 &&
            std::all_of(v.begin(), v.end(), [](char d) { return d >= '0' && d <= '9'; }) &&
            std::stoi(v) >= 1 && std::stoi(v) <= 3600)
          c.rcontimeout = std::stoi(v);
        break;
      case 5:
        if (v == "normal" || v == "niedrig") c.prioritaet = v;
        break;
    }
    if (debug) m.out += netz[i].label + (i == 3 ? std::string("<verborgen>") : v) + "\n";
    return;
  }
  static const key keys[] = {
      {"htmlpfad", " -DEBUG- -> Htmlpfad : "},
      {"htmltitel", " -DEBUG- -> Htmltitel : "},
      {"htmlhgfarbe", " -DEBUG- -> Htmlhgfarbe : "},
      {"htmlschriftfarbe", " -DEBUG- -> Htmlschriftfarbe : "},
      {"tabellenfarbe", " -DEBUG- -> Tabellenfarbe : "},
      {"tabellenhgfarbe", " -DEBUG- -> Tabellenhgfarbe : "},
      {"tabellenstaerke", " -DEBUG- -> Tabellenstaerke : "},
      {"schriftfett", " -DEBUG- -> Schriftfett : "},
      {"schriftgroesse", " -DEBUG- -> Schriftgroesse : "},
      {"topschrift", " -DEBUG- -> Topschriftgroesse : "},
      {"linkfarbe", " -DEBUG- -> Linkfarbe : "},
      {"serverip", " -DEBUG- -> Serverip : "},
      {"servername", " -DEBUG- -> Servername : "},
      {"statistik", " -DEBUG- -> Statistik : "},
      {"datenbank", " -DEBUG- -> Datenbank : "},
  };
  // The page's path may hold any other key: its key counts at the line's
  // start only, and there first.
  const std::string page_key = "listenseite";
  if (line.rfind(page_key, 0) == 0) {
    const std::string v = line.size() > page_key.size() + 1 ? line.substr(page_key.size() + 1) : "";
    m.c.listenseite = v;
    if (debug) m.out += " -DEBUG- -> Listenseite : " + v + "\n";
    return;
  }
  for (int i = 0; i < 15; ++i) {
    const std::string k = keys[i].text;
    if (line.find(k) == std::string::npos) continue;
    const std::string v = line.size() > k.size() + 1 ? line.substr(k.size() + 1) : "";
    cfgvalues& c = m.c;
    switch (i) {
      case 0:
        if (!v.empty() && v[0] == '/' && v[v.size() - 1] == '/') {
          c.htmlpfad = v + "pvban.htm";
          m.html = true;
        }
        break;
      case 1: c.htmltitel = v; break;
      case 2: c.htmlhgfarbe = v; break;
      case 3: c.htmlschriftfarbe = v; break;
      case 4: c.tabellenfarbe = v; break;
      case 5: c.tabellenhgfarbe = v; break;
      case 6: c.tabellenstaerke = v; break;
      case 7: c.schriftfett = yes(v); break;
      case 8: c.schriftgroesse = v; break;
      case 9: c.topschrift = v; break;
      case 10: c.linkfarbe = v; break;
      case 11: c.serverip = v; break;
      case 12: c.servername = v; break;
      case 13:
        if (no(v)) c.statistik = false;
        break;
      case 14: c.datenbank = v; break;
    }
    // A password in a store's URI is never echoed.
    if (debug) m.out += keys[i].label + (i == 14 ? passwort_verdeckt(v) : v) + "\n";
    return;
  }
}

// Lines end at LF; a last line without LF counts; one CR before the line end
// is dropped, so a CR LF file reads like an LF file. A byte-order mark at the
// very start is skipped; anywhere else it is part of its line.
model run_model(std::string_view bytes, bool debug) {
  model m;
  m.c.schriftfett = true;
  m.c.statistik = true;
  m.c.debug = debug;
  size_t from = bytes.starts_with("\xef\xbb\xbf") ? 3 : 0;
  while (from < bytes.size()) {
    size_t nl = bytes.find('\n', from);
    std::string line(
        bytes.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
    from = nl == std::string_view::npos ? bytes.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    model_line(m, line, debug);
  }
  return m;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

capturebuf console;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  std::cout.rdbuf(&console);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Odd sizes run with the debug echo on, so both paths are fuzzed.
  const bool debug = (size & 1) != 0;

  *pcfg = cfgvalues();
  pcfg->statistik = true;
  pcfg->debug = debug;
  pcfg->schriftfett = false;  // the loader must set it first
  htmlexist = 0;
  console.text.clear();
  loadvalues_from(bytes);

  const model m = run_model(bytes, debug);
  check(*pcfg == m.c, "settings differ from the model of the file format");
  check((htmlexist == 1) == m.html, "htmlexist is set iff an htmlpfad value was accepted");
  check(htmlexist == 0 || htmlexist == 1, "htmlexist is 0 or 1");
  check(htmlexist == 0 || (pcfg->htmlpfad[0] == '/' && ends_with(pcfg->htmlpfad, "/pvban.htm")),
        "an accepted path begins with '/' and ends in /pvban.htm");
  check(htmlexist == 1 || pcfg->htmlpfad.empty(), "no accepted path leaves htmlpfad empty");
  check(console.text == m.out, "console output differs from the model");
  return 0;
}
