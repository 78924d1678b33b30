/*
 * Reduces each drawing call to a pixel source, a target, one span per axis and a raster operation,
 * which StretchPixels then carries out. TargetOf gathers the target side from a context: canvas,
 * brush paint, clip and stretch mode. BitBlt goes through StretchBlt, which sends operations
 * without a source to PatBlt and the others to Blit; TransparentBlt and AlphaBlend check their
 * arguments and enter Blit with a mode of their own. The two DIB calls parse the header before
 * they touch the context and turn the source rows of bottom-up DIBs around themselves.
 */
#include "platform/gdi/blit.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/stretch.h"

using namespace gk::gdi;

namespace {

// What a device context draws into, taken once under the lock so the drawing itself
// runs without it.
struct DrawTarget {
  Canvas canvas;
  Paint pattern;
  // Points at the clip and the pattern stored beside it once TargetOf has run, so a filled
  // DrawTarget must stay where it is: a copy would still refer to the first one.
  PixelTarget pixels;
};

// The order matters: the brush paint and the layout are both taken from the canvas, so nothing
// else is filled in when CanvasOf refuses the context.
bool TargetOf(HDC dc, DrawTarget* out) {
  if (!CanvasOf(dc, &out->canvas)) return false;
  const Canvas& c = out->canvas;
  const DibLayout& l = c.bitmap->layout;
  out->pattern = BrushPaint(c, c.state.brush.get());
  out->pixels = PixelTarget{&l, c.bitmap->Bits(), RECT{0, 0, l.width, l.height}};
  out->pixels.clip = &c.clip;
  out->pixels.pattern = &out->pattern;
  out->pixels.halftone = c.state.stretchMode == HALFTONE;
  return true;
}

// The 0 serves the line-counting calls as "no lines" and the BOOL calls as FALSE.
int FailLines() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

enum class Mode { kRop, kTransparent, kBlend };

BOOL Blit(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc, int srcWidth,
          int srcHeight, DWORD rop, Mode mode, UINT key, BLENDFUNCTION blend) {
  if (!IsSupportedRop(rop)) return FailLines();
  DrawTarget to, from;
  if (!TargetOf(dest, &to) || !TargetOf(src, &from)) return FALSE;
  // Comes after the context checks, so an empty blit succeeds only with two usable contexts.
  if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return TRUE;

  const DibLayout& layout = from.canvas.bitmap->layout;
  const BYTE* bits = from.canvas.bitmap->Bits();
  std::vector<BYTE> copy;  // a blit within one bitmap reads the pixels as they were before it
  // Compares bitmaps, not handles, because two different contexts can draw into one bitmap.
  // Without the copy, a blit onto an overlapping area would read pixels it had already
  // overwritten.
  if (from.canvas.bitmap == to.canvas.bitmap) {
    try {
      copy = from.canvas.bitmap->storage;
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    bits = copy.data();
  }
  PixelSource source{&layout, bits, 0, layout.height};
  // A 1-bit DIB section does not count as monochrome here, since it has its own colour table. As a
  // source it takes neither branch below and is left to that table.
  const bool monoSource = layout.bitsPerPixel == 1 && !from.canvas.bitmap->dibSection;
  const bool monoTarget = to.canvas.monochrome();
  if (monoSource && !monoTarget) {
    source.monoToColour = true;
    source.zero = ToPixel(to.canvas.state.textColor);
    source.one = ToPixel(to.canvas.state.bkColor);
  } else if (!monoSource && layout.bitsPerPixel != 1 && monoTarget) {
    to.pixels.toMono = true;
    to.pixels.monoBackground = ToPixel(from.canvas.state.bkColor);
  }
  if (mode == Mode::kTransparent) {
    source.keyed = true;
    source.key = ToPixel(key);
  }
  if (mode == Mode::kBlend) {
    to.pixels.blend = true;
    to.pixels.blendFunction = blend;
  }
  StretchPixels(to.pixels, MakeSpan(to.canvas.X(xDest), destWidth), MakeSpan(to.canvas.Y(yDest), destHeight), source,
                MakeSpan(from.canvas.X(xSrc), srcWidth), MakeSpan(from.canvas.Y(ySrc), srcHeight), rop);
  return TRUE;
}

}  // namespace

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (bits == nullptr || !IsSupportedRop(rop)) return FailLines();
  DibLayout layout;
  if (!ParseBitmapInfo(info, usage, &layout)) return 0;
  DrawTarget target;
  if (!TargetOf(dc, &target)) return 0;
  if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;

