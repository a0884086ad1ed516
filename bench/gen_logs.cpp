// pvgen: writes a seeded corpus of day logs (DIR/logs/L<MM><DD><NNN>.log and
// DIR/pvconfig.txt) for the whole-run benchmark, or one log to stdout.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gen_core.h"

namespace {

// The figures in this text are plain words: the ranges are enforced in set_option, and the rates
// 0.5, 10 and 250 and the shares 0.04 and 0.5 are chosen in genstate_new. A change there has to be
// repeated here.
const char usage[] =
    "usage: pvgen [options] DIR     corpus: DIR/logs/L<MM><DD><NNN>.log, DIR/pvconfig.txt\n"
    "       pvgen [options] --stdout  one log (July 26, counter 000) to standard output\n"
    "options (sizes take K, M or G, powers of 1024):\n"
    "  --mode M           realistic (default), noserver, hugeword, cheaters, players, steam\n"
    "  --seed N           random seed (default 1)\n"
    "  --days N           calendar days from January 1, 1..365 (default 365)\n"
    "  --logs-per-day N   logs per day, 1..1000 (default 20)\n"
    "  --log-size BYTES   bytes of ordinary lines per log (default 150000)\n"
    "  --players N        pool of regular players (default 20000)\n"
    "  --cheat-rate R     violation lines per 1000 lines (mode default: 0.5;\n"
    "                     noserver 10, cheaters 250)\n"
    "  --connect-share F  share of events that connect a player (default 0.04; players 0.5)\n"
    "  --hugeword-size B  bytes of each huge word in hugeword mode (default 256M)\n"
    "  --hugewords N      logs, from the first, that carry a huge word (default 1)\n"
    "  --cheaters N       distinct cheaters in cheaters mode (default 30000)\n"
    "  --distinct N       distinct connecting IDs in players mode (default 2000000)\n"
    "  --year Y           year in the timestamps (default 2002)\n";

// Reads a non-negative decimal number with at most one suffix letter, so "4K" gives n = 4, shift =
// 10 and 4096. On failure *v keeps its old value.
bool parse_size(const char* s, int64_t* v) {
  char* end;
  // strtoll reports overflow only through errno and does not clear it on success, so a stale value
  // would reject a good number.
  errno = 0;
  long long n = std::strtoll(s, &end, 10);
  if (end == s || n < 0 || errno != 0) return false;
  int shift = 0;
  if (*end == 'K' || *end == 'k')
    shift = 10;
  else if (*end == 'M' || *end == 'm')
    shift = 20;
  else if (*end == 'G' || *end == 'g')
    shift = 30;
  if (shift != 0) ++end;
  // After the optional suffix the text must end, so "4KB" fails. The limit is shifted down instead
  // of n up, because the shift itself could overflow: with G, 8589934591 is the largest n
  // accepted.
  if (*end != '\0' || n > (LLONG_MAX >> shift)) return false;
  *v = static_cast<int64_t>(n) << shift;
  return true;
}

// Goes through parse_size, so suffixes work here too: "--players 20K" means 20480. The range is
// checked on the 64-bit value, before the cast to int could cut it.
bool parse_int(const char* s, int lo, int hi, int* v) {
  int64_t n;
  if (!parse_size(s, &n) || n < lo || n > hi) return false;
  *v = static_cast<int>(n);
  return true;
}

bool parse_double(const char* s, double* v) {
  char* end;
  double d = std::strtod(s, &end);
  // Negative input is refused because genstate_new takes a negative rate or share to mean the
  // default of the mode.
  if (end == s || *end != '\0' || d < 0) return false;
  *v = d;
  return true;
}

// Applies one option with its value; false for an unknown option or a bad value.
bool set_option(genparams& p, const char* a, const char* v) {
  auto is = [a](const char* name) { return std::strcmp(a, name) == 0; };
  if (is("--mode")) return parse_mode(v, &p.mode);
  if (is("--seed")) {
    int64_t s = 0;
    if (!parse_size(v, &s)) return false;
    p.seed = static_cast<uint64_t>(s);
    return true;
  }
  // gen_log's caller takes day numbers 0 to 364 from this, so in a leap year the longest corpus
  // ends on December 30.
  if (is("--days")) return parse_int(v, 1, 365, &p.days);
  // The log's name has three digits for the counter, 000 to 999, hence at most 1000 logs a day.
  if (is("--logs-per-day")) return parse_int(v, 1, 1000, &p.logs_per_day);
  if (is("--log-size")) return parse_size(v, &p.log_size);
  if (is("--players")) return parse_int(v, 2, 50000000, &p.players);
  if (is("--cheat-rate")) return parse_double(v, &p.cheat_rate);
  // gen_log gives connections the draws below the share and disconnections those up to twice the
  // share. At 0.5 the two already fill the whole range from 0 to 1, so a larger share could not be
  // balanced.
  if (is("--connect-share")) return parse_double(v, &p.connect_share) && p.connect_share <= 0.5;
  if (is("--hugeword-size")) return parse_size(v, &p.hugeword_size);
  if (is("--hugewords")) return parse_int(v, 0, 1 << 20, &p.hugewords);
  if (is("--cheaters")) return parse_int(v, 1, 10000000, &p.cheaters);
  if (is("--distinct")) return parse_int(v, 1, 40000000, &p.distinct);
  if (is("--year")) return parse_int(v, 1970, 9999, &p.year);
  return false;
}

bool write_file(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Borrows the generator's output buffer for its flush, which continues after short and
  // interrupted writes.
  logout out;
  out.fd = fd;
  out.buf = bytes;
  logout_flush(out);
  // close comes first in the condition, so the descriptor is released even when the write has
  // failed.
  return close(fd) == 0 && !out.failed;
}

// Removes the day logs of an earlier corpus, so a smaller one is not mixed with it.
void remove_old_logs(const std::string& logdir) {
  DIR* d = opendir(logdir.c_str());
  // On the first run there may be no such directory, which simply means nothing to remove.
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    // The length test comes first and keeps n + 8 inside the name. For L0726000.log that offset is
    // the dot. The digits are not checked, so any 12-character name of the form L*.log is deleted.
    if (std::strlen(n) == 12 && n[0] == 'L' && std::strcmp(n + 8, ".log") == 0)
      unlink((logdir + "/" + n).c_str());
  }
  closedir(d);
}

