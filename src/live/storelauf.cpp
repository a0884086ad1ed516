// Live mode's ban store: one worker holds one connection and records the
// sightings in order; after a failure it closes the connection and opens it
// again after a pause that doubles up to a minute, keeping every sighting it
// could not record. The receive loop never waits for it: the worker wakes the
// loop through a descriptor with each answer.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "live/livemodus.h"

namespace {

constexpr auto pause_erst = std::chrono::seconds(1);
constexpr auto pause_hoechst = std::chrono::seconds(60);

struct auftrag {
  uint64_t nr = 0;
  sichtung neu;
  int64_t zeit = 0;
  bool beantwortet = false;  // answered already (a failure); recorded later
};

}  // namespace

struct storelauf {
  std::string wert, server;
  int weck_fd = -1;
  std::mutex m;
  std::condition_variable cv;
  std::deque<auftrag> warten;  // in order; the first is the one being recorded
  std::vector<storeantwort> antworten;
  bool ende = false, beendet = false;
  std::thread t;
};

namespace {

void wecken(int fd) {
  const uint64_t eins = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &eins, sizeof eins);
}

void arbeiten(storelauf* s) {
  banstore* db = nullptr;
  auto pause = pause_erst;
  liveuhr::time_point wieder{};  // no attempt before this after a failure
  std::string letzter_grund;
  std::unique_lock<std::mutex> l(s->m);
  for (;;) {
    if (s->ende) break;
    if (s->warten.empty()) {
      s->cv.wait(l);
      continue;
    }
    if (db == nullptr && liveuhr::now() < wieder) {
      // Waiting for the next attempt: new sightings are told at once that
      // the store is out of reach, and kept.
      bool neu = false;
      for (auftrag& a : s->warten)
        if (!a.beantwortet) {
          a.beantwortet = true;
          s->antworten.push_back({a.nr, false, false, letzter_grund});
          neu = true;
        }
      if (neu) wecken(s->weck_fd);
      s->cv.wait_until(l, wieder);
      continue;
    }
    auftrag a = s->warten.front();
    l.unlock();
    std::string grund;
    bool gebannt = false;
    if (db == nullptr) db = store_open(s->wert, true, &grund);
    const bool ok = db != nullptr && store_sichten(db, s->server, a.neu, a.zeit, &grund, &gebannt);
    if (!ok && db != nullptr) {
      store_close(db);
      db = nullptr;
    }
    l.lock();
    if (ok) {
      s->warten.pop_front();
      s->cv.notify_all();
      pause = pause_erst;
    } else {
      wieder = liveuhr::now() + pause;
      pause = std::min<std::chrono::seconds>(pause * 2, pause_hoechst);
      letzter_grund = grund;
      s->warten.front().beantwortet = true;
    }
    if (!a.beantwortet) {
      s->antworten.push_back({a.nr, ok, gebannt, grund});
      wecken(s->weck_fd);
    }
  }
  l.unlock();
  if (db != nullptr) store_close(db);
  l.lock();
  s->beendet = true;
  s->cv.notify_all();
}

}  // namespace

void storelauf_weg::operator()(storelauf* s) const { delete s; }

storezeiger store_anlegen(const std::string& wert, const std::string& server, int weck_fd) {
  storezeiger s(new storelauf);
  s->wert = wert;
  s->server = server;
  s->weck_fd = weck_fd;
  s->t = std::thread(arbeiten, s.get());
  return s;
}

void store_auftrag(storelauf& s, uint64_t nr, const sichtung& neu, int64_t zeit) {
  std::lock_guard<std::mutex> l(s.m);
  s.warten.push_back({nr, neu, zeit, false});
  s.cv.notify_all();
}

std::vector<storeantwort> store_antworten(storelauf& s) {
  std::lock_guard<std::mutex> l(s.m);
  std::vector<storeantwort> out;
  out.swap(s.antworten);
  return out;
}

size_t store_ende(storezeiger s, liveuhr::time_point bis) {
  std::unique_lock<std::mutex> l(s->m);
  // What waits is recorded first, as far as the time allows.
  s->cv.wait_until(l, bis, [&] { return s->warten.empty(); });
  const size_t offen = s->warten.size();
  s->ende = true;
  s->cv.notify_all();
  if (s->cv.wait_until(l, bis, [&] { return s->beendet; })) {
    l.unlock();
    s->t.join();
    return offen;
  }
  // A store that does not answer: its worker is left to the end of the process.
  l.unlock();
  s->t.detach();
  static_cast<void>(s.release());
  return offen;
}
