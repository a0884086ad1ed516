// The page's bytes as pure ASCII: nicks in UTF-8 or in Latin-1 and settings in
// either show right whatever character set the web server announces.
#include <cstdint>
#include <string>
#include <string_view>

#include "io/replace_file.h"
#include "io/seitentext.h"
#include "report/report.h"

std::string page_ascii(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t n;
    const uint32_t cp = seiten_zeichen(bytes, i, &n);
    out += "&#";
    out += std::to_string(cp);
    out += ';';
    i += n;
  }
  return out;
}

void abgeben_ascii(std::string& out, ersatz* ziel) {
  if (ziel == nullptr || out.size() < abgabe_stueck) return;
  ersatz_schreiben(*ziel, page_ascii(out));
  out.clear();
}
