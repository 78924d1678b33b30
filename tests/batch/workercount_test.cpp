// How many workers a batch run gets.
#include "batch/workercount.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/kernel/cpu.h"

namespace {

// Decimal megapixels: the picture sizes below count in thousands of thousands, while kGiB is
// binary, so the quotients never come out even and the worker counts rest on rounding down.
constexpr uint64_t kMega = 1000 * 1000;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(WorkerCountTest, ProcessorsItemsAndTheMemoryBudgetLimitIt) {
  struct Case {
    const char* what;
    int processors;
    size_t items;
    uint64_t pixels;
    uint64_t available;
    int expected;
  };
  // The budget is an eighth of the available memory, at most 1 GiB, divided by the bytes of one
  // decoded picture. At 4 bytes per pixel, 48 megapixels take 192,000,000 bytes and fit five times
  // into 1,073,741,824; 12 megapixels take 48,000,000 and fit five times into the 256 MiB that 2
  // GiB allow.
  const Case cases[] = {
      {"one per processor", 15, 100, 12 * kMega, 24 * kGiB, 15},
      {"no more than the pictures", 15, 4, 12 * kMega, 24 * kGiB, 4},
      {"no pictures still one", 15, 0, 0, 24 * kGiB, 1},
      {"48 megapixels within 1 GiB", 15, 100, 48 * kMega, 24 * kGiB, 5},
      {"little memory: an eighth of it", 15, 100, 12 * kMega, 2 * kGiB, 5},
      {"a picture beyond the budget still runs, alone", 15, 100, 2000 * kMega, 24 * kGiB, 1},
      {"sizes unknown: processors decide", 8, 100, 0, 24 * kGiB, 8},
      {"memory unknown: processors decide", 8, 100, 48 * kMega, 0, 8},
      {"a header's absurd size cannot overflow", 8, 100, ~uint64_t{0}, 24 * kGiB, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseWorkerCount(c.processors, c.items, c.pixels, c.available), c.expected) << c.what;
  }
}

// On whatever machine this runs: all of its usable processors for small pictures, and
// 48-megapixel pictures decoded at once stay within 1 GiB.
TEST(WorkerCountTest, ThisMachinesFigures) {
  const int processors = gk::UsableProcessorCount();
  EXPECT_GE(processors, 1);
  // Zero pixels means the size is unknown, so only processors and items count.
  EXPECT_EQ(BatchWorkerCount(1000, 0), processors);
  const uint64_t picture = 48 * kMega * worker_count::kBytesPerPixel;
  EXPECT_LE(BatchWorkerCount(1000, 48 * kMega) * picture, kGiB);
  EXPECT_EQ(BatchWorkerCount(3, 0), std::min(processors, 3));
}

}  // namespace
