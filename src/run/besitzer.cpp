// Taking the server directory owner's identity for runs started as root: the
// owner's groups, group and user, or a refusal of a directory others can write.
#include "run/besitzer.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "io/fehlergrund.h"

namespace {

// The supplementary groups of the user `uid` with primary group `gid`: those
// the user database lists, or the group alone for a user it does not know.
std::vector<gid_t> gruppen_von(uid_t uid, gid_t* gid) {
  std::vector<gid_t> gruppen{*gid};
  const passwd* pw = getpwuid(uid);
  if (pw == nullptr) return gruppen;
  *gid = pw->pw_gid;
  int n = 16;
  for (int tries = 0; tries < 8; ++tries) {
    gruppen.assign(static_cast<size_t>(n), 0);
    if (getgrouplist(pw->pw_name, *gid, gruppen.data(), &n) >= 0) {
      gruppen.resize(static_cast<size_t>(n));
      return gruppen;
    }
  }
  return {*gid};
}

}  // namespace

besitzerwechsel besitzer_werden(std::string* grund) {
  if (geteuid() != 0) return besitzerwechsel::bleibt;
  struct stat st;
  // Without a server directory there is no configuration file to read either.
  if (stat("..", &st) != 0) return besitzerwechsel::bleibt;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return besitzerwechsel::verweigert;
  if (st.st_uid == 0) return besitzerwechsel::bleibt;
  gid_t gid = st.st_gid;
  const std::vector<gid_t> gruppen = gruppen_von(st.st_uid, &gid);
  if (setgroups(gruppen.size(), gruppen.data()) != 0 || setgid(gid) != 0 ||
      setuid(st.st_uid) != 0) {
    *grund = fehlergrund(errno, false);
    return besitzerwechsel::fehler;
  }
  // Root's rights must be gone for good, not only set aside.
  if (setuid(0) == 0 || geteuid() == 0) {
    *grund = "Root-Rechte nicht abgelegt";
    return besitzerwechsel::fehler;
  }
  return besitzerwechsel::gewechselt;
}
