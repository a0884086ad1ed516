// Live mode's appends to the ban file: the server's limit, with the own
// records first and the network's oldest bans giving way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/livemodus.h"
#include "report/report.h"
#include "store/netz.h"

namespace {

std::string eigener(int i, const std::string& nick = "Nick") {
  std::string out;
  banfile_eintrag(out, "07/26/2002 - 12:34:56", nick, "L0726000.log", std::to_string(100000 + i));
  return out;
}

std::string netzban(int i) {
  return "//07/26/2002 - 12:34:56 - Nickname: Netz - Server: andere\nbanid 0.0 " +
         std::to_string(900000 + i) + "\n\n";
}

struct neue {
  std::vector<dateieintrag> e;
  std::vector<dateieintrag*> zeiger;
  explicit neue(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      dateieintrag x;
      x.f = {id, "Live", "07/27/2002 - 10:00:00"};
      e.push_back(x);
    }
    for (dateieintrag& x : e) zeiger.push_back(&x);
  }
};

TEST(live_bandatei, appends_within_the_limit_and_the_networks_oldest_give_way) {
  // Own records (one with a nick that reads like a network ban's comment),
  // then the network's bans, two short of the limit.
  const int netz = 3;
  std::string datei = eigener(0, "x - Server: y");
  for (int i = 1; i < static_cast<int>(netz_grenze) - 2 - netz; ++i) datei += eigener(i);
  for (int i = 0; i < netz; ++i) datei += netzban(i);
  datei += "//aufgehoben laut ../pvunban.txt\nremoveid 5\n\n";
  neue n({"100007", "700001", "700002", "700003", "700001", "700004", "700005", "700006"});
  size_t verdraengt = 0;
  const std::string aus = bandatei_anhaengen(datei, n.zeiger, &verdraengt);
  // Two fit, the three network bans make room for three more, one is left out.
  EXPECT_EQ(verdraengt, 3u);
  const std::vector<dateiurteil> erwartet = {dateiurteil::schon_da,   dateiurteil::angehaengt,
                                             dateiurteil::angehaengt, dateiurteil::angehaengt,
                                             dateiurteil::schon_da,   dateiurteil::angehaengt,
                                             dateiurteil::angehaengt, dateiurteil::voll};
  for (size_t i = 0; i < erwartet.size(); ++i) EXPECT_EQ(n.e[i].urteil, erwartet[i]) << i;
  EXPECT_EQ(banfile_ids(aus).size(), netz_grenze);
  EXPECT_FALSE(aus.find("Server: andere") != std::string::npos);
  EXPECT_TRUE(aus.starts_with(eigener(0, "x - Server: y")));
  EXPECT_TRUE(aus.ends_with("removeid 5\n\n//07/27/2002 - 10:00:00 - Nickname: Live - Logname: "
                            "live\nbanid 0.0 700001\n\n//07/27/2002 - 10:00:00 - Nickname: Live - "
                            "Logname: live\nbanid 0.0 700002\n\n//07/27/2002 - 10:00:00 - "
                            "Nickname: Live - Logname: live\nbanid 0.0 700003\n\n//07/27/2002 - "
                            "10:00:00 - Nickname: Live - Logname: live\nbanid 0.0 700004\n\n//"
                            "07/27/2002 - 10:00:00 - Nickname: Live - Logname: live\nbanid 0.0 "
                            "700005\n\n"));

  // At the limit with own records alone, nothing more goes in.
  neue m({"800001"});
  EXPECT_EQ(bandatei_anhaengen(aus, m.zeiger, &verdraengt), aus);
  EXPECT_EQ(verdraengt, 0u);
  EXPECT_EQ(m.e[0].urteil, dateiurteil::voll);
}

TEST(live_bandatei, a_file_without_a_last_line_end_gets_one) {
  neue n({"4711815"});
  size_t verdraengt = 0;
  EXPECT_EQ(bandatei_anhaengen("banid 0.0 1", n.zeiger, &verdraengt),
            "banid 0.0 1\n//07/27/2002 - 10:00:00 - Nickname: Live - Logname: live\n"
            "banid 0.0 4711815\n\n");
}

}  // namespace
