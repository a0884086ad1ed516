// The ratios of the reports in the stream's default floating-point form, the
// same text on the console and on the page.
#include <cmath>
#include <locale>
#include <sstream>
#include <string>

#include "report/report.h"

// 0 / 0 yields a not-a-number whose sign bit the stream would show as "-nan";
// the reports always print "nan".
std::string format_ratio(double value) {
  if (std::isnan(value)) return "nan";
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << value;
  return s.str();
}
