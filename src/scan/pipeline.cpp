// The in-order pipeline, as a parallel compressor runs it: the blocks are
// numbered as they are read, any thread scans any of them, and they are handed
// back by number, by whichever thread is free to.
#include "scan/pipeline.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <string_view>
#include <utility>

namespace {

// Logs in flight that the source opened: each holds its descriptor, and on a
// cold cache the kernel is told to read every one of them at once, which keeps
// the disk busy even with few threads. Sixteen a thread, from 64 to 256, keep
// the descriptors of a cold sweep well below the usual limit of 1,024.
size_t open_window(int threads) {
  const size_t n = static_cast<size_t>(threads);
  return std::max({size_t{64}, std::min<size_t>(16 * n, 256), 2 * n});
}

// Logs in flight at all. A log pushed by name holds nothing but its name until
// it is scanned, so many more of them keep every thread busy while the next
// log to hand back is still being scanned: its thread may have lost its core,
// or its log may have to come from disk after all.
size_t window(int threads) { return std::max(size_t{1024}, 4 * open_window(threads)); }

// Logs scanned ahead of the next one to hand back, at most. Four a thread keep
// every thread busy while the next log is still being scanned; scanning further
// ahead gains nothing where handing back is the slower part, and would hold
// every log's result at once, each in memory not touched before.
size_t ahead(int threads) { return 4 * static_cast<size_t>(threads); }

// Bytes the read-ahead thread keeps asked for beyond the logs being scanned.
// Cold, on a disk that delivered 1.5 to 2 GB/s, 8 to 64 MiB read the year as
// fast as each other; more only filled the page cache sooner.
constexpr size_t ahead_bytes = 32 << 20;

// Sleeps while *word still holds `seen`; a wake-up, a signal or a changed word ends it.
void futex_wait(std::atomic<uint32_t>& word, uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr,
          0);
}

// Wakes up to n sleepers of *word; the count of threads it woke.
long futex_wake(std::atomic<uint32_t>& word, int n) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, n, nullptr,
                 nullptr, 0);
}

}  // namespace

pipeline::pipeline(int threads, bool statistik, pipeline_source& src)
    : threads_(threads), statistik_(statistik), src_(src), size_(threads > 1 ? window(threads) : 0),
      opened_(threads > 1 ? open_window(threads) : 0), ahead_(threads > 1 ? ahead(threads) : 0),
      batch_(static_cast<size_t>(threads)),
      ring_(size_ > 0 ? std::make_unique<job[]>(size_) : nullptr),
      pools_(threads > 1 ? std::make_unique<pool[]>(static_cast<size_t>(threads)) : nullptr) {}

void pipeline::run() {
  if (size_ == 0 || !start()) {
    while (src_.step(*this)) {
    }
    return;
  }
  loop(0);
  stop();
}

void pipeline::push_text(std::string_view t) {
  if (queue_.empty())
    src_.text(t);
  else
    queue_.push_back({item::kind::text, std::string(t)});
}

void pipeline::push_mark(int tag) {
  if (queue_.empty())
    src_.mark(tag);
  else
    queue_.push_back({item::kind::mark, {}, tag});
}

bool pipeline::by_name() const { return threaded_ && (reading_ || cached_run_ >= opened_); }

void pipeline::read_ahead(std::vector<std::string> names) { ahead_names_ = std::move(names); }

void pipeline::push_log(const char* name, openlog& l) {
  if (!threaded_) {
    const int err = scan_open_log(l, statistik_, single_);
    src_.scanned(name, single_, err);
    return;
  }
  job& j = next_job(name);
  j.log = l;
  j.by_name = false;
  // Logs to come are read ahead while the ones read lately were not all in
  // memory; in a directory that is, telling the kernel costs more than it gains.
  if (cached_run_ < opened_) log_willneed(j.log);
  submitted();
}

void pipeline::push_named(const char* name) {
  job& j = next_job(name);
  j.log = openlog{};
  j.by_name = true;
  submitted();
}

