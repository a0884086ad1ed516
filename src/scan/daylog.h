// The day logs' naming scheme: the names "Lmmddccc.log" that the sweep tries,
// their place in calendar order, the reading of a listed name back into its
// parts, and the order in which the sweep tries a day's counters.
#pragma once

#include <cstddef>
#include <string_view>

// The naming scheme: "L" + month + day + counter + ".log", two, two and three
// digits ("L0726002.log"). The sweep tries the months 1 to 12, in each the
// days 1 to 31, in each the counters in the order of daywalk.
constexpr int erster_monat = 1, letzter_monat = 12;
constexpr int erster_tag = 1, letzter_tag = 31;
constexpr size_t daylog_len = 12;  // "Lmmddccc.log"

// Writes the day log's name for month, day and counter (0 to 999) into
// `name`, which holds daylog_len + 1 bytes, the last one the terminating 0.
inline void daylog_name(char* name, int month, int day, int counter) {
  const char text[daylog_len + 1] = {'L',
                                     static_cast<char>('0' + month / 10),
                                     static_cast<char>('0' + month % 10),
                                     static_cast<char>('0' + day / 10),
                                     static_cast<char>('0' + day % 10),
                                     static_cast<char>('0' + counter / 100),
                                     static_cast<char>('0' + counter / 10 % 10),
                                     static_cast<char>('0' + counter % 10),
                                     '.',
                                     'l',
                                     'o',
                                     'g',
                                     '\0'};
  for (size_t i = 0; i <= daylog_len; ++i) name[i] = text[i];
}

// The number of day-log names the sweep can try, and the place of each among
// them in calendar order: the tables of what the sweep met and of what the
// directory lists are indexed by it. Month and day lie in the sweep's ranges.
constexpr size_t daylog_count =
    size_t{letzter_monat - erster_monat + 1} * (letzter_tag - erster_tag + 1) * 1000;
constexpr size_t daylog_index(int month, int day, int counter) {
  return (static_cast<size_t>(month - erster_monat) * (letzter_tag - erster_tag + 1) +
          static_cast<size_t>(day - erster_tag)) *
             1000 +
         static_cast<size_t>(counter);
}

// Reads a name of the form L<mm><dd><ccc>.log, with any digits, into its
// parts; false for any other name. Month and day may lie outside the sweep's
// ranges (see daylog_in_sweep).
inline bool daylog_parse(std::string_view n, int* month, int* day, int* counter) {
  if (n.size() != daylog_len || n[0] != 'L' || n.substr(8) != ".log") return false;
  for (size_t i = 1; i < 8; ++i)
    if (n[i] < '0' || n[i] > '9') return false;
  *month = (n[1] - '0') * 10 + (n[2] - '0');
  *day = (n[3] - '0') * 10 + (n[4] - '0');
  *counter = (n[5] - '0') * 100 + (n[6] - '0') * 10 + (n[7] - '0');
  return true;
}

// Whether the sweep tries the days of this month and day at all.
constexpr bool daylog_in_sweep(int month, int day) {
  return month >= erster_monat && month <= letzter_monat && day >= erster_tag && day <= letzter_tag;
}

// The order in which the sweep tries the counters of one day: from 000 on; a
// missing name ends its run of ten, and the third missing name since the last
// log found ends the day. The check run replays it over the names that exist.
struct daywalk {
  int run = 0;     // the run of ten being tried: counters run * 10 .. run * 10 + 9
  int unit = 0;    // the counter's last digit within it
  int misses = 0;  // missing names since the last log found

  // The counter to try next, or -1 when the day's search has ended.
  int next() const { return run < 100 && misses < 3 ? run * 10 + unit : -1; }

  // Takes the answer for the counter that next() gave: whether its log exists.
  void tried(bool found) {
    if (found) {
      misses = 0;
      if (++unit < 10) return;
    } else {
      ++misses;
    }
    ++run;
    unit = 0;
  }
};
