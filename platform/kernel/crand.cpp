/*
 * Advances one process-wide generator state without a lock, retrying a draw whenever another
 * thread changed the state first.
 */
#include "platform/kernel/crand.h"

#include <atomic>
#include <cstdint>

namespace {
std::atomic<uint32_t> g_state{1};
}

void gk_srand(unsigned int seed) { g_state.store(seed); }

int gk_rand() {
  uint32_t old = g_state.load();
  uint32_t next;
  int drawn;
  do {
    next = old;
    drawn = gk_rand_step(next);
  } while (!g_state.compare_exchange_weak(old, next));
  return drawn;
}
