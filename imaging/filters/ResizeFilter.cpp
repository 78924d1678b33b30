/*
 * Resamples a rectangle of one picture into a rectangle of another by nearest pixel, bilinear,
 * bicubic, box average or sparse sampled average. The filter's Apply settles formats and
 * rectangles, picks a kernel and restores the formats at the end, also when a kernel throws. A
 * kernel first turns its rectangles into a common geometry, then builds its column tables once,
 * and then works one destination row at a time: ask for cancellation, take source rows, combine
 * them, write, give the rows back. The interpolating kernels and the box average work on
 * premultiplied colour for the alpha formats. Errors come back as ME_ codes, but a row that can't
 * be taken raises an exception.
 */
#include "imaging/filters/ResizeFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "imaging/core/ChannelRows.h"
#include "imaging/core/ConversionTables.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowBuffer.h"
#include "imaging/core/RowKernels.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/PixelSampling.h"
#include "platform/base/rect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Tolerance for rounding noise in source coordinates, in pixels. It is taken off or added before a
// floor, ceil or truncation, so that an edge computed as 10.0000000001 doesn't pull in pixel 10,
// and it is also the smallest source extent accepted.
constexpr double kEdge = 1e-6;

// Indices are not colours, so averaging or blending them means nothing; the callers use this test
// to keep such formats on the nearest kernel.
bool IsIndexedFormat(int format) { return format >= PF_INDEX1 && format <= PF_INDEX_ALPHA; }

// Whole bytes per pixel, 0 for the packed formats.
int BytesPerPixel(const CRasterImage& image) {
  // The kernels test the result with b < 1, so the 0 of a packed format turns it away before it
  // can be used as a byte step.
  const int bits = image.GetBitsPerPixel();
  return bits % 8 == 0 ? bits / 8 : 0;
}

// Reports a failed allocation as null instead of an exception, so the kernels can return
// ME_OUT_OF_MEMORY. The elements start at zero, and a count of 0 still gets one element.
template <typename T>
std::unique_ptr<T[]> TryAllocate(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]());
}

// The working values every kernel derives from its arguments.
struct ResizeGeometry {
  // Destination size in whole pixels.
  int dw = 0;
  int dh = 0;
  // Source size as asked for, with its fraction; the scale factors come from these and not from
  // the rounded sw and sh.
  double qw = 0.0;
  double qh = 0.0;
  // Smallest whole-pixel area covering the source rectangle after the edge tolerance. It bounds
  // which source columns are loaded, and sw and sh are its size.
  RECT s{0, 0, 0, 0};
  int sw = 0;
  int sh = 0;
};

// 101 for empty areas and for areas outside their pictures (a kernel would read or
// write past the rows otherwise). `interpolating` moves only the left and top edges
// inward, as the interpolating kernels address the right and bottom edge pixels.
int MakeGeometry(ResizeGeometry* g, const CRasterImage& destination, const CRasterImage& source, const RECT& d,
                 const DoubleRect& q, bool interpolating) {
  g->dw = d.right - d.left;
  g->dh = d.bottom - d.top;
  g->qw = q.right - q.left;
  g->qh = q.bottom - q.top;
  // The negated comparisons also turn away NaN, which would pass a plain "less than" test.
  if (g->dw <= 0 || g->dh <= 0 || !(g->qw >= kEdge) || !(g->qh >= kEdge)) return ME_BAD_ARGUMENT;
  if (source.GetWidth() <= 0 || source.GetHeight() <= 0) return ME_BAD_ARGUMENT;
  if (d.left < 0 || d.top < 0 || d.right > destination.GetWidth() || d.bottom > destination.GetHeight())
    return ME_BAD_ARGUMENT;
  // The tolerance goes onto a copy, so the caller keeps using the exact q for its positions. A
  // left edge of 2.9999999 becomes 3.0000009 and rounds down to column 3 instead of 2.
  DoubleRect inner = q;
  if (interpolating) {
    inner.left += kEdge;
    inner.top += kEdge;
  } else {
    InflateDoubleRect(&inner, -kEdge, -kEdge);
  }
  RoundRectOutward(&g->s, &inner);
  // Checked after the rounding, so a box kernel with right edge 10.0000005 on a picture 10 wide
  // still passes: it shrinks to 9.9999995 and rounds up to 10.
  if (g->s.left < 0 || g->s.top < 0 || g->s.right > source.GetWidth() || g->s.bottom > source.GetHeight() ||
      g->s.right <= g->s.left || g->s.bottom <= g->s.top)
    return ME_BAD_ARGUMENT;
  g->sw = g->s.right - g->s.left;
  g->sh = g->s.bottom - g->s.top;
  return ME_SUCCESS;
}

bool UsesAlphaConverters(int format) { return format == PF_GREY_ALPHA || format == PF_ARGB32; }

// Rows of one picture: straight from the picture, or (for the alpha formats) through a
// scanline cache that premultiplies what it loads and un-premultiplies what it stores.
// Every row still held is handed back when the object goes.
class RowPort {
 public:
  // A constructor can't return a code, so trouble is kept in m_failed and the kernels ask Failed
  // before the first Take. Without premultiplication, or for a format without colour and alpha
  // together, no cache is made and rows come straight from the picture.
  RowPort(CRasterImage& image, bool premultiplied, bool writing, int slots) : m_image(image) {
    if (!premultiplied || !UsesAlphaConverters(image.GetPixelFormat())) return;
    const int format = image.GetPixelFormat();
    CRowConverter* load = writing ? nullptr : CreateAlphaRowConverter(format, false);
    CRowConverter* store = writing ? CreateAlphaRowConverter(format, true) : nullptr;
    // Just one converter is wanted, load for a source and store for a destination, so the other
    // one being null is no failure.
    if ((writing ? store : load) == nullptr) {
      delete load;
      delete store;
      m_failed = true;
      return;
    }
    m_cache.reset(new (std::nothrow) CScanlineCache(load, store));
    // No cache was made to take the converters over, so they are deleted here.
    if (m_cache == nullptr) {
      delete load;
      delete store;
      m_failed = true;
      return;
    }
    if (!m_cache->Attach(image, slots, image.GetWidth() * BytesPerPixel(image))) m_failed = true;
  }
  // Covers the early exits: cancellation, an error return or an exception in the middle of a row
  // still hands back what was taken.
  ~RowPort() { GiveAll(); }
  RowPort(const RowPort&) = delete;
  RowPort& operator=(const RowPort&) = delete;

  bool Failed() const { return m_failed; }

  // Pixels x .. x + count - 1 of row y; throws on failure.
  BYTE* Take(int y, int x, int count) {
    // Room is made before the row is acquired, so that push_back below can't throw. Otherwise an
    // acquired row could be missing from m_held and never be given back.
    m_held.reserve(m_held.size() + 1);
    BYTE* row = nullptr;
    if (m_cache != nullptr) {
      row = m_cache->AcquireRow(y, x, count);
      if (row == nullptr) throw CMException(ME_BAD_ARGUMENT);
    } else {
      m_image.AccessRow(&row, y, x, count).ThrowIfFailed();
    }
    // A row taken twice is listed twice and so given back twice; the bicubic kernel does this at
    // the top and bottom edges.
    m_held.push_back(y);
    return row;
  }
  // Ends the use of the pointers Take returned. For a destination this is also the step that
  // stores or commits what was written, so it must follow the last write to the row.
  void GiveAll() {
    for (int y : m_held) {
      if (m_cache != nullptr)
        m_cache->ReleaseRow(y);
      else
        m_image.CommitRow(y);
    }
    m_held.clear();
  }

