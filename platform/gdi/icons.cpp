/*
 * Turns mask and colour bitmaps into icon objects and draws them onto device contexts.
 * CreateIconIndirect is the common way in: NewIcon builds temporary bitmaps from pixel words and
 * passes them through it. The icon holds its own copies, made by CopyOf, plus a premultiplied
 * picture when the colour bitmap has alpha. DrawIconEx picks between blending that picture and the
 * two-step mask and colour drawing, and Lay does the stretching for both. The stock flag inherited
 * from the GDI object marks shared icons, which DestroyIcon leaves registered.
 */
#include "platform/gdi/icons.h"

#include <cstring>

#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/stretch.h"

using namespace gk::gdi;

namespace {

// Copies the pixels byte for byte. The new bitmap is made from the same layout, so the storage
// size of the source fits it. The dibSection flag has to come along because Lay treats a 1-bit DIB
// section differently from a plain monochrome bitmap.
std::shared_ptr<Bitmap> CopyOf(const Bitmap& b) {
  auto copy = NewBitmap(b.layout);
  if (!copy) return nullptr;
  std::memcpy(copy->Bits(), b.storage.data(), b.storage.size());
  copy->dibSection = b.dibSection;
  copy->header = b.header;
  return copy;
}

// A 32-bit premultiplied copy when the colour bitmap carries alpha, else null.
std::shared_ptr<Bitmap> Premultiplied(const Bitmap& colour) {
  // Only uncompressed 32-bit pixels have a fourth byte to read as alpha. Other formats return
  // null, and the icon is then drawn with its mask.
  const DibLayout& l = colour.layout;
  if (l.bitsPerPixel != 32 || l.compression != BI_RGB) return nullptr;
  DibLayout out;
  if (!MakeLayout(l.width, l.height, 32, 4, &out)) return nullptr;
  auto copy = NewBitmap(out);
  if (!copy) return nullptr;
  bool alpha = false;
  std::vector<DWORD> row(static_cast<size_t>(l.width));
  for (int y = 0; y < l.height; ++y) {
    DecodePixels(l, RowAt(l, colour.storage.data(), 0, l.height, y), 0, l.width, row.data());
    for (DWORD& p : row) {
      const DWORD a = p >> 24;
      // One pixel with a non-zero fourth byte is enough to count as alpha. If every one is 0 the
      // finished copy is dropped at the end, since blending it would draw nothing.
      alpha |= a != 0;
      DWORD q = a << 24;
      // Scales each colour byte by alpha, and the 127 rounds to the nearest value: a byte of 200
      // with alpha 128 gives (25600 + 127) / 255 = 100. The blend in Lay expects colours already
      // multiplied in this way.
      for (int shift = 0; shift < 24; shift += 8) q |= ((((p >> shift) & 0xFF) * a + 127) / 255) << shift;
      p = q;
    }
    EncodePixels(out, copy->Row(y), 0, l.width, row.data(), SRCCOPY);
  }
  return alpha ? copy : nullptr;
}

// Draws rows [top, top + height) of a bitmap stretched onto the canvas.
void Lay(const Canvas& canvas, const Bitmap& bitmap, int top, int height, int64_t x, int64_t y, int cx, int cy,
         DWORD rop, bool blend) {
  // The source span starts at top, which lets a monochrome icon draw either half of its
  // double-height mask. The target covers the whole canvas bitmap, and the canvas clip limits what
  // is changed.
  const DibLayout& l = bitmap.layout;
  PixelTarget target{&canvas.bitmap->layout, canvas.bitmap->Bits(),
                     RECT{0, 0, canvas.bitmap->layout.width, canvas.bitmap->layout.height}};
  target.clip = &canvas.clip;
  target.halftone = canvas.state.stretchMode == HALFTONE;
  if (blend) {
    target.blend = true;
    target.blendFunction = BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  }
  PixelSource source{&l, bitmap.storage.data(), 0, l.height};
  // A plain monochrome mask on a colour canvas becomes black for 0 and white for 1, so SRCAND
  // clears the pixels under 0 bits and keeps those under 1 bits.
  const bool monoSource = l.bitsPerPixel == 1 && !bitmap.dibSection;
  if (monoSource && !canvas.monochrome()) {
    source.monoToColour = true;  // masks are plain black and white
    source.zero = 0;
    source.one = 0xFFFFFF;
  }
  StretchPixels(target, Span{x, cx, false}, Span{y, cy, false}, source, Span{0, l.width, false},
                Span{top, height, false}, rop);
}

// Passes null through, so a failed CopyOf or NewBitmap becomes a null handle instead of a
// registered empty object.
HBITMAP Register(std::shared_ptr<Bitmap> b) { return b ? static_cast<HBITMAP>(RegisterObject(std::move(b))) : nullptr; }

}  // namespace

