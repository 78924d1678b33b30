/*
 * Thin wrappers over the window calls for walking the window tree and working out frames. They
 * keep no state, so each answer reflects the tree at the moment of the call.
 */
#include "platform/afx/wndtree.h"

#include "platform/user/nonclient.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::afx {

HWND ParentOf(HWND hwnd) { return ::GetParent(hwnd); }

HWND DlgItemOf(HWND parent, int id) { return parent != nullptr ? ::GetDlgItem(parent, id) : nullptr; }

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  if (parent == nullptr) return children;
  // The handles are collected first, so a caller may destroy or reorder children while going
  // through the result.
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

void RefreshFrame(HWND hwnd, UINT flags) {
  ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ClientToWindowRect(HWND hwnd, LPRECT rect, UINT adjustType) {
  DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  // Any other adjustType keeps the window's own client-edge bit; it does not add one.
  if (adjustType == 0) exStyle &= ~WS_EX_CLIENTEDGE;
  ::AdjustWindowRectEx(rect, static_cast<DWORD>(::GetWindowLongPtr(hwnd, GWL_STYLE)), FALSE, exStyle);
}

}  // namespace gk::afx
