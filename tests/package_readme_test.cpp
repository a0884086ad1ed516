// The examples of readme.txt, run through the real binary: every indented
// example block is found, classified by the line that introduces it, and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "pgserver.h"
#include "registry/playerid.h"
#include "serverdir.h"
#include "store/store.h"

namespace {

// The readme is ASCII: it writes a byte of 0x80 or above as \xNN.
std::string unescape_bytes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// An example block: lines indented by four blanks that start after an empty
// line, with empty lines inside kept. Its label is the last unindented line
// before it.
struct block {
  std::string label;
  std::vector<std::string> lines;  // without the four blanks
};

std::vector<block> readme_blocks(const std::string& text) {
  std::vector<block> out;
  std::vector<std::string> lines = split_lines(text);
  std::string label;
  bool in_block = false;
  size_t empties = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    bool indented = l.rfind("    ", 0) == 0;
    if (in_block) {
      if (indented) {
        out.back().lines.insert(out.back().lines.end(), empties, "");
        empties = 0;
        out.back().lines.push_back(l.substr(4));
        continue;
      }
      if (l.empty()) {
        ++empties;
        continue;
      }
      in_block = false;
    }
    if (indented && i > 0 && lines[i - 1].empty()) {
      out.push_back({label, {l.substr(4)}});
      in_block = true;
      empties = 0;
    } else if (!l.empty() && l[0] != ' ') {
      label = l;
    }
  }
  return out;
}

const std::string kInstallCopy =
    "Beispielkonfiguration ins Serververzeichnis kopieren (nach cmake --install):";
const std::string kDayLogs = "Beispiele fuer die Zaehler der Logs eines Tages:";
const std::string kConfigFull = "Beispiel fuer eine vollstaendige ../pvconfig.txt:";
const std::string kConfigEq = "Beispiel mit \"=\" als Trennzeichen, Statistik und Fettschrift aus:";
const std::string kCommands = "Beispielaufrufe (im Logverzeichnis):";
const std::string kBanFile =
    "Die Ban-Datei nach einem Lauf auf examples/server (siehe Abschnitt 2):";
const std::string kServerCfg = "Zeilen fuer die Serverkonfiguration (server.cfg):";
const std::string kCrontab = "Eintrag in der crontab (crontab -e), jede Nacht um 5:15 Uhr:";
const std::string kExit = "Der Exit-Status des Programms:";
const std::string kOutput1 = "Beispielausgabe (Ausschnitt, Lauf auf examples/server der Quellen):";
const std::string kOutput2 = "Und am Ende desselben Laufs:";
const std::string kCrontabCheck = "Eintrag in der crontab mit Pruefung vor dem Lauf:";
const std::string kUnban = "Beispiel fuer ../pvunban.txt:";
const std::string kUnbanEnd = "Das Ende eines Laufs auf examples/server mit dieser Liste:";
const std::string kCheck = "Beispiel einer Pruefung (Ausschnitt, nach der Suche):";
const std::string kStoreLine = "Zeile in ../pvconfig.txt jedes Servers dieses Rechners:";
const std::string kStoreBanFile =
    "Die Ban-Datei von examples/server2 nach den Laeufen beider Server:";
const std::string kStoreCreate = "Auf dem Datenbankrechner, als Benutzer postgres:";
const std::string kStorePgpass = "Die Zeile in ~/.pgpass auf jedem Spielserver-Rechner:";
const std::string kStoreUri = "Die Zeile in ../pvconfig.txt jedes Servers:";
const std::string kStoreCommands = "Befehle auf der Datenbank (im Logverzeichnis):";
const std::string kStoreJson = "Die IDs der Bans eines Servers seit dem 1. August 2002, mit jq:";
const std::string kStoreMove = "Der Umzug, auf dem bisherigen Rechner im Logverzeichnis:";
const std::string kStoreDown = "Die FEHLER-Zeile, wenn das Verzeichnis der Datenbank fehlt:";

const std::string& readme() {
  static const std::string text = read_file(std::string(PV_SOURCE_DIR) + "/readme.txt");
  return text;
}

std::vector<block> blocks_of(const std::string& label) {
  std::vector<block> out;
  for (auto& b : readme_blocks(readme()))
    if (b.label == label) out.push_back(b);
  return out;
}

// The listing label of every configuration key, in the loader's order.
const std::vector<std::pair<std::string, std::string>> kKeys = {
    {"htmlpfad", " -> Htmlpfad : "},
    {"htmltitel", " -> Htmltitel : "},
    {"htmlhgfarbe", " -> Htmlfarbe : "},
    {"htmlschriftfarbe", " -> Htmlschriftfarbe : "},
    {"tabellenfarbe", " -> Tabellenfarbe : "},
    {"tabellenhgfarbe", " -> Tabellenhgfarbe : "},
    {"tabellenstaerke", " -> Tabellenstaerke : "},
    {"schriftfett", " -> Schrift fett: "},
    {"schriftgroesse", " -> Schriftgroesse : "},
    {"topschrift", " -> Topschriftgroesse : "},
    {"linkfarbe", " -> Linkfarbe : "},
    {"serverip", " -> Serverip : "},
    {"servername", " -> Servername : "},
    {"statistik", " -> Statistik : "},
};

