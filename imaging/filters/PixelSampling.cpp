/*
 * Holds the row functions that read a picture at 24.8 positions, and the table that picks them by
 * interpolation and format. Bilinear and bicubic work in two stages: the first gathers the
 * neighbours of each position into a sample buffer, applying the edge mode, and the second blends
 * them with weights looked up from the position's fraction. Nearest sampling needs a second stage
 * only to pack 1- and 4-bit indices. The buffer layout is a private agreement between the two
 * stages of a pair, so they must be changed together. The weight tables are built once, on first
 * use, and only read afterwards.
 */
#include "imaging/filters/PixelSampling.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "imaging/core/ConversionTables.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/filters/AffineMatrix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Where this stays undefined the #if tests below read it as 0, and the scalar blend alone is
// built.
#define GK_SAMPLING_SSE2 1
#endif

namespace {

// The fold in 64 bits, so neighbours of extreme positions (x + 512) cannot overflow.
int64_t Fold(int64_t a, int64_t extent, int mode) {
  // Guards the modulo below against a zero extent.
  if (extent <= 0) return a;
  switch (mode) {
    case kSampleWrap: {
      // The remainder takes the sign of a, so negative values need one extent added: with an
      // extent of 2560, -300 becomes 2260.
      const int64_t r = a % extent;
      return r < 0 ? r + extent : r;  // -extent maps to 0, never to extent
    }
    case kSampleClamp: return a < 0 ? 0 : a > extent - 1 ? extent - 1 : a;
    case kSampleMirror: {
      // Reflects about the first and last value without repeating them. With an extent of 5 (m =
      // 4), 5 becomes 3 and -1 becomes 1. An extent of 1 would make the modulo divide by zero,
      // hence the early return.
      const int64_t m = extent - 1;
      if (m == 0) return 0;
      return m - std::llabs(std::llabs(a) % (2 * m) - m);
    }
    default: return a;
  }
}

// Converting a double outside the int32 range is undefined in C++, so the limits are tested first.
// NaN, the one value unequal to itself, becomes 0.
int32_t Saturate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t Round(double v) { return Saturate(std::nearbyint(v)); }

// Takes 64-bit coordinates, because neighbours of saturated positions are compared before any
// narrowing.
bool Inside(const PixelDescriptor& s, int64_t px, int64_t py) {
  return s.bits != nullptr && px >= 0 && py >= 0 && px < s.width && py < s.height;
}

// For formats of whole bytes only; the caller has already tested Inside.
const BYTE* PixelAt(const PixelDescriptor& s, int64_t px, int64_t py, int bytes) {
  return s.bits + py * s.stride + px * bytes;
}

// One pixel of N bytes, or the background pixel's low N bytes outside the source.
template <int N>
void Fetch(BYTE* out, const PixelDescriptor& s, int64_t px, int64_t py, DWORD background) {
  if (Inside(s, px, py)) {
    std::memcpy(out, PixelAt(s, px, py, N), N);
  } else {
    // The background pixel is stored low byte first, so for a 32-bit pixel this writes blue,
    // green, red, alpha.
    for (int k = 0; k < N; ++k) out[k] = static_cast<BYTE>(background >> (8 * k));
  }
}

// The index of a 1-, 4- or 8-bit pixel, or the background's index outside.
int FetchIndex(const PixelDescriptor& s, int64_t px, int64_t py, DWORD background) {
  // In indexed formats the low byte of the background pixel is the palette index.
  if (!Inside(s, px, py)) return static_cast<int>(background & 0xFF);
  const BYTE* row = s.bits + py * s.stride;
  switch (s.format) {
    // The leftmost pixel is the top bit: pixel 10 sits in byte 1 and is shifted down by 7 - 2 = 5.
    case PF_INDEX1: return (row[px >> 3] >> (7 - (px & 7))) & 1;
    // Even pixels are in the high half of the byte, odd ones in the low half.
    case PF_INDEX4: return (px & 1) == 0 ? row[px >> 1] >> 4 : row[px >> 1] & 0x0F;
    default: return row[px];
  }
}

// The palette colour as blue, green, red, 255.
void FetchPaletteColor(BYTE* out, const PixelDescriptor& s, const SamplingPalette* palette, int64_t px, int64_t py,
                       DWORD background) {
  const int index = FetchIndex(s, px, py, background);
  // An index past the palette's end, or a missing palette, reads as black instead of running
  // beyond the colours.
  if (palette != nullptr && palette->colors != nullptr && index < palette->count) {
    const RGBQUAD& c = palette->colors[index];
    out[0] = c.rgbBlue;
    out[1] = c.rgbGreen;
    out[2] = c.rgbRed;
  } else {
    out[0] = out[1] = out[2] = 0;
  }
  out[3] = 255;
}

// The source pixel column or row a nearest sample reads: x >> 8 inside, else x / 256.
int64_t NearestCell(int32_t a, int runClass) { return runClass == kRunInside ? (a >> 8) : (a / 256); }

// Neighbour pixel coordinates of a position: `taps` cells from `first` (-1 or 0) on.
// Positions needing the edge are folded (modes 0, 1, 3) coordinate by coordinate.
template <int Taps>
void Neighbours(int64_t out[Taps], int32_t a, int64_t size, int first, bool edge, int mode) {
  // Each neighbour is folded as a full 24.8 coordinate and only then cut to a pixel. In a picture
  // 10 wide, x = 9.5 is 2432 and its right neighbour 2688: wrapping gives 128, column 0, and
  // clamping gives 2559, column 9. In background mode the cell stays outside, and the fetch
  // supplies the background there.
  for (int t = 0; t < Taps; ++t) {
    int64_t c = int64_t{a} + int64_t{256} * (first + t);
    if (edge && mode != kSampleBackground) c = Fold(c, size * 256, mode);
    out[t] = c >> 8;
  }
}

// `before` and `after` are the kernel's reach in 1/256 pixel. One answer serves both axes, which
// is harmless because folding leaves a coordinate already in range unchanged. The sum is widened
// to 64 bits so that positions near the int32 limit do not overflow.
bool NeedsEdge(const SamplePosition& p, const PixelDescriptor& s, int runClass, int before, int after) {
  if (runClass == kRunInside) return false;
  const int64_t w = int64_t{s.width} * 256, h = int64_t{s.height} * 256;
  return p.x < before || p.x + int64_t{after} >= w || p.y < before || p.y + int64_t{after} >= h;
}

// The two columns and rows a bilinear sample reads.
void BilinearNeighbours(int64_t xs[2], int64_t ys[2], const SamplePosition& p, const PixelDescriptor& s, int runClass,
                        int mode) {
  // The kernel reaches one pixel to the right and down and none to the left or up.
  const bool edge = NeedsEdge(p, s, runClass, 0, 256);
  Neighbours<2>(xs, p.x, s.width, 0, edge, mode);
  Neighbours<2>(ys, p.y, s.height, 0, edge, mode);
}

// Writes index value `v` as packed pixel i of a 1- or 4-bit row.
void PutPacked(BYTE* row, int i, int bits, int v) {
  // Changes just the bits of pixel i and keeps its neighbours in the byte, so pixels can be
  // written one at a time. For 1 bit, pixel 10 has mask 0x20 in byte 1.
  if (bits == 1) {
    const BYTE mask = static_cast<BYTE>(0x80 >> (i & 7));
    BYTE& b = row[i >> 3];
    b = static_cast<BYTE>((v & 1) != 0 ? (b | mask) : (b & ~mask));
  } else {
    BYTE& b = row[i >> 1];
    const BYTE n = static_cast<BYTE>(v & 0x0F);
    b = static_cast<BYTE>((i & 1) == 0 ? ((b & 0x0F) | (n << 4)) : ((b & 0xF0) | n));
  }
}

// Writes finished pixels of N bytes, so these formats need no second stage.
template <int N>
void SampleNearest(void* out, const PixelDescriptor& s, const SamplePosition* positions, int count, int runClass,
                   DWORD background) {
  BYTE* d = static_cast<BYTE*>(out);
  for (int i = 0; i < count; ++i, d += N)
    Fetch<N>(d, s, NearestCell(positions[i].x, runClass), NearestCell(positions[i].y, runClass), background);
}

// Stores one byte per index whatever the packing of the source; PackBits or PackNibbles puts them
// together afterwards.
void SampleNearestIndex(void* out, const PixelDescriptor& s, const SamplePosition* positions, int count, int runClass,
                        DWORD background) {
  BYTE* d = static_cast<BYTE*>(out);
  for (int i = 0; i < count; ++i)
    d[i] = static_cast<BYTE>(
        FetchIndex(s, NearestCell(positions[i].x, runClass), NearestCell(positions[i].y, runClass), background));
}

// Leaves 4 * N bytes per position in the order top left, top right, bottom left, bottom right,
// which is the order of the weights in BilinearWeights.
template <int N>
void GatherBilinear(void* out, const PixelDescriptor& s, const SamplePosition* positions, int count, int runClass,
                    int mode, DWORD background) {
  BYTE* d = static_cast<BYTE*>(out);
  int64_t xs[2], ys[2];
  for (int i = 0; i < count; ++i) {
    BilinearNeighbours(xs, ys, positions[i], s, runClass, mode);
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k, d += N) Fetch<N>(d, s, xs[k], ys[j], background);
  }
}

