// The log sweep: which day-log names exist, in calendar order, and the progress
// and summary lines that the sweep prints.
#pragma once

// Sweeps every day-log name of the naming scheme, scans each log that opens,
// and prints the progress and the summary.
void logcheck();