// What the settings listing must show after loading `lines`, by the rules
// the readme states (key, one separator, value; htmlpfad gets pvban.htm;
// the yes/no words).
std::map<std::string, std::string> expected_listing(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> shown;
  for (const auto& [key, label] : kKeys) shown[label] = "";
  shown[" -> Schrift fett: "] = "1";
  shown[" -> Statistik : "] = "1";
  shown[" -> Debugmode : "] = "0";
  for (const auto& l : lines) {
    if (l.empty() || l[0] == '#') continue;
    for (const auto& [key, label] : kKeys) {
      if (l.rfind(key, 0) != 0) continue;
      std::string v = l.size() > key.size() ? l.substr(key.size() + 1) : "";
      if (key == "htmlpfad") {
        if (!v.empty() && v.front() == '/' && v.back() == '/') shown[label] = v + "pvban.htm";
      } else if (key == "schriftfett") {
        shown[label] = (v == "ja" || v == "Ja" || v == "JA") ? "1" : "0";
      } else if (key == "statistik") {
        if (v == "nein" || v == "Nein" || v == "NEIN") shown[label] = "0";
      } else {
        shown[label] = v;
      }
      break;
    }
  }
  return shown;
}

void expect_listing(const std::string& out, const std::map<std::string, std::string>& shown) {
  for (const auto& [label, value] : shown)
    EXPECT_NE(out.find("\n" + label + value + "\n"), std::string::npos)
        << "listing should show: " << label << value;
}

run_result run_shell(const std::string& cwd, const std::string& command) {
  return run_program(cwd, {"/bin/sh", "-c", command});
}

// The readme calls the program by its bare name; the test runs the built one.
std::string with_binary(const std::string& command) {
  EXPECT_EQ(command.rfind("pellmorvane", 0), 0u) << command;
  return std::string(PV_BINARY) + command.substr(std::string("pellmorvane").size());
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Day counters as the readme lists them: "000 002 bis 009" is 0 and 2 to 9,
// "keines" is none.
std::vector<int> counters(const std::string& list) {
  std::vector<int> out;
  std::vector<std::string> w = words(list);
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == "keines") continue;
    if (w[i] == "bis" && !out.empty() && i + 1 < w.size()) {
      for (int c = out.back() + 1, to = std::stoi(w[++i]); c <= to; ++c) out.push_back(c);
      continue;
    }
    EXPECT_EQ(w[i].find_first_not_of("0123456789"), std::string::npos) << w[i];
    EXPECT_EQ(w[i].size(), 3u) << w[i];
    out.push_back(std::stoi(w[i]));
  }
  return out;
}

// The log directory that the crontab example changes to ("" when there is none).
std::string crontab_logdir() {
  std::vector<block> bs = blocks_of(kCrontab);
  std::vector<std::string> w = bs.empty() ? std::vector<std::string>{} : words(bs[0].lines[0]);
  return w.size() > 6 ? w[6] : "";
}

}  // namespace

TEST(package_readme, is_plain_ascii_with_unix_line_ends) {
  ASSERT_FALSE(readme().empty());
  for (unsigned char c : readme()) {
    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int(c);
  }
}

TEST(package_readme, every_example_block_is_one_that_is_checked) {
  const std::set<std::string> known = {
      kInstallCopy, kDayLogs,  kConfigFull,    kConfigEq,  kCommands,     kBanFile,
      kServerCfg,   kCrontab,  kExit,          kOutput1,   kOutput2,      kCrontabCheck,
      kUnban,       kUnbanEnd, kCheck,         kStoreLine, kStoreBanFile, kStoreCreate,
      kStorePgpass, kStoreUri, kStoreCommands, kStoreDown, kStoreJson,    kStoreMove};
  std::set<std::string> seen;
  for (const auto& b : readme_blocks(readme())) {
    EXPECT_TRUE(known.count(b.label)) << "example block not covered by a test, under: " << b.label;
    seen.insert(b.label);
  }
  EXPECT_EQ(seen, known);
}

TEST(package_readme, documents_every_key_and_every_option_of_the_help_text) {
  for (const auto& [key, label] : kKeys)
    EXPECT_NE(readme().find("\n  " + key + " "), std::string::npos) << key;
  // Listed only when set, so not among kKeys.
  EXPECT_NE(readme().find("\n  listenseite "), std::string::npos);
  serverdir dir;
  run_result help = dir.run({"-help"});
  ASSERT_EQ(help.status, 0);
  int options = 0;
  for (const auto& l : split_lines(help.out)) {
    if (l.rfind("         -", 0) != 0) continue;
    // the option and, for a value option, up to its placeholder
    std::string option = l.substr(9, l.find(" : ") - 9);
    option = option.substr(0, option.find(" <"));
    while (!option.empty() && option.back() == ' ') option.pop_back();
    EXPECT_NE(readme().find("\n  " + option + " "), std::string::npos) << option;
    ++options;
  }
  EXPECT_EQ(options, 25);
  EXPECT_NE(readme().find("\n  datenbank "), std::string::npos);
}

