// The cursor shape: which cursor the screen shows, and whether it shows one.
//
// WM_SETCURSOR goes to the window under the mouse before every mouse message
// (platform/user/input.h). Its default handling asks the parent first (a parent that
// answers TRUE decides), then sets the class cursor in the client area, the sizing
// cursors over the sizing frame and the arrow elsewhere; over a disabled window
// (HTERROR) a button press beeps. The cursors themselves come from LoadCursor
// (platform/user/resimages.h); DestroyCursor is in platform/gdi/icon.h.
//
// The presenter shows the current cursor: it installs a cursor handler, called with
// the cursor to show (null for none) each time that changes.
#pragma once

#include "platform/base/wintypes.h"

// Answers the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Adds one to the display count (TRUE) or takes one away; the cursor shows while the
// count is 0 or more. Answers the new count.
int ShowCursor(BOOL show);

namespace gk::user {

using CursorHandler = void (*)(HCURSOR shown);
void SetCursorHandler(CursorHandler handler);
// The cursor the screen shows now: the current one, or null while ShowCursor hides it.
HCURSOR ShownCursor();
// The default handling of WM_SETCURSOR.
LRESULT DefaultSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);

}  // namespace gk::user