// Reads the layout GatherBilinear leaves and blends channel by channel.
template <int N>
void BlendBilinear(BYTE* destination, const void* samples, const SamplePosition* positions, int count) {
  const BilinearWeights* table = GetBilinearWeightTable();
  const BYTE* p = static_cast<const BYTE*>(samples);
  for (int i = 0; i < count; ++i, p += 4 * N, destination += N) {
    // The 8-bit fraction is cut to its top 5 bits to index the 32 x 32 table: x = 3.5 has fraction
    // 128, so fx = 16.
    const int fx = (positions[i].x >> 3) & 31, fy = (positions[i].y >> 3) & 31;
    const uint16_t* w = table[fy * 32 + fx].w;
    for (int k = 0; k < N; ++k)
      destination[k] = static_cast<BYTE>(
          (w[0] * p[k] + w[1] * p[N + k] + w[2] * p[2 * N + k] + w[3] * p[3 * N + k] + 128) >> 8);
  }
}

// Leaves 16 values of 16 bits for each channel in turn, not pixel by pixel, so that the blend of
// one channel is a single product of 16 consecutive values with 16 weights.
template <int N>
void GatherBicubic(void* out, const PixelDescriptor& s, const SamplePosition* positions, int count, int runClass,
                   int mode, DWORD background) {
  int16_t* d = static_cast<int16_t*>(out);
  for (int i = 0; i < count; ++i, d += 16 * N) {
    // The kernel reaches one pixel back and two forward.
    const bool edge = NeedsEdge(positions[i], s, runClass, 256, 512);
    int64_t xs[4], ys[4];
    Neighbours<4>(xs, positions[i].x, s.width, -1, edge, mode);
    Neighbours<4>(ys, positions[i].y, s.height, -1, edge, mode);
    for (int j = 0; j < 4; ++j)
      for (int t = 0; t < 4; ++t) {
        BYTE px[N];
        Fetch<N>(px, s, xs[t], ys[j], background);
        // Channel first, then row, then column, matching the j * 4 + i order of the weight table.
        for (int k = 0; k < N; ++k) d[k * 16 + j * 4 + t] = px[k];
      }
  }
}