 private:
  CRasterImage& m_image;
  std::unique_ptr<CScanlineCache> m_cache;
  std::vector<int> m_held;
  bool m_failed = false;
};

// Column positions of the interpolating kernels: index and fraction in 32nds.
int FixedPosition(double position) { return static_cast<int>(std::trunc(32.0 * position)); }

// Maps the first and last destination pixels onto the first and last source pixels: extent 10 onto
// 4 pixels gives 9 / 3 = 3, so positions 0, 3, 6 and 9. With a count of 1 the step is only
// multiplied by index 0, so its value has no effect.
double CornerStep(double extent, int count) { return count > 1 ? (extent - 1.0) / (count - 1) : extent; }

// ---- box average and sampled average rows -------------------------------------------

void AccumulatePlain(int64_t* acc, int count, const BYTE* bytes, int weight) {
  // The product is formed in 64 bits, so a large weight times 255 can't overflow an int.
  for (int k = 0; k < count; ++k) acc[k] += int64_t{weight} * bytes[k];
}

// Unsigned sums wrap silently. The caller must have shown that the final total fits, as
// ResampleBoxAverage does before choosing 32-bit accumulators.
void AccumulatePlain32(uint32_t* acc, int count, const BYTE* bytes, uint32_t weight) {
  for (int k = 0; k < count; ++k) acc[k] += weight * bytes[k];
}

// Source rows the box average holds at once: the most the alpha formats' scanline cache
// has slots for.
constexpr int kBoxRowsAtOnce = 4;

#if defined(__SSE2__)
// Adds four columns per pass and gives the same sums as AccumulatePlain, provided the weight isn't
// negative: the multiply reads it as unsigned.
void AccumulateVector(int64_t* acc, int count, const BYTE* bytes, int weight) {
  const __m128i w = _mm_set1_epi32(weight);
  const __m128i zero = _mm_setzero_si128();
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    int32_t four;
    // Copies exactly four bytes, so nothing past the loop bound is read and bytes needs no
    // alignment.
    std::memcpy(&four, bytes + k, 4);
    const __m128i b32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    // Lanes 0 and 2, then 1 and 3: unsigned 32 x 32 -> 64 products (both factors >= 0).
    const __m128i even = _mm_mul_epu32(b32, w);
    // The multiply only looks at lanes 0 and 2 of its inputs, so the shift first moves lanes 1 and
    // 3 down into those places.
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(b32, 32), w);
    __m128i a01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k));
    __m128i a23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k + 2));
    // Puts the products back in column order: the low halves are columns 0 and 1, the high halves
    // 2 and 3.
    a01 = _mm_add_epi64(a01, _mm_unpacklo_epi64(even, odd));
    a23 = _mm_add_epi64(a23, _mm_unpackhi_epi64(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + k), a01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + k + 2), a23);
  }
  // The last zero to three columns.
  AccumulatePlain(acc + k, count - k, bytes + k, weight);
}

// Up to kBoxRowsAtOnce rows in one pass, sixteen bytes at a time: 16-bit products
// (weights below 65536) whose low and high halves are joined into 32-bit lanes. The sums
// stay in registers across the rows, so the accumulator row is loaded and stored once
// rather than once per row.
void AccumulateRowsVector32(uint32_t* acc, int count, const BYTE* const* rows, const uint32_t* weights, int n) {
  __m128i w[kBoxRowsAtOnce];
  // The intrinsic takes a signed value, but only the bit pattern counts. A weight of 40000 is held
  // as -25536 and read as 40000 again by the unsigned high multiply below.
  for (int t = 0; t < n; ++t) w[t] = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(weights[t])));
  const __m128i zero = _mm_setzero_si128();
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    __m128i* a = reinterpret_cast<__m128i*>(acc + k);
    __m128i s0 = _mm_loadu_si128(a);
    __m128i s1 = _mm_loadu_si128(a + 1);
    __m128i s2 = _mm_loadu_si128(a + 2);
    __m128i s3 = _mm_loadu_si128(a + 3);
    for (int t = 0; t < n; ++t) {
      const __m128i b8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + k));
      const __m128i b0 = _mm_unpacklo_epi8(b8, zero);
      const __m128i b1 = _mm_unpackhi_epi8(b8, zero);
      const __m128i lo0 = _mm_mullo_epi16(b0, w[t]);
      const __m128i hi0 = _mm_mulhi_epu16(b0, w[t]);
      const __m128i lo1 = _mm_mullo_epi16(b1, w[t]);
      const __m128i hi1 = _mm_mulhi_epu16(b1, w[t]);
      // Joining low and high halves rebuilds the full product. For byte 200 and weight 40000 the
      // product 8000000 splits into high 122 and low 4608, and 122 x 65536 + 4608 is 8000000
      // again.
      s0 = _mm_add_epi32(s0, _mm_unpacklo_epi16(lo0, hi0));
      s1 = _mm_add_epi32(s1, _mm_unpackhi_epi16(lo0, hi0));
      s2 = _mm_add_epi32(s2, _mm_unpacklo_epi16(lo1, hi1));
      s3 = _mm_add_epi32(s3, _mm_unpackhi_epi16(lo1, hi1));
    }
    _mm_storeu_si128(a, s0);
    _mm_storeu_si128(a + 1, s1);
    _mm_storeu_si128(a + 2, s2);
    _mm_storeu_si128(a + 3, s3);
  }
  // The columns left after the last full sixteen, one source row after the other.
  for (int t = 0; t < n; ++t) AccumulatePlain32(acc + k, count - k, rows[t] + k, weights[t]);
}
#endif

// ---- bicubic channel rows ---------------------------------------------------------------

void BicubicRowPlain(int16_t* out, const int16_t* const planes[4], const int* x, const uint16_t* fx, int fy,
                     int count) {
  // Picks the 32 entries of the vertical fraction once, so that the loop only has to index by the
  // horizontal fraction. Both fractions must be 0 to 31.
  const BicubicWeights* table = GetBicubicWeightTable() + fy * 32;
  for (int i = 0; i < count; ++i) {
    const int16_t* w = table[fx[i]].w;
    // x[i] names the leftmost of four columns in the plane. ResampleBicubic's planes start one
    // column before the source area, so index x there is already the left neighbour of pixel x.
    int32_t sum = 0;
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) sum += int32_t{w[r * 4 + k]} * planes[r][x[i] + k];
    // The weights sum to 16384, so adding 8192 and shifting by 14 divides with rounding: a flat
    // area of 100 gives 1638400 + 8192, shifted down to 100. The result isn't limited to 0 to 255
    // here; that happens when the bytes are stored.
    out[i] = static_cast<int16_t>((sum + 8192) >> 14);
  }
}