void* pipeline::worker_main(void* arg) {
  const worker& w = *static_cast<worker*>(arg);
  w.in->loop(w.index);
  return nullptr;
}

// Starts the workers; false when none would start, and the running thread
// then scans every log itself. The workers are pthreads because
// pthread_create reports a thread that cannot start as a result, where
// std::thread would throw, and this code is built without exceptions.
bool pipeline::start() {
  threaded_ = true;  // before any worker runs, which reads it
  // The read-ahead thread first, so that every worker sees whether it runs.
  if (!ahead_names_.empty()) reading_ = pthread_create(&reader_, nullptr, reader_main, this) == 0;
  args_.reserve(static_cast<size_t>(threads_));  // never moves while a worker reads it
  for (int i = 1; i < threads_; ++i) {
    args_.push_back({this, static_cast<size_t>(i)});
    pthread_t t;
    if (pthread_create(&t, nullptr, worker_main, &args_.back()) != 0) break;
    workers_.push_back(t);
  }
  if (workers_.empty()) {
    threaded_ = false;  // no worker runs to read it
    stop();             // the running thread reads each log as it scans it
  }
  return threaded_;
}

void pipeline::stop() {
  stopping_.store(true);
  wake_all();
  for (pthread_t t : workers_) pthread_join(t, nullptr);
  workers_.clear();
  if (reading_) {
    reader_epoch_.fetch_add(1, std::memory_order_seq_cst);
    futex_wake(reader_epoch_, 1);
    pthread_join(reader_, nullptr);
    reading_ = false;
  }
}

// The job of the next log; the window has room for it (advance pushes only then).
pipeline::job& pipeline::next_job(const char* name) {
  job& j = ring_[submitted_.load(std::memory_order_relaxed) % size_];
  j.name = name;
  queue_.push_back({item::kind::log, {}});
  return j;
}

void pipeline::submitted() {
  submitted_.fetch_add(1, std::memory_order_seq_cst);
  if (waiting() >= batch_) wake_one();
}

// After a change that gives a sleeping thread work: wakes one, unless none
// sleeps or one woken before is not up yet. That one, once it has taken a log,
// wakes the next while enough wait, so the thread that pushes a run of logs
// makes one system call for it, not one per log. Callers wake a thread only
// for a run of batch_ logs: fewer, the awake thread that made them takes them
// itself, since a thread sleeps only after it found nothing to take.
//
// Every change of what a sleeper waits for is made (sequentially consistent)
// before asleep_ is read here, and a sleeper counts itself in asleep_ before it
// looks, so either it sees the change or it is counted and woken; epoch_ moves
// on first, so one that has looked but not yet slept does not sleep.
void pipeline::wake_one() {
  if (asleep_.load(std::memory_order_seq_cst) == 0) return;
  if (waking_.exchange(true, std::memory_order_seq_cst)) return;
  epoch_.fetch_add(1, std::memory_order_seq_cst);
  // No one was asleep in the end: no one is on the way up to clear the flag.
  if (futex_wake(epoch_, 1) <= 0) waking_.store(false, std::memory_order_seq_cst);
}

void pipeline::wake_all() {
  epoch_.fetch_add(1, std::memory_order_seq_cst);
  if (asleep_.load(std::memory_order_seq_cst) > 0) futex_wake(epoch_, INT_MAX);
}

// Whether log t, pushed, may be scanned now: it is the next to hand back, or it
// is not too far ahead of it and the results in flight leave room. While logs
// are dropped, every one is taken, since none is scanned.
bool pipeline::may_take(size_t t) const {
  const size_t h = head_.load(std::memory_order_seq_cst);
  return t == h || (t - h < ahead_ && in_flight_.load(std::memory_order_seq_cst) < result_budget) ||
         dropping_.load(std::memory_order_seq_cst);
}

