// Test fixture: a temporary server directory (logs/ as working directory,
// pvconfig.txt beside it) and a run of the real binary inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct run_result {
  std::string out;  // everything the program wrote to standard output
  std::string err;  // everything it wrote to standard error (must stay empty)
  int status = -1;  // exit status, or -1 when it did not exit normally
};

class serverdir {
public:
  serverdir();   // creates <tmp>/pvtest.XXXXXX with an empty logs/
  ~serverdir();  // removes the whole tree
  serverdir(const serverdir&) = delete;
  serverdir& operator=(const serverdir&) = delete;

  const std::string& root() const { return root_; }
  std::string logs() const { return root_ + "/logs"; }

  // Writes a file; `rel` is relative to the server directory (e.g. "pvconfig.txt",
  // "logs/L0726000.log").
  void write(const std::string& rel, std::string_view bytes) const;
  // Reads a file relative to the server directory; `found` tells whether it exists.
  std::string read(const std::string& rel, bool* found = nullptr) const;
  bool exists(const std::string& rel) const;

  // Runs the binary with logs/ as working directory, twice: with one sweep
  // thread, and from the same files again with eight. Both runs must give the
  // same console text, status and files; the result is the first run's, the
  // files are left as the second run wrote them.
  run_result run(const std::vector<std::string>& args = {}) const;

  // Runs the binary once, with PELLMORVANE_THREADS set to `threads`.
  run_result run_with_threads(int threads, const std::vector<std::string>& args = {}) const;

private:
  std::string root_;
};

// Creates a new empty directory <TMPDIR or /tmp>/<stem>.XXXXXX and gives its path.
std::string make_temp_dir(const std::string& stem);

// Whether text holds part, or ends in tail: for output read back from a run.
inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
inline bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The lines of text without their line ends; a last line without one counts too.
std::vector<std::string> split_lines(const std::string& text);

// Runs a program (argv[0] is the path) in `cwd`, capturing stdout and stderr;
// `env` entries ("NAME=value") are added to the environment.
run_result run_program(const std::string& cwd, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env = {});

// The console text that every run with a configuration file begins with.
std::string banner_text();
