// Shared pieces of the fault tests: day logs full of distinct cheaters, and
// listings of the directories whose contents a failed run must not change.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "loglines.h"

// One genuine violation line in the server's layout.
inline std::string violation_line(const std::string& nick, long wonid, int second) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "07/26/2002 - %02d:%02d:%02d", second / 3600 % 24,
                second / 60 % 60, second % 60);
  return violation_line(nick, "12", std::to_string(wonid), stamp);
}

// A day log with `count` distinct cheaters, nicks nickstem0.., WON IDs first_id..
inline std::string cheater_log(const std::string& nickstem, long first_id, int count) {
  std::string log;
  log.reserve(static_cast<size_t>(count) * 110);
  for (int i = 0; i < count; ++i)
    log += violation_line(nickstem + std::to_string(i), first_id + i, i);
  return log;
}

// The names in a directory (without "." and ".."), sorted; without the
// writer lock's file, which every run leaves beside the ban file, empty.
inline std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "pvban.lock") out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}
