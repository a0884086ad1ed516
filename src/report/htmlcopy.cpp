// Copy of the previous run's page ../pvban.htm to the configured target path,
// made before the new page is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "report/report.h"
#include "run/fehlergrund.h"
#include "run/run_state.h"

namespace {

enum class page { none, read, unreadable };

// Reads the previous page as raw bytes. `none` when there is none: the name is
// missing, or something other than a regular file stands there. `unreadable`,
// with the errno, when it exists but cannot be read to its end. O_NONBLOCK
// keeps a FIFO in its place from blocking the run.
page read_page(const char* path, std::string* bytes, int* err) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return errno == ENOENT ? page::none : page::unreadable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *err = errno;
    close(fd);
    return page::unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return page::none;
  }
  bytes->reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  page result = page::read;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      result = page::unreadable;
    }
    if (n <= 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return result;
}

}  // namespace

bool htmlcopy(std::string* grund) {
  // Without a previous page (first run) there is nothing to copy, and the
  // target keeps whatever it holds. A page that is there but cannot be read is
  // no first run: the copy has failed, and the target keeps its bytes.
  std::string bytes;
  int err = 0;
  switch (read_page("../pvban.htm", &bytes, &err)) {
    case page::none: return true;
    case page::unreadable:
      if (grund != nullptr) *grund = "../pvban.htm: " + fehlergrund(err, false);
      return false;
    case page::read: break;
  }
  return replace_file(pcfg->htmlpfad, bytes, grund);
}
