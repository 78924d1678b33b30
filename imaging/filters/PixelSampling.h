// Reading a picture at fixed-point positions: the edge modes, the 24.8 positions of a
// transformed row, the bilinear and bicubic weight tables, and the per-format row
// functions behind the image sampler.
//
// Positions are 24.8 fixed point: pixel column x >> 8, fraction x & 255; position 0 is
// the left (top) edge of pixel 0. Sampler edge modes (not the row window's numbering):
//   0 wrap        a is brought into [0, D) by adding or removing whole multiples of D
//   1 clamp       a is limited to 0 .. D - 1
//   2 background  no coordinate: the background pixel stands in for anything outside
//   3 mirror      with M = D - 1: M - |(|a| rem 2M) - M|, a triangle wave over 0 .. M
// where D is width x 256 (or height x 256).
//
// The row functions come in one stage (nearest of the byte formats) or two: a first
// stage writes each position's kernel samples into a buffer (kSampleBytesPerPixel per
// pixel of footprint), a second combines them into the destination row. Combinations
// without functions: bilinear of format 8, bicubic of formats 5 to 8.
//
// A run class of 2 claims that every position and neighbour lies inside the source;
// the functions then skip edge folding, but still never read outside: a neighbour
// outside reads as the background pixel whatever the class.
//
// Tables are built on first use and kept; BlendBicubic has an SSE2 form, used when
// IsMmxAvailable, that gives the same bytes.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

// A 24.8 position.
struct SamplePosition {
  int32_t x;
  int32_t y;
};

// The source the row functions read: rows from `bits` (row 0, the top one) `stride`
// bytes apart, in pixel format `format`.
struct PixelDescriptor {
  int format = -1;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
  const BYTE* bits = nullptr;
};

// The colours of an indexed source; indices at or past `count` read as black.
struct SamplingPalette {
  const RGBQUAD* colors = nullptr;
  int count = 0;
};

// Sampler edge modes.
constexpr int kSampleWrap = 0;
constexpr int kSampleClamp = 1;
constexpr int kSampleBackground = 2;
constexpr int kSampleMirror = 3;

// Run classes.
constexpr int kRunOutside = 0;
constexpr int kRunCrossing = 1;
constexpr int kRunInside = 2;

// The widest kernel sample of one pixel of footprint (a 32-bit pixel as four 16-bit
// values); first stages write at most 16 x this many bytes per position.
constexpr int kSampleBytesPerPixel = 8;

// One coordinate in 24.8 brought inside [0, extent) by an edge mode (extent = size x
// 256 > 0). Mode 2 and unknown modes give the coordinate unchanged.
int32_t FoldCoordinate(int32_t a, int32_t extent, int mode);
// Both coordinates of each position, for modes 0, 1 and 3 (others change nothing).
void FoldPositions(SamplePosition* positions, int count, int width, int height, int mode);

// Positions of `count` destination pixels (x + i, y) mapped by a 3 x 3 matrix stored row
// by row (null: the identity); rounded to nearest, ties to even, saturated to 32 bits.
void TransformRowCoordinates(SamplePosition* out, int count, int x, int y, const double* matrix);

// [fy][fx] with fx, fy in 32nds: weights w00, w10, w01, w11 summing to 256.
struct BilinearWeights {
  uint16_t w[4];
};
const BilinearWeights* GetBilinearWeightTable();  // 32 x 32 entries
// [fy][fx]: 16 weights for rows y-1..y+2, columns x-1..x+2, row by row, summing to 16384.
struct BicubicWeights {
  int16_t w[16];
};
const BicubicWeights* GetBicubicWeightTable();  // 32 x 32 entries

using SampleFirstStage = void (*)(void* out, const PixelDescriptor& source, const SamplingPalette* palette,
                                  const SamplePosition* positions, int count, int channels, int runClass,
                                  int edgeMode, DWORD background);
using SampleSecondStage = void (*)(BYTE* destination, const void* samples, const PixelDescriptor& source,
                                   const SamplingPalette* palette, int channels, const SamplePosition* positions,
                                   int count);

// Nearest: one pixel per position (the byte formats write the destination directly;
// the packed formats write one index byte per pixel for PackBits / PackNibbles).
void SampleNearest1(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
void SampleNearest2(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
void SampleNearest3(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
void SampleNearest4(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
void SampleNearestBits(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int,
                       int, DWORD);
void SampleNearestNibbles(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int,
                          int, int, DWORD);
// The first pixel goes to the most significant bits of the destination's first byte.
void PackBits(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int, const SamplePosition*, int);
void PackNibbles(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int, const SamplePosition*, int);

void GatherBilinear1(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                     DWORD);
void GatherBilinear2(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                     DWORD);
void GatherBilinear3(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                     DWORD);
void GatherBilinear4(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                     DWORD);
void BlendBilinear1(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int, const SamplePosition*,
                    int);
void BlendBilinear2(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int, const SamplePosition*,
                    int);
void BlendBilinear3(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int, const SamplePosition*,
                    int);
void BlendBilinear4(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int, const SamplePosition*,
                    int);
// Formats 5, 6 and 7: palette colours blended, written back as the nearest index.
void GatherBilinearIndexed(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int,
                           int, int, DWORD);
void BlendBilinearIndexed(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int,
                          const SamplePosition*, int);

void GatherBicubic1(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
void GatherBicubic2(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
void GatherBicubic3(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
void GatherBicubic4(void*, const PixelDescriptor&, const SamplingPalette*, const SamplePosition*, int, int, int, int,
                    DWORD);
// `channels` bytes per pixel.
void BlendBicubic(BYTE*, const void*, const PixelDescriptor&, const SamplingPalette*, int, const SamplePosition*, int);

// The stages for an interpolation (0 nearest, 1 bilinear, 2 bicubic) and a source
// format; false, with both null, for a combination without functions. `second` is null
// for the one-stage functions.
bool GetSamplingFunctions(int interpolation, int format, SampleFirstStage* first, SampleSecondStage* second);
