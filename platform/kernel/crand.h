// The program's pseudo-random sequence: the classic 15-bit linear congruential
// generator (x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF), seed 1 at start.
// One sequence serves the whole process; draws from several threads each take the
// next value, none is lost or repeated. The C library's rand/srand are left alone.
#pragma once

constexpr int GK_RAND_MAX = 32767;

void gk_srand(unsigned int seed);
int gk_rand();
