// Pens, brushes, stock objects and system colour brushes.
//
// Cosmetic pens (CreatePen width 0 or 1, ExtCreatePen PS_COSMETIC) draw one pixel
// wide with the styles' dash patterns; wider pens are geometric: solid (CreatePen's
// dash styles become solid beyond one pixel), with round caps and joins from
// CreatePen and the caps and joins asked for from ExtCreatePen. PS_INSIDEFRAME
// draws the frames of shapes inside their bounding rectangle.
//
// Brushes are solid, hatched (8 x 8 lines in the brush colour over the background
// colour, or over what is there in TRANSPARENT mode), patterns copied from a bitmap
// at creation (a monochrome pattern takes the text colour for 0 bits and the
// background colour for 1 bits when drawn), or null. DC_PEN and DC_BRUSH draw with
// the context's SetDCPenColor / SetDCBrushColor colours.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/gdiobject.h"

namespace gk::gdi {

class Pen : public GdiObject {
 public:
  int style = PS_SOLID;  // PS_SOLID .. PS_ALTERNATE
  int width = 1;         // 1 for cosmetic pens
  COLORREF colour = 0;
  bool geometric = false;
  int endCap = PS_ENDCAP_ROUND;
  int join = PS_JOIN_ROUND;
  bool extended = false;    // made by ExtCreatePen
  bool dcPen = false;       // the DC_PEN stock pen
  std::vector<DWORD> user;  // PS_USERSTYLE dash lengths
};

class Brush : public GdiObject {
 public:
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  int hatch = 0;
  std::shared_ptr<Bitmap> pattern;  // BS_PATTERN: a private copy
  bool dcBrush = false;             // the DC_BRUSH stock brush
};

}  // namespace gk::gdi

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* pen);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
