/*
 * Places the characters of one line and writes their pixels. LayoutRun turns UTF-8 bytes into
 * glyphs with pen positions, which DrawRunGlyphs then puts on a canvas; FillSolid paints plain
 * rectangles. Both drawing functions add canvas.origin, cut to Limits, and pass each row through
 * ForClippedSpans before touching the bitmap. Partly covered pixels go through Blend and its
 * lookup tables.
 */
#include "platform/gdi/textrun.h"

#include <algorithm>
#include <cmath>

#include "platform/base/rect.h"
#include "platform/gdi/gdiobject.h"

namespace gk::gdi {
namespace {

// sRGB channel values to linear light (0..65535) and back (from 4096 steps).
struct LinearTables {
  // Sixteen bits keep dark values apart: channel 1 becomes 20 here, and Blend at zero coverage
  // turns that into step 1 of fromLinear, which gives 1 again.
  uint16_t toLinear[256];
  BYTE fromLinear[4096];
  LinearTables() {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      toLinear[i] = static_cast<uint16_t>(std::lround(l * 65535));
    }
    for (int i = 0; i < 4096; ++i) {
      const double l = i / 4095.0;
      const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      fromLinear[i] = static_cast<BYTE>(std::clamp<long>(std::lround(c * 255), 0, 255));
    }
  }
};

const LinearTables& Tables() {
  // Built on first use; C++ guarantees a single initialisation even when several threads arrive
  // together.
  static const LinearTables tables;
  return tables;
}

BYTE Blend(BYTE dst, uint32_t srcLinear, uint32_t coverage) {
  const LinearTables& t = Tables();
  const uint32_t d = t.toLinear[dst];
  // Adding 127 rounds to nearest, and the largest sums here fit 32 bits. White over black at
  // coverage 128 gives 32896, then step 2056 and channel 188, brighter than the 128 that mixing
  // the stored values would give.
  const uint32_t mixed = (srcLinear * coverage + d * (255 - coverage) + 127) / 255;  // 0..65535
  return t.fromLinear[(mixed * 4095 + 32767) / 65535];
}

// Pixels of the canvas that may change, cut further by a device clip.
RECT Limits(const TextCanvas& canvas, const RECT* clip) {
  RECT r = canvas.bounds;
  if (clip) IntersectRect(&r, &r, clip);
  return r;
}

// Calls paint(x0, x1) for each piece of [x0, x1) in row y that lies inside the clip.
template <class Paint>
void ForClippedSpans(const TextCanvas& canvas, int y, int64_t x0, int64_t x1, Paint&& paint) {
  // Spans are start and end pairs. With 2, 5, 8, 12 a request for [4, 10) paints [4, 5) and [8,
  // 10).
  const std::vector<int>* spans = canvas.clip.RowSpans(y);
  if (!spans) return;
  for (size_t i = 0; i + 1 < spans->size(); i += 2) {
    const int64_t a = std::max<int64_t>(x0, (*spans)[i]), b = std::min<int64_t>(x1, (*spans)[i + 1]);
    if (a < b) paint(static_cast<int>(a), static_cast<int>(b));
  }
}

int BytesPerPixel(const Bitmap& b) { return b.layout.bitsPerPixel == 32 ? 4 : b.layout.bitsPerPixel == 24 ? 3 : 0; }

}  // namespace

TextRun LayoutRun(FaceSize& face, const char* text, size_t length, int extra, const INT* dx) {
  TextRun run;
  int64_t pen = 0;
  char32_t previous = 0;
  bool previousFromFace = false;
  size_t at = 0;
  while (at < length) {
    const size_t start = at;
    const char32_t cp = NextUtf8(text, length, &at);
    RunGlyph g;
    g.image = face.Glyph(cp);
    g.byteStart = start;
    g.byteEnd = at;
    // Kerning moves the pen before this glyph's x is taken, so the end of the previous character
    // shifts too: advance 8, extra 1 and kerning -1 put the second glyph at 8.
    if (!dx && previousFromFace && g.image->fromFace) pen += face.Kerning(previous, cp);
    g.x = static_cast<int>(pen);
    if (dx) {
      // dx must hold length entries; a three-byte character with 5, 0, 0 moves the pen by 5.
      for (size_t i = start; i < at; ++i) pen += dx[i];
    } else {
      pen += int64_t{g.image->advance} + extra;
    }
    pen = ClampTextCoordinate(pen);
    previous = cp;
    previousFromFace = g.image->fromFace;
    run.glyphs.push_back(std::move(g));
  }
  run.width = static_cast<int>(pen);
  return run;
}

