// Live mode's pushes: each server's conversation runs on a worker of its own,
// so that a server that does not answer holds up no other server and never
// the receive loop; the worker wakes the loop through a descriptor when done.
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "live/livemodus.h"

struct pushlauf {
  rconziel z;
  int weck_fd = -1;
  std::mutex m;
  std::condition_variable cv;
  bool auftrag = false, fertig = false, ende = false, beendet = false;
  std::string pw;
  std::vector<std::string> befehle;
  rconergebnis erg;
  std::thread t;
};

namespace {

void wecken(int fd) {
  const uint64_t eins = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &eins, sizeof eins);
}

void arbeiten(pushlauf* p) {
  std::unique_lock<std::mutex> l(p->m);
  for (;;) {
    p->cv.wait(l, [&] { return p->auftrag || p->ende; });
    if (p->ende) break;
    p->auftrag = false;
    const std::string pw = std::move(p->pw);
    const std::vector<std::string> befehle = std::move(p->befehle);
    l.unlock();
    const std::vector<rconergebnis> erg = rcon_senden({p->z}, pw, befehle);
    l.lock();
    p->erg = erg.empty() ? rconergebnis{} : erg[0];
    p->fertig = true;
    wecken(p->weck_fd);
  }
  p->beendet = true;
  p->cv.notify_all();
}

}  // namespace

void pushlauf_weg::operator()(pushlauf* p) const { delete p; }

pushzeiger push_anlegen(const rconziel& z, int weck_fd) {
  pushzeiger p(new pushlauf);
  p->z = z;
  p->weck_fd = weck_fd;
  p->t = std::thread(arbeiten, p.get());
  return p;
}

void push_starten(pushlauf& p, const std::string& pw, std::vector<std::string> befehle) {
  std::lock_guard<std::mutex> l(p.m);
  p.pw = pw;
  p.befehle = std::move(befehle);
  p.fertig = false;
  p.auftrag = true;
  p.cv.notify_all();
}

bool push_fertig(pushlauf& p, rconergebnis* erg) {
  std::lock_guard<std::mutex> l(p.m);
  if (!p.fertig) return false;
  p.fertig = false;
  *erg = std::move(p.erg);
  return true;
}

void push_ende(pushzeiger p, liveuhr::time_point bis) {
  std::unique_lock<std::mutex> l(p->m);
  p->ende = true;
  p->cv.notify_all();
  if (p->cv.wait_until(l, bis, [&] { return p->beendet; })) {
    l.unlock();
    p->t.join();
    return;
  }
  // A conversation still waiting for its server's timeout: the worker and
  // its record are left to the end of the process.
  l.unlock();
  p->t.detach();
  static_cast<void>(p.release());
}
