// Fuzz target of live mode's reader: a datagram of the log stream, with or
// without a log secret, and the judging of the line it carries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "live/live.h"
#include "registry/playerid.h"
#include "scan/scanner.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte's lowest bit: whether a log secret is configured.
  const std::string_view geheimnis = (data[0] & 1) != 0 ? "s3cret" : "";
  const std::string_view d(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view zeile;
  const livedatagramm r = live_datagramm(d, geheimnis, &zeile);
  check(r != livedatagramm::zu_gross || d.size() > live_max_datagramm, "too big only when it is");
  if (r != livedatagramm::zeile) return 0;
  check(zeile.data() >= d.data() && zeile.data() + zeile.size() <= d.data() + d.size(),
        "the line lies inside the datagram");
  check(zeile.starts_with("L "), "a log line begins with \"L \"");
  check(zeile.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos,
        "a log line is one line");
  if (!geheimnis.empty())
    check(d.substr(4, 1 + geheimnis.size()) == "Ss3cret", "with a secret, only that secret");
  // A connection's ID lies in the line, and its account key is that of the account rule.
  std::string_view anmeldung;
  if (live_anmeldung(zeile, &anmeldung)) {
    check(anmeldung.data() >= zeile.data() &&
              anmeldung.data() + anmeldung.size() <= zeile.data() + zeile.size(),
          "the connection's ID comes from the line");
    uint64_t schluessel = 0;
    if (live_konto(anmeldung, &schluessel)) {
      const account a = account_of(anmeldung);
      check(a.steam != 0 ? schluessel == steam_key_base + a.steam : schluessel < steam_key_base,
            "a Steam account above every WON ID");
    }
  }
  livefund f;
  const bool bann = live_verstoss(zeile, &f);
  // A sweep of the line alone builds the record of that same ID.
  logresult sweep;
  scanlog_into(std::string(zeile) + "\n", false, sweep);
  std::string id, nick, datum;
  for (const foundviolation& v : sweep.violations)
    if (v.record && id.empty()) {
      id = sweep.texts.substr(v.wonid_at, v.wonid_len);
      nick = sweep.texts.substr(v.nick_at, v.nick_len);
      datum = sweep.texts.substr(v.datum_at, v.datum_len);
    }
  check(bann == (!id.empty() && gueltige_id(id)), "live mode bans whom a sweep of the line would");
  if (!bann) return 0;
  check(f.id == id, "with the ID a sweep of the line takes");
  check(f.nick == nick && f.datum == datum, "with the nick and date a sweep of the line takes");
  // The record is reused from line to line: an earlier, longer one leaves
  // nothing of itself.
  livefund wieder{std::string(40, '9'), std::string(40, 'n'), std::string(40, 'd')};
  check(live_verstoss(zeile, &wieder) && wieder.id == f.id && wieder.nick == f.nick &&
            wieder.datum == f.datum,
        "a reused record holds the same fields");
  check(gueltige_id(f.id), "only an ID the ban file can ban");
  check(zeile.find(f.id) != std::string_view::npos, "the ID comes from the line");
  check(f.id.find_first_of(" \t;\"") == std::string::npos, "an ID is one word for the console");
  return 0;
}
