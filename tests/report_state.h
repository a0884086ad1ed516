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
  void SetUp() override {
    // The record's flags hold no value until main or a test sets them, so they
    // get the values of a run's start before the record is copied.
    pcfg->schriftfett = true;
    pcfg->statistik = true;
    pcfg->debug = false;
    saved_cfg_ = *pcfg;
    saved_start_ = start;
    saved_lauf_ = lauf;
    saved_counts_ = {anzahlcheater, verschcheater, gesamttage, logs, gefundeneWonID};
    start = lauf = new cheater();
    anzahlcheater = verschcheater = gesamttage = logs = 0;
    gefundeneWonID = 0;
    cfgvalues fresh;
    fresh.schriftfett = true;
    fresh.statistik = true;
    fresh.debug = false;
    *pcfg = fresh;
  }

  void TearDown() override {
    free_list();
    *pcfg = saved_cfg_;
    start = saved_start_;
    lauf = saved_lauf_;
    anzahlcheater = saved_counts_.anzahl;
    verschcheater = saved_counts_.versch;
    gesamttage = saved_counts_.tage;
    logs = saved_counts_.logs;
    gefundeneWonID = saved_counts_.ids;
  }

  // Starts the list anew: one empty record, no cheaters.
  static void clear_list() {
    free_list();
    start = lauf = new cheater();
    verschcheater = 0;
  }

  // Fills the tail record and links a new empty one behind it, as the
  // scanner does for a new WON ID.
  static void add(const record_texts& r) {
    lauf->datum = r.datum;
    lauf->nick = r.nick;
    lauf->wonid = r.wonid;
    lauf->logname = r.logname;
    lauf->next = new cheater();
    lauf = lauf->next;
    ++verschcheater;
  }

  // The settings of a typical configuration file.
  static void typical_settings() {
    pcfg->htmltitel = "Cheaterliste";
    pcfg->htmlhgfarbe = "white";
    pcfg->htmlschriftfarbe = "black";
    pcfg->tabellenfarbe = "gray";
    pcfg->tabellenhgfarbe = "silver";
    pcfg->tabellenstaerke = "1";
    pcfg->schriftgroesse = "2";
    pcfg->topschrift = "3";
    pcfg->linkfarbe = "blue";
    pcfg->serverip = "10.0.0.1";
    pcfg->servername = "Kesselhaus";
  }

private:
  static void free_list() {
    for (cheater* c = start; c != nullptr;) {
      cheater* next = c->next;
      delete c;
      c = next;
    }
    start = lauf = nullptr;
  }

  struct counts {
    int32_t anzahl, versch, tage, logs;
    int64_t ids;
  };
  cfgvalues saved_cfg_;
  cheater* saved_start_ = nullptr;
  cheater* saved_lauf_ = nullptr;
  counts saved_counts_{};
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
