/*
 * Moves whole pixels from one raster to another so that the picture comes out mirrored, turned or
 * transposed. The pixel format picks a template instance that knows how to copy one pixel, and the
 * stored matrix picks one of two paths through Apply. When rows stay rows, each source row is
 * copied, forwards or backwards, into one destination row. When rows become columns, all source
 * rows are held at once and each destination row gathers one pixel from each of them. The matrix
 * is checked before any row is touched, because the copy loops themselves do no bounds checks.
 */
#include "imaging/filters/FlipFilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace {

// Whole-byte pixels of N bytes.
template <int N>
struct BytePixels {
  static void Copy(BYTE* d, int64_t di, const BYTE* s, int64_t si) { std::memcpy(d + di * N, s + si * N, N); }
  static void Block(BYTE* d, int64_t di, const BYTE* s, int64_t si, int count) {
    // MoveRow has already turned away counts of zero or less; a negative one would become a huge
    // size here.
    std::memcpy(d + di * N, s + si * N, static_cast<size_t>(count) * N);
  }
};

// Sub-byte pixels of B bits, the first pixel in the most significant bits.
template <int B>
struct PackedPixels {
  static constexpr int kPerByte = 8 / B;
  static constexpr unsigned kMask = (1u << B) - 1;
  static unsigned Get(const BYTE* row, int64_t i) {
    // Position 0 takes the highest bits. With B = 4, pixel 3 is in byte 1 with shift 8 - 4 - 4 =
    // 0, the low half.
    const int shift = 8 - B - static_cast<int>(i % kPerByte) * B;
    return (row[i / kPerByte] >> shift) & kMask;
  }
  static void Copy(BYTE* d, int64_t di, const BYTE* s, int64_t si) {
    const int shift = 8 - B - static_cast<int>(di % kPerByte) * B;
    BYTE& byte = d[di / kPerByte];
    // Only this pixel's bits are replaced, so neighbours in the same byte survive; this reads the
    // destination as well as writing it.
    byte = static_cast<BYTE>((byte & ~(kMask << shift)) | (Get(s, si) << shift));
  }
  static void Block(BYTE* d, int64_t di, const BYTE* s, int64_t si, int count) {
    // Goes pixel by pixel because source and destination may start at different bit positions
    // within their bytes.
    for (int i = 0; i < count; ++i) Copy(d, di + i, s, si + i);
  }
};

template <class P>
void MoveRow(BYTE* destination, int destinationPixel, const BYTE* source, int sourcePixel, int count, bool reverse) {
  if (destination == nullptr || source == nullptr || count <= 0) return;
  if (!reverse) {
    P::Block(destination, destinationPixel, source, sourcePixel, count);
    return;
  }
  // The reversed copy walks down from the last source pixel: with sourcePixel 2 and count 5,
  // destination pixels 0 to 4 come from 6, 5, 4, 3, 2.
  const int64_t last = static_cast<int64_t>(sourcePixel) + count - 1;
  for (int i = 0; i < count; ++i) P::Copy(destination, int64_t{destinationPixel} + i, source, last - i);
}

template <class P>
void GatherColumn(BYTE* destination, int destinationPixel, const BYTE* const* sourceRows, const int* sourcePixels,
                  int column, int firstRow, int rowStep, int count) {
  if (destination == nullptr || sourceRows == nullptr || count <= 0) return;
  // The row index is not checked against the tables; the caller must choose firstRow, rowStep and
  // count so that each row used exists.
  int64_t r = firstRow;
  for (int i = 0; i < count; ++i, r += rowStep)
    P::Copy(destination, int64_t{destinationPixel} + i, sourceRows[r], int64_t{sourcePixels[r]} + column);
}

// Hands back the rows it holds when it goes out of scope, also when a row access throws.
class HeldRows {
 public:
  explicit HeldRows(CRasterImage& image) : m_image(image) {}
  ~HeldRows() {
    for (int y : m_rows) m_image.CommitRow(y);
  }
  HeldRows(const HeldRows&) = delete;
  HeldRows& operator=(const HeldRows&) = delete;

  // The row's first pixel and its position inside the first byte; throws on failure.
  BYTE* Take(int y, int x, int count, int* pixelOffset) {
    // Room is made before the row is accessed, so push_back cannot throw and leave an accessed row
    // unrecorded and never committed.
    m_rows.reserve(m_rows.size() + 1);
    BYTE* pointer = nullptr;
    int offset = 0;
    m_image.AccessRow(&pointer, y, x, count, &offset).ThrowIfFailed();
    m_rows.push_back(y);
    *pixelOffset = offset;
    return pointer;
  }
  void ReleaseAll() {
    for (int y : m_rows) m_image.CommitRow(y);
    // Forgetting the rows keeps the destructor from committing them a second time.
    m_rows.clear();
  }

