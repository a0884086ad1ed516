// Placeholder report phases until the real writers land; replaced wholesale.
#include "report/report.h"

std::string banfile_text() { return {}; }
bool banfile() { return false; }
std::string htmfile_text() { return {}; }
bool htmfile() { return false; }
bool htmlcopy() { return false; }
std::string statistik_text() { return {}; }
void statistik() {}
std::string format_ratio(double) { return {}; }
bool replace_file(const std::string&, std::string_view) { return false; }
