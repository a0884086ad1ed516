// The writer lock of the server directory: one lock file beside the ban file,
// held from reading the old ban file to the rename of the new one, so that
// two writers (runs, store commands, live mode) never replace it from each
// other's stale copies.
#pragma once

#include <string>

struct schreibsperre {
  int fd = -1;  // the open lock file while the lock is held
};

enum class sperrstand {
  genommen,  // the lock is held now
  belegt,    // another process held it for the whole wait; *halter names it
  fehler,    // the lock file cannot be opened or locked; *grund says why
};

// Takes the lock on the file `pfad` (created when missing; a link or a
// non-regular file there is refused), waiting at most `warten_ms` for another
// holder to let go. Once held, the file holds this process's pid, so that a
// writer kept waiting can name the holder: *halter is that pid (0 when the
// holder wrote none).
sperrstand sperre_nehmen(const char* pfad, int warten_ms, schreibsperre* s, long* halter,
                         std::string* grund);

// Lets go of the lock; a lock not held is left alone.
void sperre_freigeben(schreibsperre* s);
