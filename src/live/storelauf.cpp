// Live mode's ban store: one worker holds one connection and records the
// sightings in order; after a failure it closes the connection and opens it
// again after a pause that doubles up to a minute, keeping every sighting it
// could not record. It also follows the store for the consoles: it reads
// their positions and the active bans at start, the changes after the last
// ones read whenever another writer committed, and writes the positions the
// consoles acknowledged. The receive loop never waits for it: the worker
// wakes the loop through a descriptor with each answer.
//
// PostgreSQL's notifications come on a connection of their own, which the
// worker opens and LISTENs on (both may wait for the server) and then hands
// to the loop: the loop polls its socket with the others and reads what came
// without waiting, so a notification is seen at once, not when the worker is
// next free. SQLite has no notifications: the worker asks the file's data
// version every 250 ms, which changes when another connection commits.
//
// The remote console's outbox in the store is read and changed by the worker
// too, in the order the loop asks for it.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "live/livemodus.h"
#include "rcon/rcon.h"
#include "run/datenbankwert.h"

namespace {

constexpr auto pause_erst = std::chrono::seconds(1);
constexpr auto pause_hoechst = std::chrono::seconds(60);
constexpr auto pruefpause = std::chrono::milliseconds(250);  // SQLite's data version
constexpr size_t lesestapel = 5000;                          // events read at once

struct auftrag {
  uint64_t nr = 0;
  sichtung neu;
  int64_t zeit = 0;
  bool beantwortet = false;  // answered already (a failure); recorded later
};

}  // namespace

struct storelauf {
  std::string wert, server;
  std::vector<std::string> konsolen;
  int weck_fd = -1;
  std::mutex m;
  std::condition_variable cv;
  std::deque<auftrag> warten;  // in order; the first is the one being recorded
  std::vector<storeantwort> antworten;
  bool ende = false, beendet = false;
  bool gestartet = false;              // the positions and the active bans are delivered
  int64_t gelesen = 0;                 // the changes are read up to this event
  bool nachsehen = false;              // read the changes after `gelesen`
  std::vector<int64_t> quittungen;     // by console: the position to write; -1: none
  bool lauscher_fehlt = true;          // PostgreSQL: the loop has no listening connection
  std::vector<banstore*> lauscher_zu;  // given back by the loop, to close
  bool ausgang_lesen = false;          // read the outbox
  std::deque<ausgangsaenderung> ausgang_schreiben;  // in order; the first is being written
  std::thread t;
};

namespace {

void wecken(int fd) {
  const uint64_t eins = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &eins, sizeof eins);
}

bool quittungen_offen(const storelauf* s) {
  return std::any_of(s->quittungen.begin(), s->quittungen.end(), [](int64_t q) { return q >= 0; });
}

// The work of one step, chosen under the lock; done without it.
enum class arbeit {
  keine,
  sichtung,
  start,
  quittungen,
  ausgang_schreiben,
  lauscher,
  ausgang_lesen,
  lesen
};

// The consoles' positions and the active bans.
bool starten(storelauf* s, banstore* db, std::string* grund) {
  storeantwort a;
  a.a = storeantwort::art::start;
  if (!store_folge(db, s->konsolen, &a.staende, grund) || !store_konten_aktiv(db, &a.bans, grund))
    return false;
  std::lock_guard<std::mutex> l(s->m);
  s->gelesen = a.staende.empty() ? 0 : *std::min_element(a.staende.begin(), a.staende.end());
  s->gestartet = true;
  s->nachsehen = true;
  s->antworten.push_back(std::move(a));
  wecken(s->weck_fd);
  return true;
}

// Every change after `gelesen`, a batch an answer.
bool lesen(storelauf* s, banstore* db, std::string* grund) {
  int64_t ab;
  {
    std::lock_guard<std::mutex> l(s->m);
    s->nachsehen = false;
    ab = s->gelesen;
  }
  for (;;) {
    storeantwort a;
    a.a = storeantwort::art::aenderungen;
    if (!store_aenderungen(db, ab, lesestapel, &a.bans, &a.bis, grund)) {
      std::lock_guard<std::mutex> l(s->m);
      s->nachsehen = true;
      return false;
    }
    if (a.bis == ab) return true;
    ab = a.bis;
    std::lock_guard<std::mutex> l(s->m);
    s->gelesen = ab;
    s->antworten.push_back(std::move(a));
    wecken(s->weck_fd);
  }
}

bool quittieren(storelauf* s, banstore* db, std::string* grund) {
  std::vector<std::pair<std::string, int64_t>> staende;
  std::vector<int64_t> q;
  {
    std::lock_guard<std::mutex> l(s->m);
    q = s->quittungen;
    for (size_t i = 0; i < q.size(); ++i)
      if (q[i] >= 0) staende.emplace_back(s->konsolen[i], q[i]);
  }
  if (!store_folge_setzen(db, staende, grund)) return false;
  std::lock_guard<std::mutex> l(s->m);
  // A newer position that came meanwhile waits for the next step.
  for (size_t i = 0; i < q.size(); ++i)
    if (s->quittungen[i] == q[i]) s->quittungen[i] = -1;
  return true;
}

