// The box average's accumulators: the 32-bit row sums (plain and vector) against 64-bit
// ones, and whole box averages, which take 32-bit sums where the largest possible sum
// fits, against a 64-bit reference built from the same weight records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ResizeFilter.h"

namespace {

// A linear congruential generator: the same state gives the same bytes on each run. Bits 16 to 23
// are used because the low bits of such a generator repeat after short periods. The unsigned
// arithmetic wraps by definition.
std::vector<BYTE> HashedBytes(size_t count, uint32_t state) {
  std::vector<BYTE> bytes(count);
  for (BYTE& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<BYTE>(state >> 16);
  }
  return bytes;
}

TEST(BoxAccumulators, ThirtyTwoBitRowsEqualSixtyFourBitRowsInBothForms) {
  // 53 is three blocks of 16 plus 5, and the counts below sit on both sides of 16, so a vector
  // loop is tried with no full block, exact blocks and a remainder.
  const std::vector<BYTE> bytes = HashedBytes(53, 99);
  // Values on both sides of 2^15 and 2^16, where a weight stops fitting a signed or an unsigned
  // 16-bit lane.
  const uint32_t weights[] = {0, 1, 255, 32767, 32768, 65535, 65536, 100000};
  for (int count : {0, 1, 15, 16, 17, 32, 53}) {
    for (uint32_t weight : weights) {
      // Starting at 7 shows that the row is added to what is there rather than stored over it. The
      // largest sum, 7 + 100000 * 255, fits 32 bits, so the two widths must agree exactly.
      std::vector<int64_t> wide(count, 7);
      AccumulateWeightedRow(wide.data(), count, bytes.data(), static_cast<int>(weight));
      for (int vector : {kVectorNever, kVectorAlways}) {
        const int previous = SetMmxSwitch(vector);
        std::vector<uint32_t> narrow(count, 7);
        AccumulateWeightedRow32(narrow.data(), count, bytes.data(), weight);
        // The switch is global, so it is put back before the ASSERT below, which could otherwise
        // leave the test with the form still forced.
        SetMmxSwitch(previous);
        for (int k = 0; k < count; ++k)
          ASSERT_EQ(narrow[k], static_cast<uint64_t>(wide[k]))
              << "count " << count << " weight " << weight << " vector " << vector << " at " << k;
      }
    }
  }
}

TEST(BoxAccumulators, RowsAddedTogetherEqualRowsAddedOneByOne) {
  // Two blocks of 16 and a remainder of 13.
  constexpr int kCount = 45;
  std::vector<std::vector<BYTE>> rows;
  std::vector<const BYTE*> pointers;
  for (int r = 0; r < 9; ++r) rows.push_back(HashedBytes(kCount, 17 + r));
  // Borrowed pointers: `rows` has to stay as it is while they are used.
  for (const std::vector<BYTE>& row : rows) pointers.push_back(row.data());
  // Groups of every size, with weights too wide for the vector form among them.
  const std::vector<std::vector<uint32_t>> weightSets = {
      {3}, {65535, 1}, {2048, 2049, 2048}, {7, 0, 9, 65535}, {1, 2, 3, 4, 5}, {65536, 2, 3, 4, 5, 6, 7, 8, 9}};
  for (const std::vector<uint32_t>& weights : weightSets) {
    const int n = static_cast<int>(weights.size());
    std::vector<uint32_t> expected(kCount, 11);
    for (int t = 0; t < n; ++t) {
      // One row after another in plain arithmetic; adding is independent of order, so any grouping
      // inside the tested function must reach the same totals.
      for (int k = 0; k < kCount; ++k) expected[k] += weights[t] * pointers[t][k];
    }
    for (int vector : {kVectorNever, kVectorAlways}) {
      const int previous = SetMmxSwitch(vector);
      std::vector<uint32_t> got(kCount, 11);
      AccumulateWeightedRows32(got.data(), kCount, pointers.data(), weights.data(), n);
      SetMmxSwitch(previous);
      EXPECT_EQ(got, expected) << n << " rows, vector " << vector;
    }
  }
}

// The box average written out with 64-bit sums, straight from the weight records.
std::vector<int> ReferenceBoxAverage(CRasterImage& source, int dw, int dh) {
  const int b = source.GetBitsPerPixel() / 8;
  const int sw = source.GetWidth();
  const int sh = source.GetHeight();
  // Source pixels per destination pixel on each axis; below 1 when enlarging.
  const double xf = static_cast<double>(sw) / dw;
  const double yf = static_cast<double>(sh) / dh;
  int v = 16;
  int w = 16;
  // v and w are the fraction bits of the column and row weights. They shrink, taking a bit from
  // the axis with the larger scaled factor, until the footprint times 2^(v + w) is below 2^27. For
  // 400 x 300 to 102 x 77 the footprint is 5 x 5, which ends at v = w = 11: 25 * 2^22 is about 105
  // million.
  while (v > 0 && w > 0 && std::ceil(xf + 1) * std::ceil(yf + 1) * std::ldexp(1.0, v + w) >= 134217728.0) {
    if (std::ldexp(yf, w) >= std::ldexp(xf, v))
      --w;
    else
      --v;
  }
  int xs = 0;
  int ys = 0;
  // One record per destination column, xs ints apart: first source index, number of weights, then
  // the weights, scaled so that 2^v stands for one.
  const std::unique_ptr<int[]> xr = BuildBoxWeights(&xs, dw, 0, sw, 0, 1 << v);
  const std::unique_ptr<int[]> yr = BuildBoxWeights(&ys, dh, 0, sh, 0, 1 << w);
  std::vector<int> out;
  for (int j = 0; j < dh; ++j) {
    const int* y = yr.get() + j * ys;
    for (int i = 0; i < dw; ++i) {
      const int* x = xr.get() + i * xs;
      for (int c = 0; c < b; ++c) {
        int64_t sum = 0;
        for (int t = 0; t < y[1]; ++t) {
          const int row = y[0] + t;
          // A record may reach past the picture's edge; those entries are skipped so that no byte
          // outside the source is read.
          if (row < 0 || row >= sh) continue;
          const BYTE* bits = source.GetBits() + static_cast<ptrdiff_t>(row) * source.GetStride();
          for (int k = 0; k < x[1]; ++k) {
            const int column = x[0] + k;
            if (column < 0 || column >= sw) continue;
            // The braces widen the first factor, so the whole product is formed in 64 bits.
            sum += int64_t{y[2 + t]} * x[2 + k] * bits[column * b + c];
          }
        }
        // The shift removes both weight scales and rounds down. Weights may add up to slightly
        // more than their scale, so a white area could come out above 255 without the limit.
        out.push_back(static_cast<int>(std::min<int64_t>(sum >> (v + w), 255)));
      }
    }
  }
  return out;
}

TEST(BoxAccumulators, BoxAverageEqualsTheSixtyFourBitReference) {
  struct Case {
    int format, sw, sh, dw, dh;
  };
  // Reductions, a 4000 x 3000 to 1024 x 768 factor among them, thin shapes with one
  // large factor, and enlargements, whose largest sums come closest to 2^32.
  const Case cases[] = {{PF_ARGB32, 400, 300, 102, 77}, {PF_ARGB32, 9, 7, 4, 3}, {PF_RGB24, 400, 300, 102, 77}, {PF_RGB24, 97, 61, 23, 17},  {PF_GREY8, 64, 64, 27, 9},
                        {PF_RGB24, 1000, 3, 7, 2},     {PF_GREY8, 5, 400, 4, 3},    {PF_RGB24, 301, 7, 200, 5},
                        {PF_GREY8, 97, 89, 13, 88},    {PF_RGB24, 33, 17, 32, 16},  {PF_RGB24, 5, 4, 9, 7},
                        {PF_GREY8, 7, 7, 7, 8},        {PF_GREY8, 2, 2, 3, 3}};
  for (const Case& c : cases) {
    CRasterImage source;
    ASSERT_TRUE(source.Create(c.sw, c.sh, c.format) == 0);
    const int rowBytes = c.sw * source.GetBitsPerPixel() / 8;
    for (int y = 0; y < c.sh; ++y) {
      // The seed depends on the row, so neighbouring rows differ and a row read twice or skipped
      // changes the result.
      std::vector<BYTE> row = HashedBytes(rowBytes, 31 * y + 5);
      // Opaque: the alpha formats are averaged premultiplied, which opaque pixels leave alone.
      if (c.format == PF_ARGB32)
        for (int i = 3; i < rowBytes; i += 4) row[i] = 255;
      // The picture's stride may exceed the row's pixel bytes, so rows are copied one at a time.
      std::copy(row.begin(), row.end(), source.GetBits() + static_cast<ptrdiff_t>(y) * source.GetStride());
    }
    // Computed once: both forms are held to the same reference, and so to each other.
    const std::vector<int> expected = ReferenceBoxAverage(source, c.dw, c.dh);
    for (int vector : {kVectorNever, kVectorAlways}) {
      CRasterImage destination;
      ASSERT_TRUE(destination.Create(c.dw, c.dh, c.format) == 0);
      const int previous = SetMmxSwitch(vector);
      CResizeFilter filter(kResizeBoxAverage);
      EXPECT_EQ(filter.ApplyToImage(destination, source).GetCode(), 0);
      // Put back before the comparison, so the next case starts from the setting found at the
      // beginning.
      SetMmxSwitch(previous);
      std::vector<int> got;
      const int b = destination.GetBitsPerPixel() / 8;
      for (int y = 0; y < c.dh; ++y)
        for (int i = 0; i < c.dw * b; ++i)
          got.push_back(destination.GetBits()[static_cast<ptrdiff_t>(y) * destination.GetStride() + i]);
      EXPECT_EQ(got, expected) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " vector " << vector;
    }
  }
}

}  // namespace
