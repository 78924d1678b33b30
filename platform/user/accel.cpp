/*
 * Turns a keyboard message into a command by searching a copy of the accelerator table in table
 * order. Matches tests an entry against the message and the modifier keys, and DisabledIn then
 * looks the command up in the root window's menus. The first matching entry ends the search,
 * whether or not a command is sent.
 */
#include "platform/user/accel.h"

#include <vector>

#include "platform/base/winerror.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/window.h"
#include "platform/user/windowtree.h"

namespace {

bool Matches(const ACCEL& a, const MSG& msg, bool shift, bool ctrl, bool alt) {
  const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  if (a.fVirt & FVIRTKEY) {
    // Modifiers are compared for equality both ways, so an entry for Ctrl+S does not match
    // Ctrl+Shift+S.
    return key && a.key == msg.wParam && shift == ((a.fVirt & FSHIFT) != 0) && ctrl == ((a.fVirt & FCONTROL) != 0) &&
           alt == ((a.fVirt & FALT) != 0);
  }
  const bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
  return character && a.key == msg.wParam && (!(a.fVirt & FALT) || alt);
}

// Whether the command is a disabled item of `menu` (false when it is not in it).
bool DisabledIn(HMENU menu, UINT command, bool* found) {
  if (!menu) return false;
  const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
  // Must be tested before the flags: -1 has all bits set and would read as disabled.
  if (state == static_cast<UINT>(-1)) return false;
  *found = true;
  return (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

}  // namespace

int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
  if (msg == nullptr || !IsWindow(hwnd)) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
      msg->message != WM_SYSCHAR)
    return 0;
  // With a null buffer the call only counts the entries, which gives the size for the copy.
  const int count = CopyAcceleratorTable(table, nullptr, 0);
  if (count <= 0) return 0;
  std::vector<ACCEL> entries(static_cast<size_t>(count));
  CopyAcceleratorTable(table, entries.data(), count);
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : entries) {
    if (!Matches(a, *msg, shift, ctrl, alt)) continue;
    HWND root = GetAncestor(hwnd, GA_ROOT);
    bool inMenu = false, inSystem = false;
    bool disabled = DisabledIn(GetMenu(root), a.cmd, &inMenu);
    HMENU system = (GetWindowLongPtr(root, GWL_STYLE) & WS_SYSMENU) ? GetSystemMenu(root, FALSE) : nullptr;
    disabled = disabled || DisabledIn(system, a.cmd, &inSystem);
    if (disabled) return 1;
    // A command found in both menus goes out as WM_COMMAND, like one found in neither.
    if (inSystem && !inMenu) {
      SendMessage(hwnd, WM_SYSCOMMAND, a.cmd, 0);
    } else {
      SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    }
    return 1;
  }
  return 0;
}
