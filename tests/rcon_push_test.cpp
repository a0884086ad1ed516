// Tests of the push over real loopback sockets against fake game servers of
// both protocols: the handshakes, split replies, a wrong password, a server
// that never answers and one that closes halfway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback.h"
#include "rcon/rcon.h"
#include "rcon_fake.h"

namespace {

const std::vector<std::string> zwei = {"banid 0 4711 kick", "removeid STEAM_0:1:42"};
constexpr int kurz = 300;  // ms per step: the tests' servers answer at once or never

class rcon_push_beide : public ::testing::TestWithParam<rconprotokoll> {};

TEST_P(rcon_push_beide, handshake_then_every_command_in_order) {
  for (const bool geteilt : {false, true}) {
    fake_optionen o;
    o.geteilt = geteilt;
    fake_rcon server(GetParam(), o);
    const auto erg = rcon_senden({server.ziel()}, "geheim", zwei, kurz);
    ASSERT_EQ(erg.size(), 1u);
    EXPECT_TRUE(erg[0].ok) << erg[0].grund;
    EXPECT_EQ(erg[0].gesendet, 2);
    EXPECT_EQ(server.befehle(), zwei) << "geteilt " << geteilt;
    EXPECT_EQ(server.anfragen(), 1);
    EXPECT_EQ(server.falsche(), 0);
  }
}

TEST_P(rcon_push_beide, wrong_password_stops_after_one_attempt) {
  fake_rcon server(GetParam());
  const auto erg = rcon_senden({server.ziel()}, "falsch", zwei, kurz);
  EXPECT_FALSE(erg[0].ok);
  EXPECT_EQ(erg[0].grund, "falsches RCON-Passwort");
  EXPECT_EQ(erg[0].gesendet, 0);
  EXPECT_EQ(server.falsche(), 1);
  EXPECT_TRUE(server.befehle().empty());
}

TEST_P(rcon_push_beide, silent_server_times_out_and_the_others_are_served) {
  fake_optionen stumm;
  stumm.stumm = true;
  fake_rcon tot(GetParam(), stumm);
  fake_rcon hl(rconprotokoll::hl);
  fake_rcon source(rconprotokoll::source);
  const auto erg = rcon_senden({tot.ziel(), hl.ziel(), source.ziel()}, "geheim", zwei, kurz);
  ASSERT_EQ(erg.size(), 3u);
  EXPECT_FALSE(erg[0].ok);
  EXPECT_EQ(erg[0].grund, "keine Antwort");
  EXPECT_TRUE(erg[1].ok) << erg[1].grund;
  EXPECT_TRUE(erg[2].ok) << erg[2].grund;
  EXPECT_EQ(hl.befehle(), zwei);
  EXPECT_EQ(source.befehle(), zwei);
}

TEST_P(rcon_push_beide, server_stopping_halfway_through_a_reply_fails) {
  fake_optionen o;
  o.abbruch = true;
  fake_rcon server(GetParam(), o);
  const auto erg = rcon_senden({server.ziel()}, "geheim", zwei, kurz);
  EXPECT_FALSE(erg[0].ok);
  EXPECT_EQ(erg[0].gesendet, 0);
  EXPECT_EQ(erg[0].grund, GetParam() == rconprotokoll::source ? "Verbindung vom Server beendet"
                                                              : "keine Antwort");
  EXPECT_EQ(server.befehle(), std::vector<std::string>{zwei[0]});
}

INSTANTIATE_TEST_SUITE_P(protokolle, rcon_push_beide,
                         ::testing::Values(rconprotokoll::hl, rconprotokoll::source),
                         [](const auto& info) {
                           return info.param == rconprotokoll::hl ? "hl" : "source";
                         });

TEST(rcon_push, challenge_is_asked_for_three_times_at_most) {
  // A classic server that only swallows datagrams: the first request and two retries.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int port = bind_loopback(fd);
  ASSERT_GE(port, 0);
  const rconziel z{"127.0.0.1", std::to_string(port), rconprotokoll::hl};
  const auto erg = rcon_senden({z}, "geheim", zwei, 100);
  EXPECT_EQ(erg[0].grund, "keine Antwort");
  int anfragen = 0;
  char buf[512];
  while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++anfragen;
  EXPECT_EQ(anfragen, 3);
  ::close(fd);
}

// (A host name that does not resolve is left out: without a network its
// lookup may wait on the resolver's own timeouts.)
TEST(rcon_push, refused_connection_is_a_reason) {
  // A port that was just free: nobody listens there.
  int port = 0;
  {
    fake_rcon weg(rconprotokoll::source);
    port = weg.port();
  }
  const rconziel zu{"127.0.0.1", std::to_string(port), rconprotokoll::source};
  const auto erg = rcon_senden({zu}, "geheim", zwei, kurz);
  EXPECT_FALSE(erg[0].ok);
  EXPECT_EQ(erg[0].grund, "Verbindung abgelehnt");
}

}  // namespace