bool ausgang_lesen(storelauf* s, banstore* db, std::string* grund) {
  {
    std::lock_guard<std::mutex> l(s->m);
    s->ausgang_lesen = false;
  }
  storeantwort a;
  a.a = storeantwort::art::ausgang;
  if (!store_ausgang(db, &a.offen, &a.abgelehnt, grund)) {
    std::lock_guard<std::mutex> l(s->m);
    s->ausgang_lesen = true;
    return false;
  }
  std::lock_guard<std::mutex> l(s->m);
  s->antworten.push_back(std::move(a));
  wecken(s->weck_fd);
  return true;
}

// The first change that waits; a queued command replaces the one waiting
// for its server and ID, as the runs queue them.
bool ausgang_schreiben(storelauf* s, banstore* db, std::string* grund) {
  ausgangsaenderung a;
  {
    std::lock_guard<std::mutex> l(s->m);
    a = s->ausgang_schreiben.front();
  }
  std::vector<int64_t> weg = a.weg;
  if (!a.neu.empty()) {
    rconausgang da;
    if (!store_ausgang(db, &da.offen, &da.abgelehnt, grund)) return false;
    for (const rconauftrag& x : a.neu) rconausgang_dazu(&da, x, &weg);
  }
  std::vector<std::string> server = a.frei;
  for (const rconablehnung& x : a.abgelehnt) server.push_back(x.server);
  if (!store_ausgang_schreiben(db, weg, a.quittiert, a.neu, server, a.abgelehnt,
                               static_cast<int64_t>(time(nullptr)), grund))
    return false;
  std::lock_guard<std::mutex> l(s->m);
  s->ausgang_schreiben.pop_front();
  return true;
}

bool lauschen(storelauf* s, std::string* grund) {
  banstore* l = store_open(s->wert, false, grund);
  if (l == nullptr) return false;
  if (!store_lauschen(l, grund)) {
    store_close(l);
    return false;
  }
  storeantwort a;
  a.a = storeantwort::art::lauscher;
  a.lauscher = l;
  std::lock_guard<std::mutex> g(s->m);
  s->lauscher_fehlt = false;
  s->nachsehen = true;  // what came before it listened
  s->antworten.push_back(std::move(a));
  wecken(s->weck_fd);
  return true;
}

