// The pixels of an icon or cursor as the desktop wants them for a window icon or a
// cursor: straight alpha, whatever masks the icon is made of.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace gk::display {

struct IconPixels {
  int width = 0, height = 0;
  POINT hotspot{};
  std::vector<uint32_t> argb;  // 0xAARRGGBB, top row first; empty for an unknown handle
};

IconPixels PixelsOfIcon(HICON icon);

}  // namespace gk::display
