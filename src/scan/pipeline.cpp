// The in-order pipeline, as a parallel compressor runs it: the blocks are
// numbered as they are read, any thread scans any of them, and they are handed
// back by number, by whichever thread is free to.
#include "scan/pipeline.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <optional>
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

// Spins a little for `ready`: a log takes tens of microseconds to scan, and
// putting a thread to sleep and waking it costs both threads about as much.
template <typename F> bool spin_for(F ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
#ifdef __x86_64__
    __builtin_ia32_pause();
#endif
  }
  return ready();
}

}  // namespace

pipeline::pipeline(int threads, bool statistik, pipeline_source& src)
    : threads_(threads), statistik_(statistik), src_(src), size_(threads > 1 ? window(threads) : 0),
      opened_(threads > 1 ? open_window(threads) : 0),
      ring_(size_ > 0 ? std::make_unique<job[]>(size_) : nullptr) {}

void pipeline::run() {
  if (size_ == 0 || !start()) {
    while (src_.step(*this)) {
    }
    return;
  }
  loop();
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

bool pipeline::by_name() const { return threaded_ && cached_run_ >= opened_; }

void pipeline::push_log(const char* name, openlog& l) {
  if (!threaded_) {
    logresult& r = size_ == 0 ? single_ : ring_[0].result;
    scanlog_into(log_bytes(l, map_alone), statistik_, r);
    if (const std::optional<std::string_view> again = log_reread(l))
      scanlog_into(*again, statistik_, r);
    const int err = log_close(l);
    src_.scanned(name, r, err);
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

void* pipeline::worker_main(void* self) {
  static_cast<pipeline*>(self)->loop();
  return nullptr;
}

// Starts the workers; false when none would start, and the running thread
// then scans every log itself. The workers are pthreads because
// pthread_create reports a thread that cannot start as a result, where
// std::thread would throw, and this code is built without exceptions.
bool pipeline::start() {
  threaded_ = true;  // before any worker runs, which reads it
  for (int i = 1; i < threads_; ++i) {
    pthread_t t;
    if (pthread_create(&t, nullptr, worker_main, this) != 0) break;
    workers_.push_back(t);
  }
  if (workers_.empty()) threaded_ = false;  // no worker runs to read it
  return threaded_;
}

void pipeline::stop() {
  stopping_.store(true);
  wake(true);
  for (pthread_t t : workers_) pthread_join(t, nullptr);
  workers_.clear();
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
  if (asleep_.load(std::memory_order_seq_cst) > 0) wake(false);
}

void pipeline::wake(bool all) {
  { std::lock_guard<std::mutex> lk(mu_); }
  if (all)
    wake_.notify_all();
  else
    wake_.notify_one();
}

// The next log to scan, when one is waiting and the results in flight leave
// room; the next log to hand back is always taken, so the pipeline moves on.
bool pipeline::take(size_t* i) {
  size_t t = taken_.load(std::memory_order_relaxed);
  for (;;) {
    if (t >= submitted_.load(std::memory_order_acquire)) return false;
    if (t != head_.load(std::memory_order_acquire) &&
        in_flight_.load(std::memory_order_relaxed) >= result_budget &&
        !dropping_.load(std::memory_order_relaxed))
      return false;
    if (taken_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) {
      *i = t;
      return true;
    }
  }
}

void pipeline::scan(size_t i) {
  job& j = ring_[i % size_];
  j.gone = j.by_name && !log_open(j.name.c_str(), j.log);
  j.result.clear();
  j.cached = false;
  if (!j.gone && !dropping_.load(std::memory_order_relaxed)) {
    scanlog_into(log_bytes(j.log, map_shared), statistik_, j.result);
    if (const std::optional<std::string_view> again = log_reread(j.log))
      scanlog_into(*again, statistik_, j.result);
    j.cached = j.log.cached;
  }
  j.err = log_close(j.log);
  j.bytes = j.result.bytes();
  in_flight_.fetch_add(j.bytes, std::memory_order_relaxed);
  j.done.store(true, std::memory_order_seq_cst);
  // The next log to hand back: whoever holds the order lock may have looked
  // at it just before, so it is flagged for the next one to take the lock.
  if (head_.load(std::memory_order_seq_cst) == i) ready_.store(true, std::memory_order_seq_cst);
}

// What every thread does until every item is handed back: scans a log when one
// is waiting, and takes the order lock when it is free, to hand back and push.
// A thread that scans the next log to hand back while another holds the lock
// flags it; the holder looks at the flag after it lets go and goes on itself,
// so a scanned log never waits for a sleeping thread.
void pipeline::loop() {
  size_t i = 0;
  while (!complete_.load(std::memory_order_acquire) && !stopping_.load()) {
    bool did = false;
    if (take(&i)) {
      scan(i);
      did = true;
    }
    while (order_.try_lock()) {
      did = advance() || did;
      order_.unlock();
      if (!ready_.load(std::memory_order_seq_cst)) break;
    }
    if (!did) idle();
  }
}

// Under the order lock: hands back what is scanned, in order, and pushes the
// source's next items while the window has room. True when anything moved.
bool pipeline::advance() {
  bool any = false;
  for (;;) {
    ready_.store(false, std::memory_order_seq_cst);
    bool moved = false;
    while (deliver_next()) moved = true;
    while (!ended_ &&
           submitted_.load(std::memory_order_relaxed) - applied_ < (by_name() ? size_ : opened_)) {
      if (!src_.step(*this)) ended_ = true;
      moved = true;
    }
    if (ended_ && queue_.empty()) {
      complete_.store(true, std::memory_order_seq_cst);
      wake(true);
      return true;
    }
    if (!moved) return any;
    any = true;
  }
}

// Nothing to scan and nothing to hand back: spins a little, then sleeps until
// a log is pushed, memory is freed or the pipeline ends (or a short while,
// should a wake-up have been missed).
void pipeline::idle() {
  auto something = [this] {
    return complete_.load(std::memory_order_acquire) || stopping_.load() ||
           taken_.load(std::memory_order_acquire) < submitted_.load(std::memory_order_seq_cst);
  };
  if (spin_for(something)) return;
  // Then it yields its core while it waits: a sleeping thread is woken by the
  // thread that holds the order lock, and the woken one often takes that
  // thread's core, which holds up every other one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (std::chrono::steady_clock::now() < until) {
    if (something()) return;
    sched_yield();
  }
  std::unique_lock<std::mutex> lk(mu_);
  asleep_.fetch_add(1, std::memory_order_seq_cst);
  wake_.wait_for(lk, std::chrono::milliseconds(1), something);
  asleep_.fetch_sub(1, std::memory_order_seq_cst);
}

// Under the order lock: waits until the job is scanned, scanning waiting logs
// meanwhile.
void pipeline::wait_done(job& j) {
  size_t i = 0;
  while (!j.done.load(std::memory_order_acquire)) {
    if (take(&i))
      scan(i);
    else
      sched_yield();
  }
}

// The job's result is handed back: its bytes leave the count, and a result
// far above its share of the budget gives its memory back.
void pipeline::release(job& j) {
  j.done.store(false, std::memory_order_relaxed);
  const size_t was = in_flight_.fetch_sub(j.bytes, std::memory_order_relaxed);
  if (j.bytes > result_budget / size_) j.result = logresult{};
  if (was >= result_budget && asleep_.load(std::memory_order_seq_cst) > 0) wake(true);
}

// Under the order lock: the log at the front was pushed by name and is gone,
// so every log pushed after it was pushed on the wrong answer. They are closed
// unscanned, every item after the gone log is dropped, and the source goes back.
void pipeline::drop_after_gone() {
  dropping_.store(true, std::memory_order_relaxed);
  const size_t n = submitted_.load(std::memory_order_relaxed);
  for (size_t k = applied_; k < n; ++k) {
    job& j = ring_[k % size_];
    wait_done(j);
    release(j);
  }
  queue_.clear();
  applied_ = n;
  head_.store(applied_, std::memory_order_seq_cst);
  dropping_.store(false, std::memory_order_relaxed);
  ended_ = false;
  src_.gone();
}

// Under the order lock: hands back the texts and marks at the front, then the
// oldest log in flight if it is scanned. False when no log was handed back.
bool pipeline::deliver_next() {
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
    drop_after_gone();
    return true;
  }
  queue_.pop_front();
  cached_run_ = j.cached ? cached_run_ + 1 : 0;
  src_.scanned(j.name.c_str(), j.result, j.err);
  release(j);
  ++applied_;
  head_.store(applied_, std::memory_order_seq_cst);
  return true;
}
