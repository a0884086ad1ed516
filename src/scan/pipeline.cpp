// The in-order pipeline, as a parallel compressor runs it: a reader numbers
// the blocks, workers take any of them, one writer hands them back by number.
#include "scan/pipeline.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// Logs in flight: each holds an open descriptor and its result. On a cold
// cache the kernel is told to read every one of them at once, which keeps the
// disk busy even with few threads.
constexpr size_t min_window = 64;

}  // namespace

pipeline::pipeline(int threads, bool statistik, pipeline_sink& out)
    : threads_(threads), statistik_(statistik), out_(out),
      ring_(threads > 1 ? std::max<size_t>(min_window, 4 * static_cast<size_t>(threads)) : 0) {}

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

void pipeline::push_log(const char* name, openlog& l) {
  if (ring_.empty() || !start()) {
    logresult& r = ring_.empty() ? single_ : ring_[0].result;
    scanlog_into(log_bytes(l, map_alone), statistik_, r);
    if (const std::optional<std::string_view> again = log_reread(l))
      scanlog_into(*again, statistik_, r);
    const int err = log_close(l);
    out_.scanned(name, r, err);
    return;
  }
  if (submitted_ - applied_ == ring_.size()) deliver_next(true);
  job& j = ring_[submitted_ % ring_.size()];
  j.log = l;
  j.name = name;
  queue_.push_back({item::kind::log, {}});
  // Logs to come are read ahead while the ones read lately were not all in
  // memory; in a directory that is, telling the kernel costs the pushing
  // thread more than it gains.
  if (cached_run_ < ring_.size()) log_willneed(j.log);
  {
    std::lock_guard<std::mutex> lk(mu_);
    ++submitted_;
  }
  work_.notify_one();
  while (deliver_next(false)) {
  }
}

void pipeline::finish() {
  while (deliver_next(true)) {
  }
  stop();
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
    stopping_ = true;
  }
  work_.notify_all();
  for (pthread_t t : workers_) pthread_join(t, nullptr);
  workers_.clear();
}

void pipeline::scan(job& j) {
  scanlog_into(log_bytes(j.log, map_shared), statistik_, j.result);
  if (const std::optional<std::string_view> again = log_reread(j.log))
    scanlog_into(*again, statistik_, j.result);
  j.cached = j.log.cached;
  j.err = log_close(j.log);
  {
    std::lock_guard<std::mutex> lk(mu_);
    j.done = true;
  }
  done_.notify_one();
}

void pipeline::work() {
  for (;;) {
    size_t i;
    {
      std::unique_lock<std::mutex> lk(mu_);
      work_.wait(lk, [this] { return stopping_ || taken_ < submitted_; });
      if (taken_ == submitted_) return;
      i = taken_++;
    }
    scan(ring_[i % ring_.size()]);
  }
}

// Hands back the texts and marks at the front, then the oldest log in flight
// once it is scanned; with `wait`, waits for it, scanning logs that no worker
// has taken yet meanwhile. False when no log was handed back.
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
  job& j = ring_[applied_ % ring_.size()];
  for (;;) {
    std::unique_lock<std::mutex> lk(mu_);
    if (j.done) {
      j.done = false;
      break;
    }
    if (!wait) return false;
    if (taken_ < submitted_) {
      const size_t i = taken_++;
      lk.unlock();
      scan(ring_[i % ring_.size()]);
      continue;
    }
    done_.wait(lk, [&j] { return j.done; });
  }
  queue_.pop_front();
  cached_run_ = j.cached ? cached_run_ + 1 : 0;
  out_.scanned(j.name.c_str(), j.result, j.err);
  ++applied_;
  return true;
}