#if defined(__SSE2__)
// Loads exactly four values, so the vector form reads no further into a plane than the plain one,
// and p needs no alignment.
__m128i LoadFour(const int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Handles four output pixels per pass: each one's sixteen products are reduced to four partial
// sums, and these are then totalled for all four pixels together.
void BicubicRowVector(int16_t* out, const int16_t* const planes[4], const int* x, const uint16_t* fx, int fy,
                      int count) {
  const BicubicWeights* table = GetBicubicWeightTable() + fy * 32;
  const __m128i round = _mm_set1_epi32(8192);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i sums[4];
    for (int n = 0; n < 4; ++n) {
      const int16_t* w = table[fx[i + n]].w;
      const int p = x[i + n];
      // Rows 0 and 1, then 2 and 3, side by side: four products per multiply-add.
      const __m128i v01 = _mm_unpacklo_epi64(LoadFour(planes[0] + p), LoadFour(planes[1] + p));
      const __m128i v23 = _mm_unpacklo_epi64(LoadFour(planes[2] + p), LoadFour(planes[3] + p));
      const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
      const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
      // Each multiply-add already sums neighbouring pairs into 32 bits, so the pixel's total is
      // now spread over the four lanes of sums[n].
      sums[n] = _mm_add_epi32(_mm_madd_epi16(v01, w01), _mm_madd_epi16(v23, w23));
    }
    // Transpose-and-add: lane n of the result is the total of sums[n].
    const __m128i t0 = _mm_unpacklo_epi32(sums[0], sums[1]);
    const __m128i t1 = _mm_unpackhi_epi32(sums[0], sums[1]);
    const __m128i t2 = _mm_unpacklo_epi32(sums[2], sums[3]);
    const __m128i t3 = _mm_unpackhi_epi32(sums[2], sums[3]);
    const __m128i s01 = _mm_add_epi32(t0, t1);
    const __m128i s23 = _mm_add_epi32(t2, t3);
    // After the two additions above, s01 holds half-totals of pixels 0 and 1 in its low half and
    // the other halves in its high half. Pairing it with s23 puts the four full totals into pixel
    // order.
    const __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
    const __m128i result = _mm_srai_epi32(_mm_add_epi32(total, round), 14);
    // Packing writes the four results twice; only the low copy is stored, so out is never written
    // past i + 3.
    const __m128i packed = _mm_packs_epi32(result, result);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
  }
  BicubicRowPlain(out + i, planes, x + i, fx + i, fy, count - i);
}
#endif

// The progress frame of every kernel: a tracker under the caller's, one unit per
// destination row, asked before each row.
class RowProgress {
 public:
  RowProgress(CProgressTracker* parent, int rows) : m_tracker(parent) { m_tracker.SetTotal(rows); }
  // The row number equals the count of rows already finished, since the question comes before the
  // row is worked on. A nonzero answer from the tracker means stop.
  bool Cancelled(int row) { return m_tracker.SetPosition(row) != 0; }

 private:
  CProgressTracker m_tracker;
};

// What one kernel run holds: its progress and the rows of both pictures, premultiplied
// for the alpha formats when the kernel interpolates.
struct KernelRows {
  // The destination gets one slot because the kernels hold a single destination row at a time.
  // sourceSlots must cover as many source rows as the kernel holds together whenever
  // premultiplication puts a cache in between.
  KernelRows(CRasterImage& destinationImage, CRasterImage& sourceImage, CProgressTracker* parent, int rowCount,
             bool premultiplied, int sourceSlots)
      : progress(parent, rowCount),
        source(sourceImage, premultiplied, false, sourceSlots),
        destination(destinationImage, premultiplied, true, 1) {}
  // Must be asked before the first Take.
  bool Failed() const { return source.Failed() || destination.Failed(); }

  // Members go in reverse order, so on every exit the destination row is given back first, then
  // the source rows, and the tracker ends last.
  RowProgress progress;
  RowPort source;
  RowPort destination;
};

// The same size in both directions: a plain (converting) copy.
int CopyShortcut(CRasterImage& destination, CRasterImage& source, const RECT& d, const RECT& s) {
  return ConvertImageRect(destination, &d, source, &s) ? ME_SUCCESS : ME_BAD_ARGUMENT;
}

// Sources one pixel wide or high have no neighbour for the interpolating kernels.
bool TooNarrowToInterpolate(const CRasterImage& source) { return source.GetWidth() < 2 || source.GetHeight() < 2; }

// The shared start of bilinear and bicubic: the geometry, the copy shortcut and the
// nearest kernel for sources too narrow to interpolate. True when *code is the result.
bool StartInterpolation(ResizeGeometry* g, CRasterImage& destination, CRasterImage& source, const RECT& d,
                               const DoubleRect& q, CProgressTracker* progress, int* code) noexcept(false) {
  *code = MakeGeometry(g, destination, source, d, q, true);
  // A refused geometry is a final result too, so the caller returns it as it stands.
  if (*code != 0) return true;
  // Compares with the rounded area, so fractions don't prevent the copy: a source from 0.3 to 9.9
  // rounds to 0 to 10 and is copied straight onto 10 pixels, if the heights agree as well.
  if (g->dw == g->sw && g->dh == g->sh) {
    *code = CopyShortcut(destination, source, d, g->s);
    return true;
  }
  if (TooNarrowToInterpolate(source)) {
    *code = ResampleNearest(destination, source, d, q, progress);
    return true;
  }
  return false;
}

