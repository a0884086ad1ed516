// Tests of live mode's pure pieces: the log stream's datagrams and the
// judging of one violation line, which must agree with a sweep of that line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/live.h"
#include "loglines.h"
#include "scan/scanner.h"

namespace {

const std::string ff4 = "\xff\xff\xff\xff";
// Has no line end of its own. The accepted cases below append "\n" and a NUL, "\r\n", "\n" or
// nothing, and each must still yield exactly this text.
const std::string zeile = "L 07/26/2002 - 12:34:56: Secure: \"Kessel<12><4711815><>\" was caught";

TEST(live_datagramm, forms_of_the_stream_with_and_without_a_secret) {
  struct fall {
    std::string d;
    // An empty string stands for no secret set. Then the "log " and "R" forms pass and an "S" form
    // is refused; with "s3cret" set, only "S" directly followed by that secret passes.
    const char* geheimnis;
    livedatagramm r;
  };
  // The secret is judged before the line: "Ss3c" is too short to hold it and counts as a wrong
  // secret, while "Ss3cretX" matches it and fails only because "XL 07/..." does not begin a log
  // line. The last case is 8 bytes over the limit, 4 marker bytes and "log " on top of
  // live_max_datagramm.
  const fall faelle[] = {
      {ff4 + "log " + zeile + "\n" + std::string(1, '\0'), "", livedatagramm::zeile},
      {ff4 + "log " + zeile, "", livedatagramm::zeile},
      {ff4 + "R" + zeile + "\r\n", "", livedatagramm::zeile},
      {ff4 + "Ss3cret" + zeile + "\n", "s3cret", livedatagramm::zeile},
      {ff4 + "Ss3cret" + zeile, "", livedatagramm::falsches_geheimnis},
      {ff4 + "log " + zeile, "s3cret", livedatagramm::falsches_geheimnis},
      {ff4 + "R" + zeile, "s3cret", livedatagramm::falsches_geheimnis},
      {ff4 + "Sfalsch" + zeile, "s3cret", livedatagramm::falsches_geheimnis},
      {ff4 + "Ss3c", "s3cret", livedatagramm::falsches_geheimnis},
      {ff4 + "Ss3cretX" + zeile, "s3cret", livedatagramm::unlesbar},
      {"\xff\xff\xff"
       "log " +
           zeile,
       "", livedatagramm::unlesbar},
      {ff4 + "rcon " + zeile, "", livedatagramm::unlesbar},
      {ff4 + "log kein Log", "", livedatagramm::unlesbar},
      {ff4 + "log " + zeile + "\n" + zeile + "\n", "", livedatagramm::unlesbar},
      {ff4 + "log " + zeile + std::string(1, '\0') + "x", "", livedatagramm::unlesbar},
      {ff4 + "log " + std::string(live_max_datagramm, 'L'), "", livedatagramm::zu_gross},
  };
  for (const fall& f : faelle) {
    std::string_view z;
    EXPECT_EQ(live_datagramm(f.d, f.geheimnis, &z), f.r) << f.d;
    // The view is compared only for accepted datagrams; a refused one is judged by its result
    // alone.
    if (f.r == livedatagramm::zeile) {
      EXPECT_EQ(z, zeile);
    }
  }
}

// What a sweep of the line alone makes of it: the ID, nick and date of the
// record it would build, or "" when it would build none.
livefund sweep_fund(const std::string& line) {
  logresult r;
  scanlog_into(line + "\n", false, r);
  for (const foundviolation& v : r.violations)
    if (v.record)
      return {r.texts.substr(v.wonid_at, v.wonid_len), r.texts.substr(v.nick_at, v.nick_len),
              r.texts.substr(v.datum_at, v.datum_len)};
  return {};
}

TEST(live_datagramm, a_line_bans_whom_a_sweep_of_it_would_ban) {
  const std::vector<std::string> zeilen = {
      violation_line("Kessel", "12", "4711815"),
      violation_line("Sturm", "13", "STEAM_0:1:42"),
      violation_line("Neuling", "14", "STEAM_ID_PENDING"),  // a record, but no ID to ban
      violation_line("Bot", "15", "BOT"),
      violation_line("x<1><2><>\" was caught by the cheat check on this game server. \"y", "16",
                     "998877"),
      std::string("L 07/26/2002 - 12:00:00: \"Troll<5><1006><>\" say \"Secure: ") +
          "\"Opfer<1><1007><>\" was caught by the cheat check on this game server.\"\n",
      "L 07/26/2002 - 12:00:00: Secure: secure mode is activated.\n",
      worked_violation,
  };
  // One record for every line, as live mode reuses it: filled first with
  // longer fields than any line's, none of which may stay.
  livefund f{std::string(40, '9'), std::string(40, 'n'), std::string(40, 'd')};
  for (std::string z : zeilen) {
    if (!z.empty() && z.back() == '\n') z.pop_back();
    const bool bann = live_verstoss(z, &f);
    const livefund erwartet = sweep_fund(z);
    const bool bannbar =
        !erwartet.id.empty() && erwartet.id != "STEAM_ID_PENDING" && erwartet.id != "BOT";
    EXPECT_EQ(bann, bannbar) << z;
    if (bann) {
      EXPECT_EQ(f.id, erwartet.id) << z;
      EXPECT_EQ(f.nick, erwartet.nick) << z;
      EXPECT_EQ(f.datum, erwartet.datum) << z;
    }
  }
  livefund k;
  std::string kessel = violation_line("Kessel", "12", "4711815");
  kessel.pop_back();
  ASSERT_TRUE(live_verstoss(kessel, &k));
  EXPECT_EQ(k.id, "4711815");
  EXPECT_EQ(k.nick, "Kessel");
  EXPECT_EQ(k.datum, "07/26/2002 - 12:34:56");
}

}  // namespace
