// Tests of the remote console's pure pieces: the rcon line, the password's
// bytes and file, and the datagrams and packets of both protocols.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rcon/rcon.h"
#include "serverdir.h"

namespace {

TEST(rcon_protokoll, reads_host_port_and_protocol) {
  struct fall {
    const char* wert;
    bool ok;
    const char* host;
    const char* port;
    rconprotokoll p;
  };
  // The rows fix the borders of the form. Ports 0 and 65536 are refused, and so is 027015,
  // although its value would fit. The protocol word is case-sensitive, may stand behind several
  // blanks and must be the last word.
  const fall faelle[] = {
      {"127.0.0.1:27015 hl", true, "127.0.0.1", "27015", rconprotokoll::hl},
      {"game.example.org:27016   source", true, "game.example.org", "27016", rconprotokoll::source},
      {"[::1]:27015 source", true, "::1", "27015", rconprotokoll::source},
      {"10.0.0.1:027015 hl", false, "", "", rconprotokoll::hl},  // six digits
      {"10.0.0.1:0 hl", false, "", "", rconprotokoll::hl},
      {"10.0.0.1:65536 hl", false, "", "", rconprotokoll::hl},
      {"10.0.0.1:27015 HL", false, "", "", rconprotokoll::hl},
      {"10.0.0.1:27015", false, "", "", rconprotokoll::hl},
      {"10.0.0.1 hl", false, "", "", rconprotokoll::hl},
      {"::1:27015 hl", false, "", "", rconprotokoll::hl},  // IPv6 without brackets
      {":27015 hl", false, "", "", rconprotokoll::hl},
      {"a;quit:27015 hl", false, "", "", rconprotokoll::hl},
      {"10.0.0.1:27015 hl extra", false, "", "", rconprotokoll::hl},
  };
  for (const fall& f : faelle) {
    rconziel z;
    EXPECT_EQ(rconziel_lesen(f.wert, &z), f.ok) << f.wert;
    // Refused rows stop here, so their empty host, empty port and hl are only fillers. What z
    // holds after a refusal is not tested.
    if (!f.ok) continue;
    EXPECT_EQ(z.host, f.host) << f.wert;
    EXPECT_EQ(z.port, f.port) << f.wert;
    EXPECT_EQ(z.protokoll, f.p) << f.wert;
  }
  // Reading strips the brackets of an IPv6 host, so the name has to put them back. Without them
  // the result would be ::1:27015, a form the reader refuses above.
  EXPECT_EQ(rconziel_name({"::1", "27015", rconprotokoll::hl}), "[::1]:27015");
  EXPECT_EQ(rconziel_name({"10.0.0.1", "27015", rconprotokoll::hl}), "10.0.0.1:27015");
}

TEST(rcon_protokoll, takes_the_whole_file_without_its_line_end) {
  struct fall {
    std::string bytes;
    bool ok;
    std::string pw;
  };
  // One closing \n or \r\n is dropped; a line break left after that, as in the two-line row, is an
  // error. Blanks and # belong to the password, while a tab or NUL is refused. The NUL row passes
  // its length of 7, because a plain literal would end at "ge" and be accepted.
  const fall faelle[] = {
      {"geheim\n", true, "geheim"},
      {"geheim\r\n", true, "geheim"},
      {"geheim", true, "geheim"},
      {"mit blank und #", true, "mit blank und #"},
      {"", false, ""},
      {"\n", false, ""},
      {"zwei\nzeilen\n", false, ""},
      {"ge\"heim", false, ""},  // would end the password inside a classic command
      {std::string("ge\0heim", 7), false, ""},
      {"ge\theim", false, ""},
  };
  for (const fall& f : faelle) {
    std::string pw;
    std::string grund;
    EXPECT_EQ(rconpasswort_aus(f.bytes, &pw, &grund), f.ok) << f.bytes;
    EXPECT_EQ(pw, f.pw);
    // A reason is set exactly when the password is refused, so callers can show it without a
    // further check.
    EXPECT_EQ(grund.empty(), f.ok);
  }
}

TEST(rcon_protokoll, file_must_be_the_users_own_and_private) {
  const serverdir d;
  const std::string pfad = d.root() + "/rcon.pw";
  d.write("rcon.pw", "geheim\n");
  std::string pw;
  std::string grund;

  ASSERT_EQ(::chmod(pfad.c_str(), 0600), 0);
  EXPECT_TRUE(rconpasswort_laden(pfad, &pw, &grund)) << grund;
  EXPECT_EQ(pw, "geheim");

  const struct {
    mode_t mode;
    const char* grund;
  } modi[] = {
      {0640, "auch fuer andere lesbar"},       {0604, "auch fuer andere lesbar"},
      {0622, "auch fuer andere beschreibbar"}, {0620, "auch fuer andere beschreibbar"},
      {0602, "auch fuer andere beschreibbar"}, {0666, "auch fuer andere beschreibbar"},
  };
  for (const auto& m : modi) {
    ASSERT_EQ(::chmod(pfad.c_str(), m.mode), 0);
    EXPECT_FALSE(rconpasswort_laden(pfad, &pw, &grund)) << std::oct << m.mode;
    EXPECT_EQ(grund, m.grund) << std::oct << m.mode;
  }

  EXPECT_FALSE(rconpasswort_laden(d.root(), &pw, &grund));
  EXPECT_EQ(grund, "ist ein Verzeichnis");
  EXPECT_FALSE(rconpasswort_laden(d.root() + "/fehlt", &pw, &grund));
  EXPECT_EQ(grund, "Datei fehlt");
  EXPECT_FALSE(rconpasswort_laden("", &pw, &grund));
  EXPECT_EQ(grund, "kein Pfad angegeben");

  ASSERT_EQ(::chmod(pfad.c_str(), 0600), 0);
  d.write("rcon.pw", std::string(5000, 'x'));
  EXPECT_FALSE(rconpasswort_laden(pfad, &pw, &grund));
  EXPECT_EQ(grund, "groesser als 4096 Bytes");

  if (::geteuid() != 0) return;  // only root can give the file to another user
  d.write("rcon.pw", "geheim\n");
  ASSERT_EQ(::chown(pfad.c_str(), unprivileged_uid, unprivileged_gid), 0);
  EXPECT_FALSE(rconpasswort_laden(pfad, &pw, &grund));
  EXPECT_EQ(grund, "gehoert nicht dem Benutzer des Laufs");
}

// A link at the password's path is followed only when it is the run's
// user's (or root's): a stranger's link to the operator's own private file
// would send that file to the game server as the password.
TEST(rcon_protokoll, password_file_through_links) {
  const serverdir d;
  d.write("privat", "pgpass-zeile\n");
  d.write("rcon.ziel", "geheim\n");
  for (const char* f : {"privat", "rcon.ziel"})
    ASSERT_EQ(::chmod((d.root() + "/" + f).c_str(), 0600), 0);
  const std::string pfad = d.root() + "/rcon.pw";
  std::string pw;
  std::string grund;

  // The run's own links, also one behind another, relative and absolute.
  ASSERT_EQ(::symlink("rcon.ziel", (d.root() + "/zwischen").c_str()), 0);
  ASSERT_EQ(::symlink((d.root() + "/zwischen").c_str(), pfad.c_str()), 0);
  EXPECT_TRUE(rconpasswort_laden(pfad, &pw, &grund)) << grund;
  EXPECT_EQ(pw, "geheim");
  ASSERT_EQ(::unlink(pfad.c_str()), 0);
  ASSERT_EQ(::symlink("rcon.pw", pfad.c_str()), 0);  // a loop
  EXPECT_FALSE(rconpasswort_laden(pfad, &pw, &grund));
  EXPECT_FALSE(grund.empty());
  ASSERT_EQ(::unlink(pfad.c_str()), 0);

  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link of another user";
  ASSERT_EQ(::symlink("privat", pfad.c_str()), 0);
  ASSERT_EQ(::lchown(pfad.c_str(), unprivileged_uid, unprivileged_gid), 0);
  pw.clear();
  EXPECT_FALSE(rconpasswort_laden(pfad, &pw, &grund));
  EXPECT_EQ(grund, "Link eines anderen Benutzers");
  EXPECT_EQ(pw, "");
  // Also as the last of a chain that starts with a link of the run's own.
  ASSERT_EQ(::rename(pfad.c_str(), (d.root() + "/fremd").c_str()), 0);
  ASSERT_EQ(::symlink("fremd", pfad.c_str()), 0);
  EXPECT_FALSE(rconpasswort_laden(pfad, &pw, &grund));
  EXPECT_EQ(grund, "Link eines anderen Benutzers");
}

TEST(rcon_protokoll, challenge_and_command_datagrams) {
  // The literal is split after the last \xff because a hex escape takes in all hex digits that
  // follow, and the c of "challenge" is one.
  EXPECT_EQ(hl_challenge_anfrage(), "\xff\xff\xff\xff"
                                    "challenge rcon\n");
  struct fall {
    std::string d;
    const char* n;  // null: no challenge
  };
  // The number may have ten digits but not eleven, and only a line end or a NUL may follow it. The
  // second row gives its length, 4 + 17 + 2 = 23 bytes, to keep the closing NUL in the string.
  const fall faelle[] = {
      {"\xff\xff\xff\xff"
       "challenge rcon 123456\n",
       "123456"},
      {std::string("\xff\xff\xff\xff"
                   "challenge rcon 42\n\0",
                   23),
       "42"},
      {"\xff\xff\xff\xff"
       "challenge rcon 4294967295",
       "4294967295"},
      {"\xff\xff\xff\xff"
       "challenge rcon 12345678901",
       nullptr},
      {"\xff\xff\xff\xff"
       "challenge rcon \n",
       nullptr},
      {"\xff\xff\xff\xff"
       "challenge rcon 12 quit",
       nullptr},
      {"\xff\xff\xff"
       "challenge rcon 12",
       nullptr},
      {"\xff\xff\xff\xff"
       "lchallenge rcon 12",
       nullptr},
  };
  for (const fall& f : faelle) {
    std::string n = "vorher";
    EXPECT_EQ(hl_challenge_lesen(f.d, &n), f.n != nullptr) << f.d;
    // The guard is needed because comparing a std::string with a null pointer is undefined.
    if (f.n != nullptr) {
      EXPECT_EQ(n, f.n);
    }
  }
  EXPECT_EQ(hl_befehl("42", "geheim", "banid 0 4711 kick"), "\xff\xff\xff\xff"
                                                            "rcon 42 \"geheim\" banid 0 4711 kick");
}

// Builds one part of a split reply: the marker, the sequence number with its low byte first, then
// a byte with the index in the upper four bits and the total in the lower four. Part 2 of 3 gives
// 0x23. Index and total must therefore each stay below 16.
std::string teil(int32_t folge, int index, int teile, const std::string& bytes) {
  std::string t = "\xfe\xff\xff\xff";
  for (int i = 0; i < 4; ++i) t += static_cast<char>(static_cast<uint32_t>(folge) >> (8 * i));
  t += static_cast<char>(index << 4 | teile);
  return t + bytes;
}

TEST(rcon_protokoll, replies_whole_or_split_in_any_order) {
  std::string text;
  hlantwort a;
  EXPECT_EQ(hl_antwort_lesen(a, std::string("\xff\xff\xff\xffltext\n\0", 11), &text),
            hlteil::fertig);
  EXPECT_EQ(text, "text\n");

  // The 27 bytes are cut at 10 and 20, so only part 0 carries the header and the letter l. Part 2
  // comes first and part 0 twice; the repeat must not count as the missing third part.
  const std::string ganz = "\xff\xff\xff\xfflerster zweiter dritter";
  EXPECT_EQ(hl_antwort_lesen(a, teil(7, 2, 3, ganz.substr(20)), &text), hlteil::teil);
  EXPECT_EQ(hl_antwort_lesen(a, teil(7, 0, 3, ganz.substr(0, 10)), &text), hlteil::teil);
  EXPECT_EQ(hl_antwort_lesen(a, teil(7, 0, 3, ganz.substr(0, 10)), &text), hlteil::teil);
  EXPECT_EQ(hl_antwort_lesen(a, teil(7, 1, 3, ganz.substr(10, 10)), &text), hlteil::fertig);
  EXPECT_EQ(text, "erster zweiter dritter");

  // A part of another sequence starts over.
  EXPECT_EQ(hl_antwort_lesen(a, teil(8, 0, 2, ganz.substr(0, 10)), &text), hlteil::teil);
  EXPECT_EQ(hl_antwort_lesen(a,
                             teil(9, 0, 2,
                                  "\xff\xff\xff\xffl"
                                  "a"),
                             &text),
            hlteil::teil);
  // The text is "ab" only if the part kept from sequence 8 was dropped when 9 began.
  EXPECT_EQ(hl_antwort_lesen(a, teil(9, 1, 2, "b"), &text), hlteil::fertig);
  EXPECT_EQ(text, "ab");

  // Among the foreign datagrams are one shorter than its header, an index of 2 where a total of 2
  // allows only 0 and 1, and a total of 0. Each gets a fresh hlantwort, so no earlier part can
  // influence the answer.
  for (const std::string& d : {std::string("\xff\xff\xff\xff"
                                           "xnope"),
                               std::string("\xff\xff"), teil(1, 2, 2, "x"), teil(1, 0, 0, "x"),
                               teil(1, 0, 1, "x"), std::string("\xfe\xff\xff\xff\x01")}) {
    hlantwort b;
    EXPECT_EQ(hl_antwort_lesen(b, d, &text), hlteil::fremd) << d;
  }

  // Only the two known refusals count as failures here; other text, and an empty reply, mean that
  // the command was carried out.
  EXPECT_EQ(hl_urteil("Bad rcon_password.\n"), hlurteil::falsches_passwort);
  EXPECT_EQ(hl_urteil("Bad challenge.\n"), hlurteil::falsche_challenge);
  EXPECT_EQ(hl_urteil("4711 removed\n"), hlurteil::ausgefuehrt);
  EXPECT_EQ(hl_urteil(""), hlurteil::ausgefuehrt);
}

TEST(rcon_protokoll, packets_round_trip_and_broken_ones_are_refused) {
  const std::string p = source_paket(5, source_auth, "geheim");
  // The size field does not count itself: id 4 + type 4 + body 6 + two NULs = 16, or 0x10, in a
  // packet of 20 bytes.
  EXPECT_EQ(p, std::string("\x10\0\0\0\x05\0\0\0\x03\0\0\0geheim\0\0", 20));
  sourcepaket got;
  size_t used = 0;
  // Bytes behind the packet are left alone, and used tells the caller how many to take off the
  // stream before reading the next one.
  EXPECT_EQ(source_lesen(p + "rest", &got, &used), sourcelesen::paket);
  EXPECT_EQ(used, p.size());
  EXPECT_EQ(got.id, 5);
  EXPECT_EQ(got.typ, 3);
  EXPECT_EQ(got.body, "geheim");
  // Every cut from 0 to 19 bytes is incomplete, not broken, so a reader can keep the bytes and
  // wait for more.
  for (size_t n = 0; n < p.size(); ++n)
    EXPECT_EQ(source_lesen(p.substr(0, n), &got, &used), sourcelesen::unvollstaendig) << n;

  // In this protocol an id of -1 in the auth response means a wrong password, so the sign has to
  // survive the round trip.
  const std::string neg = source_paket(-1, source_auth_response, "");
  EXPECT_EQ(source_lesen(neg, &got, &used), sourcelesen::paket);
  EXPECT_EQ(got.id, -1);

  // The four-byte body that real servers send behind a mirrored packet.
  EXPECT_EQ(source_lesen(source_paket(3, 0, std::string("\0\x01\0\0", 4)), &got, &used),
            sourcelesen::paket);
  // The body ends at its first NUL, which here is its first byte; the 0x01 behind it does not make
  // the packet broken.
  EXPECT_EQ(got.body, "");

  // Puts any size in front of the same 12 zero bytes. The smallest valid size is 10: id, type and
  // two NULs.
  auto mit_groesse = [](int32_t g) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(static_cast<uint32_t>(g) >> (8 * i));
    return s + std::string(12, '\0');
  };
  EXPECT_EQ(source_lesen(mit_groesse(9), &got, &used), sourcelesen::kaputt);
  EXPECT_EQ(source_lesen(mit_groesse(-20), &got, &used), sourcelesen::kaputt);
  // Far fewer bytes are present than this size announces, yet the answer is broken and not
  // incomplete. The size is judged before waiting, so a bad one cannot make the reader collect
  // data without end.
  EXPECT_EQ(source_lesen(mit_groesse(source_max_groesse + 1), &got, &used), sourcelesen::kaputt);
  // Size 10 is within the limits and all 14 bytes are there, so the refusal comes from the two
  // bytes after the type.
  EXPECT_EQ(source_lesen(std::string("\x0a\0\0\0\0\0\0\0\0\0\0\0ab", 14), &got, &used),
            sourcelesen::kaputt);  // no NUL at all
  EXPECT_EQ(source_lesen(std::string("\x0a\0\0\0\0\0\0\0\0\0\0\0a\0", 14), &got, &used),
            sourcelesen::kaputt);  // the empty string is missing
}

}  // namespace

