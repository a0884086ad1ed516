// Test support for the scanner, the cheater list and the player set: a clean
// run state for each test, captured console output and log-line builders.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "list_shape.h"
#include "loglines.h"
#include "registry/cheaterlist.h"
#include "registry/playerset.h"
#include "run/run_state.h"
#include "scan/apply.h"
#include "scan/scanner.h"
#include "support/reference.h"

// Everything written to std::cout while it lives.
class cout_capture {
public:
  cout_capture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
  ~cout_capture() { std::cout.rdbuf(old_); }
  cout_capture(const cout_capture&) = delete;
  cout_capture& operator=(const cout_capture&) = delete;
  std::string text() const { return buf_.str(); }

private:
  std::ostringstream buf_;
  std::streambuf* old_;
};

// One filled cheater record, copied out of the list.
struct record {
  std::string wonid;
  int64_t position;
  std::string nick;
  std::string datum;
  std::string logname;
  bool operator==(const record&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const record& r) {
  return os << "{wonid '" << r.wonid << "', position " << r.position << ", nick '" << r.nick
            << "', datum '" << r.datum << "', logname '" << r.logname << "'}";
}

// Run state as at program start: no cheaters, no players, statistics on, debug off.
class scan_state : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() { run_state_reset(); }

  // The filled records from start, checked against the list's shape
  // (list_shape.h).
  static std::vector<record> records() {
    EXPECT_EQ(list_shape_fault(), "");
    std::vector<record> v;
    for (const cheater* c : cheaterlist_records())
      v.push_back({c->wonid, c->position, c->nick, c->datum, c->logname});
    return v;
  }
};

// The ID texts that the scanner hands over, in order (filled through idsink).
inline std::vector<std::string>& handed_ids() {
  static std::vector<std::string> ids;
  return ids;
}
inline void collect_id(std::string_view id) { handed_ids().emplace_back(id); }
