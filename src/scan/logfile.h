// Day-log access: opens a log by name, then hands its bytes over, mapped where
// that pays, read into the thread's own buffer otherwise; scans an open log
// through to its close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct logresult;

// An open day log. Opened by the sweep in its order; read on any thread.
struct openlog {
  int fd = -1;
  size_t size = 0;  // 0 when it holds no words (empty, or no regular file)
  void* map = nullptr;
  int err = 0;          // errno when the log is there but cannot be opened or read whole
  bool cached = false;  // read, and every byte was in the page cache already
};

// Opens the log `file`. False when no file of that name is there, so the
// sweep counts it as missing. A log that is there but does not open is found
// with `err` set and no words.
bool log_open(const char* file, openlog& l);

// What the working directory's listing says about a day-log name.
enum class listed : uint8_t {
  absent,   // no entry opens under this name: it is missing without an open
  unsure,   // only an open can tell (a symbolic link, a name in other case, no listing)
  present,  // an entry of this exact name that is no symbolic link
};

// The day-log names of the working directory, read once before the sweep, so
// that names the directory does not hold are not opened one by one. Only
// filesystems that list every name they open are trusted with "absent"; on any
// other, or when the directory cannot be read, every name is `unsure`. The
// same listing tells, after the sweep, which day logs it never tried.
class logdir {
public:
  // Reads the listing of the working directory.
  void read();
  // The names of the listing of the form L<mm><dd><ccc>.log, with any digits,
  // in the listing's order; on any filesystem, as far as it could be read.
  const std::vector<std::string>& entries() const { return entries_; }
  // The answer for Lmmddccc.log (month 01 to 12, day 01 to 31, counter 000 to 999).
  listed at(int month, int day, int counter) const;
  // Whether the listing says so as a regular file (for a `present` name).
  bool regular(int month, int day, int counter) const;
  // Whether "absent" is an answer: a listing was read, of a filesystem trusted with it.
  bool trusted() const { return trusted_; }

private:
  bool trusted_ = false;
  std::vector<listed> names_;
  std::vector<bool> regular_;
  std::vector<std::string> entries_;
};

// The part of a log that log_willneed asks for: the start of a huge log is
// enough, since reading it on sets the kernel's own read-ahead going, and the
// page cache is not flooded with logs to come.
constexpr size_t willneed_bytes = 16 << 20;

// Asks the kernel to start reading the log into memory, for a scan soon.
void log_willneed(const openlog& l);

// Whether the page cache holds every page of the part log_willneed asks for.
// Where the kernel cannot count them, whether it holds the first one.
bool log_in_memory(const openlog& l);

// A log of at least `map_bytes` bytes is mapped, which spares the copy out of
// the page cache; smaller ones, and any that cannot be mapped, are read into
// the thread's buffer. Mapping a log costs a page fault per page and, with
// several threads, stops the other threads' page faults and interrupts their
// cores to flush the unmapped pages; below 4 MiB that costs more than the
// copy, alone as on several threads.
constexpr size_t map_bytes = 4 << 20;

// The log's bytes, valid until log_close; when they cannot all be read, the
// ones that were, with `err` set. A thread holds one log's bytes at a
// time: its buffer, and the guard that keeps a mapped log that shrinks from
// ending the process, are its own.
std::string_view log_bytes(openlog& l, size_t map_from);

// After the scan of log_bytes: when pages of the mapped log were lost
// meanwhile (a rotation truncated it, and may have written it anew in the
// same minute), the log read once more with read() for a second scan; none
// when every page was there.
std::optional<std::string_view> log_reread(openlog& l);

// Releases the bytes and closes the log. Gives why the log could not be read
// whole (`err`, or EIO for a mapped log whose pages could not be read while
// it kept its size), 0 when it could.
int log_close(openlog& l);

// Scans the open log `l` into `r` and closes it: its bytes, mapped from
// map_bytes on, and once more when pages of the mapped log were lost
// meanwhile (log_reread). Gives log_close's answer; *cached, when asked for,
// says whether every byte came from the page cache.
int scan_open_log(openlog& l, bool statistik, logresult& r, bool* cached = nullptr);
