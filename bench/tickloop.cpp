// pvtick: a stand-in for a game server's tick. Wakes every millisecond on an
// absolute timer until SIGINT or SIGTERM, and then prints how late its wake-ups
// were: the worst, the 99th and 99.9th percentile, and how many came a
// millisecond or more late (a lost tick).
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

volatile sig_atomic_t stop = 0;

void on_signal(int) { stop = 1; }

int64_t ns(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

}  // namespace

int main() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::vector<int64_t> late;
  late.reserve(1 << 20);
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!stop) {
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) continue;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    late.push_back(ns(now) - ns(next));
    // A tick that came later than the next one is due starts the schedule
    // from now, as a server's loop would, so one delay is counted once.
    if (ns(now) - ns(next) > 1000000) next = now;
  }
  if (late.empty()) return 1;
  std::sort(late.begin(), late.end());
  const auto at = [&](double q) { return late[static_cast<size_t>(q * (late.size() - 1))]; };
  const auto lost = late.end() - std::lower_bound(late.begin(), late.end(), int64_t{1000000});
  std::printf(
      "ticks %zu  worst %.0f us  p99.9 %.0f us  p99 %.0f us  median %.0f us  late>=1ms %td\n",
      late.size(), late.back() / 1e3, at(0.999) / 1e3, at(0.99) / 1e3, at(0.5) / 1e3, lost);
  return 0;
}