// The weights add up to 16384, so 8192 rounds the 14-bit shift. The outer weights are negative and
// the sum can overshoot next to sharp edges, hence the clamp to 0 to 255.
BYTE BicubicByte(const int16_t* w, const int16_t* v) {
  int32_t sum = 0;
  for (int k = 0; k < 16; ++k) sum += int32_t{w[k]} * v[k];
  const int32_t r = (sum + 8192) >> 14;
  return static_cast<BYTE>(r < 0 ? 0 : r > 255 ? 255 : r);
}

#if GK_SAMPLING_SSE2
// Gives the same result as BicubicByte. madd multiplies eight pairs and adds neighbouring products
// into four 32-bit sums; the unaligned loads are needed because neither the table nor the sample
// buffer promises 16-byte alignment.
BYTE BicubicByteSse2(const int16_t* w, const int16_t* v) {
  const __m128i lo = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
  const __m128i hi = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8)));
  __m128i sum = _mm_add_epi32(lo, hi);
  // The two shuffles fold the four partial sums into the lowest lane, first by halves, then by
  // neighbours.
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  const int32_t r = (_mm_cvtsi128_si32(sum) + 8192) >> 14;
  return static_cast<BYTE>(r < 0 ? 0 : r > 255 ? 255 : r);
}
#endif

}  // namespace

