// CResizeFilter: scales a rectangle of a source picture into a rectangle of a
// destination picture, row by row, polling the progress tracker before each row.
//
// Kernels (the `mode` field):
//   0 nearest      the left edge of each destination pixel picks its source pixel
//   1 bilinear     corner-aligned, 1/32-pixel positions, 8-bit weights
//   2 bicubic      corner-aligned, 1/32-pixel positions, 14-bit weights on 16-bit planes
//   3 box average  the exact area average (fixed-point weights; 32-bit sums where the
//                  largest possible sum fits, else 64-bit); with a
//                  sample limit and reductions of 2 or more per axis, the cheaper
//                  sampled average of at most that many pixels
//   90, 91, 92     box average when the picture shrinks in either direction, else
//                  nearest, bilinear or bicubic respectively
//   other values   nothing is done and Apply succeeds
// Destinations of an indexed format always get nearest sampling. Grey plus alpha and
// ARGB are interpolated premultiplied by bilinear, bicubic and the box average.
//
// Limits: a zero-sized source, source area or destination area, a source area outside
// the source or a destination area outside the destination answer 101 in every mode.
// A source one pixel wide or high takes the nearest kernel in place of bilinear or
// bicubic (those need two neighbours). Results: 0, 100 cancelled (the rows written so
// far stay), 101, 102 out of memory.
//
// The bicubic channel rows and the box accumulation have SSE2 forms used when
// IsMmxAvailable; they give the same bytes as the plain forms.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ImageFilter.h"
#include "imaging/filters/Geometry.h"
#include "platform/base/wintypes.h"

class CProgressTracker;
class CRasterImage;

constexpr int kResizeNearest = 0;
constexpr int kResizeBilinear = 1;
constexpr int kResizeBicubic = 2;
constexpr int kResizeBoxAverage = 3;
constexpr int kResizeAutoNearest = 90;   // 'Z'
constexpr int kResizeAutoBilinear = 91;  // '['
constexpr int kResizeAutoBicubic = 92;   // '\'

class CResizeFilter : public CImageFilter {
 public:
  // `target` null leaves (0, 0, 0, 0): the whole destination; `quad` (left, top, right,
  // bottom) null leaves all zero: the whole source.
  CResizeFilter(int mode, const RECT* target = nullptr, const double* quad = nullptr, int sampleLimit = 0);

  int GetSourceCount() const override { return 1; }
  int Apply(CFilterParams& params) noexcept(false) override;

  int mode;
  RECT targetRect{0, 0, 0, 0};
  DoubleRect sourceQuad{0.0, 0.0, 0.0, 0.0};
  int sampleLimit = 0;
};

// The kernels on their own. Both pictures must have pixels; `destinationRect` is in
// destination pixels, `sourceQuad` in source pixels (right and bottom exclusive).
// Failures of the picture row calls are thrown as CMException.
int ResampleNearest(CRasterImage& destination, CRasterImage& source, const RECT& destinationRect,
                    const DoubleRect& sourceQuad, CProgressTracker* progress) noexcept(false);
int ResampleBilinear(CRasterImage& destination, CRasterImage& source, const RECT& destinationRect,
                     const DoubleRect& sourceQuad, CProgressTracker* progress) noexcept(false);
int ResampleBicubic(CRasterImage& destination, CRasterImage& source, const RECT& destinationRect,
                    const DoubleRect& sourceQuad, CProgressTracker* progress) noexcept(false);
int ResampleBoxAverage(CRasterImage& destination, CRasterImage& source, const RECT& destinationRect,
                       const DoubleRect& sourceQuad, CProgressTracker* progress) noexcept(false);
int ResampleSampledAverage(CRasterImage& destination, CRasterImage& source, const RECT& destinationRect,
                           const DoubleRect& sourceQuad, int sampleLimit, CProgressTracker* progress) noexcept(false);

// n records of *stride ints each: first source index (relative to `origin`), tap count,
// then the tap weights, which sum to at least `total`. Null for n < 1, a step that is
// not positive and finite, or when memory runs out.
std::unique_ptr<int[]> BuildBoxWeights(int* stride, int n, double a, double b, double origin, int total);

// acc[k] += weight x bytes[k] for k < count. The 32-bit form serves the box averages
// whose largest weighted sum fits in 32 bits (the usual reductions); its vector form
// takes weights below 65536.
void AccumulateWeightedRow(int64_t* acc, int count, const BYTE* bytes, int weight);
void AccumulateWeightedRow32(uint32_t* acc, int count, const BYTE* bytes, uint32_t weight);
// acc[k] += the sum over t < n of weights[t] x rows[t][k]: AccumulateWeightedRow32 of
// every row, with the rows added in one pass.
void AccumulateWeightedRows32(uint32_t* acc, int count, const BYTE* const* rows, const uint32_t* weights, int n);

// One output row of one channel: out[i] = (sum over rows r and taps k of
// W[fy][fx[i]][r][k] x planes[r][x[i] + k] + 8192) >> 14.
void BicubicChannelRow(int16_t* out, const int16_t* const planes[4], const int* x, const uint16_t* fx, int fy,
                       int count);
