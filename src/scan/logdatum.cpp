// The date text of the log lines as an ordered number.
#include "scan/logdatum.h"

int64_t datum_schluessel(std::string_view d) {
  if (d.size() != 21 || d[2] != '/' || d[5] != '/' || d.substr(10, 3) != " - " || d[15] != ':' ||
      d[18] != ':')
    return -1;
  int64_t k = 0;
  // Year, month, day, hour, minute, second: the digits' positions in the text.
  for (int at : {6, 7, 8, 9, 0, 1, 3, 4, 13, 14, 16, 17, 19, 20}) {
    const char c = d[static_cast<size_t>(at)];
    if (c < '0' || c > '9') return -1;
    k = k * 10 + (c - '0');
  }
  const int64_t monat = k / 100000000 % 100, tag = k / 1000000 % 100;
  const int64_t stunde = k / 10000 % 100, minute = k / 100 % 100, sekunde = k % 100;
  if (monat < 1 || monat > 12 || tag < 1 || tag > 31 || stunde > 23 || minute > 59 || sekunde > 60)
    return -1;
  return k;
}
