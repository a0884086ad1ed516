// Tests of the push over real loopback sockets against fake game servers of
// both protocols: the handshakes, split replies, a wrong password, a server
// that never answers and one that closes halfway.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "loopback.h"
#include "rcon/rcon.h"
#include "rcon_fake.h"

namespace {

const std::vector<std::string> zwei = {"banid 0 4711 kick", "removeid STEAM_0:1:42"};

// n commands of the lengths a push sends: WON IDs and Steam IDs in turn.
std::vector<std::string> viele(size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back(i % 2 == 0 ? "banid 0 " + std::to_string(4000000 + i) + " kick"
                             : "banid 0 STEAM_0:1:" + std::to_string(10000000 + i) + " kick");
  return out;
}
// 300 ms per step: the tests' servers answer at once or never.
const rconoptionen kurz = {.timeout_ms = 300};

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

// Many commands, one to a packet, with a wide window: the first packet goes
// alone, so a refused password is sent exactly once.
TEST_P(rcon_push_beide, wrong_password_stops_after_one_attempt) {
  fake_rcon server(GetParam());
  const auto erg = rcon_senden({server.ziel()}, "falsch", viele(100),
                               {.timeout_ms = 300, .paket_bytes = 1, .fenster = 32});
  EXPECT_FALSE(erg[0].ok);
  EXPECT_TRUE(erg[0].passwort_abgelehnt);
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

// Half a reply: the successor's connection is gone and nothing counts as
// sent; the classic packet counts as lost and is sent again.
TEST_P(rcon_push_beide, server_stopping_halfway_through_a_reply) {
  fake_optionen o;
  o.abbruch = true;
  fake_rcon server(GetParam(), o);
  const auto erg = rcon_senden({server.ziel()}, "geheim", zwei, kurz);
  if (GetParam() == rconprotokoll::source) {
    EXPECT_FALSE(erg[0].ok);
    EXPECT_EQ(erg[0].gesendet, 0);
    EXPECT_EQ(erg[0].grund, "Verbindung vom Server beendet");
    EXPECT_EQ(server.befehle(), zwei);
  } else {
    EXPECT_TRUE(erg[0].ok) << erg[0].grund;
    EXPECT_EQ(erg[0].gesendet, 2);
    EXPECT_EQ(server.befehle(), (std::vector<std::string>{zwei[0], zwei[1], zwei[0], zwei[1]}));
  }
}

// A console that answers each packet after 1.9 s, one command to a packet and
// one packet at a time: the challenge (or login) and the first command are
// answered by 3.8 s, the deadline at 4.5 s ends the push, and the rest count
// as not acknowledged.
TEST_P(rcon_push_beide, deadline_ends_a_slow_push) {
  fake_optionen o;
  o.verzoegerung_ms = 1900;
  fake_rcon server(GetParam(), o);
  const auto erg = rcon_senden({server.ziel()}, "geheim", viele(6),
                               {.frist_ms = 4500, .paket_bytes = 1, .fenster = 1});
  EXPECT_FALSE(erg[0].ok);
  EXPECT_EQ(erg[0].grund, "rcontimeout abgelaufen");
  EXPECT_EQ(erg[0].gesendet, 1);
  EXPECT_EQ(server.befehle(), std::vector<std::string>(viele(2)));  // the second had no reply yet
}

// 20,006 commands to a console far away (each reply 100 ms late): packets of
// several commands, several of them in flight, every command acknowledged
// in order. (Its time is a benchmark's figure: bench/rcon_push.cpp.)
TEST_P(rcon_push_beide, many_commands_to_a_far_console) {
  fake_optionen o;
  o.verzoegerung_ms = 100;
  fake_rcon server(GetParam(), o);
  const std::vector<std::string> befehle = viele(20006);
  const auto erg = rcon_senden({server.ziel()}, "geheim", befehle, {.frist_ms = 30000});
  EXPECT_TRUE(erg[0].ok) << erg[0].grund;
  EXPECT_EQ(erg[0].gesendet, 20006);
  EXPECT_EQ(server.befehle(), befehle);
}

// Stepped from the caller's own loop: the good server is done while the
// silent one still waits.
TEST_P(rcon_push_beide, silent_server_holds_up_no_other_step) {
  fake_optionen stumm;
  stumm.stumm = true;
  fake_rcon tot(GetParam(), stumm);
  fake_rcon gut(GetParam());
  rconlauf* l =
      rcon_beginnen({tot.ziel(), gut.ziel()}, "geheim", {zwei, zwei}, {.timeout_ms = 5000});
  std::vector<pollfd> fds;
  while (!rcon_ergebnisse(l)[1].ok && !rcon_fertig(l)) {
    fds.clear();
    rcon_pollfds(l, &fds);
    ASSERT_GE(::poll(fds.data(), fds.size(), 1000), 0);
    rcon_schritt(l, fds);
  }
  EXPECT_FALSE(rcon_fertig(l));
  EXPECT_EQ(rcon_ergebnisse(l)[1].gesendet, 2);
  EXPECT_EQ(gut.befehle(), zwei);
  rcon_abbrechen(l, "Ende");
  EXPECT_TRUE(rcon_fertig(l));
  EXPECT_EQ(rcon_ergebnisse(l)[0].grund, "Ende");
  EXPECT_EQ(rcon_ergebnisse(l)[0].gesendet, 0);
  rcon_freigeben(l);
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
  const auto erg = rcon_senden({z}, "geheim", zwei, {.timeout_ms = 100});
  EXPECT_EQ(erg[0].grund, "keine Antwort");
  int anfragen = 0;
  char buf[512];
  while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++anfragen;
  EXPECT_EQ(anfragen, 3);
  ::close(fd);
}

// A lost reply: the packets in flight go again, oldest first, so the
// server runs the commands in their order.
TEST(rcon_push, lost_classic_reply_sends_the_window_again_in_order) {
  fake_optionen o;
  o.verliere = 2;
  fake_rcon server(rconprotokoll::hl, o);
  const std::vector<std::string> sechs = viele(6);
  const auto erg = rcon_senden({server.ziel()}, "geheim", sechs,
                               {.timeout_ms = 300, .paket_bytes = 1, .fenster = 32});
  EXPECT_TRUE(erg[0].ok) << erg[0].grund;
  EXPECT_EQ(erg[0].gesendet, 6);
  std::vector<std::string> erwartet = sechs;
  erwartet.insert(erwartet.end(), sechs.begin() + 1, sechs.end());
  // The push ends with the first reply to the second sending; the server
  // may still be reading the rest of it.
  EXPECT_TRUE(server.warte_auf(erwartet.size(), 2000));
  EXPECT_EQ(server.befehle(), erwartet);
}

rconadresse loopback_adresse(int port) {
  rconadresse a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.a);
  in->sin_family = AF_INET;
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  in->sin_port = htons(static_cast<uint16_t>(port));
  a.laenge = sizeof(sockaddr_in);
  return a;
}

// Every address of a server is tried in turn: the next one after a refused
// connection (successor) or a challenge never answered (classic).
TEST(rcon_push, next_address_after_one_that_fails) {
  int frei = 0;
  {
    fake_rcon weg(rconprotokoll::source);
    frei = weg.port();
  }
  const int schlucker = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int still = bind_loopback(schlucker);
  ASSERT_GE(still, 0);
  fake_rcon hl(rconprotokoll::hl);
  fake_rcon source(rconprotokoll::source);
  const std::vector<rconadressen> adressen = {
      {loopback_adresse(still), loopback_adresse(hl.port())},
      {loopback_adresse(frei), loopback_adresse(source.port())}};
  const auto erg = rcon_senden({hl.ziel(), source.ziel()}, "geheim", zwei,
                               {.timeout_ms = 300, .adressen = &adressen});
  EXPECT_TRUE(erg[0].ok) << erg[0].grund;
  EXPECT_TRUE(erg[1].ok) << erg[1].grund;
  EXPECT_EQ(hl.befehle(), zwei);
  EXPECT_EQ(source.befehle(), zwei);
  int anfragen = 0;
  char buf[512];
  while (::recv(schlucker, buf, sizeof buf, MSG_DONTWAIT) > 0) ++anfragen;
  EXPECT_EQ(anfragen, 1);
  ::close(schlucker);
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
