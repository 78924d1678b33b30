/*
 * Draws the visible part of a zoomed picture by repeating or skipping source pixels, either as it
 * is or over a checkerboard, and separately blends a picture onto a bitmap for a device context.
 * Both zoom functions run in the same order: PrepareWalk fixes the area and the column map,
 * CReadFormat switches the source to a format with whole bytes per pixel, the output is created,
 * and WalkRows fills it. Positions are zoomed coordinates counted from the picture's origin, not
 * from the visible area. The blend works on an image loaded from the bitmap and then draws that
 * image.
 */
#include "imaging/draw/ZoomedDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PackedDib.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/Geometry.h"
#include "platform/base/rect.h"

namespace {

// Zoom factors are carried as steps of 1/10000.
constexpr int64_t kZoomUnit = 10000;

// Presents the picture in another format for reading and puts the old one back.
class CReadFormat {
 public:
  CReadFormat(CRasterImage& image, int format) : m_image(image), m_saved(image.GetPixelFormat()) {
    m_savedMode = image.GetAccessMode();
    if (format != m_saved) {
      m_ok = image.SetAccessFormat(format, ACCESS_READ) == 0;
      // Set even when the switch failed, so the destructor asks for the old format and mode in
      // both cases.
      m_changed = true;
    }
  }
  // An exception leaving a destructor could end the program, so a failed restore is swallowed.
  ~CReadFormat() {
    if (m_changed) {
      try {
        (void)m_image.SetAccessFormat(m_saved, m_savedMode).GetCode();
      } catch (...) {
      }
    }
  }
  bool ok() const { return m_ok; }

 private:
  CRasterImage& m_image;
  int m_saved;
  int m_savedMode = ACCESS_READ_WRITE;
  bool m_ok = true;
  bool m_changed = false;
};

// The zoomed rectangle of source cut to the visible area; false when empty.
bool ZoomedArea(const RECT& source, const RECT& visible, double zoom, RECT* out) {
  // Rounded outward so that partly covered pixels are kept: columns 1 to 3 at zoom 1.5 span 1.5 to
  // 4.5 and become 1 to 5.
  const RECT zoomed{SaturateToLong(std::floor(source.left * zoom)), SaturateToLong(std::floor(source.top * zoom)),
                    SaturateToLong(std::ceil(source.right * zoom)), SaturateToLong(std::ceil(source.bottom * zoom))};
  return IntersectRect(out, &zoomed, &visible) != 0;
}

// Maps output positions back to the source: at zoom 2.5 the step is 25000, and row 7 gives 70000 /
// 25000 = 2. The 64-bit unit keeps the product from overflowing an int. SourceRow divides by step,
// so it needs PrepareWalk to have succeeded.
struct ZoomWalk {
  RECT area{0, 0, 0, 0};
  int64_t step = 0;
  std::vector<int> columns;  // source column of every output column

