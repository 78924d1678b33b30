/*
 * Turns a mask and an optional colour bitmap into an icon or cursor object, and back again. An
 * icon holds top-down 32-bit words with alpha in the top byte, and the mask survives only as that
 * alpha. CreateIconIndirect reads its bitmaps through ReadPixels, merges them and hands the result
 * to NewIcon, which checks it and registers the object. GetIconInfo builds two new bitmaps from
 * the stored pixels. Icons marked shared outlast destroy calls.
 */
#include "platform/gdi/icon.h"

#include <cstring>

#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"

namespace gk::gdi {

// Icons and cursors larger than this are refused (the largest the desktop asks for).
constexpr int kMaxIconSide = 256;

// The pixel count must match the size exactly, so 32 x 32 needs 1024 words; GetIconInfo later
// indexes by width and height on the strength of this.
HICON NewIcon(int width, int height, std::vector<uint32_t> pixels, bool isIcon, POINT hotspot, bool shared) {
  if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_shared<Icon>();
  icon->width = width;
  icon->height = height;
  icon->isIcon = isIcon;
  icon->shared = shared;
  // An icon ignores the hotspot passed in and takes its centre, (16, 16) for 32 x 32; a cursor
  // keeps the caller's.
  icon->hotspot = isIcon ? POINT{width / 2, height / 2} : hotspot;
  icon->pixels = std::move(pixels);
  // The stock flag makes DeleteObject report success and leave a shared icon in place.
  icon->stock = shared;
  return reinterpret_cast<HICON>(RegisterObject(icon));
}

std::shared_ptr<Icon> LookupIcon(HICON icon) { return LookupAs<Icon>(reinterpret_cast<HGDIOBJ>(icon)); }

HBITMAP NewPixelSection(int width, int height, const uint32_t* pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The negative height asks for top-down rows, the order of the words in pixels. Rows of 32-bit
  // pixels have no padding, so one memcpy can fill the section.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) std::memcpy(bits, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  return bitmap;
}

namespace {

// Reads a bitmap as 32-bit top-down colour words.
bool ReadPixels(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* out) {
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) == 0) return false;
  if (bm.bmWidth < 1 || bm.bmHeight < 1) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  out->assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), out->data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  // A partial read counts as failure, since the remaining rows would still be the zeros assigned
  // above.
  return lines == bm.bmHeight;
}

}  // namespace
}  // namespace gk::gdi

HICON CreateIconIndirect(PICONINFO info) {
  using namespace gk::gdi;
  if (info == nullptr || info->hbmMask == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int mw = 0, mh = 0;
  std::vector<uint32_t> mask;
  if (!ReadPixels(info->hbmMask, &mw, &mh, &mask)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint32_t> pixels;
  int w = mw, h = mh;
  if (info->hbmColor != nullptr) {
    if (!ReadPixels(info->hbmColor, &w, &h, &pixels) || w != mw || h != mh) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    bool anyAlpha = false;
    // One nonzero alpha makes the colour bitmap's own alpha count for every pixel, and the mask is
    // ignored. With none, the mask decides: 0x00FF0000 becomes 0xFFFF0000 where the mask is clear
    // and stays 0x00FF0000 where it is set.
    for (uint32_t p : pixels) anyAlpha |= (p >> 24) != 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const bool transparent = (mask[i] & 0xFFFFFF) != 0;
      uint32_t alpha = anyAlpha ? (pixels[i] >> 24) : (transparent ? 0 : 255);
      pixels[i] = (pixels[i] & 0xFFFFFF) | (alpha << 24);
    }
  } else {
    // A monochrome icon: the mask's upper half is AND, the lower half XOR.
    if (mh < 2 || mh % 2 != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // A 32 x 64 mask makes a 32 x 32 icon: words 0 to 1023 are AND, and XOR starts at word 1024.
    h = mh / 2;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < pixels.size(); ++i) {
      const bool andBit = (mask[i] & 0xFFFFFF) != 0;
      const bool xorBit = (mask[i + pixels.size()] & 0xFFFFFF) != 0;
      // A set AND bit gives a transparent pixel whatever the XOR bit says; otherwise XOR picks
      // opaque white or black.
      pixels[i] = andBit ? 0 : (xorBit ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  POINT hot{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
  return NewIcon(w, h, std::move(pixels), info->fIcon != FALSE, hot, false);
}

// The caller owns both new bitmaps and has to delete them. The structure is written after both
// exist, so a failure leaves it untouched.
BOOL GetIconInfo(HICON handle, PICONINFO info) {
  auto icon = gk::gdi::LookupIcon(handle);
  if (!icon || info == nullptr) {
    SetLastError(!icon ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HBITMAP colour = gk::gdi::NewPixelSection(icon->width, icon->height, icon->pixels.data());
  if (colour == nullptr) return FALSE;
  // Mask rows padded to 16 bits, 1 where transparent.
  const size_t stride = ((static_cast<size_t>(icon->width) + 15) / 16) * 2;
  // A width of 16 gives a stride of 2 bytes, a width of 17 gives 4.
  std::vector<BYTE> maskBits(stride * static_cast<size_t>(icon->height), 0);
  // Alpha 0 alone sets a mask bit, so partly transparent pixels count as opaque. The leftmost
  // pixel is the high bit: x = 10 sets 0x20 in byte 1 of its row.
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x)
      if ((icon->pixels[static_cast<size_t>(y) * icon->width + x] >> 24) == 0)
        maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  HBITMAP mask = CreateBitmap(icon->width, icon->height, 1, 1, maskBits.data());
  if (mask == nullptr) {
    DeleteObject(colour);
    return FALSE;
  }
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
  info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
  info->hbmMask = mask;
  info->hbmColor = colour;
  return TRUE;
}

namespace {

// Serves icons and cursors alike, as both are Icon objects. A shared one reports success but stays
// registered; otherwise the handle goes, and calls still holding the object keep it alive until
// they finish.
BOOL DestroyIconObject(HICON handle) {
  auto icon = gk::gdi::LookupIcon(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (icon->shared) return TRUE;
  return gk::gdi::UnregisterObject(reinterpret_cast<HGDIOBJ>(handle)) ? TRUE : FALSE;
}

}  // namespace

BOOL DestroyIcon(HICON icon) { return DestroyIconObject(icon); }
BOOL DestroyCursor(HCURSOR cursor) { return DestroyIconObject(cursor); }
