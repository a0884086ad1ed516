// Day-log access: opens a log by name and hands its bytes to a scan, mapped
// where that pays, read into one reused buffer otherwise.
#pragma once

#include <cstddef>
#include <string_view>

// A scan of one log's bytes; `file` is the log's name.
using logscan = void (*)(std::string_view bytes, const char* file);

// Opens the log `file` and calls `scan` on its bytes, unless it is empty or no
// regular file. False when the name does not open, so the sweep counts it as missing.
bool log_read(const char* file, logscan scan);

// Maps `size` bytes of the open log `fd` and scans them; false when it cannot be mapped.
bool log_scan_mapped(int fd, size_t size, const char* file, logscan scan);