TEST(package_readme, install_layout_and_copy_of_the_sample_configuration) {
  std::vector<block> bs = blocks_of(kInstallCopy);
  ASSERT_EQ(bs.size(), 1u);
  ASSERT_EQ(bs[0].lines.size(), 1u);
  const std::string& line = bs[0].lines[0];
  std::vector<std::string> w = words(line);
  ASSERT_EQ(w.size(), 3u);
  ASSERT_EQ(w[0], "cp");
  // From the default prefix of cmake --install to the server directory, the
  // parent of the log directory that the crontab example changes to.
  const std::string prefix = "/usr/local";
  ASSERT_EQ(w[1].rfind(prefix + "/", 0), 0u) << w[1];
  const std::string logdir = crontab_logdir();
  ASSERT_NE(logdir.find('/'), std::string::npos);
  const std::string server = logdir.substr(0, logdir.rfind('/'));
  ASSERT_EQ(w[2], server + "/pvconfig.txt");

  // This build, installed under a temporary prefix, has every path that the
  // readme names under <ziel>.
  serverdir dir;
  const std::string build = std::filesystem::path(PV_BINARY).parent_path().string();
  const std::string inst = dir.root() + "/prefix";
  run_result install = run_shell("/", "command -v cmake >/dev/null || exit 77; cmake --install '" +
                                          build + "' --prefix '" + inst + "' >/dev/null");
  if (install.status == 77) GTEST_SKIP() << "cmake is not installed";
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  int named = 0;
  for (std::string word : words(readme())) {
    if (word.rfind("<ziel>/", 0) != 0) continue;
    while (word.back() == ',' || word.back() == '.') word.pop_back();
    EXPECT_TRUE(std::filesystem::exists(inst + word.substr(6))) << word;
    ++named;
  }
  EXPECT_GE(named, 3);

  // The copy command on the installed files lets a run in logs/ start.
  std::string command = line;
  command.replace(command.find(w[1]), prefix.size(), "'" + inst + "'");
  command.replace(command.rfind(server), server.size(), "'" + dir.root() + "'");
  run_result cp = run_shell("/", command);
  ASSERT_EQ(cp.status, 0) << command << "\n" << cp.err;
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" Config file gefunden, lade ..."), std::string::npos) << r.out;
}

TEST(package_readme, day_log_examples_read_exactly_the_logs_named) {
  std::vector<block> bs = blocks_of(kDayLogs);
  ASSERT_EQ(bs.size(), 1u);
  ASSERT_GE(bs[0].lines.size(), 4u);
  const std::string have = "vorhanden:", read = "gelesen:";
  for (const auto& line : bs[0].lines) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.rfind(have, 0), 0u);
    size_t at = line.find(read);
    ASSERT_NE(at, std::string::npos);
    std::vector<int> present = counters(line.substr(have.size(), at - have.size()));
    std::vector<int> expected = counters(line.substr(at + read.size()));
    serverdir dir;
    dir.write("pvconfig.txt", "# leer\n");
    // Each log reports a cheater of its own, so the ban file names every log read.
    for (int c : present) {
      char name[32];
      std::snprintf(name, sizeof name, "logs/L0726%03d.log", c);
      dir.write(name, "L 07/26/2002 - 12:00:00: Secure: \"P<1><" + std::to_string(7000000 + c) +
                          "><>\" was caught by the cheat check on this game server.\n");
    }
    run_result r = dir.run();
    ASSERT_EQ(r.status, 0);
    std::vector<int> logged;
    const std::string logname = " - Logname: L0726";
    for (const auto& l : split_lines(dir.read("pvban.cfg")))
      if (size_t n = l.find(logname); n != std::string::npos)
        logged.push_back(std::stoi(l.substr(n + logname.size(), 3)));
    EXPECT_EQ(logged, expected);
  }
}

TEST(package_readme, configuration_examples_show_in_the_listing) {
  for (const std::string& label : {kConfigFull, kConfigEq}) {
    std::vector<block> bs = blocks_of(label);
    ASSERT_EQ(bs.size(), 1u) << label;
    serverdir dir;
    dir.write("pvconfig.txt", join(bs[0].lines));
    run_result r = dir.run();
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.err, "");
    expect_listing(r.out, expected_listing(bs[0].lines));
  }
}

