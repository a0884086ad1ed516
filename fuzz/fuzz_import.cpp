// Fuzz target of the import's reader: the bytes of a ban file to import go to
// import_lesen, whose IDs and unreadable lines must account for every line.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "registry/playerid.h"
#include "store/store.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<importzeile> ids, unlesbar;
  import_lesen(bytes, &ids, &unlesbar);
  size_t lines = 0;
  for (char c : bytes) lines += c == '\n' ? 1 : 0;
  if (!bytes.empty() && bytes.back() != '\n') ++lines;
  check(ids.size() + unlesbar.size() <= lines, "at most one entry per line");
  int last = 0;
  size_t a = 0, b = 0;
  // The entries of both lists, merged, name each line once, in file order.
  while (a < ids.size() || b < unlesbar.size()) {
    const bool take_id =
        b >= unlesbar.size() || (a < ids.size() && ids[a].zeile < unlesbar[b].zeile);
    const importzeile& z = take_id ? ids[a++] : unlesbar[b++];
    check(z.zeile > last, "line numbers rise and none is named twice");
    check(static_cast<size_t>(z.zeile) <= lines, "a line number names a line of the file");
    last = z.zeile;
  }
  for (const importzeile& z : ids) {
    check(gueltige_id(z.text), "every imported ID is a WON ID or a Steam ID");
    check(z.sekunden >= 0 && z.sekunden <= int64_t{100} * 366 * 24 * 3600 &&
              (!z.entbann || z.sekunden == 0),
          "a ban's length is none or up to a hundred years, a removeid has none");
    check(contains(bytes, z.text), "an imported ID stands in the file");
  }
  for (const importzeile& z : unlesbar)
    check(z.text.find('\n') == std::string::npos, "an unreadable line is one line");
  return 0;
}