// Narrowing back is lossless: a folded value lies within 0 to extent - 1, and otherwise a comes
// back unchanged.
int32_t FoldCoordinate(int32_t a, int32_t extent, int mode) { return static_cast<int32_t>(Fold(a, extent, mode)); }

// Folds in place. Other modes, background among them, leave the positions as they are, so that the
// fetch can still tell which lie outside.
void FoldPositions(SamplePosition* positions, int count, int width, int height, int mode) {
  if (positions == nullptr || width <= 0 || height <= 0) return;
  if (mode != kSampleWrap && mode != kSampleClamp && mode != kSampleMirror) return;
  // The extent is in 24.8 like the positions. Being a multiple of 256, it leaves the fraction
  // unchanged when wrapping, so blending weights stay right.
  const int64_t w = int64_t{width} * 256, h = int64_t{height} * 256;
  for (int i = 0; i < count; ++i) {
    positions[i].x = static_cast<int32_t>(Fold(positions[i].x, w, mode));
    positions[i].y = static_cast<int32_t>(Fold(positions[i].y, h, mode));
  }
}

// Maps destination pixels (x + i, y) to picture positions in 24.8, scaling by 256 before rounding
// so that the fraction survives.
void TransformRowCoordinates(SamplePosition* out, int count, int x, int y, const double* m) {
  if (out == nullptr || count <= 0) return;
  // A null matrix has to take this branch, since the code after it reads the elements.
  if (IsIdentityMatrix(m)) {
    for (int i = 0; i < count; ++i) {
      out[i].x = Saturate((static_cast<double>(x) + i) * 256.0);
      out[i].y = Saturate(static_cast<double>(y) * 256.0);
    }
    return;
  }
  // The first position is computed in full and the rest by adding a constant step. With a
  // horizontal scale of 2 and an offset of 0.5, x = 3 starts at 6.5 * 256 = 1664 and moves on by
  // 512 per pixel.
  double u = (m[0] * x + m[1] * y + m[2]) * 256.0;
  double v = (m[3] * x + m[4] * y + m[5]) * 256.0;
  const double du = m[0] * 256.0, dv = m[3] * 256.0;
  if (IsAffineMatrix(m)) {
    for (int i = 0; i < count; ++i, u += du, v += dv) out[i] = {Round(u), Round(v)};
    return;
  }
  // With perspective, u, v and w each still change linearly along the row, but the division is
  // needed per pixel. w is not scaled by 256, so u / w comes out in 24.8. A w of zero gives
  // infinity or NaN, which Saturate turns into a limit or 0.
  double w = m[6] * x + m[7] * y + m[8];
  for (int i = 0; i < count; ++i, u += du, v += dv, w += m[6]) out[i] = {Round(u / w), Round(v / w)};
}

