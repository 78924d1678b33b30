// A picture of what a presenter shows: a window's pixels, or the whole screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/surface.h"

namespace gk::display {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first

  Picture() = default;
  Picture(int w, int h, uint32_t fill = 0);
  explicit operator bool() const { return width > 0 && height > 0; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  // A view for the drawing layer's readers (valid while the picture is unchanged).
  gk::gdi::Surface AsSurface() const;
  // Copies `from` (its coordinates) of a 32-bit surface to the same place here, cut
  // to both.
  void CopyFrom(const gk::gdi::Surface& surface, RECT from);
  // Lays `other` with its top-left corner at (x, y), cut to this picture.
  void Draw(const Picture& other, int x, int y);
  // Keeps the top-left part that still fits; new parts are `fill`.
  void Resize(int w, int h, uint32_t fill = 0);
  bool WritePng(const std::string& path) const;
};

}  // namespace gk::display