 private:
  CRasterImage& m_image;
  std::vector<int> m_rows;
};

}  // namespace

// Only the pixel size matters for moving, so grey and index formats of equal size share an
// instance.
FlipRowMover GetRowMover(int format) {
  switch (format) {
    case PF_GREY8:
    case PF_INDEX8: return MoveRow<BytePixels<1>>;
    case PF_GREY_ALPHA:
    case PF_INDEX_ALPHA: return MoveRow<BytePixels<2>>;
    case PF_RGB24: return MoveRow<BytePixels<3>>;
    case PF_ARGB32:
    case PF_PARGB32: return MoveRow<BytePixels<4>>;
    case PF_INDEX1: return MoveRow<PackedPixels<1>>;
    case PF_INDEX4: return MoveRow<PackedPixels<4>>;
    default: return nullptr;
  }
}

// Keep the formats in step with GetRowMover: Apply refuses a format unless both functions know it.
FlipColumnGatherer GetColumnGatherer(int format) {
  switch (format) {
    case PF_GREY8:
    case PF_INDEX8: return GatherColumn<BytePixels<1>>;
    case PF_GREY_ALPHA:
    case PF_INDEX_ALPHA: return GatherColumn<BytePixels<2>>;
    case PF_RGB24: return GatherColumn<BytePixels<3>>;
    case PF_ARGB32:
    case PF_PARGB32: return GatherColumn<BytePixels<4>>;
    case PF_INDEX1: return GatherColumn<PackedPixels<1>>;
    case PF_INDEX4: return GatherColumn<PackedPixels<4>>;
    default: return nullptr;
  }
}

CFlipRotateFilter::CFlipRotateFilter(int flipX, int flipY, int a, int b, int c, int d) : CImageFilter(kFilterFlip) {
  SetTransform(flipX, flipY, a, b, c, d);
}

// Flags are reduced to 0 or 1, but the matrix is stored unchecked; Apply rejects a bad one through
// IsConsistent.
void CFlipRotateFilter::SetTransform(int flipX, int flipY, int a, int b, int c, int d) {
  m_flipX = flipX != 0 ? 1 : 0;
  m_flipY = flipY != 0 ? 1 : 0;
  m_a = a;
  m_b = b;
  m_c = c;
  m_d = d;
}

void CFlipRotateFilter::SetFlipVertical() { SetTransform(0, 1, 1, 0, 0, -1); }
void CFlipRotateFilter::SetFlipHorizontal() { SetTransform(1, 0, -1, 0, 0, 1); }

void CFlipRotateFilter::SetQuarterTurn(int angle) {
  int64_t turn = angle;
  // Brings a negative angle into 0..359: -90 gives 359 - (449 % 360) = 359 - 89 = 270. The 64-bit
  // type keeps 359 - turn from overflowing.
  if (turn < 0) turn = 359 - ((359 - turn) % 360);
  switch (turn % 360) {
    case 0: SetTransform(0, 0, 1, 0, 0, 1); break;
    // Destination row 0 is the source's rightmost column read from the top down, which is a
    // counter-clockwise turn.
    case 90: SetTransform(1, 0, 0, 1, -1, 0); break;
    case 180: SetTransform(1, 1, -1, 0, 0, -1); break;
    case 270: SetTransform(0, 1, 0, -1, 1, 0); break;
    default: break;
  }
}

void CFlipRotateFilter::SetReverseQuarterTurn(int angle) {
  // -INT_MIN does not exist; INT_MIN is a multiple of 360 plus 352, no quarter turn.
  if (angle == INT32_MIN) return;
  SetQuarterTurn(-angle);
}

void CFlipRotateFilter::GetMatrix(int out[4]) const {
  out[0] = m_a;
  out[1] = m_b;
  out[2] = m_c;
  out[3] = m_d;
}

