/*
 * Recovers straight-alpha pixels from an icon handle by painting it through the ordinary
 * DrawIconEx path onto two opaque backgrounds and solving each pixel for coverage and colour. Size
 * and hotspot travel with the pixels, so one routine serves window icons and cursors. An unknown
 * handle or an empty size gives a result whose `argb` is empty.
 */
#include "platform/display/iconpixels.h"

#include <algorithm>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/surface.h"

namespace gk::display {

// Drawn once on black and once on white: what differs between the two is what lets the
// background through.
IconPixels PixelsOfIcon(HICON icon) {
  IconPixels out;
  auto made = gk::gdi::LookupAs<gk::gdi::Icon>(icon);
  if (!made || made->width <= 0 || made->height <= 0) return out;
  out.width = made->width;
  out.height = made->height;
  out.hotspot = POINT{static_cast<LONG>(made->hotX), static_cast<LONG>(made->hotY)};
  const size_t count = static_cast<size_t>(out.width) * out.height;
  std::vector<uint32_t> layers[2];
  for (int layer = 0; layer < 2; ++layer) {
    std::vector<uint32_t> fill(count, layer == 0 ? 0xFF000000u : 0xFFFFFFFFu);
    HBITMAP bitmap = gk::gdi::NewPixelSection(out.width, out.height, fill.data());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DrawIconEx(dc, 0, 0, icon, out.width, out.height, 0, nullptr, DI_NORMAL);
    gk::gdi::Surface s = gk::gdi::GetSurface(dc);
    layers[layer].resize(count);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) layers[layer][static_cast<size_t>(y) * out.width + x] = s.Pixel32(x, y);
    // By GDI's rules a bitmap must leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  out.argb.resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t argb = 0;
    const uint32_t b = layers[0][i], w = layers[1][i];
    // Per channel: on black c*a, on white c*a + (1-a): the alpha from the largest gap.
    int gap = 0;
    for (int shift = 0; shift < 24; shift += 8)
      gap = std::max(gap, static_cast<int>((w >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    // Half-covered red reads (128,0,0) on black and (255,127,127) on white: the gap is 127, so
    // alpha is 128.
    const int alpha = 255 - std::clamp(gap, 0, 255);
    if (alpha > 0) {
      argb = static_cast<uint32_t>(alpha) << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        // Undoes the blend with black: 128 * 255 / 128 = 255. Rounding can overshoot, as 128 at
        // alpha 127 gives 257, hence the cap below.
        int c = static_cast<int>((b >> shift) & 0xFF) * 255 / alpha;
        argb |= static_cast<uint32_t>(std::min(c, 255)) << shift;
      }
    }
    out.argb[i] = argb;
  }
  return out;
}

}  // namespace gk::display