// call_once makes the first use from several threads build the table a single time.
const BilinearWeights* GetBilinearWeightTable() {
  static std::array<BilinearWeights, 32 * 32> table;
  static std::once_flag built;
  std::call_once(built, [] {
    for (int fy = 0; fy < 32; ++fy)
      for (int fx = 0; fx < 32; ++fx) {
        // Three weights are cut to whole numbers and the fourth takes what is left of 256, so a
        // flat area keeps its exact value. For fx = fy = 1 they are 240, 7, 7 and 2. At fx = fy =
        // 0 the first is 256, which is why the weights are wider than a byte.
        const int w00 = (32 - fx) * (32 - fy) / 4, w10 = fx * (32 - fy) / 4, w01 = fy * (32 - fx) / 4;
        table[fy * 32 + fx] = {{static_cast<uint16_t>(w00), static_cast<uint16_t>(w10), static_cast<uint16_t>(w01),
                                static_cast<uint16_t>(256 - w00 - w10 - w01)}};
      }
  });
  return table.data();
}

const BicubicWeights* GetBicubicWeightTable() {
  static std::array<BicubicWeights, 32 * 32> table;
  static std::once_flag built;
  std::call_once(built, [] {
    // Weights of the four taps at offsets -1, 0, 1 and 2 for a fraction t. They add up to 1: t =
    // 0.5 gives -0.125, 0.625, 0.625, -0.125, and t = 0 gives 0, 1, 0, 0, so a whole position
    // returns its pixel unchanged.
    const auto taps = [](double t, double w[4]) {
      w[0] = -t + 2 * t * t - t * t * t;
      w[1] = 1 - 2 * t * t + t * t * t;
      w[2] = t + t * t - t * t * t;
      w[3] = -t * t + t * t * t;
    };
    for (int fy = 0; fy < 32; ++fy)
      for (int fx = 0; fx < 32; ++fx) {
        double wx[4], wy[4];
        taps(fx / 32.0, wx);
        taps(fy / 32.0, wy);
        BicubicWeights& e = table[fy * 32 + fx];
        int sum = 0;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            e.w[j * 4 + i] = static_cast<int16_t>(std::trunc(16384.0 * wy[j] * wx[i]));
            sum += e.w[j * 4 + i];
          }
        // Truncation leaves the sum off 16384. The difference goes to entry 5 (row 1, column 1),
        // the pixel under the position, so that flat areas keep their value.
        e.w[5] = static_cast<int16_t>(e.w[5] + 16384 - sum);
      }
  });
  return table.data();
}

// ---- row functions --------------------------------------------------------------------

// Every row function of a stage takes the same arguments; not every one reads all.
#define GK_FIRST_STAGE_ARGS                                                                        \
  void *out, const PixelDescriptor &s, [[maybe_unused]] const SamplingPalette *palette,              \
      const SamplePosition *positions, int count, [[maybe_unused]] int channels, int runClass,       \
      [[maybe_unused]] int mode, DWORD background
// Both lists have to match the SampleFirstStage and SampleSecondStage pointer types, because
// GetSamplingFunctions hands these functions out through them.
#define GK_SECOND_STAGE_ARGS                                                                       \
  BYTE *destination, const void *samples, [[maybe_unused]] const PixelDescriptor &s,                 \
      [[maybe_unused]] const SamplingPalette *palette, [[maybe_unused]] int channels,                \
      [[maybe_unused]] const SamplePosition *positions, int count

void SampleNearest1(GK_FIRST_STAGE_ARGS) { SampleNearest<1>(out, s, positions, count, runClass, background); }
void SampleNearest2(GK_FIRST_STAGE_ARGS) { SampleNearest<2>(out, s, positions, count, runClass, background); }
void SampleNearest3(GK_FIRST_STAGE_ARGS) { SampleNearest<3>(out, s, positions, count, runClass, background); }
void SampleNearest4(GK_FIRST_STAGE_ARGS) { SampleNearest<4>(out, s, positions, count, runClass, background); }
// Bits and nibbles share one reader, since FetchIndex unpacks by the format in the descriptor;
// only their second stages differ.
void SampleNearestBits(GK_FIRST_STAGE_ARGS) { SampleNearestIndex(out, s, positions, count, runClass, background); }
void SampleNearestNibbles(GK_FIRST_STAGE_ARGS) {
  SampleNearestIndex(out, s, positions, count, runClass, background);
}

