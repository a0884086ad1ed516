// Cheater records and the cheater list: one record per distinct WON ID, in the
// order in which each WON ID is first met in the sweep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct cheater {
  std::string wonid;
  int64_t position = 0;  // offset just after the "Secure:" word in its log
  std::string nick;
  std::string datum;
  std::string logname;
  cheater* next = nullptr;
  int64_t verstoesse = 0;  // violation lines of this WON ID that yield a record
  // Its last such violation, kept only while `letzte_sichtungen` is on.
  std::string letzt_datum;
  std::string letzt_nick;
  std::string letzt_log;
};

// The list: `start` heads it, the first verschcheater records from there
// are the filled ones, and `listenende` is the empty record behind them that
// the next new cheater fills.
extern cheater* start;
extern cheater* listenende;
extern int32_t verschcheater;  // distinct cheaters: filled records from start

// Whether the records keep their last violation besides the first: a ban
// store wants it, a run without one is spared the copies.
extern bool letzte_sichtungen;

// The record that holds this WON ID (a Steam ID: its account under any
// universe digit: STEAM_0:1:5 and STEAM_1:1:5 are one player), or null.
// Answered from an index kept beside the list, so the cost does not grow
// with the list.
cheater* cheater_finden(std::string_view id);

// Starts fetching the index slot of a WON ID that cheater_finden will be asked
// about soon, so that a long run of violations does not wait on each one.
void woninlist_prefetch(std::string_view id);

// Starts fetching the counters of the record that holds this WON ID, once
// its index slot is fetched: a violation of a listed cheater updates them.
void cheater_prefetch(std::string_view id);

// The texts of a new record.
struct cheaterentry {
  std::string_view wonid;
  std::string_view nick;
  std::string_view datum;
  std::string_view logname;
  int64_t position = 0;
};

// Fills the empty tail record `listenende` with `e` (its first and, so far, last
// violation), links a new empty record behind it, indexes its WON ID and
// counts it in verschcheater; gives the record it filled. The caller has made
// sure that the WON ID is not listed yet.
cheater* cheaterlist_append(const cheaterentry& e);

// The filled records in list order: the first verschcheater records from
// start. The ban file, the page and the check run all read the list so.
std::vector<const cheater*> cheaterlist_records();

// Counts one more violation of the record `c`, the one of `e`.
void cheater_wieder(cheater* c, const cheaterentry& e);

// Forgets every record: the list is one empty record again.
void cheaterlist_reset();
