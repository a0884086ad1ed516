// The in-order pipeline: items go in (a log to scan, a progress text, a mark),
// logs are scanned on worker threads meanwhile, and every item comes back out
// in the order it went in, each log with its scan result.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "scan/logfile.h"
#include "scan/scanner.h"

class pipeline;

// Pushes the items and takes them back, in input order. Its calls come one at
// a time, under the pipeline's order lock, on whichever of the pipeline's
// threads holds it.
class pipeline_source {
public:
  // Pushes the next items, at most one log; false once every item is pushed.
  virtual bool step(pipeline& in) = 0;
  virtual void text(std::string_view t) = 0;
  // The log `name` and its result; `err` says why it could not be read whole, 0 when it could.
  virtual void scanned(const char* name, const logresult& r, int err) = 0;
  virtual void mark(int tag) = 0;
  // The oldest log in the pipeline was pushed by name and did not open (no
  // file of that name was there): it and every item pushed after it are
  // dropped unseen, and the source goes back to where it stood before it.
  virtual void gone() = 0;

protected:
  ~pipeline_source() = default;
};

// Results in flight hold at most this many bytes, beside the results of the
// logs being scanned: a thread waits before it scans past them, unless its log
// is the next one to hand back.
constexpr size_t result_budget = 256 << 20;

// At most a fixed number of logs is in flight, and their results together
// stay within result_budget, so memory does not grow with the directory.
// Every thread, the one that runs the pipeline among them, scans logs, and
// whichever is free takes the order lock to hand the scanned logs back in
// order and to push the next items, so no one thread holds the others up.
// A thread with nothing to do sleeps until there is, and is woken alone.
// With one thread every log is scanned and handed back as soon as it is pushed.
class pipeline {
public:
  pipeline(int threads, bool statistik, pipeline_source& src);
  pipeline(const pipeline&) = delete;
  pipeline& operator=(const pipeline&) = delete;
  ~pipeline() { stop(); }

  // Pushes every item of the source and hands every one back, then ends the workers.
  void run();

  // For the source's step:
  void push_text(std::string_view t);
  // The log `name`, just opened; the pipeline closes it.
  void push_log(const char* name, openlog& l);
  // The log `name`, not opened yet: the thread that scans it opens it, so
  // that opening holds up no other thread. by_name() tells when that pays.
  void push_named(const char* name);
  void push_mark(int tag);
  // Whether logs are best pushed by name: there are workers, and the
  // read-ahead thread runs or the logs handed back lately all came from
  // memory. Else the source opens them and the pipeline tells the kernel to
  // read them ahead.
  bool by_name() const;

  // Before run(): the names of the logs the source will push, in its order, as
  // far as it can tell them (an empty name for one it cannot tell). With
  // workers, a thread of its own asks the kernel to read them ahead of the
  // scans, and by_name() holds.
  void read_ahead(std::vector<std::string> names);

private:
  // One log in flight: pushed by the source, scanned by any thread.
  struct job {
    openlog log;
    std::string name;
    bool by_name = false;         // opened by the thread that scans it
    bool gone = false;            // pushed by name, and no file of that name opened
    logresult* result = nullptr;  // from the pool of the thread that scanned it
    size_t owner = 0;             // that thread
    size_t bytes = 0;             // what its result holds, counted in in_flight_
    int err = 0;                  // why the log could not be read whole, 0 when it could
    bool cached = false;          // it was read from the page cache alone
    std::atomic<bool> done{false};
  };
  // An item waiting for the logs before it: a text, a mark, or the log of a job.
  struct item {
    enum class kind { text, mark, log } what;
    std::string text;
    int tag = 0;
  };

  // The results one thread scans into, handed back to it once applied.
  struct pool {
    std::mutex mu;
    std::vector<logresult*> free;
    std::vector<std::unique_ptr<logresult>> owned;
    logresult* get();
    void put(logresult* r);
  };
  struct worker {
    pipeline* in;
    size_t index;  // its pool; the thread that runs the pipeline has 0
  };

  static void* worker_main(void* arg);
  static void* reader_main(void* arg);
  bool start();
  void stop();
  job& next_job(const char* name);
  void submitted();
  bool may_take(size_t t) const;
  bool takeable() const;
  size_t waiting() const;
  bool take(size_t* i);
  void scan(size_t i, size_t w);
  void loop(size_t w);
  bool advance(size_t w);
  void idle();
  template <typename F> void sleep_unless(F awake);
  void wake_one();
  void wake_all();
  void wait_done(job& j, size_t w);
  void release(job& j);
  void drop_after_gone(size_t w);
  bool deliver_next(size_t w);
  void read_ahead_loop();
  void reader_sleep(size_t want);
  void wake_reader(size_t taken);
  void log_from_disk();

  const int threads_;
  const bool statistik_;
  pipeline_source& src_;
  const size_t size_;    // logs in flight at most
  const size_t opened_;  // logs in flight at most that the source opened
  const size_t ahead_;   // logs scanned ahead of the next to hand back, at most
  const size_t batch_;   // logs waiting that are worth waking a sleeping thread for
  std::unique_ptr<job[]> ring_;
  std::unique_ptr<pool[]> pools_;  // one a thread
  logresult single_;
  std::vector<pthread_t> workers_;  // the running thread's own
  std::vector<worker> args_;
  bool threaded_ = false;  // workers run; set before the first starts

  // Under order_: the items not yet handed back, and the count of logs handed back.
  std::mutex order_;
  std::deque<item> queue_;
  size_t applied_ = 0;
  size_t cached_run_ = 0;  // logs handed back since the last one not all in memory
  bool ended_ = false;     // the source has pushed every item

  std::atomic<size_t> submitted_{0};  // logs pushed (under order_)
  std::atomic<size_t> taken_{0};      // logs a thread has begun to scan
  std::atomic<size_t> head_{0};       // the next log to hand back
  std::atomic<size_t> in_flight_{0};  // bytes the results of scanned logs not handed back hold
  std::atomic<bool> ready_{false};    // the next log to hand back was scanned while order_ was held
  std::atomic<bool> dropping_{false};  // logs in flight are closed unscanned
  std::atomic<bool> complete_{false};  // every item is handed back
  std::atomic<bool> stopping_{false};

  // The sleep of idle threads: they wait on epoch_, which every wake-up moves on.
  std::atomic<uint32_t> epoch_{0};
  std::atomic<int> asleep_{0};       // threads in idle's sleep, or about to be
  std::atomic<bool> waking_{false};  // one thread woken for new work, not yet up

  // The read-ahead thread, and the names it reads ahead.
  std::vector<std::string> ahead_names_;
  pthread_t reader_{};
  bool reading_ = false;  // it runs; set before the first worker starts
  // It sleeps until taken_ reaches reader_want_, or while reader_paused_ until
  // a log is read that was not in memory; each wake-up moves reader_epoch_ on.
  std::atomic<size_t> reader_want_{SIZE_MAX};
  std::atomic<bool> reader_paused_{false};
  std::atomic<uint32_t> reader_epoch_{0};
};
