// Day-log access: opens a log by name, then hands its bytes over, mapped where
// that pays, read into the thread's own buffer otherwise.
#pragma once

#include <cstddef>
#include <string_view>

// An open day log. Opened by the sweep in its order; read on any thread.
struct openlog {
  int fd = -1;
  size_t size = 0;  // 0 when it holds no words (empty, or no regular file)
  void* map = nullptr;
};

// Opens the log `file`. False when the name does not open, so the sweep
// counts it as missing.
bool log_open(const char* file, openlog& l);

// Asks the kernel to start reading the log into memory, for a scan soon.
void log_willneed(const openlog& l);

// The log's bytes, valid until log_close. A thread holds one log's bytes at a
// time: its buffer, and the guard that keeps a mapped log that shrinks from
// ending the process, are its own.
std::string_view log_bytes(openlog& l);

// Releases the bytes and closes the log.
void log_close(openlog& l);
