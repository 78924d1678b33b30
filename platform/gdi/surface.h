// Direct access to the pixels a device context draws into, for the presenter that
// shows windows and for tests that look at what was drawn.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace gk::gdi {

struct Surface {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  ptrdiff_t stride = 0;  // bytes from one row to the row below (negative for bottom-up storage)
  BYTE* top = nullptr;   // the top row; null when there is no surface

  explicit operator bool() const { return top != nullptr; }
  BYTE* Row(int y) const { return top + stride * y; }
  // The pixel at (x, y) of a 32-bit surface as a little-endian word: 0x00RRGGBB for
  // everything drawn from sources without a fourth byte.
  DWORD Pixel32(int x, int y) const;
};

// The pixels of the bitmap selected into `dc` (the screen stand-in for GetDC(NULL)).
// They stay valid while that bitmap exists.
Surface GetSurface(HDC dc);
Surface GetBitmapSurface(HBITMAP bitmap);

}  // namespace gk::gdi