// Copies the bitmaps, so the caller keeps ownership of those in info. The mask is required and the
// colour bitmap is optional, but a colour handle that is given must be valid. The hot spot in info
// is used for cursors only; icons take the centre.
HICON CreateIconIndirect(PICONINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto mask = LookupAs<Bitmap>(info->hbmMask);
  auto colour = info->hbmColor ? LookupAs<Bitmap>(info->hbmColor) : nullptr;
  if (!mask || (info->hbmColor && !colour)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto icon = std::make_shared<Icon>();
  icon->isIcon = info->fIcon != FALSE;
  icon->hotX = icon->isIcon ? static_cast<DWORD>(mask->layout.width / 2) : info->xHotspot;
  // Without a colour bitmap the mask holds two pictures, so its height is halved once for the icon
  // and again for the centre: a mask 64 high gives an icon 32 high with hotY 16.
  icon->hotY = icon->isIcon ? static_cast<DWORD>((colour ? mask->layout.height : mask->layout.height / 2) / 2)
                            : info->yHotspot;
  icon->mask = CopyOf(*mask);
  if (colour) {
    icon->colour = CopyOf(*colour);
    icon->premultiplied = Premultiplied(*colour);
  }
  if (!icon->mask || (colour && !icon->colour)) return nullptr;
  icon->width = colour ? colour->layout.width : mask->layout.width;
  icon->height = colour ? colour->layout.height : mask->layout.height / 2;
  // A monochrome mask one row high halves to 0 and is refused here, before anything is registered.
  if (icon->height < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HICON>(RegisterObject(icon));
}

BOOL GetIconInfo(HICON handle, PICONINFO info) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon || !info) {
    SetLastError(icon ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = icon->hotX;
  info->yHotspot = icon->hotY;
  info->hbmMask = Register(CopyOf(*icon->mask));
  info->hbmColor = icon->colour ? Register(CopyOf(*icon->colour)) : nullptr;
  return info->hbmMask != nullptr;
}

// The copy is a new object that shares the bitmaps through their shared pointers. Clearing stock
// makes a copy of a shared icon destroyable like any other.
HICON CopyIcon(HICON handle) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto copy = std::make_shared<Icon>(*icon);  // the pixels are never changed: shared
  copy->stock = false;
  return static_cast<HICON>(RegisterObject(copy));
}

BOOL DestroyIcon(HICON handle) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success although the icon stays registered, so callers can destroy shared icons
  // without telling them apart.
  if (icon->stock) return TRUE;
  return UnregisterObject(handle) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags) {
  auto icon = LookupAs<Icon>(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (step != 0 || flickerFree != nullptr || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return FALSE;
  // A size of 0 is settled per axis, so a caller may give the width and leave the height to the
  // default.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? kIconSize : icon->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? kIconSize : icon->height;
  const int64_t bx = canvas.X(x), by = canvas.Y(y);
  const bool mask = (flags & DI_MASK) != 0, image = (flags & DI_IMAGE) != 0;
  // Alpha blending replaces both steps, so it is used only when mask and image are both asked for.
  // DI_IMAGE alone copies the colour bitmap as it is.
  if (image && mask && icon->premultiplied) {
    Lay(canvas, *icon->premultiplied, 0, icon->height, bx, by, cx, cy, SRCCOPY, true);
    return TRUE;
  }
  if (mask) Lay(canvas, *icon->mask, 0, icon->height, bx, by, cx, cy, SRCAND, false);
  if (image) {
    // After SRCAND, the XOR puts the colour where the mask was 0, since 0 ^ c = c. Where the mask
    // was 1 the background is XORed: black leaves it and white inverts it. The mask must therefore
    // be laid first.
    const DWORD rop = mask ? SRCINVERT : SRCCOPY;
    if (icon->colour) {
      Lay(canvas, *icon->colour, 0, icon->height, bx, by, cx, cy, rop, false);
    } else {
      Lay(canvas, *icon->mask, icon->height, icon->height, bx, by, cx, cy, rop, false);
    }
  }
  return TRUE;
}

namespace gk::gdi {

HBITMAP CheckMarkBitmap() {
  static const char* const kRows[7] = {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."};
  DibLayout layout;
  if (!MakeLayout(kMenuCheckSize, kMenuCheckSize, 1, 2, &layout)) return nullptr;
  auto bitmap = NewBitmap(layout);
  if (!bitmap) return nullptr;
  for (int y = 0; y < kMenuCheckSize; ++y) {
    BYTE* row = bitmap->Row(y);
    for (int x = 0; x < kMenuCheckSize; ++x) {
      // Centres the 7 x 7 mark in the 13 x 13 square: 3 + 7 + 3 = 13.
      const int gx = x - 3, gy = y - 3;
      const bool mark = gx >= 0 && gx < 7 && gy >= 0 && gy < 7 && kRows[gy][gx] == '#';
      // The leftmost pixel is the highest bit of a byte, so x = 9 sets 0x40 in byte 1. Only 1 bits
      // are written, which relies on the new bitmap starting as zeros.
      if (!mark) row[x / 8] = static_cast<BYTE>(row[x / 8] | (0x80 >> (x % 8)));
    }
  }
  return Register(bitmap);
}

// Icons and cursors larger than this are refused (the largest the desktop asks for).
constexpr int kMaxIconSide = 256;

HBITMAP NewPixelSection(int width, int height, const uint32_t* pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The negative height makes the section top-down, matching the order of the pixel words. Rows of
  // 32-bit pixels need no padding, so one memcpy fills the whole section.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && pixels != nullptr) std::memcpy(bits, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  return bitmap;
}

HICON NewIcon(int width, int height, const std::vector<uint32_t>& pixels, bool isIcon, POINT hotspot, bool shared) {
  if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The mask: rows padded to 16 bits, 1 where the picture is transparent.
  const size_t stride = ((static_cast<size_t>(width) + 15) / 16) * 2;
  // A width of 17 gives a stride of 4 bytes, the word-aligned rows that CreateBitmap reads. The
  // bits start at 0, meaning opaque, and the loop sets those whose alpha is 0.
  std::vector<BYTE> maskBits(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((pixels[static_cast<size_t>(y) * width + x] >> 24) == 0)
        maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  HBITMAP mask = CreateBitmap(width, height, 1, 1, maskBits.data());
  HBITMAP colour = NewPixelSection(width, height, pixels.data());
  HICON icon = nullptr;
  if (mask && colour) {
    ICONINFO info{isIcon ? TRUE : FALSE, static_cast<DWORD>(hotspot.x), static_cast<DWORD>(hotspot.y), mask, colour};
    icon = CreateIconIndirect(&info);
  }
  // CreateIconIndirect took its own copies, so both temporary bitmaps are deleted whether or not
  // the icon was made.
  if (mask) DeleteObject(mask);
  if (colour) DeleteObject(colour);
  if (auto made = LookupAs<Icon>(icon); made && shared) made->stock = true;
  return icon;
}

}  // namespace gk::gdi
