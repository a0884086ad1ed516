// The log sweep: which day-log names exist, in calendar order, and the progress
// and summary lines that the sweep prints.
#pragma once

// Sweeps every day-log name of the naming scheme, scans each log that opens,
// and prints the progress and the summary.
void logcheck();

// Threads that scan logs: PELLMORVANE_THREADS when it holds a number from 1 to
// 256, else the default. With 1 the sweep scans every log itself, in order.
int sweep_threads();
