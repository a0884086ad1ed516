// Runs as root: the identity of the server directory's owner, taken before any
// file is read or written, so that no link planted there can lend root's rights.
#pragma once

#include <string>

enum class besitzerwechsel {
  bleibt,           // not root, or root owns the server directory and only root can write it
  gewechselt,       // now runs as the owner of the server directory
  verweigert,       // others than its owner can write the server directory
  logs_verweigert,  // others than the run's identity or root can write the log directory
  unbekannt,        // the account database knows no user of the owner's uid
  fehler,           // the owner's identity could not be taken
};

// As root, takes the identity of the owner of "..", the server directory:
// that user's supplementary groups, group and user ID, in this order, each
// checked. A server directory that its group or others can write is
// refused: a link they planted there would be followed with rights they
// lack, root's or the owner's; so is a log directory that others than that
// owner or root can write. The groups are the owner's own, from the account
// database: an owner it does not know is refused. *grund says why for
// fehler and unbekannt.
besitzerwechsel besitzer_werden(std::string* grund);