  int SourceRow(int y, int height) const { return int(std::clamp<int64_t>(y * kZoomUnit / step, 0, height - 1)); }
};

// Shared set-up: the area, the step, and the source column of each output column
// (kept inside the picture, which truncating the step could otherwise overshoot).
bool PrepareWalk(CRasterImage& image, const RECT& source, const RECT& visible, double zoom, ZoomWalk* walk) {
  // Written as !(zoom > 0) so that NaN is refused too.
  if (!image.IsValid() || !(zoom > 0) || !std::isfinite(zoom)) return false;
  if (!ZoomedArea(source, visible, zoom, &walk->area)) return false;
  // Truncation turns a zoom below 1/10000 into step 0, which is refused because it is a divisor.
  walk->step = int64_t(zoom * kZoomUnit);
  if (walk->step <= 0) return false;
  const int width = walk->area.right - walk->area.left;
  try {
    walk->columns.resize(size_t(width));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The clamp matters at the right edge: a width of 10000 at zoom 1/3 has step 3333 and output
  // columns up to 3333, and 3333 * 10000 / 3333 is 10000, one past the last column.
  for (int i = 0; i < width; ++i)
    walk->columns[i] =
        int(std::clamp<int64_t>((walk->area.left + i) * kZoomUnit / walk->step, 0, image.GetWidth() - 1));
  return true;
}

// Calls fill(outputRow, sourceRow, y) for the rows that differ from the one above and
// copies the previous output row for the others; `key` tells whether two rows match.
template <typename Key, typename Fill>
bool WalkRows(CRasterImage& image, CRasterImage& output, const ZoomWalk& walk, int rowBytes, Key key, Fill fill) {
  // Keys are never negative, so the first row is always filled.
  int64_t previous = -1;
  // Holds the last filled row, so repeats need no second look at an output row that is already
  // committed.
  std::vector<BYTE> last;
  try {
    last.resize(static_cast<size_t>(rowBytes));
    for (int y = walk.area.top; y < walk.area.bottom; ++y) {
      const int sy = walk.SourceRow(y, image.GetHeight());
      const int64_t k = key(sy, y);
      BYTE* out = nullptr;
      const int oy = y - walk.area.top;
      if (output.AccessRow(&out, oy) != 0 || !out) return false;
      // At zoom 3, output rows 0, 1 and 2 come from source row 0: one fill and two copies.
      if (k == previous) {
        std::memcpy(out, last.data(), size_t(rowBytes));
      } else {
        BYTE* in = nullptr;
        if (image.AccessRow(&in, sy) != 0 || !in) {
          // The output row is already open at this point, so it is committed before giving up.
          output.CommitRow(oy);
          return false;
        }
        fill(out, in, y);
        image.CommitRow(sy);
        std::memcpy(last.data(), out, size_t(rowBytes));
        previous = k;
      }
      output.CommitRow(oy);
    }
  } catch (const CMException&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// c + (s - c) x alpha / 255, from the smaller value upward through the divide table.
inline BYTE OverChecker(int s, int c, int alpha, const BYTE* divide) {
  // Starting from the smaller value keeps the table index between 0 and 255 * 255. Without a
  // table, shifts do the division: s 200, c 100 and alpha 128 give 12800, then 50, so the result
  // is 150. Swapping s and c gives 12700, again 50, and 150.
  auto div = [divide](int t) { return divide ? divide[t] : BYTE((t + (t >> 8) + 128) >> 8); };
  return s >= c ? BYTE(c + div((s - c) * alpha)) : BYTE(s + div((c - s) * (255 - alpha)));
}

}  // namespace

bool DrawZoomedImage(CRasterImage& image, const RECT& source, const RECT& visible, double zoom,
                     CRasterImage* output, POINT* offset) {
  if (!output) return false;
  ZoomWalk walk;
  if (!PrepareWalk(image, source, visible, zoom, &walk)) return false;
  int format = image.GetPixelFormat();
  // The loop below copies whole bytes per pixel, which 1-bit and 4-bit pixels cannot offer, and
  // the output is created without a palette, so indexed pictures are read as grey or colour.
  if (format == PF_INDEX1) format = PF_GREY8;
  else if (format == PF_INDEX4 || format == PF_INDEX8) format = PF_RGB24;
  else if (format == PF_INDEX_ALPHA) format = PF_ARGB32;
  CReadFormat read(image, format);
  if (!read.ok()) return false;
  const int bytes = GetFormatBitsPerPixel(format) / 8;
  const int width = walk.area.right - walk.area.left;
  if (output->Create(width, walk.area.bottom - walk.area.top, format) != 0) return false;
  const bool ok = WalkRows(image, *output, walk, width * bytes, [](int sy, int) { return int64_t(sy); },
                           [&](BYTE* out, const BYTE* in, int) {
                             for (int i = 0; i < width; ++i)
                               std::memcpy(out + size_t(i) * bytes, in + size_t(walk.columns[i]) * bytes, size_t(bytes));
                           });
  // By now the output has been recreated and may be partly filled; the offset is left alone.
  if (!ok) return false;
  // The output's top-left corner in zoomed coordinates, which may lie inside the visible area when
  // the picture does not fill it.
  if (offset) *offset = POINT{walk.area.left, walk.area.top};
  return true;
}

bool DrawZoomedImageOnChecker(CRasterImage& image, const RECT& source, const RECT& visible, double zoom,
                              CRasterImage* output, POINT* offset, int cellSize, COLORREF color1,
                              COLORREF color2) {
  if (!output) return false;
  const int format = image.GetPixelFormat();
  if (format != PF_ARGB32 && format != PF_GREY_ALPHA) return false;
  ZoomWalk walk;
  if (!PrepareWalk(image, source, visible, zoom, &walk)) return false;
  // Grey with alpha is read as four bytes per pixel too, so the loop below handles a single
  // layout.
  CReadFormat read(image, PF_ARGB32);
  if (!read.ok()) return false;
  // At least 1, as it is a divisor for both axes.
  const int cell = std::max(1, cellSize);
  const int width = walk.area.right - walk.area.left;
  if (output->Create(width, walk.area.bottom - walk.area.top, PF_RGB24) != 0) return false;
  const BYTE* divide = GetDivideBy255Table();
  // Colours in pixel byte order: blue, green, red.
  const BYTE colors[2][3] = {{BYTE(color2 >> 16), BYTE(color2 >> 8), BYTE(color2)},
                             {BYTE(color1 >> 16), BYTE(color1 >> 8), BYTE(color1)}};
  const bool ok = WalkRows(
      image, *output, walk, width * 3,
      [cell](int sy, int y) { return int64_t(sy) * 2 + ((y / cell) & 1); },
      [&](BYTE* out, const BYTE* in, int y) {
        const int rowPhase = (y / cell) & 1;
        for (int i = 0; i < width; ++i) {
          // Counted from the picture's origin rather than the output's edge, so the cells stay put
          // on the picture when the visible area moves.
          const int x = walk.area.left + i;
          const BYTE* checker = colors[((x / cell) + rowPhase) & 1];
          const BYTE* s = in + size_t(walk.columns[i]) * 4;
          BYTE* d = out + size_t(i) * 3;
          const int alpha = s[3];
          for (int c = 0; c < 3; ++c)
            d[c] = alpha == 255 ? s[c] : alpha == 0 ? checker[c] : OverChecker(s[c], checker[c], alpha, divide);
        }
      });
  if (!ok) return false;
  if (offset) *offset = POINT{walk.area.left, walk.area.top};
  return true;
}

// The picture's top-left corner lies at (x, y) in the bitmap, and the whole bitmap, not just the
// blended part, is then drawn at the destination. No overlap is an error, and nothing is drawn.
int DrawImageBlended(HDC dc, HBITMAP bitmap, CRasterImage& image, int opacity, int blendMode, int x, int y,
                     int destinationX, int destinationY) {
  if (!image.IsValid()) return ME_BAD_ARGUMENT;
  try {
    CRasterImage converted;
    const int loaded = LoadImageFromBitmapHandle(bitmap, nullptr, &converted).GetCode();
    if (loaded != 0) return loaded;
    // The part of the bitmap under the picture; a picture hanging over the edge is cut.
    const RECT wanted{x, y, x + image.GetWidth(), y + image.GetHeight()};
    const RECT whole{0, 0, converted.GetWidth(), converted.GetHeight()};
    RECT part;
    if (!IntersectRect(&part, &wanted, &whole)) return ME_BAD_ARGUMENT;
    {
      CRasterImage view;
      if (view.CreateView(converted, part, false) != 0) return ME_BAD_ARGUMENT;
      const int format = view.GetPixelFormat();
      // The blend gets a view with an alpha channel: colour and grey bitmaps are switched to their
      // alpha counterparts, and other formats stay as they are.
      if (format == PF_RGB24 && view.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE) != 0) return ME_BAD_ARGUMENT;
      if (format == PF_GREY8 && view.SetAccessFormat(PF_GREY_ALPHA, ACCESS_READ_WRITE) != 0) return ME_BAD_ARGUMENT;
      CBlendOperation blend(blendMode);
      blend.opacity = std::clamp(opacity, 0, 255);
      // The same part in the picture's own coordinates. With x = -10, a picture 50 wide and a
      // bitmap 100 wide, the part spans 0 to 40 and this spans 10 to 50.
      const RECT from{part.left - x, part.top - y, part.right - x, part.bottom - y};
      RunRowOperation(blend, view, image, nullptr, &from, nullptr);
      // Both the flush and the end of the view come before the converted image is drawn.
      view.FlushRows();
    }
    return converted.StretchToDC(dc, destinationX, destinationY).GetCode();
  } catch (const CMException& e) {
    return e.GetCode();
  }
}