namespace {

bool nie(std::string_view /*id*/) { return false; }
bool nur_42(std::string_view id) { return id == "42"; }

TEST(rcon_protokoll, new_bans_then_lifted_ones_and_nothing_else) {
  struct fall {
    const char* alt;
    const char* neu;
    bool (*aufgehoben)(std::string_view);
    std::vector<std::string> befehle;
  };
  const fall faelle[] = {
      {"", "", nie, {}},
      {"banid 0.0 7\n", "banid 0.0 7\n", nie, {}},
      {"",
       "//x\nbanid 0.0 7\n\nbanid 0.0 STEAM_0:1:5\n",
       nie,
       {"banid 0 7 kick", "banid 0 STEAM_0:1:5 kick"}},
      // Gone from the logs alone: the ban stays.
      {"banid 0.0 7\nbanid 0.0 42\n", "", nie, {}},
      // Lifted by the operator, or by the new file's own removeid line.
      {"banid 0.0 7\nbanid 0.0 42\n", "", nur_42, {"removeid 42"}},
      {"banid 0.0 7\nbanid 0.0 42\n", "removeid 7\n", nie, {"removeid 7"}},
      // Lifted before already: nothing changes.
      {"removeid 7\n", "removeid 7\n", nie, {}},
      {"banid 0.0 8\r\n", "banid 0.0 9\nbanid 0.0 9\n", nur_42, {"banid 0 9 kick"}},
      // A temporary ban goes out for the minutes its line gives; one whose
      // end stands, with fewer minutes left, is not sent again; a later end
      // is; one gone at its end is not lifted, the server ends it itself.
      {"",
       "//x - Server: A - bis 2030-01-01 00:00:00 +0000\nbanid 30 7\n",
       nie,
       {"banid 30 7 kick"}},
      {"//x - Server: A - bis 2030-01-01 00:00:00 +0000\nbanid 30 7\n",
       "//x - Server: A - bis 2030-01-01 00:00:00 +0000\nbanid 12 7\n",
       nie,
       {}},
      {"//x - Server: A - bis 2030-01-01 00:00:00 +0000\nbanid 30 7\n",
       "//x - Server: A - bis 2030-01-01 01:00:00 +0000\nbanid 90 7\n",
       nie,
       {"banid 90 7 kick"}},
      {"//x - Server: A - bis 2030-01-01 00:00:00 +0000\nbanid 30 7\n", "", nie, {}},
      {"//x - Server: A - bis 2030-01-01 00:00:00 +0000\nbanid 30 7\n",
       "banid 0.0 7\n",
       nie,
       {"banid 0 7 kick"}},
      // Nothing that is no ID reaches a server's console.
      {"banid 0.0 42;quit\n",
       "banid 0.0 1 ;quit\nbanid 0.0 0\nbanid 0.0 STEAM_ID_PENDING\n",
       [](std::string_view) { return true; },
       {}},
  };
  for (const fall& f : faelle)
    EXPECT_EQ(rcon_befehle(f.alt, f.neu, f.aufgehoben), f.befehle) << f.alt << "|" << f.neu;
}

// The push's commands as every sender writes them, and the outbox's reading of
// them back: the kind, the ID and a temporary ban's end; any other text is none.
TEST(rcon_protokoll, push_commands_are_written_and_read_back) {
  EXPECT_EQ(rcon_bannbefehl(0, "4711815"), "banid 0 4711815 kick");
  EXPECT_EQ(rcon_bannbefehl(90, "STEAM_0:1:2"), "banid 90 STEAM_0:1:2 kick");
  EXPECT_EQ(rcon_entbannbefehl("4711815"), "removeid 4711815");
  constexpr int64_t jetzt = 1000000;
  // A queued ban's minutes left are rounded up.
  EXPECT_EQ(rconauftrag_befehl({0, "", "banid", "4711815", 0, jetzt + 61}, jetzt),
            "banid 2 4711815 kick");
  EXPECT_EQ(rconauftrag_befehl({0, "", "banid", "4711815", 0, jetzt - 5}, jetzt),
            "banid 1 4711815 kick");
  struct fall {
    std::string befehl;
    bool ok;
    const char* art = "";
    const char* id = "";
    int64_t bis = 0;
  };
  const fall faelle[] = {
      {"banid 0 4711815 kick", true, "banid", "4711815", 0},
      {"banid 90 STEAM_0:1:2 kick", true, "banid", "STEAM_0:1:2", jetzt + 90LL * 60},
      {"banid 999999999 4711815 kick", true, "banid", "4711815", jetzt + 999999999LL * 60},
      {"removeid STEAM_0:1:2", true, "removeid", "STEAM_0:1:2"},
      {"banid 0.0 4711815 kick", false},  // the ban file's line, not the push's
      {"banid 0 4711815", false},         // without kick
      {"banid 07 4711815 kick", false},   // a leading zero
      {"banid 1000000000 4711815 kick", false},
      {"banid  4711815 kick", false},  // no minutes
      {"banid 5 0 kick", false},       // an ID no ban file may carry
      {"banid 5  kick", false},
      {"banid 5 kick", false},
      {"removeid ", false},
      {"removeid BOT", false},
      {"writeid", false},
  };
  for (const fall& f : faelle) {
    rconauftrag a;
    ASSERT_EQ(rconauftrag_aus(f.befehl, &a, jetzt), f.ok) << f.befehl;
    if (!f.ok) continue;
    EXPECT_EQ(a.befehl, f.art) << f.befehl;
    EXPECT_EQ(a.id, f.id) << f.befehl;
    EXPECT_EQ(a.bis, f.bis) << f.befehl;
    // Written again at the same moment, it is the same text.
    EXPECT_EQ(rconauftrag_befehl(a, jetzt), f.befehl);
  }
}

}  // namespace