bool CFlipRotateFilter::IsConsistent() const {
  const auto unit = [](int v) { return v == 1 || v == -1; };
  // Each flag must cancel a -1 or stand at 0 beside a 1. The 90 degree setting gives 1 + 0 - 1 = 0
  // here and 0 + 1 + 0 = 1 below; flipX = 1 with a = 1 gives 2 and is refused.
  const int sumX = m_flipX + m_a + m_c;
  const int sumY = m_flipY + m_b + m_d;
  if ((sumX != 0 && sumX != 1) || (sumY != 0 && sumY != 1)) return false;
  // A signed permutation: either (a, d) or (b, c) are the non-zero pair. Together with
  // the sums this makes each flag 1 exactly when its axis runs backwards, so every
  // index the filter computes lies inside the source.
  const bool straight = unit(m_a) && unit(m_d) && m_b == 0 && m_c == 0;
  const bool crossed = unit(m_b) && unit(m_c) && m_a == 0 && m_d == 0;
  return straight || crossed;
}

int CFlipRotateFilter::Apply(CFilterParams& params) {
  if (params.source == nullptr || params.destination == nullptr) return ME_BAD_ARGUMENT;
  if (!IsConsistent()) return ME_BAD_ARGUMENT;
  CRasterImage& source = *params.source;
  CRasterImage& destination = *params.destination;
  // Working in place is refused because writing a row could destroy pixels that a later row still
  // has to read.
  if (!source.IsValid() || &source == &destination) return ME_BAD_ARGUMENT;
  const int format = source.GetPixelFormat();
  const FlipRowMover mover = GetRowMover(format);
  const FlipColumnGatherer gatherer = GetColumnGatherer(format);
  if (mover == nullptr || gatherer == nullptr) return ME_BAD_ARGUMENT;

  const int w = source.GetWidth();
  const int h = source.GetHeight();
  // Exactly one term of each sum is non-zero, so the sizes are W or H.
  const int outW = m_a != 0 ? w : h;
  // A quarter turn of a 640 x 480 source gives outW = 480 and outH = 640.
  const int outH = m_b != 0 ? w : h;
  if (!destination.IsValid()) {
    // Read access is needed besides write access, since 1- and 4-bit pixels are merged into
    // existing bytes.
    const CErrorResult created = destination.CreateCompatible(outW, outH, source, ACCESS_READ_WRITE);
    const int code = created.GetCode();
    if (code != 0) return code;
  }
  if (destination.GetPixelFormat() != format || destination.GetWidth() < outW || destination.GetHeight() < outH)
    return ME_BAD_ARGUMENT;

  CProgressTracker tracker(m_progress);
  tracker.SetTotal(outH);
  HeldRows sourceRows(source);
  HeldRows destinationRows(destination);

  if (m_b == 0) {
    for (int m = 0; m < outH; ++m) {
      // With flipY = 1, d = -1 and h = 480, r runs from 479 at m = 0 down to 0 at m = 479.
      const int r = m_flipY * (h - 1) + m * m_d;
      int sourcePixel = 0;
      int destinationPixel = 0;
      const BYTE* from = sourceRows.Take(r, 0, w, &sourcePixel);
      BYTE* to = destinationRows.Take(m, 0, outW, &destinationPixel);
      mover(to, destinationPixel, from, sourcePixel, outW, m_a != 1);
      // Both rows go back before the next pair is taken, so this path holds at most one row of
      // each picture.
      destinationRows.ReleaseAll();
      sourceRows.ReleaseAll();
      // Cancelling leaves the rows written so far in the destination.
      if (tracker.SetPosition(m) != 0) return ME_CANCELLED;
    }
    return ME_SUCCESS;
  }

  std::vector<const BYTE*> rows;
  std::vector<int> offsets;
  try {
    rows.resize(static_cast<size_t>(h));
    offsets.resize(static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    return ME_OUT_OF_MEMORY;
  }
  // Each destination row needs a pixel from every source row, so they all stay held until
  // sourceRows goes out of scope, on cancellation too. Offsets are kept per row for rows that
  // start inside a byte.
  for (int y = 0; y < h; ++y) rows[y] = sourceRows.Take(y, 0, w, &offsets[y]);
  const int firstRow = m_flipY * (h - 1);
  for (int m = 0; m < outH; ++m) {
    // With flipX = 1, c = -1 and w = 640, the column runs from 639 down to 0.
    const int column = m_flipX * (w - 1) + m * m_c;
    int destinationPixel = 0;
    BYTE* to = destinationRows.Take(m, 0, outW, &destinationPixel);
    // Here outW equals h, so stepping by m_b from firstRow visits each source row exactly once.
    gatherer(to, destinationPixel, rows.data(), offsets.data(), column, firstRow, m_b, outW);
    destinationRows.ReleaseAll();
    if (tracker.SetPosition(m) != 0) return ME_CANCELLED;
  }
  return ME_SUCCESS;
}