// Column u (in 32nds) as an index from `origin` and a fraction; indices below 0 take
// the first column, indices from `limit` on take column `last` with fraction 31.
void InterpolationColumn(int u, int origin, int limit, int last, int* x, uint8_t* fx) {
  *x = u / 32 - origin;
  *fx = static_cast<uint8_t>(u & 31);
  // For a row 10 wide with limit 9 and last 8, u = 105 gives column 3 and fraction 9. u = 288 is
  // column 9, which has no right neighbour, so it becomes column 8 with fraction 31, that is 31/32
  // of the last pixel.
  if (*x < 0) {
    *x = 0;
    *fx = 0;
  } else if (*x >= limit) {
    *x = last;
    *fx = 31;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------

void AccumulateWeightedRow(int64_t* acc, int count, const BYTE* bytes, int weight) {
#if defined(__SSE2__)
  // Both forms give the same sums for weights of 0 and up, so the choice at run time affects speed
  // only.
  if (IsMmxAvailable()) {
    AccumulateVector(acc, count, bytes, weight);
    return;
  }
#endif
  AccumulatePlain(acc, count, bytes, weight);
}

// Works in groups of up to four rows: with n = 6, one group of four and one of two. Sums are added
// to what acc already holds, so the caller clears it first.
void AccumulateWeightedRows32(uint32_t* acc, int count, const BYTE* const* rows, const uint32_t* weights, int n) {
  for (int start = 0; start < n; start += kBoxRowsAtOnce) {
    const int group = std::min(kBoxRowsAtOnce, n - start);
#if defined(__SSE2__)
    // The vector form keeps 16 bits of a weight, so 65536 would count as 0. One such weight sends
    // its whole group to the plain loop, while other groups may still use the vector form.
    const bool small = std::all_of(weights + start, weights + start + group, [](uint32_t w) { return w < 65536; });
    if (small && IsMmxAvailable()) {
      AccumulateRowsVector32(acc, count, rows + start, weights + start, group);
      continue;
    }
#endif
    for (int t = start; t < start + group; ++t) AccumulatePlain32(acc, count, rows[t], weights[t]);
  }
}

void AccumulateWeightedRow32(uint32_t* acc, int count, const BYTE* bytes, uint32_t weight) {
  AccumulateWeightedRows32(acc, count, &bytes, &weight, 1);
}

// Computes one channel of one destination row. Each plane must reach to x[i] + 3 for the largest
// x, and the results may lie outside 0 to 255.
void BicubicChannelRow(int16_t* out, const int16_t* const planes[4], const int* x, const uint16_t* fx, int fy,
                       int count) {
#if defined(__SSE2__)
  if (IsMmxAvailable()) {
    BicubicRowVector(out, planes, x, fx, fy, count);
    return;
  }
#endif
  BicubicRowPlain(out, planes, x, fx, fy, count);
}

// Splits a to b into n equal boxes and writes a record for each: first pixel (counted from
// origin), number of weights, then the weights. For 0 to 10, n = 4 and total 256, the first record
// is 0, 3, 102, 102, 52. Null means a bad step, too large a table or no memory.
std::unique_ptr<int[]> BuildBoxWeights(int* stride, int n, double a, double b, double origin, int total) {
  if (n < 1) return nullptr;
  const double step = (b - a) / n;
  // Turns away zero, negative, NaN and infinite steps; the upper bound keeps the record length
  // within an int.
  if (!(step > 0.0) || !std::isfinite(step) || step > 1e9) return nullptr;
  const int64_t length = static_cast<int64_t>(std::ceil(step));
  // Two header values and length + 1 weights, as a box can touch one pixel more than its
  // rounded-up length: 2.5 wide from 1.75 to 4.25 touches pixels 1 to 4.
  const int64_t recordInts = length + 3;
  if (int64_t{n} * recordInts > (int64_t{1} << 31)) return nullptr;
  std::unique_ptr<int[]> records = TryAllocate<int>(static_cast<size_t>(n * recordInts));
  if (records == nullptr) return nullptr;
  if (stride != nullptr) *stride = static_cast<int>(recordInts);
  const double scale = total / step;
  for (int i = 0; i < n; ++i) {
    int* record = records.get() + static_cast<int64_t>(i) * recordInts;
    // Computed from i each time instead of adding step repeatedly, so rounding errors don't build
    // up along the row.
    const double x0 = a + i * step - origin;
    const double x1 = x0 + step;
    const int first = static_cast<int>(std::trunc(x0));
    record[0] = first;
    // The box lies inside a single pixel, as happens when enlarging, so that pixel gets the whole
    // weight.
    if (x1 < first + 1) {
      record[1] = 1;
      record[2] = total;
      continue;
    }
    int count = 1;
    const double w0 = (first + 1 - x0) * scale;
    // The small addition keeps a weight that came out as 101.9999999 from being cut to 101. The
    // carry can then be slightly negative, which later weights even out.
    record[2] = static_cast<int>(std::trunc(w0 + kEdge));
    double carry = w0 - record[2];
    double pos = first + 1;
    for (int64_t t = 0; t < recordInts - 3; ++t) {
      // A full pixel counts 1; the last one counts only the part before x1. With x1 = 2.5 the
      // cover is 1 for pixel 1 and 0.5 for pixel 2.
      const double cover = pos + 1 < x1 ? 1.0 : x1 - pos;
      if (std::fabs(cover) < kEdge) break;
      const double wk = cover * scale;
      int weight = static_cast<int>(std::trunc(wk));
      carry += wk - weight;
      // Cut-off fractions are collected and paid out once they make a whole unit. In the 0 to 2.5
      // example, 0.4 + 0.4 + 0.2 reaches 1, which lifts the last weight from 51 to 52.
      if (carry >= 0.999999) {
        const int k = static_cast<int>(std::trunc(carry + kEdge));
        weight += k;
        carry -= k;
      }
      // A record has room for recordInts - 2 weights; the loop bound keeps within it.
      record[2 + count] = weight;
      ++count;
      pos += cover;
    }
    record[1] = count;
    int64_t sum = 0;
    for (int t = 0; t < count; ++t) sum += record[2 + t];
    // Whatever is still lacking goes to the first weight. A record summing to less than total
    // would darken flat areas.
    if (sum < total) record[2] += static_cast<int>(total - sum);
  }
  return records;
}

// ---- nearest --------------------------------------------------------------------------

int ResampleNearest(CRasterImage& destination, CRasterImage& source, const RECT& d, const DoubleRect& q,
                    CProgressTracker* progress) noexcept(false) {
  const int dstFormat = destination.GetPixelFormat();
  const int srcFormat = source.GetPixelFormat();
  // An indexed destination only takes indices as they are, from a source of the same format; no
  // colours are matched to a palette here.
  if (dstFormat != srcFormat && IsIndexedFormat(dstFormat)) return ME_BAD_ARGUMENT;
  ResizeGeometry g;
  if (const int code = MakeGeometry(&g, destination, source, d, q, false); code != 0) return code;
  if (g.dw == g.sw && g.dh == g.sh) return CopyShortcut(destination, source, d, g.s);

  std::unique_ptr<int32_t[]> columns = TryAllocate<int32_t>(static_cast<size_t>(g.dw));
  if (columns == nullptr) return ME_OUT_OF_MEMORY;
  const double xStep = g.qw / g.dw;
  const double yStep = g.qh / g.dh;
  for (int i = 0; i < g.dw; ++i) {
    // Samples at the left edge of each pixel's box: 10 columns onto 4 give positions 0, 2.5, 5 and
    // 7.5, so columns 0, 2, 5 and 7.
    const int x = static_cast<int>(std::trunc(q.left + i * xStep + kEdge));
    // The edge tolerance can lift a position onto the column just past the picture, so the index
    // is limited.
    columns[i] = std::clamp(x, 0, source.GetWidth() - 1);
  }

  const bool converting = dstFormat != srcFormat;
  // With differing formats a row takes two steps: its pixels are gathered here in the source's
  // format, then converted into the destination row.
  std::unique_ptr<BYTE[]> temporary;
  if (converting) {
    temporary = TryAllocate<BYTE>(static_cast<size_t>(g.dw) * 4);
    if (temporary == nullptr) return ME_OUT_OF_MEMORY;
  }
  CGatherOperation gather(columns.get());
  CFormatConvertOperation convert;
  CRowContext gatherContext;
  // When converting, the gather writes source-format pixels from column 0 of the temporary row;
  // otherwise it writes at the destination area's own column.
  SetRowContextDestination(&gatherContext, converting ? source : destination, converting ? 0 : d.left, 0);
  SetRowContextSource(&gatherContext, source, 0, 0);
  gatherContext.destination.width = converting ? g.dw : destination.GetWidth();
  gatherContext.destination.height = destination.GetHeight();
  gatherContext.source.width = source.GetWidth();
  gatherContext.source.height = source.GetHeight();
  gatherContext.count = g.dw;
  // The pipelines are set up once for all rows; the loop below only changes row pointers and row
  // numbers in the contexts.
  CRowPipeline gatherPipeline(&gather, gatherContext, kRowModeBest, 0);
  CRowContext convertContext;
  SetRowContextDestination(&convertContext, destination, d.left, 0);
  SetRowContextSource(&convertContext, source, 0, 0);
  convertContext.source.width = g.dw;
  convertContext.destination.width = destination.GetWidth();
  convertContext.count = g.dw;
  CRowPipeline convertPipeline;
  if (converting) convertPipeline.Prepare(&convert, convertContext, kRowModeBest, 0);

  // No premultiplying: whole pixels are moved without mixing, so colour and alpha can stay as they
  // are.
  KernelRows rows(destination, source, progress, g.dh, false, 1);
  if (rows.Failed()) return ME_OUT_OF_MEMORY;
  for (int j = 0; j < g.dh; ++j) {
    if (rows.progress.Cancelled(j)) return ME_CANCELLED;
    const int y = std::clamp(static_cast<int>(std::trunc(j * yStep + kEdge + q.top)), 0, source.GetHeight() - 1);
    // A row repeated from the one above is gathered again: the same bytes as a copy.
    BYTE* from = rows.source.Take(y, 0, source.GetWidth());
    BYTE* to = rows.destination.Take(d.top + j, d.left, g.dw);
    gatherContext.source.row = from;
    gatherContext.source.y = y;
    gatherContext.destination.row = converting ? temporary.get() : to;
    gatherContext.destination.y = d.top + j;
    gatherPipeline.RunRow(gatherContext);
    if (converting) {
      convertContext.source.row = temporary.get();
      convertContext.destination.row = to;
      convertContext.destination.y = d.top + j;
      convertPipeline.RunRow(convertContext);
    }
    rows.source.GiveAll();
    rows.destination.GiveAll();
  }
  return ME_SUCCESS;
}

// ---- bilinear --------------------------------------------------------------------------

int ResampleBilinear(CRasterImage& destination, CRasterImage& source, const RECT& d, const DoubleRect& q,
                     CProgressTracker* progress) noexcept(false) {
  const int format = destination.GetPixelFormat();
  const int b = BytesPerPixel(destination);
  // The two formats must agree because source bytes are blended straight into destination bytes,
  // channel by channel.
  if (format != source.GetPixelFormat() || IsIndexedFormat(format) || b < 1 || b > 4) return ME_BAD_ARGUMENT;
  ResizeGeometry g;
  if (int code = 0; StartInterpolation(&g, destination, source, d, q, progress, &code)) return code;

  const int width = source.GetWidth();
  const int height = source.GetHeight();
  std::unique_ptr<int[]> columns = TryAllocate<int>(static_cast<size_t>(g.dw));
  std::unique_ptr<uint8_t[]> fractions = TryAllocate<uint8_t>(static_cast<size_t>(g.dw));
  if (columns == nullptr || fractions == nullptr) return ME_OUT_OF_MEMORY;
  const double xs = CornerStep(g.qw, g.dw);
  const double ys = CornerStep(g.qh, g.dh);
  // Column positions don't depend on the row, so they are computed once. The last allowed column
  // is width - 2, which keeps the right neighbour read below inside the row.
  for (int i = 0; i < g.dw; ++i)
    InterpolationColumn(FixedPosition(i * xs + q.left), 0, width - 1, width - 2, &columns[i], &fractions[i]);

  const BilinearWeights* table = GetBilinearWeightTable();
  KernelRows rows(destination, source, progress, g.dh, true, 4);
  if (rows.Failed()) return ME_OUT_OF_MEMORY;
  for (int j = 0; j < g.dh; ++j) {
    if (rows.progress.Cancelled(j)) return ME_CANCELLED;
    const int v = FixedPosition(j * ys + q.top);
    int y0 = v / 32;
    int y1 = y0 + 1;
    int fy = v & 31;
    // Above the first row or from the last row on, both taps use the same row with fraction 0.
    // Unlike the columns, the last row is thus reproduced exactly, without a 1/32 share of its
    // neighbour.
    if (y0 < 0) {
      y0 = y1 = 0;
      fy = 0;
    } else if (y0 >= height - 1) {
      y0 = y1 = height - 1;
      fy = 0;
    }
    const BYTE* top = rows.source.Take(y0, 0, width);
    // A repeated row is shared instead of being taken a second time.
    const BYTE* bottom = y1 == y0 ? top : rows.source.Take(y1, 0, width);
    BYTE* out = rows.destination.Take(d.top + j, d.left, g.dw);
    for (int i = 0; i < g.dw; ++i) {
      const uint16_t* w = table[fy * 32 + fractions[i]].w;
      const size_t p = static_cast<size_t>(columns[i]) * b;
      for (int c = 0; c < b; ++c) {
        // The weights are in the order left, right of the upper row, then of the lower. They sum
        // to 256, so the largest total is 255 x 256 + 128 = 65408, which shifts down to 255 and
        // needs no clamp.
        const unsigned sum = w[0] * top[p + c] + w[1] * top[p + b + c] + w[2] * bottom[p + c] +
                             w[3] * bottom[p + b + c] + 128;
        out[static_cast<size_t>(i) * b + c] = static_cast<BYTE>(sum >> 8);
      }
    }
    rows.source.GiveAll();
    rows.destination.GiveAll();
  }
  return ME_SUCCESS;
}

// ---- bicubic ---------------------------------------------------------------------------

namespace {

// The four source rows around fixed-point row y (absolute rows, repeated at the edges).
void BicubicRows(int y, int height, int rows[4]) {
  // The kernel wants rows y - 1 to y + 2. With height 10, row 0 gives 0, 0, 1, 2, row 4 gives 3,
  // 4, 5, 6, and row 8 gives 7, 8, 9, 9. This test comes first so that row 0 of a picture two rows
  // high is handled here.
  if (y < 1) {
    rows[0] = rows[1] = 0;
    rows[2] = std::min(1, height - 1);
    rows[3] = std::min(2, height - 1);
  } else if (y < height - 2) {
    for (int r = 0; r < 4; ++r) rows[r] = y - 1 + r;
  } else if (y == height - 2) {
    rows[0] = std::max(height - 3, 0);
    rows[1] = std::max(height - 2, 0);
    rows[2] = rows[3] = std::max(height - 1, 0);
  } else {
    // From the last row on all four taps are the same row, so the vertical fraction no longer
    // matters.
    for (int r = 0; r < 4; ++r) rows[r] = height - 1;
  }
}

}  // namespace

int ResampleBicubic(CRasterImage& destination, CRasterImage& source, const RECT& d, const DoubleRect& q,
                    CProgressTracker* progress) noexcept(false) {
  const int b = BytesPerPixel(destination);
  if (b < 1 || b > 4 || BytesPerPixel(source) != b) return ME_BAD_ARGUMENT;
  ResizeGeometry g;
  if (int code = 0; StartInterpolation(&g, destination, source, d, q, progress, &code)) return code;

  const int width = source.GetWidth();
  const int height = source.GetHeight();
  // The kernel reaches one column left and two right of the area, which takes sw + 3 entries.
  const size_t planeLength = static_cast<size_t>(g.sw) + 4;
  // One plane for each of the four rows and each channel, since BicubicChannelRow works on one
  // channel at a time.
  std::unique_ptr<int16_t[]> planes = TryAllocate<int16_t>(planeLength * 4 * b);
  std::unique_ptr<int16_t[]> outputs = TryAllocate<int16_t>(static_cast<size_t>(g.dw) * b);
  std::unique_ptr<int[]> columns = TryAllocate<int>(static_cast<size_t>(g.dw));
  std::unique_ptr<uint16_t[]> fractions = TryAllocate<uint16_t>(static_cast<size_t>(g.dw));
  std::unique_ptr<int16_t[]> wide = TryAllocate<int16_t>(planeLength * b);
  std::unique_ptr<int16_t[]> pixels = TryAllocate<int16_t>(static_cast<size_t>(g.dw) * 4);
  if (planes == nullptr || outputs == nullptr || columns == nullptr || fractions == nullptr || wide == nullptr ||
      pixels == nullptr)
    return ME_OUT_OF_MEMORY;

  const double xs = CornerStep(g.qw, g.dw);
  const double ys = CornerStep(g.qh, g.dh);
  for (int i = 0; i < g.dw; ++i) {
    uint8_t fx = 0;
    // Columns are counted from the area's left edge, because the planes hold only the area and its
    // neighbours and not the whole row.
    InterpolationColumn(FixedPosition(i * xs + q.left), g.s.left, g.sw, g.sw - 1, &columns[i], &fx);
    fractions[i] = fx;
  }

  const RowKernelTable* kernels = GetSignedShortRowKernels();
  // padL and padR count the neighbour columns the picture doesn't have. For a picture 10 wide,
  // area 0 to 10 gives 1 and 2 and loads columns 0 to 9; area 3 to 7 gives 0 and 0 and loads
  // columns 2 to 8.
  const int padL = g.s.left == 0 ? 1 : 0;
  const int padR = std::max(0, g.s.right + 2 - width);
  const int loadFirst = g.s.left - 1 + padL;
  const int loadCount = g.sw + 3 - padL - padR;
  auto plane = [&](int r, int c) { return planes.get() + (static_cast<size_t>(r) * b + c) * planeLength; };

  KernelRows rows(destination, source, progress, g.dh, true, 4);
  if (rows.Failed()) return ME_OUT_OF_MEMORY;
  for (int j = 0; j < g.dh; ++j) {
    if (rows.progress.Cancelled(j)) return ME_CANCELLED;
    const int v = FixedPosition(j * ys + q.top);
    const int fy = v & 31;
    int rowIds[4];
    BicubicRows(v / 32, height, rowIds);
    for (int r = 0; r < 4; ++r) {
      const BYTE* row = rows.source.Take(rowIds[r], 0, width);
      // Widens only the columns that exist, still interleaved; the loop below sorts them into one
      // plane per channel.
      kernels->LoadBytes(wide.get(), row + static_cast<size_t>(loadFirst) * b, loadCount * b);
      for (int c = 0; c < b; ++c) {
        int16_t* p = plane(r, c);
        for (int k = 0; k < loadCount; ++k) p[padL + k] = wide[static_cast<size_t>(k) * b + c];
        // Missing neighbours repeat the edge pixel. These entries must be refilled for each row,
        // as the planes are reused.
        if (padL == 1) p[0] = p[1];
        const int last = padL + loadCount - 1;
        for (int k = 1; k <= padR; ++k) p[last + k] = p[last];
      }
    }
    for (int c = 0; c < b; ++c) {
      const int16_t* channelPlanes[4] = {plane(0, c), plane(1, c), plane(2, c), plane(3, c)};
      BicubicChannelRow(outputs.get() + static_cast<size_t>(c) * g.dw, channelPlanes, columns.get(),
                        fractions.get(), fy, g.dw);
    }
    BYTE* out = rows.destination.Take(d.top + j, d.left, g.dw);
    // Interleave the channels and clamp to bytes, a few pixels at a time.
    constexpr int kChunk = 4;
    for (int i0 = 0; i0 < g.dw; i0 += kChunk) {
      const int n = std::min(kChunk, g.dw - i0);
      // outputs holds all of channel 0, then all of channel 1 and so on, each dw long.
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < b; ++c) pixels[i * b + c] = outputs[static_cast<size_t>(c) * g.dw + i0 + i];
      // Negative and above-255 results of the cubic weights are brought into byte range here and
      // not earlier.
      kernels->StoreBytes(out + static_cast<size_t>(i0) * b, pixels.get(), n * b);
    }
    rows.source.GiveAll();
    rows.destination.GiveAll();
  }
  return ME_SUCCESS;
}

// ---- box average ----------------------------------------------------------------------

namespace {

// Everything one box average run needs besides its accumulator type.
struct BoxPass {
  // References and pointers to ResampleBoxAverage's locals, so a pass is only good during that
  // call.
  CRasterImage& destination;
  CRasterImage& source;
  const RECT& d;
  const ResizeGeometry& g;
  int b;      // bytes per pixel
  int shift;  // v + w
  const int* xWeights;
  int xStride;
  const int* yWeights;
  int yStride;
  CProgressTracker* progress;
};

// The largest weight sum of the n records, or -1 when a weight is negative.
int64_t HeaviestRecord(const int* records, int stride, int n) {
  // Sums are taken as they are in the table, since rounding may leave a record slightly above its
  // nominal total.
  int64_t most = 0;
  for (int i = 0; i < n; ++i) {
    const int* record = records + static_cast<size_t>(i) * stride;
    int64_t sum = 0;
    for (int t = 0; t < record[1]; ++t) {
      if (record[2 + t] < 0) return -1;
      sum += record[2 + t];
    }
    most = std::max(most, sum);
  }
  return most;
}

// Taps that rounding pushes past the source area are dropped rather than read.
void TapRange(const int* record, int limit, int* from, int* to) {
  *from = std::max(0, -record[0]);
  *to = std::min(record[1], limit - record[0]);
}

// acc += the weighted rows, n at most kBoxRowsAtOnce.
void AccumulateRows(int64_t* acc, int count, const BYTE* const* rows, const int* weights, int n) {
  // The accumulator type picks between this 64-bit overload and the 32-bit one below.
  for (int t = 0; t < n; ++t) AccumulateWeightedRow(acc, count, rows[t], weights[t]);
}
void AccumulateRows(uint32_t* acc, int count, const BYTE* const* rows, const int* weights, int n) {
  uint32_t w[kBoxRowsAtOnce];
  for (int t = 0; t < n; ++t) w[t] = static_cast<uint32_t>(weights[t]);
  AccumulateWeightedRows32(acc, count, rows, w, n);
}

// One destination row from the accumulated columns, B bytes per pixel.
template <typename Acc, int B>
void BoxOutputRow(BYTE* out, const Acc* acc, const int* xWeights, int xStride, int dw, int sw, int shift) {
  for (int i = 0; i < dw; ++i) {
    const int* xr = xWeights + static_cast<size_t>(i) * xStride;
    int k0 = 0;
    int k1 = 0;
    // Weights for columns outside the area are skipped: a record starting at 8 with 3 weights and
    // a limit of 10 uses only the first two.
    TapRange(xr, sw, &k0, &k1);
    Acc sum[B] = {};
    const Acc* column = acc + static_cast<size_t>(xr[0] + k0) * B;
    for (int t = k0; t < k1; ++t, column += B) {
      const Acc weight = static_cast<Acc>(xr[2 + t]);
      for (int c = 0; c < B; ++c) sum[c] += weight * column[c];
    }
    // Vertical and horizontal weights have both been applied, so one shift by v + w removes both
    // scales. The limit of 255 catches records that sum to slightly more than their total.
    for (int c = 0; c < B; ++c)
      out[static_cast<size_t>(i) * B + c] = static_cast<BYTE>(std::min<Acc>(sum[c] >> shift, 255));
  }
}

#if defined(__SSE2__)
// The 32-bit form for three and four bytes per pixel: a pixel's channels (and for three
// bytes one channel of the next pixel, which is dropped; the accumulator has one spare
// entry for the last pixel) are multiplied in 64-bit lanes, even and odd channels apart.
template <int B>
void BoxOutputRowVector(BYTE* out, const uint32_t* acc, const int* xWeights, int xStride, int dw, int sw,
                        int shift) {
  static_assert(B == 3 || B == 4);
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int i = 0; i < dw; ++i) {
    const int* xr = xWeights + static_cast<size_t>(i) * xStride;
    int k0 = 0;
    int k1 = 0;
    TapRange(xr, sw, &k0, &k1);
    __m128i even = _mm_setzero_si128();  // channels 0 and 2
    __m128i odd = _mm_setzero_si128();   // channels 1 and 3
    const uint32_t* column = acc + static_cast<size_t>(xr[0] + k0) * B;
    for (int t = k0; t < k1; ++t, column += B) {
      const __m128i weight = _mm_set1_epi32(xr[2 + t]);
      // Loads four entries even for three-byte pixels. On the last pixel the fourth is the spare
      // entry RunBoxAverage allocates.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column));
      even = _mm_add_epi64(even, _mm_mul_epu32(v, weight));
      odd = _mm_add_epi64(odd, _mm_mul_epu32(_mm_srli_epi64(v, 32), weight));
    }
    uint64_t e[2];
    uint64_t o[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e), _mm_srl_epi64(even, count));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_srl_epi64(odd, count));
    BYTE* pixel = out + static_cast<size_t>(i) * B;
    // Channels alternate between the two arrays: e holds 0 and 2, o holds 1 and 3.
    pixel[0] = static_cast<BYTE>(std::min<uint64_t>(e[0], 255));
    pixel[1] = static_cast<BYTE>(std::min<uint64_t>(o[0], 255));
    pixel[2] = static_cast<BYTE>(std::min<uint64_t>(e[1], 255));
    if constexpr (B == 4) pixel[3] = static_cast<BYTE>(std::min<uint64_t>(o[1], 255));
  }
}
#endif

