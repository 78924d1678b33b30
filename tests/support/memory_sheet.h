// A memory device context on a 32-bit bitmap filled with one colour, for tests that
// draw and then look at the pixels.
#pragma once

#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "tests/support/pixel_art.h"

namespace gk::test {

struct MemorySheet {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  MemorySheet(int w, int h, COLORREF background = RGB(255, 255, 255)) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~MemorySheet() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  MemorySheet(const MemorySheet&) = delete;
  MemorySheet& operator=(const MemorySheet&) = delete;
  gk::gdi::Surface surface() const { return gk::gdi::GetSurface(dc); }
  std::string Art(const Legend& legend) const { return PixelArt(surface(), legend); }
};

}  // namespace gk::test
