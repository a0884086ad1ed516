// The shape of the cheater list that its readers rely on, checked the same
// way by the test helpers and by the scanner's fuzz target.
#pragma once

#include <cstdint>
#include <string>

#include "registry/cheaterlist.h"
#include "run/run_state.h"

// What is wrong with the list's shape, "" when nothing: exactly verschcheater
// filled records follow start, then the empty tail record listenende with no successor.
inline std::string list_shape_fault() {
  const cheater* c = start;
  int64_t n = 0;
  for (; c != nullptr && c != listenende && n <= verschcheater; c = c->next) ++n;
  if (c != listenende || listenende == nullptr)
    return "listenende does not follow the filled records; ";
  std::string fault;
  if (n != verschcheater)
    fault += "verschcheater " + std::to_string(verschcheater) + " but " + std::to_string(n) +
             " filled records; ";
  if (listenende->next != nullptr || !listenende->wonid.empty() || !listenende->nick.empty() ||
      !listenende->datum.empty() || !listenende->logname.empty() || listenende->position != 0)
    fault += "listenende is not an empty last record; ";
  return fault;
}
