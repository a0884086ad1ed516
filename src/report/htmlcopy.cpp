// Copy of the previous run's page ../pvban.htm to the configured target path,
// made before the new page is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "report/report.h"
#include "run/run_state.h"

namespace {

// Reads a whole regular file as raw bytes; false when it is missing, not a
// regular file, or cannot be read to its end.
bool read_whole(const char* path, std::string* bytes) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) bytes->reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

}  // namespace

bool htmlcopy() {
  // Without a previous page (first run) there is nothing to copy, and the
  // target keeps whatever it holds.
  std::string page;
  if (!read_whole("../pvban.htm", &page)) return true;
  return replace_file(pcfg->htmlpfad, page);
}
