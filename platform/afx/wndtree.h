// The window-tree questions the class library asks, in one place.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"

namespace gk::afx {

// The parent (child windows) or owner (popups) of a window, as GetParent answers.
HWND ParentOf(HWND hwnd);
// The child of `parent` with the control id; null when there is none.
HWND DlgItemOf(HWND parent, int id);
// The direct children of `parent`, top of the z-order first.
std::vector<HWND> ChildrenOf(HWND parent);
// Lays the frame out again after a style change (SetWindowPos with `flags` and
// SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE).
void RefreshFrame(HWND hwnd, UINT flags);
// The window rectangle around a client rectangle of the window's styles; adjustType 0
// leaves the client edge out.
void ClientToWindowRect(HWND hwnd, LPRECT rect, UINT adjustType);

}  // namespace gk::afx
