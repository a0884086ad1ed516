// The date text of the log lines, as the scanner copies it into a record:
// read as a number that orders the dates, for the store, -liste and the pages.
#pragma once

#include <cstdint>
#include <string_view>

// The date text of the logs, "MM/DD/YYYY - hh:mm:ss", as the number
// YYYYMMDDhhmmss, which orders dates as time does; -1 for a text of any other form.
int64_t datum_schluessel(std::string_view datum);
