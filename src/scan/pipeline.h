// The in-order pipeline: items go in (a log to scan, a progress text, a mark),
// logs are scanned on worker threads meanwhile, and every item comes back out
// in the order it went in, each log with its scan result.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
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

// A fixed number of logs is in flight, so memory does not grow with the
// directory. Logs are scanned by worker threads and, while it waits for them,
// by the pushing thread. With one thread there are no workers: every log is
// scanned and handed back as soon as it is pushed.
class pipeline {
public:
  pipeline(int threads, bool statistik, pipeline_sink& out);
  pipeline(const pipeline&) = delete;
  pipeline& operator=(const pipeline&) = delete;
  ~pipeline() { stop(); }

  void push_text(std::string_view t);
  // The log `name`, just opened; the pipeline closes it.
  void push_log(const char* name, openlog& l);
  void push_mark(int tag);
  // Hands back every item still in the pipeline, then ends the workers.
  void finish();

private:
  // One log in flight: pushed by the sweep, scanned by any thread.
  struct job {
    openlog log;
    std::string name;
    logresult result;
    int err = 0;          // why the log could not be read whole, 0 when it could
    bool cached = false;  // it was read from the page cache alone
    bool done = false;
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
  void scan(job& j);
  void work();
  bool deliver_next(bool wait);

  const int threads_;
  const bool statistik_;
  pipeline_sink& out_;
  std::vector<job> ring_;
  logresult single_;
  std::deque<item> queue_;  // items not yet handed back (the pushing thread only)
  bool started_ = false;
  std::vector<pthread_t> workers_;

  std::mutex mu_;
  std::condition_variable work_;  // a log was submitted, or the pipeline ends
  std::condition_variable done_;  // a log is scanned
  size_t submitted_ = 0;          // logs handed over (the pushing thread writes it under mu_)
  size_t taken_ = 0;              // logs a thread has begun to scan (under mu_)
  size_t applied_ = 0;            // logs handed back (the pushing thread only)
  size_t cached_run_ = 0;         // logs handed back since the last one not all in memory
  bool stopping_ = false;
};
