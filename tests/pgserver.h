// Test fixture: a throwaway PostgreSQL server, started from Debian's
// postgresql package into a temporary directory (as the unprivileged user
// where the tests run as root), listening only on a Unix socket there.
#pragma once

#include <string>

class pgserver {
public:
  // The one server of this test process, started on first use and stopped
  // when the process ends; null, with *why, when it cannot be started.
  static pgserver* get(std::string* why);

  // A new empty database on it, as a libpq URI.
  std::string new_database();
  // The URI of a database named `name`, which need not exist.
  std::string uri(const std::string& name, const std::string& user = "pvtest") const;
  const std::string& socket_dir() const { return dir_; }
  // Stops the server (a store that is down), and starts it again; "" or why not.
  std::string stop();
  std::string resume();

  ~pgserver();
  pgserver(const pgserver&) = delete;
  pgserver& operator=(const pgserver&) = delete;

private:
  pgserver() = default;
  std::string start();
  std::string pg_ctl(const char* what);
  std::string dir_;
  std::string bin_;
  int databases_ = 0;
  bool running_ = false;
};