// Sets pixels one by one, so bits beyond `count` in the last byte keep what the destination held.
void PackBits(GK_SECOND_STAGE_ARGS) {
  const BYTE* p = static_cast<const BYTE*>(samples);
  for (int i = 0; i < count; ++i) PutPacked(destination, i, 1, p[i]);
}

void PackNibbles(GK_SECOND_STAGE_ARGS) {
  const BYTE* p = static_cast<const BYTE*>(samples);
  for (int i = 0; i < count; ++i) PutPacked(destination, i, 4, p[i]);
}

void GatherBilinear1(GK_FIRST_STAGE_ARGS) { GatherBilinear<1>(out, s, positions, count, runClass, mode, background); }
void GatherBilinear2(GK_FIRST_STAGE_ARGS) { GatherBilinear<2>(out, s, positions, count, runClass, mode, background); }
void GatherBilinear3(GK_FIRST_STAGE_ARGS) { GatherBilinear<3>(out, s, positions, count, runClass, mode, background); }
void GatherBilinear4(GK_FIRST_STAGE_ARGS) { GatherBilinear<4>(out, s, positions, count, runClass, mode, background); }
void BlendBilinear1(GK_SECOND_STAGE_ARGS) { BlendBilinear<1>(destination, samples, positions, count); }
void BlendBilinear2(GK_SECOND_STAGE_ARGS) { BlendBilinear<2>(destination, samples, positions, count); }
void BlendBilinear3(GK_SECOND_STAGE_ARGS) { BlendBilinear<3>(destination, samples, positions, count); }
void BlendBilinear4(GK_SECOND_STAGE_ARGS) { BlendBilinear<4>(destination, samples, positions, count); }

// Gathers colours instead of indices, because the average of two index numbers says nothing about
// the colour between them. Each position takes 4 neighbours of 4 bytes, 16 in all.
void GatherBilinearIndexed(GK_FIRST_STAGE_ARGS) {
  BYTE* d = static_cast<BYTE*>(out);
  int64_t xs[2], ys[2];
  for (int i = 0; i < count; ++i) {
    BilinearNeighbours(xs, ys, positions[i], s, runClass, mode);
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k, d += 4) FetchPaletteColor(d, s, palette, xs[k], ys[j], background);
  }
}

// Blends the colours and looks up the nearest palette entry, so the row stays in the picture's
// indexed format.
void BlendBilinearIndexed(GK_SECOND_STAGE_ARGS) {
  const BilinearWeights* table = GetBilinearWeightTable();
  const BYTE* p = static_cast<const BYTE*>(samples);
  const RGBQUAD* colors = palette != nullptr ? palette->colors : nullptr;
  const int entries = palette != nullptr ? palette->count : 0;
  for (int i = 0; i < count; ++i, p += 16) {
    const int fx = (positions[i].x >> 3) & 31, fy = (positions[i].y >> 3) & 31;
    const uint16_t* w = table[fy * 32 + fx].w;
    int c[3];
    // Only blue, green and red are blended; the fourth byte of each sample is constant and
    // skipped.
    for (int k = 0; k < 3; ++k) c[k] = (w[0] * p[k] + w[1] * p[4 + k] + w[2] * p[8 + k] + w[3] * p[12 + k] + 128) >> 8;
    // The samples are in blue, green, red order, while the search takes red first. Without a
    // usable entry it can answer below zero, and index 0 is written.
    int index = FindNearestPaletteIndex(c[2], c[1], c[0], colors, entries);
    if (index < 0) index = 0;
    if (s.format == PF_INDEX1 || s.format == PF_INDEX4)
      PutPacked(destination, i, s.format == PF_INDEX1 ? 1 : 4, index);
    else
      destination[i] = static_cast<BYTE>(index);
  }
}