// The caller has limited b to 1 to 4. The vector forms exist for 32-bit accumulators alone, and
// the compile-time test keeps their different signature out of the 64-bit version.
template <typename Acc>
auto ChooseBoxOutput(int b) {
  auto output = BoxOutputRow<Acc, 1>;
  if (b == 2) output = BoxOutputRow<Acc, 2>;
  if (b == 3) output = BoxOutputRow<Acc, 3>;
  if (b == 4) output = BoxOutputRow<Acc, 4>;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Acc, uint32_t>) {
    if (b == 3 && IsMmxAvailable()) output = BoxOutputRowVector<3>;
    if (b == 4 && IsMmxAvailable()) output = BoxOutputRowVector<4>;
  }
#endif
  return output;
}

// Works downwards first: the source rows under a destination row are weighted into one row of
// column sums, which is then averaged sideways. Each source row is thus read once per destination
// row that uses it.
template <typename Acc>
int RunBoxAverage(const BoxPass& p) noexcept(false) {
  const ResizeGeometry& g = p.g;
  const size_t accLength = static_cast<size_t>(g.sw) * p.b;
  std::unique_ptr<Acc[]> acc = TryAllocate<Acc>(accLength + 1);  // + 1: see BoxOutputRowVector
  if (acc == nullptr) return ME_OUT_OF_MEMORY;
  const auto output = ChooseBoxOutput<Acc>(p.b);

  // Premultiplied, so that the colour of transparent pixels doesn't leak into the average.
  KernelRows rows(p.destination, p.source, p.progress, g.dh, true, kBoxRowsAtOnce);
  if (rows.Failed()) return ME_OUT_OF_MEMORY;
  for (int j = 0; j < g.dh; ++j) {
    if (rows.progress.Cancelled(j)) return ME_CANCELLED;
    std::fill(acc.get(), acc.get() + accLength, Acc{0});
    const int* yr = p.yWeights + static_cast<size_t>(j) * p.yStride;
    int t0 = 0;
    int t1 = 0;
    // The limit is the picture's height and not sh, because the row records hold absolute row
    // numbers.
    TapRange(yr, p.source.GetHeight(), &t0, &t1);
    for (int t = t0; t < t1; t += kBoxRowsAtOnce) {
      const int n = std::min(kBoxRowsAtOnce, t1 - t);
      const BYTE* taken[kBoxRowsAtOnce];
      for (int r = 0; r < n; ++r) taken[r] = rows.source.Take(yr[0] + t + r, g.s.left, g.sw);
      AccumulateRows(acc.get(), static_cast<int>(accLength), taken, yr + 2 + t, n);
      // The rows must go back before the next group is taken, as the cache has only kBoxRowsAtOnce
      // slots. Their share is already in acc.
      rows.source.GiveAll();
    }
    BYTE* out = rows.destination.Take(p.d.top + j, p.d.left, g.dw);
    output(out, acc.get(), p.xWeights, p.xStride, g.dw, g.sw, p.shift);
    rows.destination.GiveAll();
  }
  return ME_SUCCESS;
}

}  // namespace

