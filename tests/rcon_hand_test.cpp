// A ban or unban by hand and the outbox: the opposite command still waiting
// for that player is not sent after the new decision; everything else that
// waits goes out, then what the ban file written again changes. The real
// binary, a ban store and a fake classic console.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "rcon_fake.h"
#include "serverdir.h"

namespace {

struct handfall {
  const char* name;
  std::vector<std::string> vorher;    // store commands before, with the outbox empty
  std::vector<std::string> befehl;    // the ban or unban by hand
  const char* offen;                  // the outbox's commands then, "<kind> <ID>" a line
  std::vector<std::string> erwartet;  // what the ban or unban by hand sends
};

const handfall handfaelle[] = {
    {"unban_drops_the_waiting_ban",
     {"-bannen", "4711815", "Test"},
     {"-entbannen", "4711815", "Irrtum"},
     "banid 4711815\nremoveid 4711816\n",
     {"removeid 4711816", "removeid 4711815"}},
    {"ban_drops_the_waiting_unban_of_the_same_account_in_another_spelling",
     {"-bannen", "STEAM_0:0:5", "Test", "30m"},
     {"-bannen", "STEAM_0:0:5", "wieder"},
     "removeid STEAM_1:0:5\nbanid 998878\n",
     // The ban for a time became permanent: the console hears it so.
     {"banid 0 998878 kick", "banid 0 STEAM_0:0:5 kick"}},
    {"unban_keeps_the_waiting_unban",
     {"-bannen", "4711817", "Test"},
     {"-entbannen", "4711817", "Irrtum"},
     "removeid 4711817\n",
     {"removeid 4711817"}},
};

void PrintTo(const handfall& f, std::ostream* os) { *os << f.name; }

class rcon_hand : public ::testing::TestWithParam<handfall> {};

TEST_P(rcon_hand, sends_no_command_the_store_has_just_overruled) {
  const handfall& f = GetParam();
  serverdir dir;
  const std::string pw = "Zk9-geheim-Q";
  dir.write_private("rcon.pw", pw + "\n");
  fake_optionen o;
  o.passwort = pw;
  fake_rcon hl(rconprotokoll::hl, o);
  const std::string name = "127.0.0.1:" + std::to_string(hl.port());
  dir.write("pvconfig.txt", "rconpasswortdatei " + dir.root() + "/rcon.pw\nrcon " + name +
                                " hl\ndatenbank ../netz.db\n");
  const run_result v = dir.run_with_threads(1, f.vorher);
  ASSERT_EQ(v.status, 0) << v.out;
  const std::vector<std::string> vorher = hl.befehle();
  // What a push queued while the console was down.
  std::string datei = "pellmorvane rcon-ausgang 1\n";
  int zeit = 100;
  for (const std::string& l : split_lines(f.offen))
    datei += name + ' ' + std::to_string(zeit++) + ' ' + l + '\n';
  dir.write("pvrcon.offen", datei);

  const run_result r = dir.run_with_threads(1, f.befehl);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> gesendet = hl.befehle();
  ASSERT_GE(gesendet.size(), vorher.size());
  gesendet.erase(gesendet.begin(), gesendet.begin() + static_cast<long>(vorher.size()));
  EXPECT_EQ(gesendet, f.erwartet) << r.out;
  EXPECT_TRUE(ends_with(r.out, " -> RCON " + name + ": " + std::to_string(f.erwartet.size()) +
                                   " gesendet\n"))
      << r.out;
  // Nothing waits any more, in the file or in the store.
  EXPECT_FALSE(dir.exists("pvrcon.offen"));
  const run_result c = dir.run_with_threads(1, {"-check"});
  EXPECT_TRUE(contains(c.out, " -> RCON-Ausgang: 0 offen\n")) << c.out;
}

INSTANTIATE_TEST_SUITE_P(faelle, rcon_hand, ::testing::ValuesIn(handfaelle),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