TEST(package_readme, full_configuration_example_sets_every_key_and_the_page) {
  std::vector<block> bs = blocks_of(kConfigFull);
  ASSERT_EQ(bs.size(), 1u);
  for (const auto& [key, label] : kKeys) {
    const std::string prefix = key + " ";
    bool found = std::any_of(bs[0].lines.begin(), bs[0].lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    EXPECT_TRUE(found) << key;
  }
  serverdir dir;
  dir.write("pvconfig.txt", join(bs[0].lines));
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" -> Erstelle HTM-Datei...done!\n"), std::string::npos);
  EXPECT_TRUE(dir.exists("pvban.htm"));
}

TEST(package_readme, command_examples_take_effect) {
  // Second-pass options with the length that is compared, and the listing
  // label each sets; a null label marks a switch that turns a flag off.
  struct option {
    std::string name;
    size_t compared;
    std::string label;
    bool takes_value;
  };
  const std::vector<option> options = {
      {"-htpfad", 6, " -> Htmlpfad : ", true},
      {"-httitel", 7, " -> Htmltitel : ", true},
      {"-hthgfarbe", 9, " -> Htmlfarbe : ", true},
      {"-htsfarbe", 7, " -> Htmlschriftfarbe : ", true},
      {"-tfarbe", 6, " -> Tabellenfarbe : ", true},
      {"-thgfarbe", 8, " -> Tabellenhgfarbe : ", true},
      {"-tstaerke", 8, " -> Tabellenstaerke : ", true},
      {"-nfett", 5, " -> Schrift fett: ", false},
      {"-sgroesse", 7, " -> Schriftgroesse : ", true},
      {"-tops", 4, " -> Topschriftgroesse : ", true},
      {"-lfarbe", 6, " -> Linkfarbe : ", true},
      {"-serverip", 8, " -> Serverip : ", true},
      {"-servername", 10, " -> Servername : ", true},
      {"-nostats", 9, " -> Statistik : ", false},
  };
  std::vector<block> bs = blocks_of(kCommands);
  ASSERT_EQ(bs.size(), 1u);
  ASSERT_GE(bs[0].lines.size(), 3u);
  for (const auto& command : bs[0].lines) {
    SCOPED_TRACE(command);
    ASSERT_EQ(command.find_first_of("\"'\\$;&|<>"), std::string::npos);
    serverdir dir;
    dir.write("pvconfig.txt", "# leer\n");
    run_result r = run_shell(dir.logs(), with_binary(command));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> args = words(command);
    args.erase(args.begin());
    bool help = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a.rfind("-hel", 0) == 0 || a.rfind("--hel", 0) == 0 || a.rfind("/h", 0) == 0;
    });
    if (help) {
      EXPECT_EQ(r.out.rfind("\nUsage: ", 0), 0u);
      EXPECT_EQ(r.out.find("Configwerte"), std::string::npos);
      continue;
    }
    std::map<std::string, std::string> shown = expected_listing({});
    bool page = false;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "-debug") shown[" -> Debugmode : "] = "1";
      for (const auto& o : options) {
        // -nostats compares one character more than it has: only the exact word
        bool match = o.compared > o.name.size()
                         ? args[i] == o.name
                         : args[i].size() >= o.compared &&
                               args[i].compare(0, o.compared, o.name, 0, o.compared) == 0;
        if (!match) continue;
        if (!o.takes_value) {
          shown[o.label] = "0";
        } else if (i + 1 < args.size()) {
          shown[o.label] = args[++i];
          page = page || o.name == "-htpfad";
        }
        break;
      }
    }
    expect_listing(r.out, shown);
    EXPECT_EQ(r.out.find(" Cheaterstatistik:") != std::string::npos,
              shown[" -> Statistik : "] == "1");
    EXPECT_EQ(dir.exists("pvban.htm"), page);
    EXPECT_TRUE(dir.exists("pvban.cfg"));
  }
}

TEST(package_readme, example_run_gives_the_documented_ban_file_and_console) {
  serverdir dir;
  copy_example(dir);
  run_result r = dir.run();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");

  std::vector<block> ban = blocks_of(kBanFile);
  ASSERT_EQ(ban.size(), 1u);
  // The readme shows the whole file; only its last, empty line is not indented.
  EXPECT_EQ(dir.read("pvban.cfg"), unescape_bytes(join(ban[0].lines)) + "\n");

  for (const std::string& label : {kOutput1, kOutput2}) {
    std::vector<block> excerpt = blocks_of(label);
    ASSERT_EQ(excerpt.size(), 1u) << label;
    EXPECT_NE(r.out.find("\n" + join(excerpt[0].lines)), std::string::npos)
        << label << "\n--- expected ---\n"
        << join(excerpt[0].lines) << "--- console ---\n"
        << r.out;
  }
}

