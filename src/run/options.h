// Command-line options: the help/debug pass, the override pass, the help text
// and the settings listing.
#pragma once

#include <string>
#include <vector>

// Walks the arguments for help and debug; values of value options are skipped.
// Returns true when help was asked for (the caller prints it and exits 0).
bool first_pass(int argc, char** argv);

// Applies the setting overrides to *pcfg. Gives the warning of each argument
// that set nothing: one that no pass takes as an option or as a value, and a
// value option without its value.
std::vector<std::string> second_pass(int argc, char** argv);

// Prints the help text for the program path argv0.
void help_out(const char* argv0);

// Prints the settings listing.
void printcfg();

// Prints, after the listing, the warnings of what was meant to set something
// and set nothing, then an empty line when there was any: `argumente` (from
// second_pass), the lines of ../pvconfig.txt that set nothing (but in a check
// run, which lists them as findings), an htmlpfad line that left the page
// off, and a PELLMORVANE_THREADS value that is no thread count.
void printwarnungen(const std::vector<std::string>& argumente);

// The thread count that a PELLMORVANE_THREADS value gives: a decimal number
// from 1 to 256 without sign, blanks or leading zero; 0 for any other value.
int threads_setting(const char* value);
