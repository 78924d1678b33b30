#include "platform/afx/wndtree.h"

#include "platform/user/window.h"

namespace gk::afx {

HWND ParentOf(HWND hwnd) { return reinterpret_cast<HWND>(::GetWindowLongPtr(hwnd, GWLP_HWNDPARENT)); }

// The window tree's own queries arrive with the tree; until then no child is found.
HWND DlgItemOf(HWND, int) { return nullptr; }
std::vector<HWND> ChildrenOf(HWND) { return {}; }
void RefreshFrame(HWND, UINT) {}
void ClientToWindowRect(HWND, LPRECT, UINT) {}

}  // namespace gk::afx
