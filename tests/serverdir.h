// Test fixture: a temporary server directory (logs/ as working directory,
// pvconfig.txt beside it) and a run of the real binary inside it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct run_result {
  std::string out;         // everything the program wrote to standard output
  std::string err;         // everything it wrote to standard error: its problem lines
  int status = -1;         // exit status, or -1 when it did not exit normally
  bool timed_out = false;  // killed for running past its time limit
};

// How a run of a program starts, beyond its arguments.
struct runopts {
  std::vector<std::string> env;  // entries ("NAME=value") added to the environment
  int uid = -1;                  // identity the child takes before exec (the tests must
  int gid = -1;                  // run as root for it); -1: the tests' own
  int timeout_ms = -1;           // killed after this long; -1: no limit
};

// The unprivileged user and group that tests hand files to and run the binary
// as where they run as root.
constexpr uid_t unprivileged_uid = 65534;
constexpr gid_t unprivileged_gid = 65534;

// Fills `how` so that a run takes the unprivileged identity where the tests
// run as root (elsewhere the tests' own user is unprivileged already). Gives
// why that is impossible (the binary out of that user's reach, an identity
// the process cannot take), or "" when it works.
std::string unprivileged_run(runopts* how);
// The same for a program other than the binary: only whether the identity
// can be taken.
std::string unprivileged_identity(runopts* how);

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
  // The same for a file only its owner may read and write (mode 0600), as a
  // password file must be.
  void write_private(const std::string& rel, std::string_view bytes) const;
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

  // As run(), both runs started as `how` says (identity, time limit, environment).
  run_result run_with(const runopts& how, const std::vector<std::string>& args = {}) const;

  // Where the tests run as root: hands the whole tree to the unprivileged user
  // and group, and every file written later goes to them too. Gives why that
  // is impossible (a directory above the tree that the user cannot enter), or
  // "" when done; as another user it does nothing and gives "".
  std::string hand_to_unprivileged();

private:
  std::string root_;
  int owner_ = -1;  // uid that written files are handed to, -1 for none
};

// Puts the bundled example server directory (examples/server) into `dir`.
void copy_example(const serverdir& dir);

// Creates a new empty directory <TMPDIR or /tmp>/<stem>.XXXXXX and gives its path.
std::string make_temp_dir(const std::string& stem);

// The bytes of the file at path, empty when it cannot be read; `found` tells
// whether it could be opened.
std::string read_file(const std::string& path, bool* found = nullptr);

// The permission bits of the file at path, not following a last symlink (a
// link shows as 0777); 0 when it is not there.
mode_t mode_of(const std::string& path);

// Whether text holds part, or ends in tail: for output read back from a run.
inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
inline bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// What standard error must hold after a run whose standard output is `out`:
// each line with "FEHLER: " or "WARNUNG: " from that word on, and the line of
// a missing configuration from its text on, each behind "pellmorvane: ".
std::string problem_lines(const std::string& out);

// The lines of text without their line ends; a last line without one counts too.
std::vector<std::string> split_lines(const std::string& text);

// Runs a program (argv[0] is the path) in `cwd`, capturing stdout and stderr;
// `env` entries ("NAME=value") are added to the environment.
run_result run_program(const std::string& cwd, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env = {});
run_result run_program(const std::string& cwd, const std::vector<std::string>& argv,
                       const runopts& how);

// The console text that every run with a configuration file begins with.
std::string banner_text();