void arbeiten(storelauf* s) {
  banstore* db = nullptr;
  auto pause = pause_erst;
  liveuhr::time_point wieder{};   // no attempt before this after a failure
  liveuhr::time_point pruefen{};  // SQLite: the data version's next look
  int64_t version = -1;
  std::string letzter_grund;
  const bool pg = pg_uri(s->wert);
  std::unique_lock<std::mutex> l(s->m);
  for (;;) {
    while (!s->lauscher_zu.empty()) {
      banstore* x = s->lauscher_zu.back();
      s->lauscher_zu.pop_back();
      l.unlock();
      store_close(x);
      l.lock();
    }
    const auto jetzt = liveuhr::now();
    // At the end only what the loop handed over is finished.
    arbeit was = arbeit::keine;
    if (!s->warten.empty())
      was = arbeit::sichtung;
    else if (!s->ende && !s->gestartet)
      was = arbeit::start;
    else if (quittungen_offen(s))
      was = arbeit::quittungen;
    else if (!s->ausgang_schreiben.empty())
      was = arbeit::ausgang_schreiben;
    else if (!s->ende && pg && s->lauscher_fehlt)
      was = arbeit::lauscher;
    else if (!s->ende && s->ausgang_lesen)
      was = arbeit::ausgang_lesen;
    else if (!s->ende && (s->nachsehen || (!pg && jetzt >= pruefen)))
      was = arbeit::lesen;
    if (was == arbeit::keine) {
      if (s->ende) break;
      if (pg)
        s->cv.wait(l);
      else
        s->cv.wait_until(l, pruefen);
      continue;
    }
    if (db == nullptr && jetzt < wieder) {
      // Waiting for the next attempt: new sightings are told at once that
      // the store is out of reach, and kept.
      bool neu = false;
      for (auftrag& a : s->warten)
        if (!a.beantwortet) {
          a.beantwortet = true;
          storeantwort x;
          x.nr = a.nr;
          x.grund = letzter_grund;
          s->antworten.push_back(std::move(x));
          neu = true;
        }
      if (neu) wecken(s->weck_fd);
      if (s->ende) break;
      s->cv.wait_until(l, wieder);
      continue;
    }
    auftrag a;
    if (was == arbeit::sichtung) a = s->warten.front();
    l.unlock();
    std::string grund;
    bool gebannt = false;
    int64_t ereignis = 0;
    if (db == nullptr) db = store_open(s->wert, true, &grund);
    bool ok = db != nullptr;
    if (ok) switch (was) {
        case arbeit::sichtung:
          ok = store_sichten(db, s->server, a.neu, a.zeit, &grund, &gebannt, &ereignis);
          break;
        case arbeit::start: ok = starten(s, db, &grund); break;
        case arbeit::quittungen: ok = quittieren(s, db, &grund); break;
        case arbeit::lauscher: ok = lauschen(s, &grund); break;
        case arbeit::ausgang_schreiben: ok = ausgang_schreiben(s, db, &grund); break;
        case arbeit::ausgang_lesen: ok = ausgang_lesen(s, db, &grund); break;
        case arbeit::lesen: {
          pruefen = liveuhr::now() + pruefpause;
          int64_t v = 0;
          ok = pg || store_datenversion(db, &v, &grund);
          bool geaendert = pg || v != version;
          {
            std::lock_guard<std::mutex> g(s->m);
            geaendert = geaendert || s->nachsehen;
          }
          if (ok && geaendert) ok = lesen(s, db, &grund);
          if (ok) version = v;
          break;
        }
        case arbeit::keine: break;
      }
    if (!ok && db != nullptr) {
      store_close(db);
      db = nullptr;
    }
    l.lock();
    s->cv.notify_all();
    if (ok) {
      pause = pause_erst;
    } else {
      wieder = liveuhr::now() + pause;
      pause = std::min<std::chrono::seconds>(pause * 2, pause_hoechst);
      letzter_grund = grund;
    }
    if (was != arbeit::sichtung) continue;
    if (ok) {
      s->warten.pop_front();
      s->cv.notify_all();
      // Its event is read back with the others, so the position passes it.
      s->nachsehen = true;
    } else {
      s->warten.front().beantwortet = true;
    }
    if (!a.beantwortet || ok) {
      storeantwort x;
      x.nr = a.nr;
      x.ok = ok;
      x.gebannt = gebannt;
      x.spaet = a.beantwortet;
      x.ereignis = ereignis;
      x.grund = grund;
      s->antworten.push_back(std::move(x));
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

storezeiger store_anlegen(const std::string& wert, const std::string& server,
                          const std::vector<std::string>& konsolen, int weck_fd) {
  storezeiger s(new storelauf);
  s->wert = wert;
  s->server = server;
  s->konsolen = konsolen;
  s->quittungen.assign(konsolen.size(), -1);
  // The outbox is read right after the start, before the changes.
  s->ausgang_lesen = true;
  s->weck_fd = weck_fd;
  s->t = std::thread(arbeiten, s.get());
  return s;
}

void store_auftrag(storelauf& s, uint64_t nr, const sichtung& neu, int64_t zeit) {
  std::lock_guard<std::mutex> l(s.m);
  s.warten.push_back({nr, neu, zeit, false});
  s.cv.notify_all();
}

void store_nachsehen(storelauf& s) {
  std::lock_guard<std::mutex> l(s.m);
  s.nachsehen = true;
  s.cv.notify_all();
}

void store_quittung(storelauf& s, size_t i, int64_t nr) {
  std::lock_guard<std::mutex> l(s.m);
  s.quittungen[i] = std::max(s.quittungen[i], nr);
  s.cv.notify_all();
}

void store_ausgang_lesen(storelauf& s) {
  std::lock_guard<std::mutex> l(s.m);
  s.ausgang_lesen = true;
  s.cv.notify_all();
}

void store_ausgang_aendern(storelauf& s, ausgangsaenderung a) {
  if (a.leer()) return;
  std::lock_guard<std::mutex> l(s.m);
  s.ausgang_schreiben.push_back(std::move(a));
  s.cv.notify_all();
}

void store_lauscher_weg(storelauf& s, banstore* l) {
  std::lock_guard<std::mutex> g(s.m);
  s.lauscher_zu.push_back(l);
  s.lauscher_fehlt = true;
  s.cv.notify_all();
}

std::vector<storeantwort> store_antworten(storelauf& s) {
  std::lock_guard<std::mutex> l(s.m);
  std::vector<storeantwort> out;
  out.swap(s.antworten);
  return out;
}

size_t store_ende(storezeiger s, liveuhr::time_point bis,
                  std::vector<ausgangsaenderung>* ausgang_offen) {
  std::unique_lock<std::mutex> l(s->m);
  // What waits is recorded first, as far as the time allows.
  s->cv.wait_until(l, bis, [&] {
    return s->warten.empty() && !quittungen_offen(s.get()) && s->ausgang_schreiben.empty();
  });
  const size_t offen = s->warten.size();
  s->ende = true;
  s->cv.notify_all();
  // A worker waiting out a pause after a failure ends at once; one inside a
  // call to the store gets a moment past `bis`.
  const auto schluss = std::max(bis, liveuhr::now() + std::chrono::milliseconds(250));
  if (s->cv.wait_until(l, schluss, [&] { return s->beendet; })) {
    ausgang_offen->assign(s->ausgang_schreiben.begin(), s->ausgang_schreiben.end());
    l.unlock();
    s->t.join();
    for (const storeantwort& a : s->antworten) store_close(a.lauscher);
    return offen;
  }
  // The change being written may still land; the file takes it all the same.
  ausgang_offen->assign(s->ausgang_schreiben.begin(), s->ausgang_schreiben.end());
  // A store that does not answer: its worker is left to the end of the process.
  l.unlock();
  s->t.detach();
  static_cast<void>(s.release());
  return offen;
}
