// The throwaway PostgreSQL server of the store tests: initdb into a temporary
// directory, a private socket, no TCP, stopped at the end of the process.
#include "pgserver.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "serverdir.h"

namespace {

// The bin directory of the newest installed PostgreSQL server, or "".
std::string find_bin() {
  std::string best;
  std::error_code ec;
  // With `ec` passed, a missing directory yields an empty loop instead of an exception, and the
  // result stays "".
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string bin = e.path().string() + "/bin";
    // Versions are compared as numbers, since as text "9" would sort after "15". `best` ends in
    // /bin, so its version is the name of the parent directory.
    if (std::filesystem::exists(bin + "/initdb") && std::filesystem::exists(bin + "/pg_ctl") &&
        (best.empty() ||
         std::stoi(e.path().filename().string()) >
             std::stoi(std::filesystem::path(best).parent_path().filename().string())))
      best = bin;
  }
  return best;
}

std::unique_ptr<pgserver>& the_server() {
  static std::unique_ptr<pgserver> s;
  return s;
}

runopts as_unprivileged(std::string* why) {
  runopts how;
  // Longer than the 60 s given to pg_ctl with -t, so pg_ctl gives up first and can report why.
  how.timeout_ms = 120000;
  *why = unprivileged_identity(&how);
  return how;
}

}  // namespace

pgserver* pgserver::get(std::string* why) {
  // A failed start is remembered, so later calls return the same reason at once instead of running
  // initdb again.
  static std::string failure;
  if (the_server()) return the_server().get();
  if (!failure.empty()) {
    *why = failure;
    return nullptr;
  }
  std::unique_ptr<pgserver> s(new pgserver());
  failure = s->start();
  if (!failure.empty()) {
    *why = failure;
    return nullptr;
  }
  the_server() = std::move(s);
  // Registered after the static in the_server() was constructed, so at exit this runs before that
  // static is destroyed.
  std::atexit([] { the_server().reset(); });
  return the_server().get();
}

std::string pgserver::start() {
  bin_ = find_bin();
  if (bin_.empty()) return "no PostgreSQL server installed (postgresql package)";
  dir_ = make_temp_dir("pvpg");
  std::string why;
  const runopts how = as_unprivileged(&why);
  if (!why.empty()) return "cannot run initdb as an unprivileged user: " + why;
  // initdb runs under this uid and must be able to write here, so the directory changes owner
  // first; a negative uid leaves it as it is.
  if (how.uid >= 0 &&
      (chown(dir_.c_str(), static_cast<uid_t>(how.uid), static_cast<gid_t>(how.gid)) != 0))
    return "cannot hand " + dir_ + " to the unprivileged user";
  // The socket will lie in this directory and "-A trust" asks for no password, so the mode is what
  // keeps other users out.
  chmod(dir_.c_str(), 0700);
  const run_result init = run_program(dir_,
                                      {bin_ + "/initdb", "-D", dir_ + "/data", "-U", "pvtest", "-A",
                                       "trust", "--no-sync", "-E", "UTF8", "--locale=C"},
                                      how);
  if (init.status != 0) return "initdb failed: " + init.out + init.err;
  // -w waits until the server accepts connections; -k puts the socket into dir_, and the empty
  // listen_addresses turns TCP off.
  const run_result up = run_program(
      dir_,
      {bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60", "-o",
       "-k " + dir_ + " -c listen_addresses= -c fsync=off -c max_connections=100", "start"},
      how);
  if (up.status != 0)
    return "the PostgreSQL server did not start: " + up.out + up.err +
           read_file(dir_ + "/server.log");
  running_ = true;
  return "";
}

std::string pgserver::pg_ctl(const char* what) {
  std::string why;
  const runopts how = as_unprivileged(&why);
  if (!why.empty()) return why;
  std::vector<std::string> args = {bin_ + "/pg_ctl", "-D", dir_ + "/data", "-w", "-t", "60"};
  if (std::string_view(what) == "stop") {
    // "fast" disconnects clients instead of waiting for them; the data directory stays for
    // resume().
    args.insert(args.end(), {"-m", "fast", "stop"});
  } else {
    args.insert(args.end(),
                {"-l", dir_ + "/server.log", "-o",
                 "-k " + dir_ + " -c listen_addresses= -c fsync=off -c max_connections=100",
                 "start"});
  }
  const run_result r = run_program(dir_, args, how);
  if (r.status != 0) return std::string(what) + " failed: " + r.out + r.err;
  // Reached only on success, so a failed stop leaves running_ true and the destructor tries again.
  running_ = std::string_view(what) != "stop";
  return "";
}

std::string pgserver::stop() { return pg_ctl("stop"); }
std::string pgserver::resume() { return pg_ctl("start"); }

pgserver::~pgserver() {
  if (running_) {
    std::string why;
    const runopts how = as_unprivileged(&why);
    // "immediate" skips the shutdown checkpoint, as the data is deleted right below.
    run_program(dir_, {bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"},
                how);
  }
  std::error_code ec;
  // dir_ is still empty when start() found no server binaries.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string pgserver::uri(const std::string& name, const std::string& user) const {
  // libpq takes a host that begins with a slash as a socket directory.
  return "postgresql:///" + name + "?host=" + dir_ + "&user=" + user;
}

std::string pgserver::new_database() {
  // Process id plus counter: process 4711 gets pv4711_1, then pv4711_2.
  const std::string name = "pv" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
  PGconn* c = PQconnectdb(uri("postgres").c_str());
  if (PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
  PQfinish(c);
  return uri(name);
}
