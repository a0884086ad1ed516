// Logs too large for the read buffer are mapped: one that shrinks while it is
// scanned (cut by a log rotation) ends the scan early instead of the process,
// and pages lost while a log keeps its size count as a read error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "scan/logfile.h"
#include "scan_state.h"

namespace {

class scan_mapped_log : public scan_state {
protected:
  const std::string line =
      "L 07/26/2002 - 12:34:56: Secure: \"Nick<12><345678><>\" was caught by the cheat check on "
      "this game server.\n";
  const std::string path = std::filesystem::temp_directory_path().string() + "/pvmapped." +
                           std::to_string(getpid()) + ".log";
  const size_t size = 80u << 20;  // above the size from which logs are mapped
  const std::string kept = line + line;
  void TearDown() override {
    std::remove(path.c_str());
    scan_state::TearDown();
  }

  // Writes the whole log; the test opens it, then cuts it.
  void write_log() {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kept.data(), kept.size()), static_cast<ssize_t>(kept.size()));
    // The rest of the log: more violations, which the cut takes away again.
    std::string rest;
    while (rest.size() < (1u << 20)) rest += line;
    for (size_t at = kept.size(); at + rest.size() <= size; at += rest.size())
      ASSERT_EQ(write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(fd);
  }
};

TEST_F(scan_mapped_log, shrunk_while_mapped_scans_what_is_left) {
  ASSERT_NO_FATAL_FAILURE(write_log());
  openlog l{open(path.c_str(), O_RDONLY), size, nullptr};
  ASSERT_GE(l.fd, 0);
  // Cut the log after it was opened and sized, as a rotation would.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kept.size())), 0);
  scanlog(log_bytes(l, map_bytes), "L0726000.log");
  EXPECT_NE(l.map, nullptr);   // it was mapped, not read
  EXPECT_EQ(log_close(l), 0);  // a cut log is read whole, as far as it goes
  // What stayed in the log's first page is scanned; the lost pages read as zeros.
  EXPECT_EQ(anzahlcheater, 2);
  EXPECT_EQ(verschcheater, 1);
  EXPECT_EQ(start->wonid, "345678");
}

// A log that a rotation cut and wrote anew in the same minute, while it was
// mapped: its lost pages are not taken as zeros, the log is read once more
// with read(), and what it holds then is scanned.
TEST_F(scan_mapped_log, lost_pages_are_read_once_more) {
  ASSERT_NO_FATAL_FAILURE(write_log());
  openlog l{open(path.c_str(), O_RDONLY), size, nullptr};
  ASSERT_GE(l.fd, 0);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kept.size())), 0);
  logresult r;
  scanlog_into(log_bytes(l, map_bytes), true, r);
  EXPECT_NE(l.map, nullptr);
  // The new log of the same size: another cheater after the kept lines.
  const std::string renewed =
      "L 07/26/2002 - 12:40:00: Secure: \"Zed<3><999><>\" was caught by the cheat check on this "
      "game server.\n";
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, renewed.data(), renewed.size()), static_cast<ssize_t>(renewed.size()));
  close(fd);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
  const std::optional<std::string_view> again = log_reread(l);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->size(), size);
  scanlog_into(*again, true, r);
  EXPECT_EQ(l.map, nullptr);
  EXPECT_EQ(log_close(l), 0);
  apply_log(r, "L0726000.log");
  EXPECT_EQ(anzahlcheater, 3);
  EXPECT_EQ(verschcheater, 2);
  EXPECT_EQ(start->next->wonid, "999");
}

// Pages lost while a log keeps its size, and no second reading: the log was
// not read whole.
TEST_F(scan_mapped_log, pages_lost_while_the_size_stays_are_a_read_error) {
  ASSERT_NO_FATAL_FAILURE(write_log());
  openlog l{open(path.c_str(), O_RDONLY), size, nullptr};
  ASSERT_GE(l.fd, 0);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kept.size())), 0);
  scanlog(log_bytes(l, map_bytes), "L0726000.log");
  EXPECT_NE(l.map, nullptr);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
  EXPECT_EQ(log_close(l), EIO);
}

// Every page there: nothing to read again.
TEST_F(scan_mapped_log, whole_mapping_is_not_read_again) {
  ASSERT_NO_FATAL_FAILURE(write_log());
  openlog l;
  ASSERT_TRUE(log_open(path.c_str(), l));
  ASSERT_GE(l.size, map_bytes);
  scanlog(log_bytes(l, map_bytes), "L0726000.log");
  EXPECT_FALSE(log_reread(l).has_value());
  EXPECT_EQ(log_close(l), 0);
}

}  // namespace
