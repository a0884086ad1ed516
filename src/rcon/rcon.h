// The remote console of the running game servers: the configured servers, the
// password file, the two protocols as pure functions over bytes, and the push
// that sends commands to every server at once.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/rconziel.h"
#include "store/store.h"

// The password in the bytes of a password file: the whole file, without one
// line end at its end. False, with *grund, when it is empty or holds a line
// break, a control byte or a '"' (which would end the password in a classic
// command and let the rest of the line run as a command of its own).
bool rconpasswort_aus(std::string_view bytes, std::string* pw, std::string* grund);

// Reads the password file `pfad`: it must be a regular file owned by the
// run's user (or root) that nobody else may read or write, reached through
// no symbolic link of another user. False, with *grund, otherwise.
bool rconpasswort_laden(const std::string& pfad, std::string* pw, std::string* grund);

// Reasons of a push's failure line that no errno carries.
inline constexpr const char* grund_falsches_passwort = "falsches RCON-Passwort";
inline constexpr const char* grund_keine_antwort = "keine Antwort";
inline constexpr const char* grund_getrennt = "Verbindung vom Server beendet";
inline constexpr const char* grund_unverstaendlich = "unverstaendliche Antwort";
inline constexpr const char* grund_frist = "rcontimeout abgelaufen";
inline constexpr const char* grund_unaufgeloest = "Adresse nicht aufloesbar";

// ---- The classic protocol: datagrams behind four 0xFF bytes.

// The request for a challenge.
std::string hl_challenge_anfrage();
// The number of a "challenge rcon <n>" answer; false for any other datagram.
bool hl_challenge_lesen(std::string_view datagramm, std::string* n);
// The datagram that runs `befehl` with challenge `n` and password `pw`.
std::string hl_befehl(std::string_view n, std::string_view pw, std::string_view befehl);

// A reply being put together: one datagram, or the parts of a split one.
struct hlantwort {
  int32_t folge = 0;                 // sequence number of the split reply in progress
  int teile = 0;                     // its number of parts; 0 while none has come
  std::vector<std::string> stuecke;  // the parts that came, by index
  size_t da = 0;                     // how many of them came
};
enum class hlteil {
  fremd,   // no reply: another or a broken datagram, ignored
  teil,    // a part of a split reply; more are to come
  fertig,  // the reply is whole; its text is in *text
};
// Takes one datagram of the reply to a command; a whole reply's printed text
// (behind the 'l' of a print answer) goes to *text.
hlteil hl_antwort_lesen(hlantwort& a, std::string_view datagramm, std::string* text);
// The sequence number of a part of a split reply; false for any other datagram.
bool hl_teil_folge(std::string_view datagramm, int32_t* folge);

// What a classic reply's text says about the command.
enum class hlurteil { ausgefuehrt, falsches_passwort, falsche_challenge };
hlurteil hl_urteil(std::string_view text);

// ---- The successor's protocol: TCP packets of little-endian int32 size, id
// and type, then a NUL-ended body and an empty string.

inline constexpr int32_t source_auth = 3;
inline constexpr int32_t source_auth_response = 2;
inline constexpr int32_t source_execcommand = 2;
inline constexpr int32_t source_response_value = 0;
// The largest size field a packet may carry: the engine's 4096 bytes of body.
inline constexpr int32_t source_max_groesse = 4096 + 10;

struct sourcepaket {
  int32_t id = 0;
  int32_t typ = 0;
  std::string body;
};
// The bytes of one packet.
std::string source_paket(int32_t id, int32_t typ, std::string_view body);
enum class sourcelesen {
  unvollstaendig,  // more bytes are needed
  paket,           // *p holds the packet at the buffer's start, *verbraucht its length
  kaputt,          // the size field is out of range or the body is not NUL-ended
};
sourcelesen source_lesen(std::string_view puffer, sourcepaket* p, size_t* verbraucht);

// ---- The push.

// What became of one server.
struct rconergebnis {
  bool ok = false;
  int gesendet = 0;   // the first `gesendet` commands were acknowledged; the rest were not
  std::string grund;  // why it failed, when it did
  bool passwort_abgelehnt = false;  // the server refused the password
};

