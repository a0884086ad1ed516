// Test support for the reports: run state set up by hand (settings, counters,
// a cheater list) and put back as it was after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "run/run_state.h"

// The four texts of a cheater record that the reports print.
struct record_texts {
  std::string datum;
  std::string nick;
  std::string wonid;
  std::string logname;
};

class report_state : public ::testing::Test {
protected:
  void SetUp() override { run_state_reset(); }
  void TearDown() override { run_state_reset(); }

  // Starts the list anew: one empty record, no cheaters.
  static void clear_list() { cheaterlist_reset(); }

  // Appends a record as the scanner does for a new WON ID.
  static void add(const record_texts& r) {
    cheaterlist_append({r.wonid, r.nick, r.datum, r.logname});
  }

  // The settings of a typical configuration file.
  static void typical_settings() {
    pcfg->htmltitel = "Cheaterliste";
    pcfg->htmlhgfarbe = "white";
    pcfg->htmlschriftfarbe = "black";
    pcfg->tabellenfarbe = "gray";
    pcfg->tabellenhgfarbe = "silver";
    // The one-digit values go in as characters: g++ 12 inlines the assignment
    // of a one-character literal into a false -Wrestrict warning.
    pcfg->tabellenstaerke = '1';
    pcfg->schriftgroesse = '2';
    pcfg->topschrift = '3';
    pcfg->linkfarbe = "blue";
    pcfg->serverip = "10.0.0.1";
    pcfg->servername = "Kesselhaus";
  }
};

// Makes `dir` the working directory for the lifetime of the guard.
class cwd_guard {
public:
  explicit cwd_guard(const std::string& dir) {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
  }
  ~cwd_guard() {
    if (!old_.empty()) {
      EXPECT_EQ(chdir(old_.c_str()), 0);
    }
  }
  cwd_guard(const cwd_guard&) = delete;
  cwd_guard& operator=(const cwd_guard&) = delete;

private:
  std::string old_;
};