TEST(package_readme, server_configuration_lines_exec_the_ban_file) {
  std::vector<block> bs = blocks_of(kServerCfg);
  ASSERT_EQ(bs.size(), 1u);
  ASSERT_EQ(bs[0].lines.size(), 2u);
  std::vector<std::string> exec = words(bs[0].lines[0]);
  ASSERT_EQ(exec.size(), 2u);
  EXPECT_EQ(exec[0], "exec");
  EXPECT_EQ(bs[0].lines[1], "writeid");

  // The named file is the one the program leaves beside the log directory,
  // and every line of it is a comment, a ban command or empty.
  serverdir dir;
  copy_example(dir);
  ASSERT_EQ(dir.run().status, 0);
  bool found = false;
  std::string cfg = dir.read(exec[1], &found);
  ASSERT_TRUE(found) << exec[1];
  ASSERT_FALSE(cfg.empty());
  for (const auto& l : split_lines(cfg)) {
    bool ban = l.rfind("banid 0.0 ", 0) == 0 && gueltige_id(std::string_view(l).substr(10));
    EXPECT_TRUE(l.empty() || l.rfind("//", 0) == 0 || ban) << l;
  }
}

TEST(package_readme, crontab_line_runs_from_the_log_directory) {
  std::vector<block> bs = blocks_of(kCrontab);
  ASSERT_EQ(bs.size(), 1u);
  ASSERT_EQ(bs[0].lines.size(), 1u);
  const std::string& line = bs[0].lines[0];
  std::vector<std::string> w = words(line);
  ASSERT_GE(w.size(), 8u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(w[i].find_first_not_of("0123456789*,-/"), std::string::npos) << w[i];
  EXPECT_EQ(line.find('%'), std::string::npos) << "cron treats % as a line break";
  ASSERT_EQ(w[5], "cd");
  ASSERT_EQ(w[7], "&&");
  const std::string logdir = w[6];
  const std::string binary = w[8];
  EXPECT_EQ(binary.substr(binary.rfind('/') + 1), "pellmorvane");

  // The command part, with this machine's log directory and binary.
  auto command_in = [&](const serverdir& dir) {
    std::string command = line.substr(line.find(" cd ") + 1);
    command.replace(command.find(logdir), logdir.size(), "'" + dir.logs() + "'");
    command.replace(command.find(binary), binary.size(), PV_BINARY);
    return command;
  };
  {  // a good run prints nothing, so cron sends no mail
    serverdir dir;
    copy_example(dir);
    run_result r = run_shell("/", command_in(dir));
    EXPECT_EQ(r.status, 0) << command_in(dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::string console = dir.read("pvlauf.txt");
    EXPECT_EQ(console.rfind(banner_text(), 0), 0u) << console;
    EXPECT_NE(console.find(" -> Erstelle Ban-Datei...done!\n"), std::string::npos);
    EXPECT_NE(dir.read("pvban.cfg").find("banid 0.0 4711815\n"), std::string::npos);
  }
  {  // a failed run (no configuration) prints its exit status and its message for the mail
    serverdir dir;
    run_result r = run_shell("/", command_in(dir));
    EXPECT_TRUE(r.out.ends_with(" 1\n")) << r.out;
    EXPECT_EQ(r.err, "pellmorvane: Keine Config file gefunden, bitte anlegen (siehe readme.txt)\n");
    EXPECT_NE(dir.read("pvlauf.txt").find(" -> Keine Config file gefunden"), std::string::npos);
  }
  {  // a run with warnings mails them, and only them; its file has the whole output
    serverdir dir;
    copy_example(dir);
    dir.write("logs/L0726003.log", dir.read("logs/L0726001.log"));
    dir.write("pvconfig.txt", dir.read("pvconfig.txt") + "htmlpfad /srv/www\n");
    run_result r = run_shell("/", command_in(dir));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string mail =
        "pellmorvane: WARNUNG: htmlpfad in ../pvconfig.txt nicht angenommen (der Pfad muss mit / "
        "beginnen und enden), keine HTML-Seite\n"
        "pellmorvane: WARNUNG: 1 Logs nicht gelesen, zuerst L0726003.log (siehe -check)\n";
    EXPECT_EQ(r.err, mail);
    EXPECT_EQ(problem_lines(dir.read("pvlauf.txt")), mail);
  }
}

TEST(package_readme, exit_statuses_are_as_documented) {
  std::vector<block> bs = blocks_of(kExit);
  ASSERT_EQ(bs.size(), 1u);
  std::set<int> documented;
  for (const auto& l : bs[0].lines) documented.insert(std::stoi(l));
  ASSERT_EQ(documented, (std::set<int>{0, 1, 2, 3}));

  {  // 0: a normal run, and the help text
    serverdir dir;
    copy_example(dir);
    EXPECT_EQ(dir.run().status, 0);
    EXPECT_EQ(dir.run({"-help"}).status, 0);
    // The example's cheater without an ID is information, no finding.
    EXPECT_EQ(dir.run({"-check"}).status, 0);
    // 3: a check run that finds something (a log the sweep never tries)
    dir.write("logs/L0726003.log", dir.read("logs/L0726001.log"));
    EXPECT_EQ(dir.run({"-check"}).status, 3);
  }
  {  // 0 as well: a check run that finds nothing
    serverdir dir;
    dir.write("pvconfig.txt", "servername Kesselhaus\n");
    EXPECT_EQ(dir.run({"-check"}).status, 0);
  }
  {  // 1: no configuration file, nothing written
    serverdir dir;
    run_result r = dir.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" -> Keine Config file gefunden, bitte anlegen (siehe readme.txt)\n"),
              std::string::npos);
    EXPECT_FALSE(dir.exists("pvban.cfg"));
  }
  {  // 1 as well: started in the server directory instead of its log directory
    serverdir dir;
    dir.write("mod/pvconfig.txt", "servername Kesselhaus\n");
    dir.write("mod/logs/L0726000.log", "");
    run_result r = run_program(dir.root() + "/mod", {PV_BINARY});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" -> Keine Config file gefunden"), std::string::npos);
    EXPECT_FALSE(dir.exists("mod/pvban.cfg") || dir.exists("pvban.cfg"));
  }
  // 2: each output file in turn cannot be written (a directory stands in its
  // place, which holds even for root); the console names it.
  struct unwritable {
    std::string blocker;  // directory created where the file should go
    bool old_page;        // a page of an earlier run exists, so the copy is made
    std::string message;  // <pfad> stands for the copy target
    std::string other;    // a file that is still written
  };
  const std::vector<unwritable> cases = {
      {"pvban.cfg", false,
       " -> Erstelle Ban-Datei...FEHLER: ../pvban.cfg konnte nicht geschrieben werden "
       "(ist ein Verzeichnis)\n",
       "pvban.htm"},
      {"pvban.htm", false,
       " -> Erstelle HTM-Datei...FEHLER: ../pvban.htm konnte nicht geschrieben werden "
       "(ist ein Verzeichnis)\n",
       "pvban.cfg"},
      {"www/pvban.htm", true,
       " -> FEHLER: <pfad> konnte nicht geschrieben werden (ist ein Verzeichnis)\n", "pvban.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocker);
    serverdir dir;
    copy_example(dir);
    std::filesystem::create_directories(dir.root() + "/" + c.blocker);
    if (c.old_page) dir.write("pvban.htm", "<html>alt</html>\n");
    const std::string target = dir.root() + "/www/pvban.htm";
    run_result r = dir.run({"-htpfad", target});
    EXPECT_EQ(r.status, 2);
    std::string message = c.message;
    if (size_t at = message.find("<pfad>"); at != std::string::npos) message.replace(at, 6, target);
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_directory(dir.root() + "/" + c.blocker));
    EXPECT_NE(dir.read(c.other).size(), 0u);
  }
}

