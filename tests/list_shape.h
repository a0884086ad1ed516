// The shape of the cheater list that its readers rely on, checked the same
// way by the test helpers and by the scanner's fuzz target.
#pragma once

#include <cstdint>
#include <string>

#include "registry/cheaterlist.h"
#include "run/run_state.h"

// What is wrong with the list's shape, "" when nothing: exactly verschcheater
// filled records follow start, then the empty tail record lauf with no successor.
inline std::string list_shape_fault() {
  const cheater* c = start;
  int64_t n = 0;
  for (; c != nullptr && c != lauf && n <= verschcheater; c = c->next) ++n;
  if (c != lauf || lauf == nullptr) return "lauf does not follow the filled records; ";
  std::string fault;
  if (n != verschcheater)
    fault += "verschcheater " + std::to_string(verschcheater) + " but " + std::to_string(n) +
             " filled records; ";
  if (lauf->next != nullptr || !lauf->wonid.empty() || !lauf->nick.empty() ||
      !lauf->datum.empty() || !lauf->logname.empty() || lauf->position != 0)
    fault += "lauf is not an empty last record; ";
  return fault;
}
