// The check run ("-check"): what the next run would do and why it would fail,
// found without writing anything.
#pragma once

// Prints the findings, which need the operator, and as information the
// records the ban file leaves out and how it would change against the
// current ../pvban.cfg. Runs after the sweep, in place of the outputs, and
// writes no file. Returns the exit status: 0 without a finding, 3 with at
// least one.
int pruefung();
