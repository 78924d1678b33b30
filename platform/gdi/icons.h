// Icons and cursors made from bitmaps, drawn with their masks, and the system's
// check mark bitmap.
//
// An icon keeps private copies of its bitmaps. A colour bitmap of 32 bits whose
// fourth bytes are not all 0 is drawn by its own (straight) alpha; otherwise the
// mask is laid with SRCAND and the colour bitmap with SRCINVERT, so mask 1 with
// colour 0 lets the background through and mask 1 with a colour inverts it.
// Without a colour bitmap the mask is twice as high: the AND mask over the XOR one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/gdiobject.h"

namespace gk::gdi {

class Icon : public GdiObject {
 public:
  bool isIcon = true;
  DWORD hotX = 0, hotY = 0;
  int width = 0, height = 0;
  std::shared_ptr<Bitmap> mask;    // monochrome
  std::shared_ptr<Bitmap> colour;  // null for monochrome icons
  std::shared_ptr<Bitmap> premultiplied;  // 32-bit copy of colour when it has alpha
};

// The size DrawIcon and DI_DEFAULTSIZE draw at (SM_CXICON x SM_CYICON).
constexpr int kIconSize = 32;
// The size of the check mark bitmap (SM_CXMENUCHECK x SM_CYMENUCHECK).
constexpr int kMenuCheckSize = 13;

}  // namespace gk::gdi

HICON CreateIconIndirect(PICONINFO info);
// Fills info with new copies of the icon's bitmaps (the caller deletes them).
BOOL GetIconInfo(HICON icon, PICONINFO info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// cx, cy 0: the icon's own size, or kIconSize with DI_DEFAULTSIZE. Steps of
// animated cursors and the flicker-free brush are not offered (step must be 0,
// brush null).
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);

namespace gk::gdi {

// The system's check mark (OBM_CHECK): a kMenuCheckSize square monochrome bitmap with
// the mark in 0 bits on 1 bits.
HBITMAP CheckMarkBitmap();

// A 32-bit top-down DIB section holding width x height pixel words (0xAARRGGBB);
// without pixels it starts as zero words.
HBITMAP NewPixelSection(int width, int height, const uint32_t* pixels);

// An icon or cursor over straight-alpha pixels (width x height words, alpha 0 is
// transparent); icons take their centre as hot spot. A shared one (LoadIcon,
// LoadCursor, LR_SHARED) lives until the process ends: DestroyIcon leaves it. Null
// when a side is not between 1 and 256 or the pixel count does not match.
HICON NewIcon(int width, int height, const std::vector<uint32_t>& pixels, bool isIcon, POINT hotspot, bool shared);

}  // namespace gk::gdi
