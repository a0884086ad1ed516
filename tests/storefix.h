// Test fixture: a ban store of either kind, empty at the start: an SQLite file
// in a temporary directory, or a new database on the throwaway PostgreSQL server.
#pragma once

#include <string>

class teststore {
public:
  // kind: "sqlite" or "postgres". Check skip() before use.
  explicit teststore(const std::string& kind);
  ~teststore();
  teststore(const teststore&) = delete;
  teststore& operator=(const teststore&) = delete;

  // Why this store cannot be had here (no PostgreSQL server), or "".
  const std::string& skip() const { return skip_; }
  bool postgres() const { return postgres_; }
  // The value of the datenbank setting that names it.
  const std::string& wert() const { return wert_; }
  // A temporary directory beside it, for the tests' own files.
  const std::string& dir() const { return dir_; }

  // Runs SQL on the store outside the tool, as another client would; gives
  // the first column of the first row, or "" (an error fails the test).
  std::string raw(const std::string& text) const;

private:
  bool postgres_ = false;
  std::string skip_, wert_, dir_;
};
