// Icons and cursors: a picture with straight alpha and, for cursors, a hot spot.
//
// An icon object keeps its pixels as 0xAARRGGBB words (top row first); a pixel with
// alpha 0 is transparent, which is what the AND mask of an icon says. The colour and
// mask bitmaps that GetIconInfo hands out are made from these pixels on each call and
// belong to the caller. Icons and cursors loaded as shared (LoadIcon, LoadCursor,
// LR_SHARED) live until the process ends: DestroyIcon and DestroyCursor leave them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/gdiobject.h"

struct ICONINFO {
  BOOL fIcon;      // TRUE for an icon, FALSE for a cursor
  DWORD xHotspot;  // icons: the centre
  DWORD yHotspot;
  HBITMAP hbmMask;   // 1 bit: 1 where the picture is transparent
  HBITMAP hbmColor;  // 32-bit DIB section with alpha; null for a monochrome icon
};
using PICONINFO = ICONINFO*;

namespace gk::gdi {

class Icon : public GdiObject {
 public:
  int width = 0;
  int height = 0;
  bool isIcon = true;
  bool shared = false;
  POINT hotspot{0, 0};
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, straight alpha, top row first
};

// A new icon or cursor over the pixels (width x height words); null when the size is
// not between 1 and 256 or the pixel count does not match.
HICON NewIcon(int width, int height, std::vector<uint32_t> pixels, bool isIcon, POINT hotspot, bool shared);

std::shared_ptr<Icon> LookupIcon(HICON icon);

// A 32-bit top-down DIB section holding width x height pixel words; null on failure.
HBITMAP NewPixelSection(int width, int height, const uint32_t* pixels);

}  // namespace gk::gdi

HICON CreateIconIndirect(PICONINFO info);
BOOL GetIconInfo(HICON icon, PICONINFO info);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