int ResampleBoxAverage(CRasterImage& destination, CRasterImage& source, const RECT& d, const DoubleRect& q,
                       CProgressTracker* progress) noexcept(false) {
  const int b = BytesPerPixel(destination);
  if (destination.GetPixelFormat() != source.GetPixelFormat() || b < 1 || b > 4) return ME_BAD_ARGUMENT;
  ResizeGeometry g;
  if (const int code = MakeGeometry(&g, destination, source, d, q, false); code != 0) return code;
  // Copies only when the source rectangle lies on whole pixels. A shift by half a pixel at equal
  // size is still averaged, unlike the interpolating kernels' shortcut, which looks at the rounded
  // area.
  if (std::fabs(g.dw - g.qw) < kEdge && std::fabs(g.dh - g.qh) < kEdge && std::fabs(q.left - g.s.left) < kEdge &&
      std::fabs(q.top - g.s.top) < kEdge)
    return CopyShortcut(destination, source, d, g.s);

  const double xf = g.qw / g.dw;
  const double yf = g.qh / g.dh;
  // Bits of precision for the column weights (v) and row weights (w). They shrink until the tap
  // bound times both scales is below 134217728, taking from the direction with the larger scaled
  // factor. Reducing by 4 both ways gives 5 x 5 taps and ends at v = 11 and w = 11.
  int v = 16;
  int w = 16;
  while (v > 0 && w > 0 &&
         std::ceil(xf + 1) * std::ceil(yf + 1) * std::ldexp(1.0, v) * std::ldexp(1.0, w) >= 134217728.0) {
    if (std::ldexp(yf, w) >= std::ldexp(xf, v))
      --w;
    else
      --v;
  }
  // The reduction is so strong that one direction has no precision left.
  if (v == 0 || w == 0) return ME_BAD_ARGUMENT;

  int xStride = 0;
  int yStride = 0;
  // Columns are counted from the area's left edge, where the taken rows begin; rows are counted
  // from 0, as Take wants absolute numbers.
  std::unique_ptr<int[]> xWeights = BuildBoxWeights(&xStride, g.dw, q.left, q.right, g.s.left, 1 << v);
  std::unique_ptr<int[]> yWeights = BuildBoxWeights(&yStride, g.dh, q.top, q.bottom, 0, 1 << w);
  if (xWeights == nullptr || yWeights == nullptr) return ME_OUT_OF_MEMORY;
  BoxPass pass{destination, source, d, g, b, v + w, xWeights.get(), xStride, yWeights.get(), yStride, progress};
  // 32-bit sums when the largest possible one, 255 x the heaviest x record x the
  // heaviest y record, fits; 64-bit otherwise. Both give the same bytes.
  const int64_t xMost = HeaviestRecord(xWeights.get(), xStride, g.dw);
  const int64_t yMost = HeaviestRecord(yWeights.get(), yStride, g.dh);
  constexpr int64_t kLimit = UINT32_MAX / 255;
  // Dividing the limit avoids overflow in the product of the two sums. With v = w = 11 and exact
  // records the product is 2048 x 2048 = 4194304, below the limit of 16843009, so 32 bits do. A -1
  // for negative weights falls through to 64 bits.
  if (xMost >= 1 && yMost >= 1 && xMost <= kLimit && yMost <= kLimit / xMost) return RunBoxAverage<uint32_t>(pass);
  return RunBoxAverage<int64_t>(pass);
}

