// Command-line options: the help/debug pass, the override pass, the help text
// and the settings listing.
#pragma once

// Walks the arguments for help and debug; values of value options are skipped.
// Returns true when help was asked for (the caller prints it and exits 0).
bool first_pass(int argc, char** argv);

// Applies the setting overrides to *pcfg.
void second_pass(int argc, char** argv);

// Prints the help text for the program path argv0.
void help_out(const char* argv0);

// Prints the settings listing.
void printcfg();
