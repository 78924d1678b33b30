// The look of window frames and captions, in one place: the flat light look (the
// default) and the classic look, as platform/gdi/look.h chooses them.
//
// Flat: a 1-pixel border, the accent colour on an active captioned window, grey
// otherwise; a light caption and frame with dark title text (grey when inactive) in
// the caption font, an accent line under an active caption, and flat caption buttons
// drawn as thin glyphs. Classic: raised 3-D frames in COLOR_3DFACE, a caption shaded
// from COLOR_ACTIVECAPTION to COLOR_GRADIENTACTIVECAPTION (the inactive colours when
// inactive) with bold COLOR_CAPTIONTEXT, and the caption buttons of DrawFrameControl.
// Both: sunken client edges, the places of the scroll bars and the menu bar filled with
// COLOR_3DFACE and COLOR_MENU until those are drawn by their own code.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/user/nonclient.h"

namespace gk::user {

struct FrameParts {
  NonClientLayout layout;
  int width = 0;
  int height = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool active = false;
  bool minimized = false;
  bool maximized = false;
  std::string title;
  HICON icon = nullptr;
};

bool ClassicLook();
// The accent colour of the flat look.
COLORREF AccentColour();
// Small pieces the looks of the frame, the menus and the controls are drawn with: a
// solid rectangle, a rounded one with a 1-pixel border, and a line.
void FillSolid(HDC dc, const RECT& r, COLORREF colour);
void FillRounded(HDC dc, const RECT& r, COLORREF fill, COLORREF border, int corner);
// A 1-pixel solid line from (x0, y0) up to, not including, (x1, y1).
void SolidLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour);
// Draws the whole frame into a context on the window (window coordinates).
void DrawFrame(HDC dc, const FrameParts& parts);

}  // namespace gk::user
