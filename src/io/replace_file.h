// Atomic replacement of a file: the bytes go to a temporary beside the final
// target, reach the disk, and are renamed over it, so no run leaves half a file.
#pragma once

#include <sys/stat.h>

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
// An output written in pieces as its writer makes them, so that it is never
// held whole in memory: the pieces are gathered into a buffer and go to a
// temporary beside the target, which replaces it at the end, as replace_file
// does. While the pieces hold what the file there holds already they are only
// compared with it, and a file that holds every byte already is left as it is.
// ersatz_beginnen, then ersatz_schreiben for every piece, then ersatz_beenden.
struct ersatz {
  std::string dir;  // the target's directory and name, links followed
  std::string base;
  bool exists = false;
  struct stat st {};  // of the file it replaces, when it exists
  int dirfd = -1;
  int alt = -1;        // the file there, open while every piece matched it
  size_t menge = 0;    // bytes given so far
  int fd = -1;         // the temporary, once a piece differed
  std::string name;    // its name
  std::string puffer;  // bytes given and not yet written to it
  int err = 0;         // the first failure, which the end reports
  // The target holds every piece: it held them already, or the temporary
  // was renamed over it (also when the flush after that failed).
  bool ersetzt = false;
};

// False, with the reason in `grund`, when `path` cannot be replaced; nothing
// is touched then, and no other call follows.
bool ersatz_beginnen(const std::string& path, ersatz* e, std::string* grund = nullptr);
void ersatz_schreiben(ersatz& e, std::string_view bytes);
// Replaces the target with every piece given, or leaves it when it holds them
// already; false, with the reason, when that failed, and the old file is left
// exactly as it was.
bool ersatz_beenden(ersatz& e, std::string* grund = nullptr);
// Gives the replacement up: the target stays exactly as it was, and no
// temporary is left.
void ersatz_verwerfen(ersatz& e);