void GatherBicubic1(GK_FIRST_STAGE_ARGS) { GatherBicubic<1>(out, s, positions, count, runClass, mode, background); }
void GatherBicubic2(GK_FIRST_STAGE_ARGS) { GatherBicubic<2>(out, s, positions, count, runClass, mode, background); }
void GatherBicubic3(GK_FIRST_STAGE_ARGS) { GatherBicubic<3>(out, s, positions, count, runClass, mode, background); }
void GatherBicubic4(GK_FIRST_STAGE_ARGS) { GatherBicubic<4>(out, s, positions, count, runClass, mode, background); }

// `channels` must equal the N of the gathering function, because v moves on by 16 values per
// channel; a mismatch would shift every later pixel.
void BlendBicubic(GK_SECOND_STAGE_ARGS) {
  const BicubicWeights* table = GetBicubicWeightTable();
  const int16_t* v = static_cast<const int16_t*>(samples);
  BYTE (*byteOf)(const int16_t*, const int16_t*) = BicubicByte;
#if GK_SAMPLING_SSE2
  // Chosen once per row; both versions produce the same bytes.
  if (IsMmxAvailable()) byteOf = BicubicByteSse2;
#endif
  for (int i = 0; i < count; ++i) {
    const int fx = (positions[i].x >> 3) & 31, fy = (positions[i].y >> 3) & 31;
    const int16_t* w = table[fy * 32 + fx].w;
    for (int k = 0; k < channels; ++k, v += 16) *destination++ = byteOf(w, v);
  }
}

#undef GK_FIRST_STAGE_ARGS
#undef GK_SECOND_STAGE_ARGS

// Both outputs are written even when nothing fits, as null with a false result. A null second
// stage beside a valid first one means that the first writes the destination itself.
bool GetSamplingFunctions(int interpolation, int format, SampleFirstStage* first, SampleSecondStage* second) {
  SampleFirstStage f = nullptr;
  SampleSecondStage g = nullptr;
  switch (interpolation) {
    case 0:
      switch (format) {
        case PF_GREY8: case PF_INDEX8: f = SampleNearest1; break;
        case PF_GREY_ALPHA: case PF_INDEX_ALPHA: f = SampleNearest2; break;
        case PF_RGB24: f = SampleNearest3; break;
        case PF_ARGB32: case PF_PARGB32: f = SampleNearest4; break;
        case PF_INDEX1: f = SampleNearestBits, g = PackBits; break;
        case PF_INDEX4: f = SampleNearestNibbles, g = PackNibbles; break;
        default: break;
      }
      break;
    case 1:
      switch (format) {
        case PF_GREY8: f = GatherBilinear1, g = BlendBilinear1; break;
        case PF_GREY_ALPHA: f = GatherBilinear2, g = BlendBilinear2; break;
        case PF_RGB24: f = GatherBilinear3, g = BlendBilinear3; break;
        case PF_ARGB32: case PF_PARGB32: f = GatherBilinear4, g = BlendBilinear4; break;
        // One pair serves the three index widths, since reading and packing both branch on the
        // format.
        case PF_INDEX1: case PF_INDEX4: case PF_INDEX8: f = GatherBilinearIndexed, g = BlendBilinearIndexed; break;
        default: break;
      }
      break;
    case 2:
      switch (format) {
        case PF_GREY8: f = GatherBicubic1; break;
        case PF_GREY_ALPHA: f = GatherBicubic2; break;
        case PF_RGB24: f = GatherBicubic3; break;
        case PF_ARGB32: case PF_PARGB32: f = GatherBicubic4; break;
        default: break;
      }
      // One blend serves the four gatherers, as it takes the channel count at run time. Indexed
      // formats reach here with f still null and so get no pair.
      if (f != nullptr) g = BlendBicubic;
      break;
    default: break;
  }
  if (first != nullptr) *first = f;
  if (second != nullptr) *second = g;
  return f != nullptr;
}
