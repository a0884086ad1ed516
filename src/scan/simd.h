// The width of the scanner's candidate search, chosen once for the machine.
#pragma once

// The candidate search runs 32 bytes at a time where the CPU has AVX2, else 16;
// tests and the scanner's fuzz target turn this off to run the 16-byte search too.
extern bool scan_avx2;
