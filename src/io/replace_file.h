// Atomic replacement of a file: the bytes go to a temporary beside the final
// target, reach the disk, and are renamed over it, so no run leaves half a file.
#pragma once

#include <string>
#include <string_view>

// Replaces `path` with `bytes` atomically: a temporary file beside the final
// target (symlinks followed), flushed to disk, then renamed over it. A file
// that holds exactly these bytes already is left as it is, time stamps and all.
// On failure the old file is left exactly as it was, and `grund`, when given,
// says why (see fehlergrund()).
bool replace_file(const std::string& path, std::string_view bytes, std::string* grund = nullptr);

// Whether replace_file(path, ...) could replace `path` now, found without
// writing anything: false, with the reason in `grund`, when it could not. A
// full disk shows only when writing.
bool replace_possible(const std::string& path, std::string* grund);

// The file that replace_file(path, ...) would replace: the end of the chain
// of symbolic links it follows; `path` itself when that cannot be followed.
std::string replace_ziel(const std::string& path);
