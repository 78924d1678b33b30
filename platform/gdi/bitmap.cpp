/*
 * Creates bitmaps, copies pixels between them and caller-supplied DIB memory, and gives direct
 * views of their rows. The creating functions first settle a DibLayout, then allocate from it and
 * register the shared object for a handle; later calls turn that handle back into the object with
 * LookupAs. Reading and writing both work on a band of scan lines, converting between the caller's
 * layout and the bitmap's own. The surface views carry a raw row pointer into the same pixel
 * memory, so the bitmap must outlive them.
 */
#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surface.h"

using namespace gk::gdi;

namespace {

// A null bitmap passes through as a null handle, so callers can hand over the result of NewBitmap
// unchecked.
HBITMAP Register(const std::shared_ptr<Bitmap>& bitmap) {
  return bitmap ? static_cast<HBITMAP>(RegisterObject(bitmap)) : nullptr;
}

HBITMAP FailBitmap(DWORD error) {
  SetLastError(error);
  return nullptr;
}

int FailLines(DWORD error) {
  SetLastError(error);
  return 0;
}

// RGBQUAD stores blue first, so the low byte of the colour goes first: 0x00112233 gives blue 0x33,
// green 0x22, red 0x11. The reserved byte is always 0.
RGBQUAD ToQuad(DWORD colour) {
  return RGBQUAD{static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16), 0};
}

}  // namespace

// The DC is only checked for being valid; the new bitmap has 32 bits per pixel whatever the DC
// currently draws on. A zero width or height yields the shared stock bitmap, not an error.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!LookupAs<DeviceContext>(dc)) return FailBitmap(ERROR_INVALID_HANDLE);
  if (width == 0 || height == 0) return StockBitmap();
  DibLayout layout;
  if (!MakeLayout(width, height, 32, 4, &layout)) return nullptr;
  return Register(NewBitmap(layout));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width == 0 || height == 0) return StockBitmap();
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return FailBitmap(ERROR_INVALID_PARAMETER);
  DibLayout layout;
  if (!MakeLayout(width, height, static_cast<int>(bitsPerPixel), 2, &layout)) return nullptr;
  auto bitmap = NewBitmap(layout);
  // Copied as one block, so the caller's rows must have exactly the layout's stride. Rows here are
  // padded to 2 bytes, not 4: a 1-bit image 5 pixels wide takes 2 bytes a row.
  if (bitmap && bits != nullptr) std::memcpy(bitmap->Bits(), bits, layout.ImageBytes());
  return Register(bitmap);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD /*offset*/) {
  // Cleared before any check, so the caller sees a null pointer after every failure. It is set
  // again only once registration has succeeded, and then points into the bitmap's own memory.
  if (bits != nullptr) *bits = nullptr;
  if (dc != nullptr && !LookupAs<DeviceContext>(dc)) return FailBitmap(ERROR_INVALID_HANDLE);
  if (section != nullptr) return FailBitmap(ERROR_INVALID_PARAMETER);  // no file-mapped sections
  DibLayout layout;
  if (!ParseBitmapInfo(info, usage, &layout)) return nullptr;
  auto bitmap = NewBitmap(layout);
  if (!bitmap) return nullptr;
  bitmap->dibSection = true;
  bitmap->header = info->bmiHeader;
  bitmap->header.biSizeImage = static_cast<DWORD>(layout.ImageBytes());
  bitmap->header.biClrUsed = static_cast<DWORD>(layout.usedColours);
  HBITMAP handle = Register(bitmap);
  if (handle != nullptr && bits != nullptr) *bits = bitmap->Bits();
  return handle;
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  auto bitmap = LookupAs<Bitmap>(handle);
  if (!LookupAs<DeviceContext>(dc) || !bitmap) return FailLines(ERROR_INVALID_HANDLE);
  if (info == nullptr || info->bmiHeader.biSize != sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS)
    return FailLines(ERROR_INVALID_PARAMETER);
  const DibLayout& own = bitmap->layout;
  BITMAPINFOHEADER& h = info->bmiHeader;

  // Null bits with a zero bit count is a pure query: only the header is filled, the height is
  // given as positive whatever the row order, and the colour table is not touched.
  if (bits == nullptr && h.biBitCount == 0) {  // describe the bitmap itself
    h.biWidth = own.width;
    h.biHeight = own.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(own.bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(own.width, own.bitsPerPixel) * static_cast<size_t>(own.height));
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
    return own.height;
  }

  // The DIB asked for.
  const int depth = h.biBitCount;
  const bool indexed = depth <= 8;
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return FailLines(ERROR_INVALID_PARAMETER);
  // Nothing is reduced to a palette: an indexed DIB must have the bitmap's own depth, while 24 and
  // 32 bits can be had from any bitmap. A 1-bit bitmap can thus be read as 1, 24 or 32 bits.
  if (indexed ? depth != own.bitsPerPixel : (depth != 24 && depth != 32)) return FailLines(ERROR_INVALID_PARAMETER);
  // INT32_MIN has no positive counterpart, so std::abs below would overflow. Indexed rows are
  // copied as packed bytes, hence the equal width.
  if (h.biHeight == INT32_MIN || (indexed && h.biWidth != own.width)) return FailLines(ERROR_INVALID_PARAMETER);
  DibLayout out;
  if (!MakeLayout(h.biWidth, std::abs(h.biHeight), depth, 4, &out)) return 0;
  out.topDown = h.biHeight < 0;

  h.biSizeImage = static_cast<DWORD>(out.ImageBytes());
  if (indexed) {
    RGBQUAD* table = &info->bmiColors[0];
    // The caller must have room behind the header for all of the bitmap's colours, even when bits
    // is null.
    for (size_t i = 0; i < own.colours.size(); ++i) table[i] = ToQuad(own.colours[i]);
    h.biClrUsed = static_cast<DWORD>(own.colours.size());
  } else {
    h.biClrUsed = 0;
  }
  if (bits == nullptr) return own.height;

  // The buffer holds just the rows of this band, not the whole image, so RowAt needs the band's
  // start and length to find row y in it.
  const Span band = ScanLineBand(start, lines, out.height, out.topDown);
  BYTE* dest = static_cast<BYTE*>(bits);
  const int copyWidth = std::min(out.width, own.width);
  std::vector<DWORD> colours(static_cast<size_t>(copyWidth));
  for (int64_t y = band.start; y < band.start + band.length; ++y) {
    BYTE* row = const_cast<BYTE*>(RowAt(out, dest, static_cast<int>(band.start), static_cast<int>(band.length),
                                        static_cast<int>(y)));
    // Clearing first leaves zeros in the row padding, in columns beyond the bitmap's width and in
    // rows beyond its height.
    std::memset(row, 0, out.stride);
    if (y >= own.height) continue;
    const BYTE* from = RowAt(own, bitmap->Bits(), 0, own.height, static_cast<int>(y));
    if (indexed) {  // same depth and width: the indices as they are, padding 0
      const size_t used = (static_cast<size_t>(own.width) * depth + 7) / 8;
      std::memcpy(row, from, used);
      // Clears the unused low bits of the last byte. At 1 bit and width 5, one byte is used and 3
      // bits are spare, so the mask 0xF8 keeps the five leftmost pixels.
      if (const int spare = static_cast<int>(used * 8 - static_cast<size_t>(own.width) * depth))
        row[used - 1] &= static_cast<BYTE>(0xFF << spare);
    } else {
      DecodePixels(own, from, 0, copyWidth, colours.data());
      EncodePixels(out, row, 0, copyWidth, colours.data(), SRCCOPY);
    }
  }
  return static_cast<int>(band.length);
}

int SetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (dc != nullptr && !LookupAs<DeviceContext>(dc)) return FailLines(ERROR_INVALID_HANDLE);
  auto bitmap = LookupAs<Bitmap>(handle);
  if (!bitmap) return FailLines(ERROR_INVALID_HANDLE);
  if (bits == nullptr) return FailLines(ERROR_INVALID_PARAMETER);
  DibLayout layout;
  if (!ParseBitmapInfo(info, usage, &layout)) return 0;
  const Span band = ScanLineBand(start, lines, layout.height, layout.topDown);
  if (band.length == 0) return 0;
  PixelSource source{&layout, static_cast<const BYTE*>(bits), static_cast<int>(band.start),
                     static_cast<int>(band.length)};
  PixelTarget target{&bitmap->layout, bitmap->Bits(), {0, 0, bitmap->layout.width, bitmap->layout.height}};
  // Source and target get the same spans, so nothing is scaled; the stretch code serves here for
  // the depth conversion. The target rectangle is the whole bitmap, which may be smaller than the
  // DIB.
  StretchPixels(target, Span{0, layout.width}, band, source,
                Span{0, layout.width}, band, SRCCOPY);
  return static_cast<int>(band.length);
}

namespace gk::gdi {

// Needs a 32-bit surface and coordinates inside it; neither is checked. Bytes 11 22 33 44 (hex)
// give 0x44332211. Widening to DWORD before the shift keeps a high top byte out of the sign bit of
// an int.
DWORD Surface::Pixel32(int x, int y) const {
  const BYTE* p = Row(y) + 4 * static_cast<ptrdiff_t>(x);
  return p[0] | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
}

namespace {
Surface SurfaceOf(Bitmap& bitmap) {
  Surface s;
  const DibLayout& l = bitmap.layout;
  s.width = l.width;
  s.height = l.height;
  s.bitsPerPixel = l.bitsPerPixel;
  // A bottom-up bitmap keeps its top row last in memory, so stepping down the image means stepping
  // back: with 12-byte rows the stride is -12, counted from row 0.
  s.stride = l.topDown ? static_cast<ptrdiff_t>(l.stride) : -static_cast<ptrdiff_t>(l.stride);
  s.top = bitmap.Row(0);
  return s;
}
}  // namespace

Surface GetSurface(HDC dc) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) return Surface{};
  std::shared_ptr<Bitmap> bitmap;
  {
    // The lock covers only the copying of the shared pointer, which then keeps the bitmap alive
    // while it is described, even if the context is given another one meanwhile. That hold ends on
    // return.
    std::lock_guard<std::mutex> lock(GdiMutex());
    bitmap = context->surface;
  }
  return bitmap ? SurfaceOf(*bitmap) : Surface{};
}

// An unknown handle gives a default Surface, as GetSurface does for a bad DC or one without a
// bitmap.
Surface GetBitmapSurface(HBITMAP handle) {
  auto bitmap = LookupAs<Bitmap>(handle);
  return bitmap ? SurfaceOf(*bitmap) : Surface{};
}

}  // namespace gk::gdi