namespace {

// The IDs of an unban list block: its lines that are no comment.
std::vector<std::string> listed_ids(const block& b) {
  std::vector<std::string> ids;
  for (const auto& l : b.lines)
    if (!l.empty() && l[0] != '#') ids.push_back(l);
  return ids;
}

}  // namespace

TEST(package_readme, unban_list_example_keeps_its_players_out_of_the_ban_file) {
  std::vector<block> list = blocks_of(kUnban);
  std::vector<block> end = blocks_of(kUnbanEnd);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(end.size(), 1u);
  serverdir dir;
  copy_example(dir);
  dir.write("pvunban.txt", join(list[0].lines));
  run_result r = dir.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.out, "\n" + join(end[0].lines) + "\n")) << r.out;
  const std::string ban = dir.read("pvban.cfg");
  ASSERT_FALSE(listed_ids(list[0]).empty());
  for (const std::string& id : listed_ids(list[0]))
    EXPECT_FALSE(contains(ban, "banid 0.0 " + id + "\n")) << id;
  EXPECT_TRUE(contains(ban, "banid 0.0 4711815\n"));
}

TEST(package_readme, check_example_shows_its_findings) {
  std::vector<block> list = blocks_of(kUnban);
  std::vector<block> check = blocks_of(kCheck);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(check.size(), 1u);
  // The situation the readme describes: a normal run, then the list, the
  // misspelt key and the copied log.
  serverdir dir;
  copy_example(dir);
  ASSERT_EQ(dir.run().status, 0);
  dir.write("pvunban.txt", join(list[0].lines));
  std::string config = dir.read("pvconfig.txt");
  const size_t at = config.find("\nstatistik ja");
  ASSERT_NE(at, std::string::npos);
  config[at + 1] = 'S';
  dir.write("pvconfig.txt", config);
  dir.write("logs/L0726003.log", dir.read("logs/L0726001.log"));
  const std::string ban = dir.read("pvban.cfg");

  run_result r = dir.run({"-check"});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(contains(r.out, "\n" + join(check[0].lines) + "\n")) << r.out;
  EXPECT_EQ(dir.read("pvban.cfg"), ban);
}

