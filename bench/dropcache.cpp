// pvdrop: drops the page cache of the files it is given, so the next run reads
// them from the disk; needs no privileges beyond reading the files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pvdrop FILE...\n");
    return 2;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    // Dirty pages cannot be dropped: write them out first.
    if (fd < 0 || fdatasync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
      std::perror(argv[i]);
      failed = 1;
    }
    if (fd >= 0) close(fd);
  }
  return failed;
}
