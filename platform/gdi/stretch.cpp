/*
 * Moves pixels row by row between bitmap layouts, holding them as 32-bit colour words in between.
 * MakeSpan, FromBottom and ScanLineBand turn signed sizes and bottom-up rows into plain ranges.
 * StretchPixels cuts the destination to the target's bounds and clip box, then either averages
 * source boxes (halftone set and at least one axis shrinking) or picks one source pixel per
 * destination pixel. Both paths build one row of words, run it through Convert and hand it to
 * WriteRun, which cuts it to the clip's spans and combines it with the destination.
 */
#include "platform/gdi/stretch.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/base/winerror.h"

namespace gk::gdi {
namespace {

// Source index sampled by destination index i (0 <= i < dstLength).
int64_t Sample(int64_t i, int64_t dstLength, int64_t srcLength, bool mirror) {
  // The 128-bit product leaves room for large lengths, and i < dstLength keeps the result below
  // srcLength. Shrinking 4 pixels to 2, i = 0 gives 4 / 4 = 1 and i = 1 gives 12 / 4 = 3;
  // mirrored, they give 2 and 0.
  const __int128 j = (static_cast<__int128>(2 * i + 1) * srcLength) / (2 * static_cast<__int128>(dstLength));
  const int64_t k = static_cast<int64_t>(j);
  return mirror ? srcLength - 1 - k : k;
}

}  // namespace

// A negative size is folded back so that start is the lower edge: position 10 with size -4 becomes
// [6, 10) with negative set.
Span MakeSpan(int64_t position, int64_t size) {
  Span s;
  s.negative = size < 0;
  s.length = s.negative ? -size : size;
  s.start = s.negative ? position + size : position;
  return s;
}

// The end of the range counted one way is its start counted the other: of 10 rows, [2, 5) becomes
// [5, 8). The mirror flag carries over.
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

namespace {

// Rounds to the nearest whole number: 127 gives 0, 128 gives 1.
DWORD Div255(DWORD v) { return (v + 127) / 255; }

DWORD Blend(DWORD d, DWORD s, const BLENDFUNCTION& f) {
  const DWORD sca = f.SourceConstantAlpha;
  DWORD out = 0;
  if (f.AlphaFormat & AC_SRC_ALPHA) {
    // Premultiplied source: source scaled by the constant alpha, laid over.
    const DWORD a = Div255((s >> 24) * sca);
    for (int shift = 0; shift < 32; shift += 8) {
      const DWORD sc = Div255(((s >> shift) & 0xFF) * sca);
      const DWORD dc = (d >> shift) & 0xFF;
      // The cap keeps a channel larger than its alpha from carrying into the next byte. With full
      // constant alpha, a source byte of 64 with alpha 128 over 100 gives 64 + 50 = 114.
      out |= std::min<DWORD>(255, sc + Div255(dc * (255 - a))) << shift;
    }
    return out;
  }
  for (int shift = 0; shift < 32; shift += 8) {
    const DWORD sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    // The two weights sum to 255, so the result fits a byte without a cap.
    out |= Div255(sc * sca + dc * (255 - sca)) << shift;
  }
  return out;
}

// Source colour words after the conversions between monochrome and colour.
void Convert(const PixelSource& source, const PixelTarget& target, DWORD* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    DWORD& c = words[i];
    // Runs before the monochrome test below, which then sees the replaced colour. The fourth byte
    // takes no part in either test.
    if (source.monoToColour) c = (c & 0xFFFFFF) != 0 ? source.one : source.zero;
    if (target.toMono) c = (c & 0xFFFFFF) == target.monoBackground ? 0xFFFFFF : 0;
  }
}

// Writes count source words at (x, y) of the target through its clip, by its mode.
void WriteRun(const PixelTarget& target, int64_t y, int64_t x, size_t count, const DWORD* in, const BYTE* skip,
              DWORD rop, std::vector<DWORD>* scratch) {
  const DibLayout& dst = *target.layout;
  // Kept per thread so that its storage is reused from row to row.
  static thread_local std::vector<int> whole;
  const std::vector<int>* spans = nullptr;
  // Spans are a flat list of left and right edges; a null list ends the row with nothing drawn.
  // Without a clip, one pair covering the bounds stands in, so the loop below serves both cases.
  if (target.clip) {
    spans = target.clip->RowSpans(static_cast<int>(y));
    if (!spans) return;
  } else {
    whole = {target.bounds.left, target.bounds.right};
    spans = &whole;
  }
  BYTE* row = const_cast<BYTE*>(RowAt(dst, target.bits, 0, dst.height, static_cast<int>(y)));
  const BYTE code = static_cast<BYTE>(rop >> 16);
  // A straight copy does not depend on the destination's pixels, so it can skip the decode,
  // combine and encode steps of the other cases.
  const bool plain = code == 0xCC && !target.blend && !skip;
  for (size_t i = 0; i < spans->size(); i += 2) {
    const int64_t a = std::max<int64_t>({x, (*spans)[i], target.bounds.left});
    const int64_t b = std::min<int64_t>({x + static_cast<int64_t>(count), (*spans)[i + 1], target.bounds.right});
    if (a >= b) continue;
    const size_t offset = static_cast<size_t>(a - x), n = static_cast<size_t>(b - a);
    if (plain) {
      EncodePixels(dst, row, static_cast<int>(a), static_cast<int>(n), in + offset, SRCCOPY);
      continue;
    }
    scratch->resize(n);
    DWORD* d = scratch->data();
    DecodePixels(dst, row, static_cast<int>(a), static_cast<int>(n), d);
    for (size_t k = 0; k < n; ++k) {
      // A skipped pixel keeps the value just decoded and is written back with the rest of the run.
      if (skip && skip[offset + k]) continue;
      const DWORD s = in[offset + k];
      // Blending takes the place of the raster operation, so rop has no effect here.
      if (target.blend) {
        d[k] = Blend(d[k], s, target.blendFunction);
        continue;
      }
      DWORD p = 0;
      if (target.pattern && !target.pattern->none) target.pattern->At(static_cast<int>(a + k), static_cast<int>(y), &p);
      // A one-bit target takes the pattern as pure black or white, split at half brightness: grey
      // 128 gives 768 > 765, so white; grey 127 gives 762, so black.
      if (dst.bitsPerPixel == 1) p = 2 * (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) > 3 * 255 ? 0xFFFFFF : 0;
      d[k] = Rop3(d[k], s, p, code);
    }
    EncodePixels(dst, row, static_cast<int>(a), static_cast<int>(n), d, SRCCOPY);
  }
}

// Source range [first, end) of destination index i: the box it stands for.
std::pair<int64_t, int64_t> Box(int64_t i, int64_t dstLength, int64_t srcLength, bool mirror) {
  if (mirror) i = dstLength - 1 - i;
  // When shrinking, neighbouring boxes meet without gap or overlap: 5 pixels to 2 gives [0, 2) and
  // [2, 5).
  const int64_t first = static_cast<int64_t>(static_cast<__int128>(i) * srcLength / dstLength);
  int64_t end = static_cast<int64_t>(static_cast<__int128>(i + 1) * srcLength / dstLength);
  // On an axis that is enlarged the range can come out empty and is widened to one pixel: 2 pixels
  // to 4 gives [0, 0) for i = 0, which becomes [0, 1).
  if (end <= first) end = first + 1;
  return {first, end};
}

}  // namespace

