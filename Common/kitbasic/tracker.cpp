#include "Common/kitbasic/tracker.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Common/kitbasic/main1.h"

namespace {

// The live blocks, ordered by address: registration and lookup are logarithmic.
// Held through a function so it exists before any other static needs it.
std::set<void *> &live_blocks() {
  static std::set<void *> blocks;
  return blocks;
}

size_t bytes_in_use = 0;  // usable bytes of the registered blocks
size_t byte_limit = 0;    // 0: none

}  // namespace

void set_tracked_limit(size_t bytes) { byte_limit = bytes; }
size_t tracked_bytes(void) { return bytes_in_use; }

void tracked_charge(long long bytes) {
  if (bytes >= 0)
    bytes_in_use += static_cast<size_t>(bytes);
  else
    bytes_in_use -= std::min(bytes_in_use, static_cast<size_t>(-bytes));
}

bool tracked_room_for(size_t size) {
  return !byte_limit || (size <= byte_limit && bytes_in_use <= byte_limit - size);
}

void *tracked_alloc(size_t size) {
  // A run that would pass its limit ends before the system runs short.
  if (!tracked_room_for(size)) {
    report_error(LEVEL_FATAL, "Can't allocate memory");
    return nullptr;  // not reached
  }
  // calloc checks size for us; zero-size requests still get a unique block.
  void *block = std::calloc(size ? size : 1, 1);
  if (!block) {
    report_error(LEVEL_FATAL, "Can't allocate memory");
    return nullptr;  // not reached: a Fatal message ends the run
  }
  try {
    live_blocks().insert(block);
  } catch (...) {
    std::free(block);
    report_error(LEVEL_FATAL, "Can't allocate memory");
    return nullptr;
  }
  bytes_in_use += malloc_usable_size(block);
  return block;
}

void tracked_free(void *block) {
  if (!block) return;
  auto &blocks = live_blocks();
  auto it = blocks.find(block);
  if (it == blocks.end()) return;  // not ours: never release what we did not hand out
  blocks.erase(it);
  bytes_in_use -= malloc_usable_size(block);
  std::free(block);
}

void free_all_tracked(void) {
  release_literal_chunks();
  auto &blocks = live_blocks();
  for (void *block : blocks) std::free(block);
  blocks.clear();
  bytes_in_use = 0;
}

size_t tracked_count(void) { return live_blocks().size(); }

void reset_tracker(void) {}
