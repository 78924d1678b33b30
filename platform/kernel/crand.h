// The program's pseudo-random sequence: the classic 15-bit linear congruential
// generator (x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF), seed 1 at start.
// One sequence serves the whole process; draws from several threads each take the
// next value, none is lost or repeated. The C library's rand/srand are left alone.
#pragma once

#include <cstdint>

constexpr int GK_RAND_MAX = 32767;

void gk_srand(unsigned int seed);
int gk_rand();

// One draw of the same sequence from a caller's own state, which it advances; for work
// that must see the sequence undisturbed by draws on other threads.
inline int gk_rand_step(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}