void StretchPixels(const PixelTarget& target, const Span& dx, const Span& dy, const PixelSource& source,
                   const Span& sx, const Span& sy, DWORD rop) {
  if (dx.length <= 0 || dy.length <= 0 || sx.length <= 0 || sy.length <= 0) return;
  const DibLayout& src = *source.layout;
  // Mirroring both source and destination cancels out.
  const bool mirrorX = dx.negative != sx.negative;
  const bool mirrorY = dy.negative != sy.negative;

  // Visible destination area.
  RECT bounds = target.bounds;
  if (target.clip) {
    const RECT c = target.clip->Box();
    bounds = RECT{std::max(bounds.left, c.left), std::max(bounds.top, c.top), std::min(bounds.right, c.right),
                  std::min(bounds.bottom, c.bottom)};
  }
  const int64_t x0 = std::max<int64_t>(dx.start, bounds.left);
  const int64_t x1 = std::min<int64_t>(dx.start + dx.length, bounds.right);
  const int64_t y0 = std::max<int64_t>(dy.start, bounds.top);
  const int64_t y1 = std::min<int64_t>(dy.start + dy.length, bounds.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const int64_t lastRow = int64_t{source.firstRow} + source.rowCount;

  std::vector<DWORD> scratch, out, decoded;
  std::vector<BYTE> skip;
  try {
    if (target.halftone && (sx.length > dx.length || sy.length > dy.length)) {
      // Each destination pixel averages the source box it stands for.
      const int64_t n = x1 - x0;
      std::vector<std::pair<int64_t, int64_t>> columns(static_cast<size_t>(n));
      // lo and hi enclose the columns of the non-empty boxes, so each source row is decoded once
      // per destination row, not once per box.
      int64_t lo = INT64_MAX, hi = INT64_MIN;
      for (int64_t x = x0; x < x1; ++x) {
        auto box = Box(x - dx.start, dx.length, sx.length, mirrorX);
        box.first = std::max<int64_t>(box.first + sx.start, 0);
        box.second = std::min<int64_t>(box.second + sx.start, src.width);
        columns[static_cast<size_t>(x - x0)] = box;
        if (box.first < box.second) {
          lo = std::min(lo, box.first);
          hi = std::max(hi, box.second);
        }
      }
      if (lo >= hi) return;
      decoded.resize(static_cast<size_t>(hi - lo));
      std::vector<uint64_t> sums(static_cast<size_t>(4 * n));
      out.resize(static_cast<size_t>(n));
      skip.resize(static_cast<size_t>(n));
      for (int64_t y = y0; y < y1; ++y) {
        auto rows = Box(y - dy.start, dy.length, sy.length, mirrorY);
        rows.first = std::max<int64_t>(rows.first + sy.start, source.firstRow);
        rows.second = std::min<int64_t>(rows.second + sy.start, lastRow);
        if (rows.first >= rows.second) continue;
        std::fill(sums.begin(), sums.end(), 0);
        for (int64_t r = rows.first; r < rows.second; ++r) {
          const BYTE* row = RowAt(src, source.bits, source.firstRow, source.rowCount, static_cast<int>(r));
          DecodePixels(src, row, static_cast<int>(lo), static_cast<int>(hi - lo), decoded.data());
          // Monochrome colours go in before averaging, so that a box mixes zero and one. The
          // default target holds back the reduction to monochrome, which has to judge the averaged
          // colour.
          Convert(source, PixelTarget{}, decoded.data(), decoded.size());
          for (int64_t i = 0; i < n; ++i) {
            const auto& c = columns[static_cast<size_t>(i)];
            for (int64_t k = c.first; k < c.second; ++k) {
              const DWORD v = decoded[static_cast<size_t>(k - lo)];
              for (int ch = 0; ch < 4; ++ch) sums[static_cast<size_t>(4 * i + ch)] += (v >> (8 * ch)) & 0xFF;
            }
          }
        }
        for (int64_t i = 0; i < n; ++i) {
          const auto& c = columns[static_cast<size_t>(i)];
          const uint64_t area = static_cast<uint64_t>((c.second - c.first) * (rows.second - rows.first));
          skip[static_cast<size_t>(i)] = area == 0;
          DWORD v = 0;
          // Adding half the area rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
          for (int ch = 0; ch < 4 && area; ++ch)
            v |= static_cast<DWORD>((sums[static_cast<size_t>(4 * i + ch)] + area / 2) / area) << (8 * ch);
          out[static_cast<size_t>(i)] = v;
        }
        PixelSource plain;  // converted above
        Convert(plain, target, out.data(), out.size());
        WriteRun(target, y, x0, out.size(), out.data(), skip.data(), rop, &scratch);
      }
      return;
    }

    // Columns: the samples are monotonic, so those inside the source form one run.
    std::vector<int> columns;
    columns.reserve(static_cast<size_t>(x1 - x0));
    // -1 can mean "no run yet" because the bounds lie inside the layout, so x is not negative.
    int64_t runStart = -1;
    // Mirrored columns come in descending order, so both ends are tracked rather than read from
    // the first and last sample.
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
    decoded.resize(static_cast<size_t>(maxColumn - minColumn + 1));
    out.resize(columns.size());
    if (source.keyed) skip.resize(columns.size());
    int64_t decodedRow = -1;
    for (int64_t y = y0; y < y1; ++y) {
      const int64_t r = sy.start + Sample(y - dy.start, dy.length, sy.length, mirrorY);
      if (r < source.firstRow || r >= lastRow) continue;
      // When rows are enlarged, successive destination rows share a source row, and out and skip
      // are reused as WriteRun leaves them unchanged. Stretching 2 rows to 6 decodes twice, at the
      // first and fourth row.
      if (r != decodedRow) {
        const BYTE* row = RowAt(src, source.bits, source.firstRow, source.rowCount, static_cast<int>(r));
        DecodePixels(src, row, minColumn, static_cast<int>(decoded.size()), decoded.data());
        for (size_t i = 0; i < columns.size(); ++i) out[i] = decoded[columns[i] - minColumn];
        // The key is compared before Convert, which may replace the colours it has to match.
        if (source.keyed)
          for (size_t i = 0; i < columns.size(); ++i) skip[i] = (out[i] & 0xFFFFFF) == source.key;
        Convert(source, target, out.data(), out.size());
        decodedRow = r;
      }
      WriteRun(target, y, runStart, out.size(), out.data(), source.keyed ? skip.data() : nullptr, rop, &scratch);
    }
  } catch (const std::bad_alloc&) {
    // Rows written before the failure stay drawn; the caller learns of it only through the last
    // error.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace gk::gdi