// ---- sampled average ----------------------------------------------------------------

int ResampleSampledAverage(CRasterImage& destination, CRasterImage& source, const RECT& d, const DoubleRect& q,
                           int sampleLimit, CProgressTracker* progress) noexcept(false) {
  const int b = BytesPerPixel(destination);
  if (destination.GetPixelFormat() != source.GetPixelFormat() || b < 1 || b > 4 || sampleLimit < 1)
    return ME_BAD_ARGUMENT;
  ResizeGeometry g;
  if (const int code = MakeGeometry(&g, destination, source, d, q, false); code != 0) return code;
  const double xf = g.qw / g.dw;
  const double yf = g.qh / g.dh;
  // Below a factor of 2 the block computed next could have no pixels, and the divisions by it
  // would fail.
  if (xf < 2.0 || yf < 2.0) return ME_BAD_ARGUMENT;

  // The sampled block is at least one pixel smaller than the box each way, so it stays inside the
  // box even after its start is rounded up. A factor of 4.5 gives 3 columns.
  const int u = static_cast<int>(std::trunc(xf - 1));
  const int t = static_cast<int>(std::trunc(yf - 1));
  const int64_t block = int64_t{u} * t;
  // No more samples than the block has pixels, so the stride below is at least 1.
  const int m = static_cast<int>(std::min<int64_t>(sampleLimit, block));
  const int64_t stride = block / m;
  const int width = source.GetWidth();
  const int height = source.GetHeight();

  std::unique_ptr<int64_t[]> columnStarts = TryAllocate<int64_t>(static_cast<size_t>(g.dw));
  std::unique_ptr<int[]> sampleRows = TryAllocate<int>(static_cast<size_t>(m));
  std::unique_ptr<int64_t[]> sampleColumns = TryAllocate<int64_t>(static_cast<size_t>(m));
  std::vector<const BYTE*> blockRows;
  try {
    blockRows.resize(static_cast<size_t>(t));
  } catch (const std::bad_alloc&) {
    return ME_OUT_OF_MEMORY;
  }
  if (columnStarts == nullptr || sampleRows == nullptr || sampleColumns == nullptr) return ME_OUT_OF_MEMORY;
  for (int i = 0; i < g.dw; ++i) {
    // Rounds up to the first whole column in the box, with the tolerance keeping 5.0000000001 at 5
    // instead of 6.
    const int64_t x = static_cast<int64_t>(std::ceil(i * xf + q.left - kEdge));
    if (x < 0 || x + u > width) return ME_BAD_ARGUMENT;
    columnStarts[i] = x * b;
  }
  for (int k = 0; k < m; ++k) {
    // Spreads the samples evenly over the block read row by row. A 4 x 4 block with 5 samples has
    // stride 3, so they fall on (row, column) 0,0, 0,3, 1,2, 2,1 and 3,0. Every destination pixel
    // uses this same pattern.
    const int64_t s = k * stride;
    sampleRows[k] = static_cast<int>(s / u);
    sampleColumns[k] = (s % u) * b;
  }

  // Rows come straight from the picture without premultiplying, so holding t of them at once needs
  // no cache slots; alpha is averaged like the other channels.
  KernelRows rows(destination, source, progress, g.dh, false, 1);
  if (rows.Failed()) return ME_OUT_OF_MEMORY;
  for (int j = 0; j < g.dh; ++j) {
    if (rows.progress.Cancelled(j)) return ME_CANCELLED;
    const int64_t ry = static_cast<int64_t>(std::ceil(j * yf + q.top - kEdge));
    if (ry < 0 || ry + t > height) return ME_BAD_ARGUMENT;
    for (int r = 0; r < t; ++r) blockRows[r] = rows.source.Take(static_cast<int>(ry) + r, 0, width);
    BYTE* out = rows.destination.Take(d.top + j, d.left, g.dw);
    for (int i = 0; i < g.dw; ++i)
      for (int c = 0; c < b; ++c) {
        // Starting at half the divisor rounds to nearest: 5 samples adding up to 1003 give 1005 /
        // 5 = 201.
        int64_t sum = m / 2;
        for (int k = 0; k < m; ++k) sum += blockRows[sampleRows[k]][columnStarts[i] + sampleColumns[k] + c];
        out[static_cast<size_t>(i) * b + c] = static_cast<BYTE>(sum / m);
      }
    rows.source.GiveAll();
    rows.destination.GiveAll();
  }
  return ME_SUCCESS;
}