  // Rows are counted from the top further on. In a bottom-up DIB of 100 rows, ySrc 10 with
  // srcHeight 20 means rows 10 to 29 from the bottom, which are rows 70 to 89 from the top.
  Span sy = MakeSpan(ySrc, srcHeight);
  if (!layout.topDown) sy = FromBottom(sy, layout.height);
  PixelSource source{&layout, static_cast<const BYTE*>(bits), 0, layout.height};
  StretchPixels(target.pixels, MakeSpan(target.canvas.X(xDest), destWidth),
                MakeSpan(target.canvas.Y(yDest), destHeight), source, MakeSpan(xSrc, srcWidth), sy, rop);
  // Answers the height asked for, even where clipping hid rows. The absolute value is taken in 64
  // bits because that of INT_MIN does not fit an int; it comes out as 2147483648 and is cut to
  // INT32_MAX.
  return std::abs(int64_t{srcHeight}) > INT32_MAX ? INT32_MAX : static_cast<int>(std::abs(int64_t{srcHeight}));
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (bits == nullptr) return FailLines();
  DibLayout layout;
  if (!ParseBitmapInfo(info, usage, &layout)) return 0;
  DrawTarget target;
  if (!TargetOf(dc, &target)) return 0;
  // Source and destination have the same size here, so there is nothing to average.
  target.pixels.halftone = false;

  // The rows the caller handed over, counted from the top of the DIB.
  const Span band = ScanLineBand(startScan, scanLines, layout.height, layout.topDown);
  // An empty rectangle still reports the lines handed over, unlike StretchDIBits, which answers 0.
  if (band.length == 0 || width == 0 || height == 0) return static_cast<int>(band.length);

  Span sy{ySrc, height, false};
  if (!layout.topDown) sy = FromBottom(sy, layout.height);
  // Only the band is in memory, so its start and length replace the full range 0 to height used by
  // the other calls.
  PixelSource source{&layout, static_cast<const BYTE*>(bits), static_cast<int>(band.start),
                     static_cast<int>(band.length)};
  StretchPixels(target.pixels, Span{target.canvas.X(xDest), width, false}, Span{target.canvas.Y(yDest), height, false},
                source, Span{xSrc, width, false}, sy, SRCCOPY);
  return static_cast<int>(band.length);
}

BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
  const BYTE code = static_cast<BYTE>(rop >> 16);
  // In an operation code, bits 2, 3, 6 and 7 are the results for a set source bit, and bits 0, 1,
  // 4 and 5 those for a clear one. If both groups agree, the source has no influence. PATCOPY
  // (0xF0) gives 0x30 on both sides; SRCCOPY (0xCC) gives 0x33 against 0x00. On this path `src` is
  // never looked at, so it may be null.
  if (((code >> 2) & 0x33) == (code & 0x33) && IsSupportedRop(rop))  // no source in it
    return PatBlt(dest, xDest, yDest, destWidth, destHeight, rop);
  return Blit(dest, xDest, yDest, destWidth, destHeight, src, xSrc, ySrc, srcWidth, srcHeight, rop, Mode::kRop, 0,
              BLENDFUNCTION{});
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  const BYTE code = static_cast<BYTE>(rop >> 16);
  if (!IsSupportedRop(rop) || ((code >> 2) & 0x33) != (code & 0x33)) return FailLines();  // uses a source
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return FALSE;
  const Span sx = MakeSpan(canvas.X(x), width), sy = MakeSpan(canvas.Y(y), height);
  const RECT clip = canvas.clip.Box();
  // The comparison runs in 64 bits before narrowing, so x 100 with width 2147483647 ends at the
  // clip's right edge and does not wrap.
  const RECT r{static_cast<LONG>(std::max<int64_t>(sx.start, clip.left)),
               static_cast<LONG>(std::max<int64_t>(sy.start, clip.top)),
               static_cast<LONG>(std::min<int64_t>(sx.start + sx.length, clip.right)),
               static_cast<LONG>(std::min<int64_t>(sy.start + sy.length, clip.bottom))};
  PaintRegion(canvas, Region(r), BrushPaint(canvas, canvas.state.brush.get()), code);
  return TRUE;
}

BOOL TransparentBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, UINT transparent) {
  // Refuses mirroring; zero sizes pass and are settled in Blit.
  if (destWidth < 0 || destHeight < 0 || srcWidth < 0 || srcHeight < 0) return FailLines();
  return Blit(dest, xDest, yDest, destWidth, destHeight, src, xSrc, ySrc, srcWidth, srcHeight, SRCCOPY,
              Mode::kTransparent, transparent, BLENDFUNCTION{});
}

BOOL AlphaBlend(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, BLENDFUNCTION blend) {
  if (destWidth < 0 || destHeight < 0 || srcWidth < 0 || srcHeight < 0 || blend.BlendOp != AC_SRC_OVER)
    return FailLines();
  Canvas from;
  if (!CanvasOf(src, &from)) return FALSE;
  const DibLayout& l = from.bitmap->layout;
  // Checked in bitmap coordinates and 64 bits, so the sums cannot overflow. In a bitmap 100 pixels
  // wide, a source at 90 may be 10 wide but not 11.
  const int64_t sx = from.X(xSrc), sy = from.Y(ySrc);
  if (sx < 0 || sy < 0 || sx + srcWidth > l.width || sy + srcHeight > l.height) return FailLines();
  return Blit(dest, xDest, yDest, destWidth, destHeight, src, xSrc, ySrc, srcWidth, srcHeight, SRCCOPY, Mode::kBlend,
              0, blend);
}
