// What the tab, tooltip and tree controls share: WM_NOTIFY to the parent, the
// control font, and filling and framing rectangles in a colour.
#pragma once

#include "platform/controls/controlhost.h"
#include "platform/controls/ownstate.h"

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"
#include "platform/user/window.h"

namespace gk::controls {

// Fills hwndFrom, idFrom and code and sends WM_NOTIFY to `to` (the parent when null);
// answers what the receiver answered.
LRESULT SendNotify(HWND from, UINT code, NMHDR* header, HWND to = nullptr);
// The font a control draws with: the one set by WM_SETFONT, else DEFAULT_GUI_FONT.
HFONT ControlFontOr(HFONT set);
// The height of a line of that font (tmHeight, at least 1) on the control's context.
int ControlFontHeight(HWND hwnd, HFONT set);
void FillColour(HDC dc, const RECT& rect, COLORREF colour);
void FrameColour(HDC dc, const RECT& rect, COLORREF colour);

// The state object of a control: made on WM_NCCREATE, deleted on WM_NCDESTROY (the
// word is cleared first), null before and after.
template <class T>
T* ControlState(HWND hwnd, UINT message) {
  T* state = OwnState<T>(hwnd, message);
  if (message == WM_NCCREATE && state) state->self = hwnd;
  return state;
}

}  // namespace gk::controls