// How many logs take() would give now, one after the other.
size_t pipeline::waiting() const {
  const size_t t = taken_.load(std::memory_order_seq_cst);
  const size_t s = submitted_.load(std::memory_order_seq_cst);
  const size_t h = head_.load(std::memory_order_seq_cst);
  if (t >= s) return 0;
  if (dropping_.load(std::memory_order_seq_cst)) return s - t;
  if (in_flight_.load(std::memory_order_seq_cst) >= result_budget) return t == h ? 1 : 0;
  const size_t end = std::min(s, h + ahead_);
  return end > t ? end - t : 0;
}

// Whether a log waits that take() would give.
bool pipeline::takeable() const {
  const size_t t = taken_.load(std::memory_order_seq_cst);
  return t < submitted_.load(std::memory_order_seq_cst) && may_take(t);
}

// The next log to scan, when one is waiting that may be scanned now.
bool pipeline::take(size_t* i) {
  size_t t = taken_.load(std::memory_order_relaxed);
  for (;;) {
    if (t >= submitted_.load(std::memory_order_acquire) || !may_take(t)) return false;
    if (taken_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) {
      *i = t;
      if (t + 1 >= reader_want_.load(std::memory_order_seq_cst)) wake_reader(t + 1);
      return true;
    }
  }
}

// A result from the thread's own pool: the one it filled last, whose memory
// its core's cache still holds, or a new one.
logresult* pipeline::pool::get() {
  std::lock_guard<std::mutex> lk(mu);
  if (free.empty()) {
    owned.push_back(std::make_unique<logresult>());
    return owned.back().get();
  }
  logresult* r = free.back();
  free.pop_back();
  return r;
}

void pipeline::pool::put(logresult* r) {
  std::lock_guard<std::mutex> lk(mu);
  free.push_back(r);
}

void pipeline::scan(size_t i, size_t w) {
  job& j = ring_[i % size_];
  j.gone = j.by_name && !log_open(j.name.c_str(), j.log);
  j.cached = false;
  j.bytes = 0;
  if (!j.gone && !dropping_.load(std::memory_order_seq_cst)) {
    logresult& r = *(j.result = pools_[w].get());
    j.owner = w;
    j.err = scan_open_log(j.log, statistik_, r, &j.cached);
    j.bytes = r.bytes();
    if (!j.cached && reader_paused_.load(std::memory_order_relaxed)) log_from_disk();
  } else {
    j.err = log_close(j.log);
  }
  in_flight_.fetch_add(j.bytes, std::memory_order_relaxed);
  j.done.store(true, std::memory_order_seq_cst);
  // The next log to hand back: whoever holds the order lock may have looked
  // at it just before, so it is flagged for the next one to take the lock.
  if (head_.load(std::memory_order_seq_cst) == i) ready_.store(true, std::memory_order_seq_cst);
  // The order lock's holder may be waiting for this log to drop it.
  if (dropping_.load(std::memory_order_seq_cst)) wake_all();
}

// What every thread does until every item is handed back: scans a log when one
// is waiting, and takes the order lock when it is free, to hand back and push.
// A thread that scans the next log to hand back while another holds the lock
// flags it; the holder looks at the flag after it lets go and goes on itself,
// so a scanned log never waits for a sleeping thread.
void pipeline::loop(size_t w) {
  size_t i = 0;
  while (!complete_.load(std::memory_order_acquire) && !stopping_.load()) {
    bool did = false;
    if (take(&i)) {
      if (waiting() >= batch_) wake_one();
      scan(i, w);
      did = true;
    }
    while (order_.try_lock()) {
      did = advance(w) || did;
      order_.unlock();
      if (!ready_.load(std::memory_order_seq_cst)) break;
    }
    if (!did) idle();
  }
}

// Under the order lock: hands back what is scanned, in order, and pushes the
// source's next items while the window has room. True when anything moved.
bool pipeline::advance(size_t w) {
  bool any = false;
  for (;;) {
    ready_.store(false, std::memory_order_seq_cst);
    bool moved = false;
    while (deliver_next(w)) moved = true;
    while (!ended_ &&
           submitted_.load(std::memory_order_relaxed) - applied_ < (by_name() ? size_ : opened_)) {
      if (!src_.step(*this)) ended_ = true;
      moved = true;
    }
    if (ended_ && queue_.empty()) {
      complete_.store(true, std::memory_order_seq_cst);
      wake_all();
      return true;
    }
    if (!moved) return any;
    any = true;
  }
}

