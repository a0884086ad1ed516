// Taking the server directory owner's identity for runs started as root: the
// owner's groups, group and user, or a refusal of a directory others can write.
#include "run/besitzer.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/fehlergrund.h"

namespace {

// The primary group and the supplementary groups of the user `uid`, as the
// account database lists them. False for a user it does not know: the
// directory's group (root's, say) is no group of that user's.
bool gruppen_von(uid_t uid, gid_t* gid, std::vector<gid_t>* gruppen) {
  const passwd* pw = getpwuid(uid);
  if (pw == nullptr) return false;
  *gid = pw->pw_gid;
  int n = 16;
  for (int tries = 0; tries < 8; ++tries) {
    gruppen->assign(static_cast<size_t>(n), 0);
    if (getgrouplist(pw->pw_name, *gid, gruppen->data(), &n) >= 0) {
      gruppen->resize(static_cast<size_t>(n));
      return true;
    }
  }
  gruppen->assign(1, *gid);
  return true;
}

// The log directory "." may be written by none but the run's identity (uid)
// or root: anyone else could link a day log to a file only root may read,
// whose text would then land in the ban file and the page.
bool logverzeichnis_sicher(uid_t uid) {
  struct stat st;
  if (stat(".", &st) != 0) return true;  // nothing to read there either
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_uid == uid || st.st_uid == 0);
}

}  // namespace

besitzerwechsel besitzer_werden(std::string* grund) {
  if (geteuid() != 0) return besitzerwechsel::bleibt;
  struct stat st;
  // Without a server directory there is no configuration file to read either.
  if (stat("..", &st) != 0) return besitzerwechsel::bleibt;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return besitzerwechsel::verweigert;
  if (!logverzeichnis_sicher(st.st_uid)) return besitzerwechsel::logs_verweigert;
  if (st.st_uid == 0) return besitzerwechsel::bleibt;
  gid_t gid = st.st_gid;
  std::vector<gid_t> gruppen;
  if (!gruppen_von(st.st_uid, &gid, &gruppen)) {
    *grund = "uid " + std::to_string(st.st_uid) + " ohne Eintrag in der Benutzerdatenbank";
    return besitzerwechsel::unbekannt;
  }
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
