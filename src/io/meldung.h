// Console lines that tell the operator of a problem: an error ("FEHLER: "), a
// warning ("WARNUNG: ") or the missing configuration. They go to standard
// output like every other line, and to standard error as well, so that a run
// whose output goes to a file (from cron, say) still shows its problems.
#pragma once

#include <string_view>

// Writes `vorne`, `text` and a line end to standard output, and
// "pellmorvane: ", `text` and a line end to standard error, unless standard
// error is standard output's own file (the same device and inode: a terminal,
// or ">log 2>&1"), where the line would show twice. `text` is the problem from
// its first word ("FEHLER: ...", "WARNUNG: ...") to the end of the line;
// `vorne` is what stands before it on the line: " -> ", or "" behind a phase's
// message that the caller printed already.
void meldung(std::string_view vorne, std::string_view text);
