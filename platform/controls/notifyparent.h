// Small pieces the tab, tooltip and tree controls share: WM_NOTIFY to the parent, the
// control font, and filling and framing rectangles in a colour.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"

namespace gk::controls {

// Fills hwndFrom, idFrom and code and sends WM_NOTIFY to `to` (the parent when null);
// answers what the receiver answered.
LRESULT SendNotify(HWND from, UINT code, NMHDR* header, HWND to = nullptr);
// The font a control draws with: the one set by WM_SETFONT, else DEFAULT_GUI_FONT.
HFONT ControlFontOr(HFONT set);
void FillColour(HDC dc, const RECT& rect, COLORREF colour);
void FrameColour(HDC dc, const RECT& rect, COLORREF colour);
// WM_SETFONT and WM_GETFONT, which every control takes.
constexpr UINT kSetFontMessage = 0x0030;
constexpr UINT kGetFontMessage = 0x0031;

}  // namespace gk::controls