// ---- the filter ------------------------------------------------------------------------

CResizeFilter::CResizeFilter(int mode_, const RECT* target, const double* quad, int sampleLimit_)
    : CImageFilter(kFilterResize), mode(mode_), sampleLimit(sampleLimit_) {
  // Without a target or source rectangle the members keep their defaults, and Apply reads an empty
  // one as the whole picture.
  if (target != nullptr) targetRect = *target;
  if (quad != nullptr) SetDoubleRect(&sourceQuad, quad[0], quad[1], quad[2], quad[3]);
}

int CResizeFilter::Apply(CFilterParams& params) noexcept(false) {
  if (params.destination == nullptr || params.source == nullptr) return ME_BAD_ARGUMENT;
  // A destination without pixels is made like the source; its format is then the
  // source's, which is what Prepare presents the source in.
  const int requested = params.destination->GetPixelFormat() == PF_NONE
                            ? static_cast<int>(params.source->GetPixelFormat())
                            : static_cast<int>(params.destination->GetPixelFormat());
  // Must run before the references below are bound and sizes are read, since a destination without
  // pixels gets them here.
  const int prepared = params.Prepare(params, GetSourceCount(), requested, -1, -1, false);
  if (prepared != 0) return prepared;
  int code = ME_SUCCESS;
  // Once Prepare has succeeded, RestoreFormats has to run on every way out, including exceptions
  // thrown by a kernel.
  try {
    CRasterImage& destination = *params.destination;
    CRasterImage& source = *params.source;
    DoubleRect q = sourceQuad;
    // A rectangle without both width and height stands for the whole source.
    if (CountRectDimensions(&q) < 2) SetDoubleRect(&q, 0, 0, source.GetWidth(), source.GetHeight());
    RECT dr = targetRect;
    if (IsRectEmpty(&dr)) dr = RECT{0, 0, destination.GetWidth(), destination.GetHeight()};
    const double dw = dr.right - dr.left;
    const double dh = dr.bottom - dr.top;
    const double qw = q.right - q.left;
    const double qh = q.bottom - q.top;
    // Also keeps the divisions for xf and yf below away from a zero size.
    if (!destination.IsValid() || !source.IsValid() || dw <= 0 || dh <= 0 || !(qw > 0) || !(qh > 0)) {
      code = ME_BAD_ARGUMENT;
    } else {
      // Shrinking in one direction is enough: 100 x 100 to 200 x 50 goes to the box average in the
      // automatic modes, which would otherwise skip source rows.
      const bool reducing = dw < qw || dh < qh;
      int kernel = mode;
      if (kernel == kResizeAutoNearest) kernel = reducing ? kResizeBoxAverage : kResizeNearest;
      if (kernel == kResizeAutoBilinear) kernel = reducing ? kResizeBoxAverage : kResizeBilinear;
      if (kernel == kResizeAutoBicubic) kernel = reducing ? kResizeBoxAverage : kResizeBicubic;
      // Comes after the automatic choice so that it overrides any requested mode.
      if (IsIndexedFormat(destination.GetPixelFormat())) kernel = kResizeNearest;
      const double xf = qw / dw;
      const double yf = qh / dh;
      CProgressTracker* progress = GetProgress();
      switch (kernel) {
        case kResizeNearest: code = ResampleNearest(destination, source, dr, q, progress); break;
        case kResizeBilinear: code = ResampleBilinear(destination, source, dr, q, progress); break;
        case kResizeBicubic: code = ResampleBicubic(destination, source, dr, q, progress); break;
        case kResizeBoxAverage:
          // Sampling needs a limit and at least a halving both ways, the same condition the
          // sampled kernel checks itself; otherwise the full average is used.
          code = sampleLimit > 0 && xf >= 2.0 && yf >= 2.0
                     ? ResampleSampledAverage(destination, source, dr, q, sampleLimit, progress)
                     : ResampleBoxAverage(destination, source, dr, q, progress);
          break;
        // An unlisted mode draws nothing and leaves the code at ME_SUCCESS.
        default: break;
      }
    }
  } catch (...) {
    params.RestoreFormats(0);
    throw;
  }
  // The kernel's code passes through the restoring step, whose return value is the final result.
  return params.RestoreFormats(code);
}
