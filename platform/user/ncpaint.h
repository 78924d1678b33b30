// Drawing the non-client area (the default WM_NCPAINT and WM_NCACTIVATE): the frame,
// caption with icon, title and buttons, menu bar row, client and static edges, laid
// out by platform/user/nonclient.h and drawn by platform/user/framelook.h. The places
// of the scroll bars and the menu bar are only filled with their background here.
#pragma once

#include "platform/base/wintypes.h"

namespace gk::user {

// `region`: the part to draw in screen coordinates; null or (HRGN)1 for all of it.
void PaintNonClient(HWND hwnd, HRGN region);

}  // namespace gk::user