// Prints the reason from errno, so it has to be called right after the failing call. It returns 1
// so that main can pass the result on as its exit status.
int fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "pvgen: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  genparams p;
  bool to_stdout = false;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Only a peek at the next argument: --stdout, --help and DIR take no value and leave it for
    // the next round.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(a, "--stdout") == 0) {
      to_stdout = true;
      continue;
    }
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a[0] != '-') {
      if (dir != nullptr) {
        std::fputs(usage, stderr);
        return 2;
      }
      dir = a;
      continue;
    }
    if (v == nullptr || !set_option(p, a, v)) {
      std::fprintf(stderr, "pvgen: bad option %s %s\n%s", a, v ? v : "", usage);
      return 2;
    }
    // Steps over the value just used, otherwise it would be taken for DIR.
    ++i;
  }
  // True when both or neither of --stdout and DIR were given; exactly one is required.
  if (to_stdout == (dir != nullptr)) {
    std::fputs(usage, stderr);
    return 2;
  }

  auto t0 = std::chrono::steady_clock::now();
  if (to_stdout) {
    genstate* g = genstate_new(p);
    logout out;
    out.fd = 1;
    gen_log(g, out, "L0726000.log", 0, 7, 26, 0, 86399);
    // gen_log writes only when a full flush_at has gathered or a huge word is put out, so the rest
    // is still in the buffer here.
    logout_flush(out);
    genstate_free(g);
    return out.failed ? 1 : 0;
  }

  std::string root = dir;
  std::string logdir = root + "/logs";
  // The result is not looked at, since the directory may already exist. A real failure shows in
  // realpath, which needs an existing path.
  mkdir(root.c_str(), 0755);
  char* abs = realpath(root.c_str(), nullptr);
  if (abs == nullptr) return fail("cannot create", root);
  std::string www = std::string(abs) + "/www/";
  std::free(abs);
  if (mkdir(logdir.c_str(), 0755) != 0 && errno != EEXIST) return fail("cannot create", logdir);
  mkdir(www.c_str(), 0755);
  remove_old_logs(logdir);

  // htmlpfad gets the absolute path, so it does not depend on the directory the reader of this
  // file is started from.
  std::string cfg = "# corpus written by pvgen\n"
                    "htmlpfad " +
                    www +
                    "\n"
                    "htmltitel Cheaterliste\n"
                    "htmlhgfarbe white\n"
                    "htmlschriftfarbe black\n"
                    "tabellenfarbe gray\n"
                    "tabellenhgfarbe silver\n"
                    "tabellenstaerke 1\n"
                    "schriftfett ja\n"
                    "schriftgroesse 2\n"
                    "topschrift 3\n"
                    "linkfarbe blue\n"
                    "serverip 10.0.0.1\n"
                    "servername Kesselhaus\n"
                    "statistik ja\n";
  if (!write_file(root + "/pvconfig.txt", cfg)) return fail("cannot write", root + "/pvconfig.txt");

  // One state serves the whole corpus: random numbers, players on the server and user numbers
  // carry on from log to log. A log's bytes therefore depend on all logs before it, and the order
  // of the loops below is part of the result.
  genstate* g = genstate_new(p);
  logout out;
  int64_t total = 0;
  int files = 0;
  // Twelve characters and the terminator; positions 1 to 7 are overwritten for each log.
  char name[13] = "Lmmttccc.log";
  for (int n = 0; n < p.days; ++n) {
    int month, day;
    day_of_year(p.year, n, &month, &day);
    for (int c = 0; c < p.logs_per_day; ++c) {
      name[1] = static_cast<char>('0' + month / 10);
      name[2] = static_cast<char>('0' + month % 10);
      name[3] = static_cast<char>('0' + day / 10);
      name[4] = static_cast<char>('0' + day % 10);
      name[5] = static_cast<char>('0' + c / 100);
      name[6] = static_cast<char>('0' + c / 10 % 10);
      name[7] = static_cast<char>('0' + c % 10);
      std::string path = logdir + "/" + name;
      out.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out.fd < 0) return fail("cannot write", path);
      // The buffer is reused and already empty after the last flush; resetting the count makes it
      // the size of this file alone.
      out.written = 0;
      // Splits the day into adjoining slices: with 20 logs, log 0 covers seconds 0 to 4319 and log
      // 19 covers 82080 to 86399. The index files runs over the whole corpus, so --hugewords
      // counts from its first log, not from each day's.
      gen_log(g, out, name, files, month, day, c * 86400 / p.logs_per_day,
              (c + 1) * 86400 / p.logs_per_day - 1);
      logout_flush(out);
      // out.written also grows when a write fails, so only out.failed and close tell whether the
      // file is complete.
      if (close(out.fd) != 0 || out.failed) return fail("cannot write", path);
      total += out.written;
      ++files;
    }
  }
  genstate_free(g);

  // Records the options but not DIR, so the same corpus in another place gets the same stamp:
  // "pvgen --seed 7 x" leaves "--seed 7 ".
  std::string stamp;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == std::string(dir)) continue;
    stamp += argv[i];
    stamp += ' ';
  }
  stamp += '\n';
  write_file(root + "/pvgen.stamp", stamp);

  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "pvgen: %d logs, %lld bytes in %s in %.2f s (%.0f MB/s)\n", files,
               static_cast<long long>(total), logdir.c_str(), secs,
               static_cast<double>(total) / secs / 1e6);
  return 0;
}