TEST(package_readme, crontab_line_with_check_runs_both) {
  std::vector<block> bs = blocks_of(kCrontabCheck);
  ASSERT_EQ(bs.size(), 1u);
  ASSERT_EQ(bs[0].lines.size(), 1u);
  const std::string& line = bs[0].lines[0];
  std::vector<std::string> w = words(line);
  ASSERT_GE(w.size(), 9u);
  EXPECT_EQ(line.find('%'), std::string::npos) << "cron treats % as a line break";
  ASSERT_EQ(w[5], "cd");
  ASSERT_EQ(w[7], "&&");
  EXPECT_EQ(w[6], crontab_logdir());
  const std::string binary = w[9];
  ASSERT_EQ(binary.substr(binary.rfind('/') + 1), "pellmorvane");
  auto command_in = [&](const serverdir& dir) {
    std::string command = line.substr(line.find(" cd ") + 1);
    command.replace(command.find(w[6]), w[6].size(), "'" + dir.logs() + "'");
    for (size_t at; (at = command.find(binary)) != std::string::npos;)
      command.replace(at, binary.size(), PV_BINARY);
    return command;
  };
  {  // the example's cheater without an ID is no finding: no mail
    serverdir dir;
    copy_example(dir);
    run_result r = run_shell("/", command_in(dir));
    EXPECT_EQ(r.status, 0) << command_in(dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(dir.read("pvcheck.txt"), " -> keine Befunde\n"));
    EXPECT_TRUE(contains(dir.read("pvlauf.txt"), " -> Erstelle Ban-Datei...done!\n"));
  }
  {  // a log never read is a finding; the run still bans, and its warning is mailed once
    serverdir dir;
    copy_example(dir);
    dir.write("logs/L0726003.log", dir.read("logs/L0726001.log"));
    run_result r = run_shell("/", command_in(dir));
    EXPECT_EQ(r.status, 0) << command_in(dir);
    EXPECT_EQ(r.out, "pellmorvane -check: Exit-Status 3, siehe ../pvcheck.txt\n");
    EXPECT_EQ(r.err,
              "pellmorvane: WARNUNG: 1 Logs nicht gelesen, zuerst L0726003.log (siehe -check)\n");
    EXPECT_TRUE(contains(dir.read("pvcheck.txt"), " -> 1 Befund\n"));
    EXPECT_TRUE(
        contains(dir.read("pvcheck.txt"),
                 " -> WARNUNG: 1 Logs nicht gelesen, zuerst L0726003.log (siehe -check)\n"));
    EXPECT_TRUE(contains(dir.read("pvlauf.txt"), " -> Erstelle Ban-Datei...done!\n"));
    EXPECT_TRUE(contains(dir.read("pvban.cfg"), "banid 0.0 4711815\n"));
  }
  {  // without a configuration both report status 1
    serverdir dir;
    run_result r = run_shell("/", command_in(dir));
    EXPECT_EQ(
        r.out,
        "pellmorvane -check: Exit-Status 1, siehe ../pvcheck.txt\npellmorvane: Exit-Status 1\n");
  }
}

// The section on several servers: two example servers sharing an SQLite
// store, the PostgreSQL setup run against a throwaway server, the commands,
// and the line of a store that cannot be reached.
TEST(package_readme, SeveralServersShareTheDocumentedStore) {
  std::vector<block> line = blocks_of(kStoreLine);
  ASSERT_EQ(line.size(), 1u);
  ASSERT_EQ(line[0].lines.size(), 1u);
  EXPECT_EQ(line[0].lines[0].rfind("datenbank /", 0), 0u);

  // examples/server and examples/server2 side by side, as run-example.sh runs them.
  serverdir net;
  namespace fs = std::filesystem;
  for (const char* name : {"server", "server2"})
    for (const auto& e :
         fs::recursive_directory_iterator(fs::path(PV_SOURCE_DIR) / "examples" / name))
      if (e.is_regular_file())
        net.write(std::string(name) + "/" +
                      fs::relative(e.path(), fs::path(PV_SOURCE_DIR) / "examples" / name).string(),
                  read_file(e.path().string()));
  const run_result first =
      run_program(net.root() + "/server/logs", {PV_BINARY, "-datenbank", "../../netz.db"});
  ASSERT_EQ(first.status, 0) << first.out;
  const run_result second = run_program(net.root() + "/server2/logs", {PV_BINARY});
  ASSERT_EQ(second.status, 0) << second.out;
  std::vector<block> ban = blocks_of(kStoreBanFile);
  ASSERT_EQ(ban.size(), 1u);
  EXPECT_EQ(net.read("server2/pvban.cfg"), unescape_bytes(join(ban[0].lines)) + "\n");

  // The JSON of -liste through jq, on server2 with the store of both.
  std::vector<block> json = blocks_of(kStoreJson);
  ASSERT_EQ(json.size(), 1u);
  ASSERT_EQ(json[0].lines.size(), 1u);
  const run_result jq =
      run_shell(net.root() + "/server2/logs",
                "command -v jq >/dev/null || exit 77; " + with_binary(json[0].lines[0]));
  if (jq.status == 77) {
    std::cout << "[ SKIPPED  ] jq is not installed\n";
  } else {
    EXPECT_EQ(jq.status, 0) << jq.err;
    EXPECT_EQ(jq.out, "5550123\nSTEAM_0:1:2345678\nSTEAM_0:0:4711815\n");
  }

  // The commands, on a copy of examples/server with the store of a run.
  serverdir dir;
  copy_example(dir);
  dir.write("banned.cfg", "banid 0 STEAM_0:0:42\n");
  const std::vector<std::string> store = {"-datenbank", "../netz.db"};
  ASSERT_EQ(dir.run_with_threads(1, store).status, 0);
  std::vector<block> commands = blocks_of(kStoreCommands);
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_EQ(commands[0].lines.size(), 5u);
  for (const std::string& command : commands[0].lines) {
    SCOPED_TRACE(command);
    const run_result r = run_shell(dir.logs(), with_binary(command) + " -datenbank ../netz.db");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
  }

  std::vector<block> down = blocks_of(kStoreDown);
  ASSERT_EQ(down.size(), 1u);
  const run_result r = dir.run_with_threads(1, {"-datenbank", "../fehlt/netz.db"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.out, "\n" + join(down[0].lines))) << r.out;
}

