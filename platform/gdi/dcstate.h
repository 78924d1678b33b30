// The drawing state of a device context: selected pen, brush and font, colours,
// mix and background modes, origins, the current position and the clip region;
// SaveDC and RestoreDC keep and bring back all of it.
//
// Only the MM_TEXT mapping exists: one logical unit is one pixel, and
// device = logical - window origin + viewport origin.
#pragma once

#include <memory>

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/region.h"
#include "platform/gdi/wingdi.h"

namespace gk::gdi {

class GdiObject;
class Pen;
class Brush;

struct DcState {
  HPEN penHandle = nullptr;
  std::shared_ptr<Pen> pen;  // kept alive while selected
  HBRUSH brushHandle = nullptr;
  std::shared_ptr<Brush> brush;
  // The font slot: the font calls select into it (SelectObject of a font object).
  HFONT fontHandle = nullptr;
  std::shared_ptr<GdiObject> font;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int polyFillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  int arcDirection = AD_COUNTERCLOCKWISE;
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT brushOrg{0, 0};  // device coordinates
  POINT position{0, 0};  // MoveToEx / LineTo and TA_UPDATECP text, logical
  UINT textAlign = 0;    // TA_LEFT | TA_TOP
  int charExtra = 0;     // SetTextCharacterExtra
  bool hasClip = false;
  Region clip;  // device coordinates, used when hasClip
};

// The state of a new context: BLACK_PEN, WHITE_BRUSH, SYSTEM_FONT's slot and the
// defaults above.
DcState DefaultDcState();

}  // namespace gk::gdi

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
COLORREF SetDCPenColor(HDC dc, COLORREF colour);
COLORREF GetDCPenColor(HDC dc);
COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
COLORREF GetDCBrushColor(HDC dc);

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetBrushOrgEx(HDC dc, LPPOINT origin);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT position);
BOOL LPtoDP(HDC dc, LPPOINT points, int count);
BOOL DPtoLP(HDC dc, LPPOINT points, int count);

// Answers the new depth of the saved stack (0 on failure). RestoreDC takes a depth
// (positive) or a count back from the top (negative); the states above it go.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
