// The in-order pipeline, as a parallel compressor runs it: a reader numbers
// the blocks, workers take any of them, one writer hands them back by number.
#include "scan/pipeline.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Logs in flight: each holds its result, and a log the pushing thread opened
// its descriptor. On a cold cache the kernel is told to read every one of them
// at once, which keeps the disk busy even with few threads.
constexpr size_t min_window = 64;

// A thread without work spins a little, then yields its core for a while,
// and only then sleeps: a log takes tens of microseconds to scan, and waking a
// sleeping thread costs the waker about as much, and often its core as well
// (the woken thread runs there first).
template <typename F> bool spin_until(F ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
#ifdef __x86_64__
    __builtin_ia32_pause();
#endif
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    sched_yield();
  }
  return true;
}

}  // namespace

pipeline::pipeline(int threads, bool statistik, pipeline_sink& out)
    : threads_(threads), statistik_(statistik), out_(out),
      size_(threads > 1 ? std::max<size_t>(min_window, 4 * static_cast<size_t>(threads)) : 0),
      ring_(size_ > 0 ? std::make_unique<job[]>(size_) : nullptr) {}

void pipeline::push_text(std::string_view t) {
  if (queue_.empty())
    out_.text(t);
  else
    queue_.push_back({item::kind::text, std::string(t)});
}

void pipeline::push_mark(int tag) {
  if (queue_.empty())
    out_.mark(tag);
  else
    queue_.push_back({item::kind::mark, {}, tag});
}

bool pipeline::by_name() { return size_ > 0 && cached_run_ >= size_ && start(); }

bool pipeline::push_log(const char* name, openlog& l) {
  if (size_ == 0 || !start()) {
    logresult& r = size_ == 0 ? single_ : ring_[0].result;
    scanlog_into(log_bytes(l, map_alone), statistik_, r);
    const int err = log_close(l);
    out_.scanned(name, r, err);
    return true;
  }
  job* j = next_job(name);
  if (j == nullptr) {
    log_close(l);
    return false;
  }
  j->log = l;
  j->by_name = false;
  // Logs to come are read ahead while the ones read lately were not all in
  // memory; in a directory that is, telling the kernel costs the pushing
  // thread more than it gains.
  if (cached_run_ < size_) log_willneed(j->log);
  return submit();
}

bool pipeline::push_named(const char* name) {
  job* j = next_job(name);
  if (j == nullptr) return false;
  j->log = openlog{};
  j->by_name = true;
  return submit();
}

bool pipeline::finish() {
  while (deliver_next(true)) {
  }
  if (std::exchange(gone_, false)) return false;
  stop();
  return true;
}

void* pipeline::worker_main(void* self) {
  static_cast<pipeline*>(self)->work();
  return nullptr;
}

// Starts the workers on the first log; false when none would start, and the
// pushing thread then scans every log itself. The workers are pthreads because
// pthread_create reports a thread that cannot start as a result, where
// std::thread would throw, and this code is built without exceptions.
bool pipeline::start() {
  if (started_) return !workers_.empty();
  started_ = true;
  for (int i = 1; i < threads_; ++i) {
    pthread_t t;
    if (pthread_create(&t, nullptr, worker_main, this) != 0) break;
    workers_.push_back(t);
  }
  return !workers_.empty();
}

void pipeline::stop() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stopping_.store(true);
  }
  work_.notify_all();
  for (pthread_t t : workers_) pthread_join(t, nullptr);
  workers_.clear();
}

// The job for the next log, once the window has room; null when making room
// handed back a gone log, which drops this log too.
pipeline::job* pipeline::next_job(const char* name) {
  if (submitted_.load(std::memory_order_relaxed) - applied_ == size_) {
    deliver_next(true);
    if (std::exchange(gone_, false)) return nullptr;
  }
  job& j = ring_[submitted_.load(std::memory_order_relaxed) % size_];
  j.name = name;
  queue_.push_back({item::kind::log, {}});
  return &j;
}

// Hands the job over to the threads, then hands back what is ready; false
// when that was a gone log.
bool pipeline::submit() {
  submitted_.fetch_add(1, std::memory_order_seq_cst);
  if (asleep_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> lk(mu_); }
    work_.notify_one();
  }
  while (deliver_next(false)) {
  }
  return !std::exchange(gone_, false);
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

