/*
 * Starts from the processor count and lowers it by the number of pictures and by memory, with a
 * floor of one worker.
 */
#include "batch/workercount.h"

#include <algorithm>

#include "platform/kernel/cpu.h"

uint64_t DecodedPictureBudget(uint64_t availableBytes) {
  return std::min(availableBytes / worker_count::kAvailableMemoryShare, worker_count::kMaxDecodedBudget);
}

int ChooseWorkerCount(int processors, size_t items, uint64_t largestPixels, uint64_t availableBytes) {
  uint64_t count = static_cast<uint64_t>(std::max(processors, 1));
  count = std::min<uint64_t>(count, std::max<size_t>(items, 1));
  if (largestPixels > 0 && availableBytes > 0) {
    // Pixel counts come from file headers: kept below any overflow.
    const uint64_t pixels = std::min<uint64_t>(largestPixels, uint64_t{1} << 40);
    const uint64_t perPicture = pixels * worker_count::kBytesPerPixel;
    // With 1 GiB available the budget is 128 MiB; a 4000 x 3000 picture takes 48,000,000 bytes, so
    // two workers fit.
    count = std::min(count, DecodedPictureBudget(availableBytes) / perPicture);
  }
  // A picture larger than the whole budget divides to 0, and the run still needs one worker.
  return static_cast<int>(std::max<uint64_t>(count, 1));
}

int BatchWorkerCount(size_t items, uint64_t largestPixels) {
  return ChooseWorkerCount(gk::UsableProcessorCount(), items, largestPixels, gk::AvailableMemoryBytes());
}