void FillSolid(const TextCanvas& canvas, const RECT& rect, COLORREF colour, const RECT* clip) {
  if (!canvas.bitmap) return;
  Bitmap& b = *canvas.bitmap;
  const int bpp = BytesPerPixel(b);
  if (bpp == 0) return;
  RECT r{static_cast<LONG>(std::clamp<int64_t>(int64_t{rect.left} + canvas.origin.x, INT32_MIN, INT32_MAX)),
         static_cast<LONG>(std::clamp<int64_t>(int64_t{rect.top} + canvas.origin.y, INT32_MIN, INT32_MAX)),
         static_cast<LONG>(std::clamp<int64_t>(int64_t{rect.right} + canvas.origin.x, INT32_MIN, INT32_MAX)),
         static_cast<LONG>(std::clamp<int64_t>(int64_t{rect.bottom} + canvas.origin.y, INT32_MIN, INT32_MAX))};
  const RECT limits = Limits(canvas, clip);
  if (!IntersectRect(&r, &r, &limits)) return;
  for (int y = r.top; y < r.bottom; ++y) {
    ForClippedSpans(canvas, y, r.left, r.right, [&](int x0, int x1) {
      BYTE* p = b.Row(y) + static_cast<ptrdiff_t>(x0) * bpp;
      for (int x = x0; x < x1; ++x, p += bpp) {
        // Pixels are stored blue, green, red, with a fourth byte zeroed at 32 bits.
        p[0] = GetBValue(colour);
        p[1] = GetGValue(colour);
        p[2] = GetRValue(colour);
        if (bpp == 4) p[3] = 0;
      }
    });
  }
}

void DrawRunGlyphs(const TextCanvas& canvas, const TextRun& run, int x, int baseline, COLORREF colour,
                   const RECT* clip) {
  if (!canvas.bitmap) return;
  Bitmap& b = *canvas.bitmap;
  const int bpp = BytesPerPixel(b);
  if (bpp == 0) return;
  const RECT limits = Limits(canvas, clip);
  const LinearTables& t = Tables();
  const uint32_t lr = t.toLinear[GetRValue(colour)], lg = t.toLinear[GetGValue(colour)],
                 lb = t.toLinear[GetBValue(colour)];
  for (const RunGlyph& g : run.glyphs) {
    const GlyphImage& img = *g.image;
    if (img.width == 0 || img.height == 0) continue;
    // img.left is added to the pen, while img.top counts upward from the baseline: baseline 22,
    // origin.y 100 and img.top 9 start the image at row 113.
    const int64_t left = int64_t{x} + canvas.origin.x + g.x + img.left;
    const int64_t top = int64_t{baseline} + canvas.origin.y - img.top;
    const int64_t x0 = std::max<int64_t>(left, limits.left), x1 = std::min<int64_t>(left + img.width, limits.right);
    const int64_t y0 = std::max<int64_t>(top, limits.top), y1 = std::min<int64_t>(top + img.height, limits.bottom);
    for (int64_t y = y0; y < y1; ++y) {
      const BYTE* cov = img.coverage.data() + (y - top) * img.width;
      ForClippedSpans(canvas, static_cast<int>(y), x0, x1, [&](int sx0, int sx1) {
        BYTE* p = b.Row(static_cast<int>(y)) + static_cast<ptrdiff_t>(sx0) * bpp;
        for (int64_t px = sx0; px < sx1; ++px, p += bpp) {
          // Indexing by px - left skips the columns cut off on the left: a glyph at left -3
          // clipped to 0 starts with cov[3].
          const uint32_t c = cov[px - left];
          if (c == 0) continue;
          if (c == 255) {
            p[0] = GetBValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetRValue(colour);
          } else {
            // Blend reads the pixel already there, so any background must be filled before the
            // glyphs are drawn.
            p[0] = Blend(p[0], lb, c);
            p[1] = Blend(p[1], lg, c);
            p[2] = Blend(p[2], lr, c);
          }
          if (bpp == 4) p[3] = 0;
        }
      });
    }
  }
}

}  // namespace gk::gdi
