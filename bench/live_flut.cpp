// pvliveflut: how many log lines a second live mode judges on one core.
// Starts the real binary with -live in a temporary server directory (pinned
// to one core), a fake classic console on loopback, and N sender threads on
// other cores that flood the stream with the lines of a generated realistic
// log (0.5 violations per 1,000 lines), each sender from a socket of its own,
// paced to a total rate. For each rate it prints the datagrams sent, those
// the socket dropped (the kernel's count for that socket, /proc/net/udp) and
// the mode's CPU time (every thread's, /proc/<pid>/task/*/schedstat).
//   pvliveflut <path of pellmorvane> [options]
//     --cpu N        the core live mode runs on (default 2)
//     --senders N    sender threads (default 4), on the cores after it
//     --seconds S    length of each rate's stretch (default 2)
//     --rates R,...  lines per second (default 10000,250000,500000,750000,
//                    1000000,1250000,1500000,2000000,0; 0: as fast as they can)
//     --first-pass R the rate of the first pass over the whole log, which bans
//                    its cheaters before the rates are taken (default 200000;
//                    0: none)
//     --burst N      datagrams a sender sends at once (default 1 up to 20,000
//                    a second per sender, else 16)
//     --callgrind F  runs the mode under valgrind's callgrind, profile to F
//                    (use low rates and no first pass)
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gen_core.h"
#include "live/live.h"
#include "live_start.h"
#include "rcon_fake.h"

namespace {

using uhr = std::chrono::steady_clock;

// The drops the kernel counted for the UDP socket bound to `port` (the last
// field of its line in /proc/net/udp).
long drops(int port) {
  std::ifstream f("/proc/net/udp");
  char want[16];
  std::snprintf(want, sizeof want, ":%04X ", port);
  for (std::string l; std::getline(f, l);) {
    const size_t at = l.find(':');
    if (at == std::string::npos || l.compare(l.find(':', at + 1), 6, want) != 0) continue;
    const size_t last = l.find_last_not_of(' ');
    const size_t from = l.find_last_of(' ', last);
    return std::strtol(l.c_str() + from + 1, nullptr, 10);
  }
  return -1;
}

// The CPU time of every thread of `pid` so far, in ns.
double cpu_ns(pid_t pid) {
  double sum = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(e.path() / "schedstat");
    double ns = 0;
    if (f >> ns) sum += ns;
  }
  return sum;
}

struct sender {
  int fd = -1;
  std::thread t;
  std::atomic<long> gesendet{0};
};

// Sends datagrams from `d` (taken from `start` on, cycling) at `rate` a
// second until `ende`; rate 0: as fast as it can. Batches of up to 16 a call
// at high rates, one at a time below 2,000 a second per sender.
void senden(sender& s, const std::vector<std::string>& d, size_t start, double rate,
            uhr::time_point ende, size_t stoss) {
  const size_t n = stoss > 0 ? stoss : rate > 0 && rate <= 20000 ? 1 : 16;
  std::vector<mmsghdr> msg(n);
  std::vector<iovec> iov(n);
  size_t at = start % d.size();
  long gesendet = 0;
  timespec nah{};
  clock_gettime(CLOCK_MONOTONIC, &nah);
  const auto mono0 = std::chrono::seconds(nah.tv_sec) + std::chrono::nanoseconds(nah.tv_nsec);
  while (uhr::now() < ende) {
    if (rate > 0) {
      // The batch leaves at its own time: sent / rate after the start.
      const auto soll =
          mono0 + std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::duration<double>(static_cast<double>(gesendet) / rate));
      timespec ts{static_cast<time_t>(soll.count() / 1000000000), soll.count() % 1000000000};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
    for (size_t i = 0; i < n; ++i) {
      iov[i] = {const_cast<char*>(d[at].data()), d[at].size()};
      msg[i] = {};
      msg[i].msg_hdr.msg_iov = &iov[i];
      msg[i].msg_hdr.msg_iovlen = 1;
      at = at + 1 == d.size() ? 0 : at + 1;
    }
    const int k = ::sendmmsg(s.fd, msg.data(), static_cast<unsigned>(n), 0);
    if (k > 0) gesendet += k;
  }
  s.gesendet = gesendet;
}

