#include "platform/gdi/blit.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/stretch.h"

using namespace gk::gdi;

namespace {

// What a device context draws into, taken once under the lock so the drawing itself
// runs without it.
struct DrawTarget {
  std::shared_ptr<Bitmap> bitmap;
  POINT origin{0, 0};
  PixelTarget pixels;
};

bool TargetOf(HDC dc, DrawTarget* out) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  out->bitmap = context->surface;
  if (!out->bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  out->origin = context->viewportOrg;
  const DibLayout& l = out->bitmap->layout;
  RECT bounds{0, 0, l.width, l.height};
  if (context->hasClip) IntersectRect(&bounds, &bounds, &context->clip);
  out->pixels = PixelTarget{&l, out->bitmap->Bits(), bounds};
  return true;
}

int FailLines() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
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

  Span sy = MakeSpan(ySrc, srcHeight);
  if (!layout.topDown) sy = FromBottom(sy, layout.height);
  PixelSource source{&layout, static_cast<const BYTE*>(bits), 0, layout.height};
  StretchPixels(target.pixels, MakeSpan(int64_t{xDest} + target.origin.x, destWidth),
                MakeSpan(int64_t{yDest} + target.origin.y, destHeight), source, MakeSpan(xSrc, srcWidth), sy, rop);
  return std::abs(int64_t{srcHeight}) > INT32_MAX ? INT32_MAX : static_cast<int>(std::abs(int64_t{srcHeight}));
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (bits == nullptr) return FailLines();
  DibLayout layout;
  if (!ParseBitmapInfo(info, usage, &layout)) return 0;
  DrawTarget target;
  if (!TargetOf(dc, &target)) return 0;

  // The rows the caller handed over, counted from the top of the DIB.
  const Span band = ScanLineBand(startScan, scanLines, layout.height, layout.topDown);
  if (band.length == 0 || width == 0 || height == 0) return static_cast<int>(band.length);

  Span sy{ySrc, height, false};
  if (!layout.topDown) sy = FromBottom(sy, layout.height);
  PixelSource source{&layout, static_cast<const BYTE*>(bits), static_cast<int>(band.start),
                     static_cast<int>(band.length)};
  StretchPixels(target.pixels, Span{int64_t{xDest} + target.origin.x, width, false},
                Span{int64_t{yDest} + target.origin.y, height, false}, source, Span{xSrc, width, false}, sy, SRCCOPY);
  return static_cast<int>(band.length);
}

BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
  if (!IsSupportedRop(rop)) return FailLines();
  DrawTarget to, from;
  if (!TargetOf(dest, &to) || !TargetOf(src, &from)) return FALSE;
  if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return TRUE;

  const DibLayout& layout = from.bitmap->layout;
  const BYTE* bits = from.bitmap->Bits();
  std::vector<BYTE> copy;  // a blit within one bitmap reads the pixels as they were before it
  if (from.bitmap == to.bitmap) {
    try {
      copy = from.bitmap->storage;
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    bits = copy.data();
  }
  PixelSource source{&layout, bits, 0, layout.height};
  StretchPixels(to.pixels, MakeSpan(int64_t{xDest} + to.origin.x, destWidth),
                MakeSpan(int64_t{yDest} + to.origin.y, destHeight), source,
                MakeSpan(int64_t{xSrc} + from.origin.x, srcWidth), MakeSpan(int64_t{ySrc} + from.origin.y, srcHeight),
                rop);
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}
