// How many workers a batch run gets.
//
// A run that may use several workers gets one per processor the program may use (its
// affinity mask), no more than it has pictures, and fewer when that many pictures
// decoded at once would pass the memory budget: a share of the memory the system has
// available now, never more than kMaxDecodedBudget. A picture is counted at four
// bytes a pixel (the commands work in up to 32 bits a pixel), at the size of the
// run's largest picture. The answer is always at least 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace worker_count {
// The share of the available memory the decoded pictures of a run may take (1/n).
constexpr uint64_t kAvailableMemoryShare = 8;
// ... and never more than this.
constexpr uint64_t kMaxDecodedBudget = uint64_t{1} << 30;
constexpr uint64_t kBytesPerPixel = 4;
}  // namespace worker_count

// The memory the decoded pictures of all workers may take together.
uint64_t DecodedPictureBudget(uint64_t availableBytes);

// The rule above over given figures: `processors` usable processors, `items`
// pictures, `largestPixels` pixels of the largest (0 when unknown), `availableBytes`
// of memory available (0 when unknown: no memory limit is applied).
int ChooseWorkerCount(int processors, size_t items, uint64_t largestPixels, uint64_t availableBytes);

// The same with this machine's figures, read now.
int BatchWorkerCount(size_t items, uint64_t largestPixels);