std::vector<double> raten(const char* text) {
  std::vector<double> r;
  std::stringstream s(text);
  for (std::string x; std::getline(s, x, ',');) r.push_back(std::strtod(x.c_str(), nullptr));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s <path of pellmorvane> [--cpu N] [--senders N] [--seconds S] "
                 "[--rates R,...]\n",
                 argv[0]);
    return 64;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int cpu = 2, senders = 4;
  double sekunden = 2, vorlaufrate = 200000;
  std::string callgrind;
  size_t stoss = 0;
  std::vector<double> rates = raten("10000,250000,500000,750000,1000000,1250000,1500000,2000000,0");
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string o = argv[i];
    if (o == "--cpu")
      cpu = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    else if (o == "--senders")
      senders = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    else if (o == "--seconds")
      sekunden = std::strtod(argv[i + 1], nullptr);
    else if (o == "--rates")
      rates = raten(argv[i + 1]);
    else if (o == "--first-pass")
      vorlaufrate = std::strtod(argv[i + 1], nullptr);
    else if (o == "--callgrind")
      callgrind = argv[i + 1];
    else if (o == "--burst")
      stoss = static_cast<size_t>(std::strtol(argv[i + 1], nullptr, 10));
  }
  const int kerne = static_cast<int>(std::thread::hardware_concurrency());

  // The stream: the lines of a generated realistic log, as the classic
  // engine sends them.
  genparams p;
  p.mode = genmode::realistic;
  p.log_size = int64_t{48} << 20;
  const std::string log = gen_one_log(p);
  std::vector<std::string> d;
  size_t verstoesse = 0, bytes = 0;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + at, end - at);
    at = end + 1;
    std::string x = "\xff\xff\xff\xfflog " + std::string(line) + "\n";
    x.push_back('\0');
    std::string_view z;
    livefund f;
    if (x.size() > live_max_datagramm || live_datagramm(x, "", &z) != livedatagramm::zeile)
      continue;
    if (live_verstoss(z, &f)) ++verstoesse;
    bytes += x.size();
    d.push_back(std::move(x));
  }
  std::printf("stream: %zu lines of a generated realistic log, %zu violations (%.2f per 1,000), "
              "%.0f bytes a datagram\n",
              d.size(), verstoesse,
              1000.0 * static_cast<double>(verstoesse) / static_cast<double>(d.size()),
              static_cast<double>(bytes) / static_cast<double>(d.size()));

  const std::string binary = std::filesystem::absolute(argv[1]).string();
  fake_optionen o;
  o.passwort = "bench-geheim";
  fake_rcon hl(rconprotokoll::hl, o);
  const std::string root = serververzeichnis(
      "pvliveflut", o.passwort, "rcon 127.0.0.1:" + std::to_string(hl.port()) + " hl\n");
  sockaddr_in a{};
  if (!freier_port(&a)) return 1;
  const int port = ntohs(a.sin_port);
  const std::string out = root + "/live.out";
  livewahl w;
  w.mit_fehlern = true;
  w.cpu = cpu;
  w.callgrind = callgrind;
  const pid_t pid = live_starten(binary, root, port, out, w);
  warten_auf(out, "empfange Logs", 20000);
  {
    const std::string c = datei_lesen(out);
    const size_t at = c.find(" -> Live-Modus: Empfangspuffer");
    if (at != std::string::npos) std::printf("%s\n", c.substr(at, c.find('\n', at) - at).c_str());
  }
  std::printf("live mode (pid %d) on core %d, %d senders on cores %d..%d, %.1f s a rate\n",
              static_cast<int>(pid), cpu, senders, (cpu + 1) % kerne, (cpu + senders) % kerne,
              sekunden);
  std::printf("%12s %12s %10s %12s %8s %11s %12s\n", "rate/s", "sent", "dropped", "judged/s",
              "cpu %", "cpu%/10k/s", "lines/cpu-s");

  std::vector<sender> s(static_cast<size_t>(senders));
  for (sender& x : s) {
    x.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int buf = 4 << 20;
    ::setsockopt(x.fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    if (::connect(x.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      std::perror("connect");
      return 1;
    }
  }
  size_t versatz = 0;
  bool ein_verlust = false;
  // A first pass over the whole log bans its cheaters; the rates after it
  // judge a stream whose violations are those of cheaters banned already,
  // as most are in a long session.
  const double vorlaufzeit = static_cast<double>(d.size()) / vorlaufrate;
  if (vorlaufrate > 0) rates.insert(rates.begin(), -vorlaufrate);
  for (double rate : rates) {
    const bool vorlauf = rate < 0;
    rate = std::abs(rate);
    const long d0 = drops(port);
    const double c0 = cpu_ns(pid);
    const auto t0 = uhr::now();
    const auto ende = t0 + std::chrono::duration_cast<uhr::duration>(
                               std::chrono::duration<double>(vorlauf ? vorlaufzeit : sekunden));
    for (size_t i = 0; i < s.size(); ++i) {
      s[i].t = std::thread(senden, std::ref(s[i]), std::cref(d), versatz + i * d.size() / s.size(),
                           rate / static_cast<double>(s.size()), ende, vorlauf ? 0 : stoss);
    }
    for (size_t i = 0; i < s.size(); ++i) {
      cpu_set_t c;
      CPU_ZERO(&c);
      CPU_SET((cpu + 1 + static_cast<int>(i)) % kerne, &c);
      pthread_setaffinity_np(s[i].t.native_handle(), sizeof c, &c);
    }
    long gesendet = 0;
    for (sender& x : s) {
      x.t.join();
      gesendet += x.gesendet;
    }
    // What is still queued is judged before the figures are taken.
    ::usleep(200000);
    const double wand = std::chrono::duration<double>(uhr::now() - t0).count() - 0.2;
    const double cpu_s = (cpu_ns(pid) - c0) / 1e9;
    const long verloren = drops(port) - d0;
    if (verloren > 0) ein_verlust = true;
    const double tat = static_cast<double>(gesendet) / wand;
    std::printf("%12s %12ld %10ld %12.0f %8.2f %11.3f %12.0f\n",
                vorlauf    ? "first pass"
                : rate > 0 ? std::to_string(static_cast<long>(rate)).c_str()
                           : "max",
                gesendet, verloren, static_cast<double>(gesendet - verloren) / wand,
                100 * cpu_s / wand, 100 * cpu_s / wand / (tat / 10000),
                static_cast<double>(gesendet - verloren) / cpu_s);
    versatz += static_cast<size_t>(gesendet);
  }
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);
  const std::string c = datei_lesen(out);
  if (vorlaufrate > 0)
    std::printf("(first pass: %.0f lines/s, the whole log once with its bans)\n", vorlaufrate);
  const size_t e = c.find(" -> Live-Modus beendet");
  std::printf("%s; exit status %d\n",
              e == std::string::npos ? "no end line" : c.substr(e, c.find('\n', e) - e).c_str(),
              WIFEXITED(st) ? WEXITSTATUS(st) : -1);
  std::filesystem::remove_all(root);
  (void)ein_verlust;
  return 0;
}