// Nothing to scan and nothing to hand back: sleeps until a log waits that it
// may take, or the pipeline ends. The thread that scans the next log to hand
// back takes the order lock itself, so no one sleeps for that. Sleeping costs
// no processor time, where spinning or yielding on a host that also runs a
// game server would take it from the server.
void pipeline::idle() {
  sleep_unless([this] {
    return complete_.load(std::memory_order_seq_cst) || stopping_.load(std::memory_order_seq_cst) ||
           takeable();
  });
}

// Sleeps once, unless `awake` holds once the thread is counted among the
// sleepers; any wake-up, or none needed, ends it.
template <typename F> void pipeline::sleep_unless(F awake) {
  const uint32_t seen = epoch_.load(std::memory_order_seq_cst);
  asleep_.fetch_add(1, std::memory_order_seq_cst);
  if (!awake()) futex_wait(epoch_, seen);
  asleep_.fetch_sub(1, std::memory_order_seq_cst);
  waking_.store(false, std::memory_order_seq_cst);
}

// Under the order lock: waits until the job is scanned, scanning waiting logs
// meanwhile; a thread that finishes a log while logs are dropped wakes it.
void pipeline::wait_done(job& j, size_t w) {
  size_t i = 0;
  while (!j.done.load(std::memory_order_seq_cst)) {
    if (take(&i)) {
      scan(i, w);
      continue;
    }
    sleep_unless([this, &j] { return j.done.load(std::memory_order_seq_cst) || takeable(); });
  }
}

// The job's result is handed back: its bytes leave the count, and a result
// far above its share of the budget gives its memory back.
void pipeline::release(job& j) {
  j.done.store(false, std::memory_order_relaxed);
  in_flight_.fetch_sub(j.bytes, std::memory_order_seq_cst);
  if (j.result == nullptr) return;
  if (j.bytes > result_budget / size_) *j.result = logresult{};
  pools_[j.owner].put(j.result);
  j.result = nullptr;
}

// Under the order lock: the log at the front was pushed by name and is gone,
// so every log pushed after it was pushed on the wrong answer. They are closed
// unscanned, every item after the gone log is dropped, and the source goes back.
void pipeline::drop_after_gone(size_t w) {
  dropping_.store(true, std::memory_order_seq_cst);
  wake_all();  // every log in flight may now be taken, over the budget too
  const size_t n = submitted_.load(std::memory_order_relaxed);
  for (size_t k = applied_; k < n; ++k) {
    job& j = ring_[k % size_];
    wait_done(j, w);
    release(j);
  }
  queue_.clear();
  applied_ = n;
  head_.store(applied_, std::memory_order_seq_cst);
  dropping_.store(false, std::memory_order_seq_cst);
  ended_ = false;
  src_.gone();
}

// Under the order lock: hands back the texts and marks at the front, then the
// oldest log in flight if it is scanned. False when no log was handed back.
bool pipeline::deliver_next(size_t w) {
  while (!queue_.empty() && queue_.front().what != item::kind::log) {
    const item& it = queue_.front();
    if (it.what == item::kind::text)
      src_.text(it.text);
    else
      src_.mark(it.tag);
    queue_.pop_front();
  }
  if (queue_.empty()) return false;
  job& j = ring_[applied_ % size_];
  if (!j.done.load(std::memory_order_acquire)) return false;
  if (j.gone) {
    drop_after_gone(w);
    return true;
  }
  queue_.pop_front();
  cached_run_ = j.cached ? cached_run_ + 1 : 0;
  src_.scanned(j.name.c_str(), *j.result, j.err);
  release(j);
  ++applied_;
  head_.store(applied_, std::memory_order_seq_cst);
  // One more log may be scanned ahead, and memory may have been freed.
  if (waiting() >= batch_) wake_one();
  return true;
}