// The addresses of a server, each with its port, in the resolver's order.
struct rconadresse {
  sockaddr_storage a{};
  socklen_t laenge = 0;
};
using rconadressen = std::vector<rconadresse>;

// Resolves every server's host (an address at once, a name within
// `frist_ms`); one list per server, empty when it did not resolve in time.
std::vector<rconadressen> rcon_aufloesen(const std::vector<rconziel>& ziele, int frist_ms);

struct rconoptionen {
  int timeout_ms = 2000;    // how long a server may keep silent before a step counts as lost
  int frist_ms = 0;         // the whole push's deadline; 0: none
  int aufloesen_ms = 2000;  // how long resolving host names may take
  // Commands go to a server joined by ';' (its console splits the line there)
  // in packets of up to `paket_bytes` bytes of commands, at most `fenster`
  // packets unacknowledged at a time; the first packet goes alone, so a
  // refused password is sent once.
  size_t paket_bytes = 1000;
  int fenster = 32;
  // The servers' addresses, resolved beforehand (one list per server); null:
  // resolved when the push begins.
  const std::vector<rconadressen>* adressen = nullptr;
};

// A push in progress: every server's conversation as a state machine over a
// non-blocking socket, stepped by the caller's poll loop.
struct rconlauf;

// Begins sending befehle[i], in order, to ziele[i] (a server with none is
// not contacted and counts as done). Resolves host names first unless
// o.adressen holds them, which blocks for at most o.aufloesen_ms.
rconlauf* rcon_beginnen(const std::vector<rconziel>& ziele, const std::string& pw,
                        const std::vector<std::vector<std::string>>& befehle,
                        const rconoptionen& o = {});
// Adds the push's sockets to *fds; the time by which it wants to be stepped
// again even when none of them is ready.
std::chrono::steady_clock::time_point rcon_pollfds(rconlauf* l, std::vector<pollfd>* fds);
// Takes the poll results of the entries the last rcon_pollfds added, in their
// order (any revents, also none), and the deadlines that have passed.
void rcon_schritt(rconlauf* l, std::span<const pollfd> fds);
// Ends every conversation still going with `grund`.
void rcon_abbrechen(rconlauf* l, const std::string& grund);
bool rcon_fertig(const rconlauf* l);
// One result per server, in the order of `ziele`; final once rcon_fertig.
std::vector<rconergebnis> rcon_ergebnisse(const rconlauf* l);
void rcon_freigeben(rconlauf* l);

// A run's options: the deadline of rcontimeout (30 s when it is not set).
rconoptionen rcon_laufoptionen();

// The whole push at once, a poll loop over the above: a server that fails
// keeps the others waiting no longer than its own timeout per step, and none
// past o.frist_ms. The challenge is asked for at most three times; a wrong
// password ends the attempts at that server at once.
std::vector<rconergebnis> rcon_senden_je(const std::vector<rconziel>& ziele, const std::string& pw,
                                         const std::vector<std::vector<std::string>>& befehle,
                                         const rconoptionen& o = {});
// The same commands to every server.
std::vector<rconergebnis> rcon_senden(const std::vector<rconziel>& ziele, const std::string& pw,
                                      const std::vector<std::string>& befehle,
                                      const rconoptionen& o = {});

// The push's console commands: a ban for `minuten` minutes, "banid
// <minutes> <ID> kick" ("banid 0 <ID> kick" for a permanent one), and the
// lifting of a ban, "removeid <ID>". Every sender writes its commands so.
std::string rcon_bannbefehl(int64_t minuten, std::string_view id);
std::string rcon_entbannbefehl(std::string_view id);

// ---- After a run.

// The commands that bring the running servers up to the ban file `neu` from
// `alt`: "banid 0 <ID> kick" for each ID that `neu` bans and `alt` did not,
// then "removeid <ID>" for each ID that `alt` banned and `neu` does not,
// when `neu` lifts it with a removeid line of its own or `aufgehoben` says
// the operator lifted it (an ID merely gone from the logs keeps its ban). Only IDs the ban file can
// ban become commands; never "writeid", which would overwrite the server's own ban file.
std::vector<std::string> rcon_befehle(std::string_view alt, std::string_view neu,
                                      bool (*aufgehoben)(std::string_view id));

// Whether the operator lifted this ID's ban: the unban list holds it.
bool rcon_aufgehoben(std::string_view id);

