// Temporary server directories and runs of the built binary, for end-to-end tests.
#include "serverdir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string make_temp_dir(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  return buf.data();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

serverdir::serverdir() : root_(make_temp_dir("pvtest")) {
  std::filesystem::create_directory(root_ + "/logs");
}

serverdir::~serverdir() {
  std::error_code ec;
  // Make everything removable again, in case a test took permissions away.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(root_, ec);
}

void serverdir::write(const std::string& rel, std::string_view bytes) const {
  std::filesystem::path p = root_ + "/" + rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string serverdir::read(const std::string& rel, bool* found) const {
  std::ifstream f(root_ + "/" + rel, std::ios::binary);
  if (found) *found = static_cast<bool>(f);
  std::ostringstream s;
  if (f) s << f.rdbuf();
  return s.str();
}

bool serverdir::exists(const std::string& rel) const {
  struct stat st;
  return lstat((root_ + "/" + rel).c_str(), &st) == 0;
}

run_result serverdir::run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{PV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(logs(), argv);
}

run_result run_program(const std::string& cwd, const std::vector<std::string>& argv) {
  run_result r;
  int outp[2], errp[2];
  if (pipe(outp) != 0 || pipe(errp) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outp[1], 1);
    dup2(errp[1], 2);
    close(outp[0]);
    close(outp[1]);
    close(errp[0]);
    close(errp[1]);
    int nul = open("/dev/null", O_RDONLY);
    if (nul >= 0) dup2(nul, 0);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(outp[1]);
  close(errp[1]);
  pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string banner_text() {
  std::string frame = " +*************************************+ \n";
  return "\n" + frame + " ***     Pellmorvane by Torvelin     *** \n" +
         " ***      Version 1.35  26.7.02      *** \n" +
         " ***      Offizielle Homepage @      *** \n" + " ***  " + PV_HOMEPAGE_HOST + "  *** \n" +
         frame + "\n\n";
}
