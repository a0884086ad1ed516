// The width of the scanner's candidate search, chosen once for the machine.
#pragma once

// The candidate search runs 64 bytes at a time where the CPU has AVX-512BW,
// else 32 where it has AVX2, else 16; tests and the scanner's fuzz target turn
// these off to run the narrower searches too.
extern bool scan_avx512;
extern bool scan_avx2;
