// -liste's filters, -liste and -suche as JSON, nicks as the terminal's locale
// shows them, and store commands that refuse arguments they do not know.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "loglines.h"
#include "serverdir.h"
#include "storefix.h"

namespace {

// Runs the real binary on one ban store shared by two server directories, a for Alpha and b for
// Beta, and compares its exit status and output with fixed expectations. SetUp fills the store
// through log runs, bans, an unban and an import, so each fixture test starts from the same seven
// bans, one of them lifted. The tests then query through a, since the store answers for both
// servers. The fixture is repeated for each store kind and skipped where the store reports a
// reason. The argument test at the end needs no filled store and stands outside the fixture.
class store_liste : public ::testing::TestWithParam<const char*> {
protected:
  // The order of these steps is the order in which the tests expect the bans: Alpha's log, Beta's
  // log, the two bans by hand, the import. A failed ASSERT or a skip here keeps the test body from
  // running.
  void SetUp() override {
    if (!store.skip().empty()) GTEST_SKIP() << store.skip();
    // Alpha sees a Latin-1 nick, a UTF-8 one and one with an escape
    // sequence; Beta a nick with windows-1252 bytes.
    a.write("pvconfig.txt", "servername Alpha\ndatenbank " + store.wert() + "\n");
    // Only 4711 is dated before August, so --seit 1.8.2002 drops that one alone. Each hex escape
    // is followed by a character that is no hex digit; one such as 'B' would be read as part of
    // the escape.
    a.write("logs/L0726000.log",
            violation_line("M\xfcller", "1", "4711", "07/26/2002 - 12:00:00") +
                violation_line("J\xc3\xa4ger", "2", "STEAM_0:1:5", "08/01/2002 - 10:00:00") +
                violation_line("\x1b[2JBoese", "3", "5555", "08/02/2002 - 10:00:00"));
    b.write("pvconfig.txt", "servername Beta\ndatenbank " + store.wert() + "\n");
    b.write("logs/L0726000.log",
            violation_line("\x80uro\x81", "4", "6666", "08/03/2002 - 10:00:00"));
    ASSERT_EQ(a.run_with_threads(1).status, 0);
    ASSERT_EQ(b.run_with_threads(1).status, 0);
    // The directory a command runs in gives the ban its server: STEAM_0:0:77 becomes Beta's and
    // 8888 Alpha's. The unban of 5555 must come after Alpha's run, which records that ban.
    ASSERT_EQ(run(b, {"-bannen", "STEAM_0:0:77", "Wallhack im Demo"}).status, 0);
    ASSERT_EQ(run(a, {"-bannen", "8888", "AIMBOT laut Zuschauer"}).status, 0);
    ASSERT_EQ(run(a, {"-entbannen", "5555", "Fehlalarm"}).status, 0);
    b.write("banned.cfg", "banid 0 9999\n");
    ASSERT_EQ(run(b, {"-import", "../banned.cfg"}).status, 0);
  }
  // LC_ALL overrides the other locale variables, so what a nick looks like depends on the argument
  // here and not on the machine's LANG.
  static run_result run(const serverdir& d, const std::vector<std::string>& args,
                        const std::string& locale = "C") {
    runopts how;
    how.env = {"LC_ALL=" + locale, "PELLMORVANE_THREADS=1"};
    std::vector<std::string> argv = {PV_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(d.logs(), argv, how);
  }
  // The IDs of -liste's table, in its order.
  static std::vector<std::string> ids(const std::string& table) {
    std::vector<std::string> out;
    const std::vector<std::string> lines = split_lines(table);
    // Starts at 1 to pass over the header, so a table without rows gives an empty list.
    for (size_t i = 1; i < lines.size(); ++i)
      out.push_back(lines[i].substr(0, lines[i].find('\t')));
    return out;
  }
  teststore store{GetParam()};
  serverdir a, b;
};

TEST_P(store_liste, filters_select_the_bans) {
  // The arguments after -liste and the IDs expected, in order. The cases fix that --server minds
  // case ("beta" finds nothing) while --grund does not and matches inside words: "im" finds both
  // "im Demo" and "AIMBOT". Hand and import bans carry the time of the test, so they pass either
  // --seit date.
  struct fall {
    std::vector<std::string> args;
    std::vector<std::string> ids;
  } faelle[] = {
      {{}, {"4711", "STEAM_0:1:5", "6666", "STEAM_0:0:77", "8888", "9999"}},
      {{"--aufgehoben"}, {"4711", "STEAM_0:1:5", "5555", "6666", "STEAM_0:0:77", "8888", "9999"}},
      {{"--server", "Beta"}, {"6666", "STEAM_0:0:77", "9999"}},
      {{"--server", "beta"}, {}},
      {{"--seit", "1.8.2002"}, {"STEAM_0:1:5", "6666", "STEAM_0:0:77", "8888", "9999"}},
      {{"--seit", "03.08.2002", "--server", "Alpha"}, {"8888"}},
      {{"--grund", "aimbot"}, {"8888"}},
      {{"--grund", "im"}, {"STEAM_0:0:77", "8888"}},
      {{"--grund", "fehlalarm"}, {}},
      {{"--herkunft", "log"}, {"4711", "STEAM_0:1:5", "6666"}},
      {{"--herkunft", "log", "--aufgehoben"}, {"4711", "STEAM_0:1:5", "5555", "6666"}},
      {{"--herkunft", "hand"}, {"STEAM_0:0:77", "8888"}},
      {{"--herkunft", "import"}, {"9999"}},
  };
  for (const fall& f : faelle) {
    std::vector<std::string> args = {"-liste"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const run_result r = run(a, args);
    // A list that finds nothing ends with 3, which scripts can tell from success, yet prints
    // nothing on the error stream.
    EXPECT_EQ(r.status, f.ids.empty() ? 3 : 0) << r.out;
    EXPECT_EQ(ids(r.out), f.ids) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // A lifted ban's line ends with the time of its unban and its reason.
  const run_result r = run(a, {"-liste", "--aufgehoben", "--herkunft", "log"});
  const std::vector<std::string> lines = split_lines(r.out);
  // The header and four log bans: 4711, STEAM_0:1:5, 5555 and 6666. That puts the lifted 5555 at
  // index 3.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0],
            "ID\tErstmals gesehen\tServer\tNick\tVerstoesse\tHerkunft\tAufgehoben\tEntbanngrund");
  // An active ban still has both unban columns, left empty, so every row has the header's eight
  // fields.
  EXPECT_TRUE(ends_with(lines[1], "\tlog\t\t")) << lines[1];
  EXPECT_TRUE(lines[3].starts_with("5555\t08/02/2002 - 10:00:00\tAlpha\t?[2JBoese\t1\tlog\t"))
      << lines[3];
  EXPECT_TRUE(ends_with(lines[3], "\tFehlalarm")) << lines[3];
  // Cuts off the reason, which leaves the time as the last field. A time like "08/02/2002 -
  // 10:00:00" has 21 characters, and with the tab before it the length is the tab's position plus
  // 22.
  const std::string vorn = lines[3].substr(0, lines[3].rfind('\t'));
  EXPECT_EQ(vorn.size(), vorn.rfind('\t') + 22) << lines[3];
}

// python3 reads the document; it prints what it read as ASCII, so the test
// sees the code points each nick decoded to.
TEST_P(store_liste, json_is_one_utf8_document_with_the_same_keys_in_every_object) {
  const run_result r = run(a, {"-liste", "--aufgehoben", "--json"});
  ASSERT_EQ(r.status, 0) << r.out;
  a.write("liste.json", r.out);
  const run_result suche = run(a, {"-suche", "4711", "--json"});
  ASSERT_EQ(suche.status, 0) << suche.out;
  a.write("suche.json", suche.out);
  // The strict decode makes the script fail on a byte that is not UTF-8. The set of key tuples
  // prints as one entry only if all the bans have the same keys in the same order.
  a.write("lesen.py",
          "import json\n"
          "with open('liste.json', 'rb') as f: d = json.loads(f.read().decode('utf-8'))\n"
          "print(list(d.keys()))\n"
          "for b in d['bans']:\n"
          "  print(ascii([b['id'], b['nick'], b['nick_hex'], b['aktiv'], b['herkunft'], "
          "b['grund'], b['verstoesse']]), b['aufgehoben'] and b['aufgehoben']['grund'])\n"
          "print(sorted(set(tuple(b.keys()) for b in d['bans'])))\n"
          "with open('suche.json', 'rb') as f: s = json.loads(f.read().decode('utf-8'))\n"
          "t = s['treffer'][0]\n"
          "print(s['suche'], ascii(t['nick']), [e['was'] for e in t['ereignisse']],\n"
          "      ascii([(x['server'], x['verstoesse'], x['erst_nick'], x['erst_nick_hex'])\n"
          "             for x in t['sichtungen']]))\n");
  const run_result py = run_program(a.root(), {"/usr/bin/env", "python3", "lesen.py"});
  // env exits with 127 when it cannot find the program.
  if (py.status == 127) GTEST_SKIP() << "no python3";
  ASSERT_EQ(py.status, 0) << py.err << r.out;
  const std::string keys = "('id', 'aktiv', 'erstmals', 'server', 'nick', 'nick_hex', "
                           "'verstoesse', 'herkunft', 'grund', 'bis', 'aufgehoben')";
  // nick is the decoded text and nick_hex the logged bytes: fc alone and c3a4 both become one
  // letter, 80 becomes the euro sign, and 81, which has no character, becomes U+FFFD. The hex form
  // still tells them apart.
  EXPECT_EQ(py.out,
            "['bans']\n"
            "['4711', 'M\\xfcller', '4dfc6c6c6572', True, 'log', '', 1] None\n"
            "['STEAM_0:1:5', 'J\\xe4ger', '4ac3a4676572', True, 'log', '', 1] None\n"
            "['5555', '\\x1b[2JBoese', '1b5b324a426f657365', False, 'log', '', 1] Fehlalarm\n"
            "['6666', '\\u20acuro\\ufffd', '8075726f81', True, 'log', '', 1] None\n"
            "['STEAM_0:0:77', '', '', True, 'manuell', 'Wallhack im Demo', 0] None\n"
            "['8888', '', '', True, 'manuell', 'AIMBOT laut Zuschauer', 0] None\n"
            "['9999', '', '', True, 'import', '', 0] None\n"
            "[" +
                keys +
                "]\n"
                "4711 'M\\xfcller' ['sichtung'] [('Alpha', 1, 'M\\xfcller', '4dfc6c6c6572')]\n")
      << r.out;
  // An empty answer is a document too.
  const run_result leer = run(a, {"-liste", "--server", "Gamma", "--json"});
  EXPECT_EQ(leer.status, 3);
  EXPECT_EQ(leer.out, "{\"bans\":[]}\n");
  const run_result nichts = run(a, {"-suche", "Niemand", "--json"});
  EXPECT_EQ(nichts.status, 3);
  EXPECT_EQ(nichts.out, "{\"suche\":\"Niemand\",\"treffer\":[]}\n");
}

// A UTF-8 terminal gets a Latin-1 nick converted; any other gets the bytes.
// Control characters are '?' on both.
TEST_P(store_liste, nicks_are_shown_as_the_terminals_locale_can_show_them) {
  const std::string utf8 = run(a, {"-liste", "--herkunft", "log"}, "C.UTF-8").out;
  const std::string c = run(a, {"-liste", "--herkunft", "log"}, "C").out;
  EXPECT_TRUE(contains(utf8, "\tAlpha\tM\xc3\xbcller\t")) << utf8;
  EXPECT_TRUE(contains(utf8, "\tAlpha\tJ\xc3\xa4ger\t")) << utf8;
  // 0x80 is the euro sign in windows-1252, 0x81 a control code.
  EXPECT_TRUE(contains(utf8, "\tBeta\t\xe2\x82\xacuro?\t")) << utf8;
  EXPECT_TRUE(contains(c, "\tAlpha\tM\xfcller\t")) << c;
  EXPECT_TRUE(contains(c, "\tAlpha\tJ\xc3\xa4ger\t")) << c;
  // Without UTF-8 both 0x80 and 0x81 count as control codes, being in the range 0x80 to 0x9f;
  // 0xfc, 0xc3 and 0xa4 lie above it and pass unchanged.
  EXPECT_TRUE(contains(c, "\tBeta\t?uro?\t")) << c;
  const std::string s = run(a, {"-suche", "4711"}, "C.UTF-8").out;
  EXPECT_TRUE(contains(s, ", Nick \"M\xc3\xbcller\", ")) << s;
  EXPECT_TRUE(contains(s, " \"M\xc3\xbcller\" in L0726000.log")) << s;
  // POSIX is the other name of the C locale and has to give the same raw bytes.
  const std::string s_c = run(a, {"-suche", "4711"}, "POSIX").out;
  EXPECT_TRUE(contains(s_c, ", Nick \"M\xfcller\", ")) << s_c;
}

// The generator names the tests after the store kind instead of a running number.
INSTANTIATE_TEST_SUITE_P(store, store_liste, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// A store command takes only its own options after it; anything else is
// refused with its usage line, before the store is opened.
TEST(store_commands, refuse_an_argument_they_do_not_know) {
  serverdir d;
  d.write("pvconfig.txt", "servername Alpha\ndatenbank ../n.db\n");
  const std::string liste =
      " -> Aufruf: pellmorvane -liste [--server <name>] [--seit <TT.MM.JJJJ>] [--grund <text>] "
      "[--aufgehoben] [--herkunft log|hand|import] [--json]\n";
  // Expected error text without its prefix, and the usage line of the command concerned. An option
  // before its command is refused too, and a date must exist in the calendar: 2003 had no 29
  // February.
  struct fall {
    std::vector<std::string> args;
    std::string fehler, aufruf;
  } faelle[] = {
      {{"-liste", "--jsn"}, "Argument \"--jsn\" unbekannt", liste},
      {{"--json", "-liste"}, "Argument \"--json\" unbekannt", liste},
      {{"-liste", "--json", "extra"}, "Argument \"extra\" unbekannt", liste},
      {{"-liste", "--server"}, "--server braucht einen Wert", liste},
      {{"-liste", "--seit", "2002-08-01"},
       "--seit \"2002-08-01\" ist kein Datum TT.MM.JJJJ",
       liste},
      {{"-liste", "--seit", "29.02.2003"},
       "--seit \"29.02.2003\" ist kein Datum TT.MM.JJJJ",
       liste},
      {{"-liste", "--herkunft", "web"},
       "--herkunft \"web\" ist nicht log, hand oder import",
       liste},
      {{"-suche", "x", "--server", "Alpha"},
       "Argument \"--server\" unbekannt",
       " -> Aufruf: pellmorvane -suche <text> [--json]\n"},
      {{"-bannen", "4711", "x", "--json"},
       "Argument \"--json\" unbekannt",
       " -> Aufruf: pellmorvane -bannen <ID> <Grund> [<Dauer>]\n"},
      {{"-import", "../b.cfg", "-nosuchoption"},
       "Argument \"-nosuchoption\" unbekannt",
       " -> Aufruf: pellmorvane -import <datei> [<Grund>]\n"},
  };
  for (const fall& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(f.args));
    const run_result r = d.run_with_threads(1, f.args);
    EXPECT_EQ(r.status, 2);
    // Standard output carries the error and the usage line, the error stream the error alone under
    // the program's name.
    EXPECT_EQ(r.out, " -> FEHLER: " + f.fehler + "\n" + f.aufruf);
    EXPECT_EQ(r.err, "pellmorvane: FEHLER: " + f.fehler + "\n");
  }
  EXPECT_FALSE(d.exists("n.db"));
  // Settings and the values of its options are no unknown arguments.
  const run_result r =
      d.run_with_threads(1, {"-servername", "Beta", "-liste", "--grund", "-debug", "-nostats"});
  // Getting as far as the missing store proves that the arguments were accepted: "-debug" is taken
  // as the value of --grund, and settings may stand before or after the command.
  EXPECT_EQ(r.out, " -> FEHLER: Datenbank nicht erreichbar (Datei fehlt)\n");
}

}  // namespace