void pipeline::scan(job& j) {
  j.gone = j.by_name && !log_open(j.name.c_str(), j.log);
  j.result.clear();
  j.cached = false;
  if (!j.gone && !dropping_.load(std::memory_order_relaxed)) {
    scanlog_into(log_bytes(j.log, map_shared), statistik_, j.result);
    j.cached = j.log.cached;
  }
  j.err = log_close(j.log);
  j.bytes = j.result.bytes();
  in_flight_.fetch_add(j.bytes, std::memory_order_relaxed);
  j.done.store(true, std::memory_order_seq_cst);
  if (pusher_asleep_.load(std::memory_order_seq_cst)) {
    { std::lock_guard<std::mutex> lk(mu_); }
    done_.notify_one();
  }
}

void pipeline::work() {
  size_t i = 0;
  for (;;) {
    if (spin_until([&] { return take(&i) || stopping_.load(std::memory_order_relaxed); })) {
      if (stopping_.load() && !take(&i)) return;
      scan(ring_[i % size_]);
      continue;
    }
    std::unique_lock<std::mutex> lk(mu_);
    asleep_.fetch_add(1, std::memory_order_seq_cst);
    bool got = false;
    work_.wait(lk, [&] { return stopping_.load() || (got = take(&i)); });
    asleep_.fetch_sub(1, std::memory_order_seq_cst);
    lk.unlock();
    if (!got) return;
    scan(ring_[i % size_]);
  }
}

// Waits until the job is scanned. The pushing thread scans the next log to
// hand back itself when no worker has taken it, and else leaves the logs to
// the workers, so that it is there to hand back and push on.
void pipeline::wait_done(job& j) {
  size_t i = 0;
  while (!j.done.load(std::memory_order_acquire)) {
    if (taken_.load(std::memory_order_acquire) == applied_ && take(&i)) {
      scan(ring_[i % size_]);
      continue;
    }
    if (spin_until([&] { return j.done.load(std::memory_order_acquire); })) break;
    std::unique_lock<std::mutex> lk(mu_);
    pusher_asleep_.store(true, std::memory_order_seq_cst);
    done_.wait(lk, [&j] { return j.done.load(std::memory_order_seq_cst); });
    pusher_asleep_.store(false, std::memory_order_relaxed);
  }
}

// The job's result is handed back: its bytes leave the count, and a result
// far above its share of the budget gives its memory back.
void pipeline::release(job& j) {
  j.done.store(false, std::memory_order_relaxed);
  const size_t was = in_flight_.fetch_sub(j.bytes, std::memory_order_relaxed);
  if (j.bytes > result_budget / size_) j.result = logresult{};
  if (was >= result_budget && asleep_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> lk(mu_); }
    work_.notify_all();
  }
}

// The log at the front was pushed by name and is gone: every log pushed after
// it was pushed on the wrong answer. They are closed unscanned, and every item
// after the gone log is dropped.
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
  gone_ = true;
}

// Hands back the texts and marks at the front, then the oldest log in flight
// once it is scanned; with `wait`, waits for it. False when no log was handed
// back, or the one at the front was gone (gone_ then says so).
bool pipeline::deliver_next(bool wait) {
  while (!queue_.empty() && queue_.front().what != item::kind::log) {
    const item& it = queue_.front();
    if (it.what == item::kind::text)
      out_.text(it.text);
    else
      out_.mark(it.tag);
    queue_.pop_front();
  }
  if (queue_.empty()) return false;
  job& j = ring_[applied_ % size_];
  if (!j.done.load(std::memory_order_acquire)) {
    if (!wait) return false;
    wait_done(j);
  }
  if (j.gone) {
    drop_after_gone();
    return false;
  }
  queue_.pop_front();
  cached_run_ = j.cached ? cached_run_ + 1 : 0;
  out_.scanned(j.name.c_str(), j.result, j.err);
  release(j);
  ++applied_;
  head_.store(applied_, std::memory_order_seq_cst);
  return true;
}
