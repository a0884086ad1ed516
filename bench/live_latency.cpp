// pvlive: the time from a violation's datagram to the ban's arrival on the
// servers, in live mode. Starts the real binary with -live in a temporary
// server directory, a fake classic and a fake successor server on loopback,
// sends 100 violation lines of new cheaters one after another and prints the
// median and the worst time for each server, then the session's console.
//   pvlive <path of pellmorvane>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rcon_fake.h"

namespace {

using uhr = std::chrono::steady_clock;

// A file that does not exist yet gives an empty string, which lets main poll the console file
// before the child has created it.
std::string lesen(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void schreiben(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before its mode is set.
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

double ms(uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy to sort, so the caller's values keep their order. t must not be empty. For the 100
// values of this run the median is the mean of t[49] and t[50].
void zeigen(const char* name, std::vector<double> t) {
  std::sort(t.begin(), t.end());
  const double median =
      t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  std::printf("%-28s median %7.3f ms   worst %7.3f ms   (n = %zu)\n", name, median, t.back(),
              t.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of pellmorvane>\n", argv[0]);
    return 64;
  }
  // The child changes its directory before execl, where a relative path would no longer lead to
  // the binary.
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
  char tmpl[] = "/tmp/pvlive.XXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  ::mkdir((root + "/logs").c_str(), 0755);
  fake_optionen o;
  o.passwort = "bench-geheim";
  fake_rcon hl(rconprotokoll::hl, o);
  fake_rcon source(rconprotokoll::source, o);
  schreiben(root + "/rcon.pw", o.passwort + "\n", 0600);
  schreiben(root + "/pvconfig.txt",
            "rconpasswortdatei " + root + "/rcon.pw\nrcon 127.0.0.1:" + std::to_string(hl.port()) +
                " hl\nrcon 127.0.0.1:" + std::to_string(source.port()) + " source\n");

  // A free port for the stream.
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed port lets the kernel pick a free one at bind; getsockname then reads it back. The
  // probe is closed so that the child can bind the port, and the address is used again as the
  // target of the datagrams.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(probe);
  const std::string port = std::to_string(ntohs(a.sin_port));

  const std::string out = root + "/live.out";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    // The session runs in logs, so pvconfig.txt and pvban.cfg lie one level above it. _exit ends a
    // failed child without running the exit handlers copied from the parent.
    if (::chdir((root + "/logs").c_str()) != 0) ::_exit(126);
    ::execl(binary.c_str(), binary.c_str(), "-live", port.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A datagram sent before the child listens would be lost, so this waits for its ready message,
  // for at most 2000 rounds of a millisecond's sleep each.
  for (int i = 0; i < 2000 && lesen(out).find("empfange Logs") == std::string::npos; ++i)
    ::usleep(1000);

  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  a.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  std::vector<double> t_hl, t_source, t_alle;
  std::string erste;
  for (int i = 0; i < 100; ++i) {
    // A new ID in each round, 500000 to 500099, makes every line a new cheater.
    const std::string id = std::to_string(500000 + i);
    const std::string line = "L 07/26/2002 - 12:34:56: Secure: \"Cheater" + std::to_string(i) +
                             "<" + std::to_string(10 + i) + "><" + id +
                             "><>\" was caught by the cheat check on this game server.\n";
    // Four 0xff bytes and "log " precede the line. The closing NUL is added as a string of length
    // 1, because a literal would end at it.
    const std::string d = "\xff\xff\xff\xfflog " + line + std::string(1, '\0');
    if (i == 0) erste = line;
    const auto t0 = uhr::now();
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // Nothing more is sent until both servers have this ban, so no measurement includes waiting
    // behind an earlier one. It also ensures that entry i exists below.
    if (!hl.warte_auf(static_cast<size_t>(i) + 1, 5000) ||
        !source.warte_auf(static_cast<size_t>(i) + 1, 5000)) {
      std::fprintf(stderr, "ban %d never arrived:\n%s\n", i, lesen(out).c_str());
      return 1;
      break;
    }
    // The times are those noted by the fakes, so waiting for hl first does not lengthen the figure
    // for source.
    const auto h = hl.ankunft()[static_cast<size_t>(i)];
    const auto s = source.ankunft()[static_cast<size_t>(i)];
    t_hl.push_back(ms(h - t0));
    t_source.push_back(ms(s - t0));
    // The later of the two arrivals counts: 0.4 ms and 0.9 ms give 0.9 ms.
    t_alle.push_back(ms(std::max(h, s) - t0));
  }
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);

  std::printf("stream sent (first of 100): %s", erste.c_str());
  std::printf("classic server received:     %s\n", hl.befehle().front().c_str());
  std::printf("successor server received:   %s\n", source.befehle().front().c_str());
  std::printf("datagram to push, 100 new cheaters, one after another:\n");
  zeigen("classic (UDP) server", t_hl);
  zeigen("successor (TCP) server", t_source);
  zeigen("both servers", t_alle);
  // Read only after waitpid, when the session can no longer change the file.
  const std::string ban = lesen(root + "/pvban.cfg");
  size_t bans = 0;
  for (size_t at = ban.find("banid 0.0 "); at != std::string::npos;
       at = ban.find("banid 0.0 ", at + 1))
    ++bans;
  // The exit code is defined only for a normal exit; a child ended by the signal itself shows as
  // -1.
  std::printf("exit status after SIGTERM: %d; ../pvban.cfg holds %zu bans\n",
              WIFEXITED(st) ? WEXITSTATUS(st) : -1, bans);
  std::printf("--- console of the session (first and last lines) ---\n");
  const std::string console = lesen(out);
  // Skips what was printed before live mode began; without that marker the whole console is used.
  const size_t from = console.find(" -> Live-Modus:");
  std::istringstream lines(console.substr(from == std::string::npos ? 0 : from));
  std::vector<std::string> l;
  for (std::string x; std::getline(lines, x);) l.push_back(x);
  // Adding 3 to i avoids subtracting from an unsigned size, which would wrap with fewer than three
  // lines. Of ten lines, 0 to 2 and 7 to 9 are printed; with six or fewer, all of them once.
  for (size_t i = 0; i < l.size(); ++i)
    if (i < 3 || i + 3 >= l.size()) std::printf("%s\n", l[i].c_str());
  std::filesystem::remove_all(root);
  return 0;
}
