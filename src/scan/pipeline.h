// The in-order pipeline: items go in (a log to scan, a progress text, a mark),
// logs are scanned on worker threads meanwhile, and every item comes back out
// in the order it went in, each log with its scan result.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "scan/logfile.h"
#include "scan/scanner.h"

// Takes the items back, in input order, on the thread that pushes them.
class pipeline_sink {
public:
  virtual void text(std::string_view t) = 0;
  // The log `name` and its result; `err` says why it could not be read whole, 0 when it could.
  virtual void scanned(const char* name, const logresult& r, int err) = 0;
  virtual void mark(int tag) = 0;

protected:
  ~pipeline_sink() = default;
};

// Results in flight hold at most this many bytes, beside the results of the
// logs being scanned: a thread waits before it scans past them, unless its log
// is the next one to hand back.
constexpr size_t result_budget = 256 << 20;

// At most a fixed number of logs is in flight, and their results together
// stay within result_budget, so memory does not grow with the directory. Logs
// are scanned by worker threads and, when it has nothing else to do, by the
// pushing thread. With one thread there are no workers: every log is scanned
// and handed back as soon as it is pushed.
class pipeline {
public:
  pipeline(int threads, bool statistik, pipeline_sink& out);
  pipeline(const pipeline&) = delete;
  pipeline& operator=(const pipeline&) = delete;
  ~pipeline() { stop(); }

  // A log pushed by name that turns out to be gone (no file of that name
  // opened) is not handed back: the push that finds it, and finish, return
  // false, and every item pushed after the gone log is dropped unseen, that
  // push's own too. The pusher then goes on from where it stood before it.

  void push_text(std::string_view t);
  // The log `name`, just opened; the pipeline closes it.
  bool push_log(const char* name, openlog& l);
  // The log `name`, not opened yet: the thread that scans it opens it, so
  // that opening takes the pushing thread no time. by_name() tells when that
  // pays.
  bool push_named(const char* name);
  void push_mark(int tag);
  // Whether logs are best pushed by name: there are workers, and the logs
  // handed back lately all came from memory. Else the pushing thread opens
  // them and tells the kernel to read them ahead.
  bool by_name();
  // Hands back every item still in the pipeline, then ends the workers.
  bool finish();

private:
  // One log in flight: pushed by the sweep, scanned by any thread.
  struct job {
    openlog log;
    std::string name;
    bool by_name = false;  // opened by the thread that scans it
    bool gone = false;     // pushed by name, and no file of that name opened
    logresult result;
    size_t bytes = 0;     // what its result holds, counted in in_flight_
    int err = 0;          // why the log could not be read whole, 0 when it could
    bool cached = false;  // it was read from the page cache alone
    std::atomic<bool> done{false};
  };
  // An item waiting for the logs before it: a text, a mark, or the log of a job.
  struct item {
    enum class kind { text, mark, log } what;
    std::string text;
    int tag = 0;
  };

  static void* worker_main(void* self);
  bool start();
  void stop();
  job* next_job(const char* name);
  bool submit();
  bool take(size_t* i);
  void scan(job& j);
  void work();
  void wait_done(job& j);
  void release(job& j);
  void drop_after_gone();
  bool deliver_next(bool wait);

  const int threads_;
  const bool statistik_;
  pipeline_sink& out_;
  const size_t size_;  // logs in flight at most
  std::unique_ptr<job[]> ring_;
  logresult single_;
  std::deque<item> queue_;  // items not yet handed back (the pushing thread only)
  bool started_ = false;
  std::vector<pthread_t> workers_;

  std::mutex mu_;                     // guards only the sleeps below
  std::condition_variable work_;      // a log was submitted, memory was freed, or the end
  std::condition_variable done_;      // a log is scanned while the pushing thread sleeps
  std::atomic<size_t> submitted_{0};  // logs handed over (the pushing thread writes it)
  std::atomic<size_t> taken_{0};      // logs a thread has begun to scan
  std::atomic<size_t> head_{0};       // the next log to hand back
  std::atomic<size_t> in_flight_{0};  // bytes the results of scanned logs not handed back hold
  std::atomic<int> asleep_{0};        // workers waiting on work_
  std::atomic<bool> pusher_asleep_{false};
  std::atomic<bool> dropping_{false};  // logs in flight are closed unscanned
  std::atomic<bool> stopping_{false};
  size_t applied_ = 0;     // logs handed back (the pushing thread only)
  size_t cached_run_ = 0;  // logs handed back since the last one not all in memory
  bool gone_ = false;      // the log at the front was gone, and what followed it dropped
};
