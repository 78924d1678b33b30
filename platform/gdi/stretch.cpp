#include "platform/gdi/stretch.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/base/winerror.h"

namespace gk::gdi {
namespace {

// Source index sampled by destination index i (0 <= i < dstLength).
int64_t Sample(int64_t i, int64_t dstLength, int64_t srcLength, bool mirror) {
  const __int128 j = (static_cast<__int128>(2 * i + 1) * srcLength) / (2 * static_cast<__int128>(dstLength));
  const int64_t k = static_cast<int64_t>(j);
  return mirror ? srcLength - 1 - k : k;
}

}  // namespace

Span MakeSpan(int64_t position, int64_t size) {
  Span s;
  s.negative = size < 0;
  s.length = s.negative ? -size : size;
  s.start = s.negative ? position + size : position;
  return s;
}

Span FromBottom(const Span& rows, int height) {
  Span s = rows;
  s.start = int64_t{height} - (rows.start + rows.length);
  return s;
}

Span ScanLineBand(UINT start, UINT lines, int height, bool topDown) {
  const int64_t first = std::min<int64_t>(start, height);
  const int64_t end = std::min<int64_t>(int64_t{start} + lines, height);
  Span band{first, end - first, false};
  return topDown ? band : FromBottom(band, height);
}

void StretchPixels(const PixelTarget& target, const Span& dx, const Span& dy, const PixelSource& source,
                   const Span& sx, const Span& sy, DWORD rop) {
  if (dx.length <= 0 || dy.length <= 0 || sx.length <= 0 || sy.length <= 0) return;
  const DibLayout& src = *source.layout;
  const DibLayout& dst = *target.layout;
  const bool mirrorX = dx.negative != sx.negative;
  const bool mirrorY = dy.negative != sy.negative;

  // Visible destination area.
  const int64_t x0 = std::max<int64_t>(dx.start, target.bounds.left);
  const int64_t x1 = std::min<int64_t>(dx.start + dx.length, target.bounds.right);
  const int64_t y0 = std::max<int64_t>(dy.start, target.bounds.top);
  const int64_t y1 = std::min<int64_t>(dy.start + dy.length, target.bounds.bottom);
  if (x0 >= x1 || y0 >= y1) return;

  // Columns: the samples are monotonic, so those inside the source form one run.
  std::vector<int> columns;
  try {
    columns.reserve(static_cast<size_t>(x1 - x0));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  int64_t runStart = -1;
  int minColumn = src.width, maxColumn = -1;
  for (int64_t x = x0; x < x1; ++x) {
    const int64_t c = sx.start + Sample(x - dx.start, dx.length, sx.length, mirrorX);
    if (c < 0 || c >= src.width) {
      if (runStart >= 0) break;  // past the run
      continue;
    }
    if (runStart < 0) runStart = x;
    columns.push_back(static_cast<int>(c));
    minColumn = std::min(minColumn, static_cast<int>(c));
    maxColumn = std::max(maxColumn, static_cast<int>(c));
  }
  if (columns.empty()) return;

  std::vector<DWORD> decoded, out;
  try {
    decoded.resize(static_cast<size_t>(maxColumn - minColumn + 1));
    out.resize(columns.size());
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  const int64_t lastRow = int64_t{source.firstRow} + source.rowCount;
  int64_t decodedRow = -1;
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t r = sy.start + Sample(y - dy.start, dy.length, sy.length, mirrorY);
    if (r < source.firstRow || r >= lastRow) continue;
    if (r != decodedRow) {
      const BYTE* row = RowAt(src, source.bits, source.firstRow, source.rowCount, static_cast<int>(r));
      DecodePixels(src, row, minColumn, static_cast<int>(decoded.size()), decoded.data());
      for (size_t i = 0; i < columns.size(); ++i) out[i] = decoded[columns[i] - minColumn];
      decodedRow = r;
    }
    BYTE* row = const_cast<BYTE*>(RowAt(dst, target.bits, 0, dst.height, static_cast<int>(y)));
    EncodePixels(dst, row, static_cast<int>(runStart), static_cast<int>(out.size()), out.data(), rop);
  }
}

}  // namespace gk::gdi
