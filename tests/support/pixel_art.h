// Small drawings as text, one character per pixel, so a test can state the pixels
// it expects as a picture: PixelArt(surface, {{0xFFFFFF, '.'}, {0x000000, '#'}}).
// Colours are 0x00RRGGBB words as the surface holds them (the fourth byte is not
// looked at); a colour missing from the legend shows as '?'.
#pragma once

#include <map>
#include <string>

#include "platform/gdi/surface.h"

namespace gk::test {

using Legend = std::map<DWORD, char>;

// Rows of the surface (or of its width x height corner), each ended by '\n'.
inline std::string PixelArt(const gk::gdi::Surface& s, const Legend& legend, int width = -1, int height = -1) {
  if (width < 0) width = s.width;
  if (height < 0) height = s.height;
  std::string out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto it = legend.find(s.Pixel32(x, y) & 0xFFFFFF);
      out += it == legend.end() ? '?' : it->second;
    }
    out += '\n';
  }
  return out;
}

}  // namespace gk::test
