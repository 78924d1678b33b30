/*
 * Holds pixels in one contiguous top-down array and brings in rectangles from drawing surfaces or
 * other pictures, clipped to both sides. Resizing builds a new picture, draws the old one into it
 * and moves it into place, so pointers from Row or AsSurface do not survive a change of size.
 */
#include "platform/display/picture.h"

#include <algorithm>
#include <cstring>

#include "platform/display/pngwrite.h"

namespace gk::display {

// The pixel count uses the clamped members, which are declared first and so initialised first; a
// negative size gives an empty picture.
Picture::Picture(int w, int h, uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(static_cast<size_t>(width) * height, fill) {}

gk::gdi::Surface Picture::AsSurface() const {
  gk::gdi::Surface s;
  if (!*this) return s;
  s.width = width;
  s.height = height;
  s.bitsPerPixel = 32;
  s.stride = static_cast<ptrdiff_t>(width) * 4;
  // The surface borrows this picture's memory, and the cast drops const, so writing through the
  // view would alter a const picture.
  s.top = reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels.data()));
  return s;
}

void Picture::CopyFrom(const gk::gdi::Surface& surface, RECT from) {
  if (!surface || surface.bitsPerPixel != 32) return;
  int left = std::max<int>(from.left, 0), top = std::max<int>(from.top, 0);
  int right = std::min({static_cast<int>(from.right), surface.width, width});
  int bottom = std::min({static_cast<int>(from.bottom), surface.height, height});
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) {
    const BYTE* src = surface.Row(y) + 4 * static_cast<ptrdiff_t>(left);
    uint32_t* dst = Row(y) + left;
    // The fourth byte is dropped: bytes 10 20 30 FF (hex) become 0x00302010.
    for (int x = 0; x < right - left; ++x, src += 4)
      dst[x] = src[0] | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16);
  }
}

void Picture::Draw(const Picture& other, int x, int y) {
  // With x = -3 and a 10-wide `other`, left is 0 and right 7: seven pixels are copied, starting at
  // its column 3. Without overlap the length is held at 0.
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + other.width, width), bottom = std::min(y + other.height, height);
  for (int row = top; row < bottom; ++row)
    std::memcpy(Row(row) + left, other.pixels.data() + static_cast<size_t>(row - y) * other.width + (left - x),
                sizeof(uint32_t) * static_cast<size_t>(std::max(right - left, 0)));
}

void Picture::Resize(int w, int h, uint32_t fill) {
  if (w == width && h == height) return;
  Picture bigger(w, h, fill);
  bigger.Draw(*this, 0, 0);
  *this = std::move(bigger);
}

bool Picture::WritePng(const std::string& path) const {
  return WriteBgraPng(path, width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                      static_cast<ptrdiff_t>(width) * 4);
}

}  // namespace gk::display
