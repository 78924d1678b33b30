#include "Common/kitbasic/tracker.h"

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

}  // namespace

void *tracked_alloc(size_t size) {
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
  return block;
}

void tracked_free(void *block) {
  if (!block) return;
  auto &blocks = live_blocks();
  auto it = blocks.find(block);
  if (it == blocks.end()) return;  // not ours: never release what we did not hand out
  blocks.erase(it);
  std::free(block);
}

void free_all_tracked(void) {
  release_literal_chunks();
  auto &blocks = live_blocks();
  for (void *block : blocks) std::free(block);
  blocks.clear();
}

size_t tracked_count(void) { return live_blocks().size(); }

void reset_tracker(void) {}