TEST(package_readme, PostgresSetupGivesAStoreThatTheDocumentedLinesReach) {
  std::vector<block> create = blocks_of(kStoreCreate), pgpass = blocks_of(kStorePgpass),
                     uri = blocks_of(kStoreUri);
  ASSERT_EQ(create.size(), 1u);
  ASSERT_EQ(pgpass.size(), 1u);
  ASSERT_EQ(uri.size(), 1u);
  // host:port:database:user:password, for the URI's host, database and user.
  std::vector<std::string> f;
  std::stringstream fields(pgpass[0].lines.at(0));
  for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
  ASSERT_EQ(f.size(), 5u);
  const std::string value = uri[0].lines.at(0).substr(std::string("datenbank ").size());
  EXPECT_EQ(value, "postgresql://" + f[3] + "@" + f[0] + "/" + f[2]);
  EXPECT_FALSE(store_uri_mit_passwort(value));
  EXPECT_TRUE(contains(create[0].lines.at(0), "ROLE " + f[3] + " LOGIN PASSWORD '" + f[4] + "'"));
  EXPECT_EQ(create[0].lines.at(1), "createdb --owner " + f[3] + " " + f[2]);

  std::string why;
  pgserver* pg = pgserver::get(&why);
  if (pg == nullptr) GTEST_SKIP() << why;
  // The package's client tools, against the throwaway server.
  for (const std::string& command : create[0].lines) {
    SCOPED_TRACE(command);
    const run_result r =
        run_program(pg->socket_dir(), {"/bin/sh", "-c", command},
                    {"PGHOST=" + pg->socket_dir(), "PGUSER=pvtest", "PGDATABASE=postgres"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  serverdir dir;
  copy_example(dir);
  const std::string here = "postgresql://" + f[3] + "@/" + f[2] + "?host=" + pg->socket_dir();

  // The move of an SQLite store of one machine to that database: the
  // readme's command with its URI and the SQLite file of its store line.
  std::vector<block> move = blocks_of(kStoreMove), line = blocks_of(kStoreLine);
  ASSERT_EQ(move.size(), 1u);
  ASSERT_EQ(line.size(), 1u);
  std::string command = move[0].lines.at(0);
  const std::string lite = line[0].lines.at(0).substr(std::string("datenbank ").size());
  ASSERT_EQ(command, "pellmorvane -datenbank " + value + " -import " + lite);
  ASSERT_EQ(dir.run_with_threads(1, {"-datenbank", "../netz.db"}).status, 0);
  command.replace(command.find(value), value.size(), "'" + here + "'");
  command.replace(command.find(lite), lite.size(), "../netz.db");
  const run_result moved = run_shell(dir.logs(), with_binary(command));
  EXPECT_EQ(moved.status, 0) << moved.out;
  EXPECT_TRUE(contains(moved.out, " uebernommen: 6 Bans, 6 Ereignisse, 6 Sichtungen, 1 Laeufe\n"))
      << moved.out;
  EXPECT_EQ(dir.run_with_threads(1, {"-datenbank", here, "-liste", "--json"}).out,
            dir.run_with_threads(1, {"-datenbank", "../netz.db", "-liste", "--json"}).out);

  const run_result r = dir.run_with_threads(1, {"-datenbank", here});
  EXPECT_EQ(r.status, 0) << r.out;
}