void* pipeline::reader_main(void* arg) {
  static_cast<pipeline*>(arg)->read_ahead_loop();
  return nullptr;
}

// The read-ahead thread: opens the logs to come, a window ahead of the last
// one a thread has begun to scan, and asks the kernel to read each one that is
// not in memory yet, so that the disk has the next logs' reads queued while
// the threads scan, with no thread of the sweep waiting while the disk's queue
// is full. Once a window's worth of logs in a row was in memory already, it
// pauses until a thread reads a log that was not. Its names are the source's
// guess; a log it cannot open is passed over, and a scan reads what it
// missed.
void pipeline::read_ahead_loop() {
  const size_t n = ahead_names_.size();
  std::deque<std::pair<size_t, size_t>> asked;  // logs asked for and not taken: index, bytes
  size_t bytes = 0;
  size_t in_memory = 0;  // logs in a row that were in memory already
  size_t k = 0;
  while (!stopping_.load(std::memory_order_seq_cst)) {
    const size_t t = taken_.load(std::memory_order_seq_cst);
    for (; !asked.empty() && asked.front().first < t; asked.pop_front())
      bytes -= asked.front().second;
    k = std::max(k, t);
    if (k >= n) return;
    if (in_memory >= opened_) {
      const uint32_t seen = reader_epoch_.load(std::memory_order_seq_cst);
      reader_paused_.store(true, std::memory_order_seq_cst);
      if (!stopping_.load(std::memory_order_seq_cst)) futex_wait(reader_epoch_, seen);
      reader_paused_.store(false, std::memory_order_seq_cst);
      in_memory = 0;
      continue;
    }
    if (k - t >= size_ || bytes >= ahead_bytes) {
      // Sleeps until the threads have begun the logs that hold a quarter of
      // what it asked for, or, ahead by count, a quarter of the window.
      size_t want = t + size_ / 4;
      size_t freed = 0;
      for (const auto& [i, b] : asked)
        if ((freed += b) >= ahead_bytes / 4) {
          want = std::min(want, i + 1);
          break;
        }
      reader_sleep(want);
      continue;
    }
    if (!ahead_names_[k].empty()) {
      openlog l;
      if (log_open(ahead_names_[k].c_str(), l)) {
        if (log_in_memory(l)) {
          ++in_memory;
        } else {
          in_memory = 0;
          log_willneed(l);
          const size_t b = std::min(l.size, willneed_bytes);
          asked.emplace_back(k, b);
          bytes += b;
        }
        log_close(l);
      }
    }
    ++k;
  }
}

// The read-ahead thread sleeps until taken_ reaches `want`, or the pipeline stops.
void pipeline::reader_sleep(size_t want) {
  const uint32_t seen = reader_epoch_.load(std::memory_order_seq_cst);
  reader_want_.store(want, std::memory_order_seq_cst);
  if (taken_.load(std::memory_order_seq_cst) < want && !stopping_.load(std::memory_order_seq_cst))
    futex_wait(reader_epoch_, seen);
  reader_want_.store(SIZE_MAX, std::memory_order_seq_cst);
}

// taken_ has reached `taken`: wakes the read-ahead thread when it waits for
// that, once.
void pipeline::wake_reader(size_t taken) {
  size_t want = reader_want_.load(std::memory_order_seq_cst);
  if (taken < want || !reader_want_.compare_exchange_strong(want, SIZE_MAX)) return;
  reader_epoch_.fetch_add(1, std::memory_order_seq_cst);
  futex_wake(reader_epoch_, 1);
}

// A log was read that was not all in memory: the paused read-ahead thread goes on.
void pipeline::log_from_disk() {
  if (!reader_paused_.exchange(false, std::memory_order_seq_cst)) return;
  reader_epoch_.fetch_add(1, std::memory_order_seq_cst);
  futex_wake(reader_epoch_, 1);
}