// The push after a run's outputs: the ban file as it was before them
// (`alt`; none when it could not be read) against `neu`, the bytes they left
// there (banfile_nachher), then through the outbox. One console line per
// configured server; 0, or 2 when any push failed. Runs under the writer
// lock, which guards the outbox file.
int rcon_nach_lauf(const std::optional<std::string>& alt, std::string_view neu);

// The same push for a store command that rewrote the ban file, run in the
// log directory: the ban file before it (`alt`) against the bytes it left
// (`neu`). A ban (`gebannt`) or unban by hand of `id` first drops the
// opposite command waiting for that account, as rcon_ausgang_senden() does.
int rcon_nach_befehl(const std::string& alt, std::string_view neu, std::string_view id = {},
                     bool gebannt = false);

// Sends what waits in the outbox, for a store command; 0 without rcon lines.
// `store` says whether the ban store may hold the outbox (it was reached).
// A ban (`gebannt`) or unban by hand of `id` that the store took first drops
// the opposite command waiting for that account, so that the server is not
// told the old decision after the new one; the next run's push sends what the
// ban file then says.
int rcon_ausgang_senden(bool store, std::string_view id = {}, bool gebannt = false);

// The check run's listing of the outbox.
void rcon_ausgang_zeigen();

// ---- The outbox: the commands the servers have not acknowledged.

struct rconausgang {
  std::vector<rconauftrag> offen;  // oldest first; one per server and ID
  std::vector<rconablehnung> abgelehnt;
};
// The console command of a queued one at `jetzt` (0: now): "banid 0 <ID>
// kick", "banid <minutes left> <ID> kick" for a temporary ban, or "removeid <ID>".
std::string rconauftrag_befehl(const rconauftrag& a, int64_t jetzt = 0);
// The kind and ID of such a command (a->server, zeit and nr are left alone),
// and for "banid <minutes> <ID> kick" the end that many minutes after
// `jetzt` (0: now); false for any other text or an ID no ban file may carry.
bool rconauftrag_aus(std::string_view befehl, rconauftrag* a, int64_t jetzt = 0);
// Queues `neu` last; a pending command for the same server and ID is dropped
// (only the newest of banid and removeid counts), its store number to *weg.
void rconausgang_dazu(rconausgang* a, rconauftrag neu, std::vector<int64_t>* weg);
// The file ../pvrcon.offen: a first line naming the format, then one line
// "abgelehnt <server> <identity>" per refusal and "<server> <time> banid|removeid
// <ID>" per command (a temporary ban's end after it), oldest first.
std::string rconausgang_text(const rconausgang& a);
// Reads that file's bytes into *a; lines of another form are counted in
// *unlesbar and passed over. False when the first line is not the format's.
bool rconausgang_lesen(std::string_view bytes, rconausgang* a, int* unlesbar);

// Where the outbox is kept this time: the store when one is set and may be
// used, else the file beside the ban file.
struct ausgangsort {
  banstore* store = nullptr;
  rconausgang a;
  std::vector<int64_t> weg;  // pending store rows that newer commands replace
  bool datei_da = false;     // the file held entries when read
  bool fehler = false;       // a save failed
};
// Reads the outbox: with `store_versuchen`, the store's pending commands of
// the configured servers (o->store then holds the connection), then those of
// the file (queued while the store could not be reached). Without it, the
// file's alone.
void ausgang_laden(ausgangsort* o, bool store_versuchen);
// Replaces ../pvrcon.offen with o->a (removes it when that is empty); false,
// with the failure line printed and o->fehler set, when it cannot.
bool ausgang_datei_schreiben(ausgangsort* o);

// The password file's identity (device, inode, size, modification time): a
// refusal holds until it changes.
std::string passwort_kennung();
// The password file as the refusal line names it: "../<name>" where it lies
// in the server directory, else as configured.
std::string passwort_name();

// What rcon_nach_lauf would send, for the check run; sends nothing.
void rcon_vorschau(std::string_view alt, std::string_view neu);

// The failure text of an unusable password file, with its reason.
std::string rconpasswort_fehler(const std::string& grund);

// The findings of the check run: an unusable password file.
std::vector<std::string> rcon_befunde();
