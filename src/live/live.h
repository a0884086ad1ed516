// Live mode: reads the game servers' log stream over UDP, bans every new
// cheater of a violation line at once on every server and in ../pvban.cfg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The largest datagram the engine sends; anything longer is dropped.
inline constexpr size_t live_max_datagramm = 1400;

enum class livedatagramm {
  zeile,              // *zeile holds the log line ("L mm/dd/yyyy - ...", no line end)
  zu_gross,           // longer than live_max_datagramm
  unlesbar,           // not a log datagram, or not one line of text
  falsches_geheimnis  // without the configured log secret, or with another one
};

// One datagram of the log stream: four 0xFF bytes, then "log " (the classic
// engine), "R" (its successor) or, with a log secret, "S", the secret and the
// line. With a non-empty `geheimnis` only the last form with that secret is
// taken. The line is one line of text: a line end (and NULs) may close it,
// nothing may follow them.
livedatagramm live_datagramm(std::string_view d, std::string_view geheimnis,
                             std::string_view* zeile);

// A violation line's cheater, judged by the sweep's rules.
struct livefund {
  std::string id;
  std::string nick;
  std::string datum;
};
// True when the log line `zeile` is a violation whose line yields a record
// with an ID the ban file can ban.
bool live_verstoss(std::string_view zeile, livefund* f);

// A player's connection: the "connected," line, or the engine's "STEAM
// USERID validated" line; the ID group's text in *id.
bool live_anmeldung(std::string_view zeile, std::string_view* id);

// The key of the account an ID stands for (account_of): a Steam account as
// steam_key_base plus its number, a WON ID as its number. False for no account.
bool live_konto(std::string_view id, uint64_t* schluessel);

// Runs live mode on UDP port `port` until SIGTERM or SIGINT; the exit status
// (2 at once for a port below 0: a -live value that is no port).
int live(int port);
