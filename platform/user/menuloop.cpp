/*
 * Shows popup menus as a modal loop that pumps the calling thread's messages until something is
 * chosen or the menu is dismissed. TrackPopupMenuEx and ShowSystemMenu fill a Loop on their stack
 * and pass it to Run, which shows the root popup and hands mouse, key, character and hover timer
 * messages to Handle. The open popups form a stack, root first; input handlers select items in it,
 * push submenus and close levels. A choice is only recorded in the Loop; the callers post or
 * return the command once Run has closed every popup. t_loop lets one loop run per thread and
 * gives EndMenu and GetMenuItemRect access to it.
 */
#include "platform/user/menuloop.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/menuwindow.h"
#include "platform/user/nonclient.h"
#include "platform/user/screen.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::user {
namespace {

constexpr UINT_PTR kHoverTimer = 0x4D45;
// Milliseconds; used when SystemParametersInfo does not supply another delay.
constexpr UINT kMenuShowDelay = 400;

// State of one menu loop, alive as long as the call that shows the menu. `done` ends the loop,
// whereas `chose` tells a chosen item from a dismissed menu, since an item's id may itself be 0.
struct Loop {
  UINT flags = 0;
  HWND owner = nullptr;
  bool system = false;
  bool tracked = true;  // TrackPopupMenu (not the system menu of a caption)
  bool done = false;
  bool chose = false;
  UINT command = 0;
  bool showAccel = false;
  // Level of the last item the mouse selected while moving; the level may have closed by the time
  // the timer fires, so OnHoverTimer checks it against the stack.
  size_t hoverLevel = 0;
  // levels[0] is the root and each further entry a submenu opened from the one before. The popups
  // are held by pointer, so a MenuPopup reference survives the vector growing, but not the closing
  // of its own level.
  std::vector<std::unique_ptr<MenuPopup>> levels;
  // The root popup's window while it is open. It holds the mouse capture and owns the hover timer,
  // whichever level the mouse is over.
  HWND capture = nullptr;
  RECT icon{};             // a system menu's caption icon (screen), which a second click closes the window by
  uint64_t openedAt = 0;   // on the timer clock
};

// Set only while Run is active; it points into the stack frame of Run's caller.
thread_local Loop* t_loop = nullptr;

// TPM_NONOTIFY silences what goes through here. WM_ENTERIDLE and WM_MENUCHAR are sent directly and
// reach the owner regardless of that flag.
void Notify(const Loop& l, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!(l.flags & TPM_NONOTIFY) && IsWindow(l.owner)) SendMessage(l.owner, message, wParam, lParam);
}

LPARAM MenuParam(HMENU menu) { return reinterpret_cast<LPARAM>(menu); }

// A greyed item can still be selected and reported to the owner; only separators are skipped.
// Choosing is stricter: the item must also be enabled and have no submenu.
bool Selectable(const MenuItemData& it) { return !(it.type & MFT_SEPARATOR); }
bool Enabled(const MenuItemData& it) { return !(it.state & (MF_GRAYED | MF_DISABLED)); }
bool Choosable(const MenuItemData& it) { return Selectable(it) && !it.submenu && Enabled(it); }

void Select(Loop& l, MenuPopup& p, int index, bool byMouse) {
  // Mouse moves within one item end here, so the owner gets one WM_MENUSELECT per change of
  // selection. Clearing the selection (-1) sends none.
  if (index == p.selected) return;
  SelectMenuPopupItem(p, index);
  if (index < 0) return;
  const MenuItemData& it = p.items[static_cast<size_t>(index)];
  UINT flags = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT)) | MF_HILITE |
               (it.type & (MF_OWNERDRAW | MF_BITMAP)) | (it.submenu ? MF_POPUP : 0) | (byMouse ? MF_MOUSESELECT : 0) |
               (l.system ? MF_SYSMENU : 0);
  // An item with a submenu is reported by position, marked by MF_POPUP in the flags; the others by
  // command id.
  const UINT item = it.submenu ? static_cast<UINT>(index) : it.id;
  Notify(l, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(item), static_cast<WORD>(flags)), MenuParam(p.menu));
}

// Closes from the deepest popup upwards until `keep` levels remain: with three open and `keep` 1,
// level 2 goes first, then level 1. `keep` 0 closes the whole menu.
void CloseLevels(Loop& l, size_t keep) {
  while (l.levels.size() > keep) {
    std::unique_ptr<MenuPopup> p = std::move(l.levels.back());
    // Taken off the stack before the owner hears of it, so a GetMenuItemRect call from its
    // WM_UNINITMENUPOPUP handler no longer finds this popup.
    l.levels.pop_back();
    SelectMenuPopupItem(*p, -1);
    // The last level is the root, whose window has the capture; it is released while that window
    // still exists.
    if (l.levels.empty() && l.capture) {
      l.capture = nullptr;
      ReleaseCapture();
    }
    CloseMenuPopup(*p);
    Notify(l, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(p->menu), l.system && l.levels.empty() ? MAKELPARAM(0, MF_SYSMENU) : 0);
  }
}

std::unique_ptr<MenuPopup> NewPopup(const Loop& l, HMENU menu, bool system) {
  auto p = std::make_unique<MenuPopup>();
  p->menu = menu;
  p->owner = l.owner;
  p->system = system;
  p->showAccel = l.showAccel;
  LayoutMenuPopup(*p);
  return p;
}

// Steps from `from` with wrap-around and answers the first item that is not a separator, or -1 if
// there is none. A negative `from` starts just outside the list: with 5 items, step 1 tries 0
// first and step -1 tries 4. The added n keeps the remainder positive: from 0 with step -1, (-1 %
// 5 + 5) % 5 gives 4.
int NextSelectable(const MenuPopup& p, int from, int step) {
  const int n = static_cast<int>(p.items.size());
  if (n == 0) return -1;
  int i = from;
  if (i < 0) i = step > 0 ? -1 : n;
  for (int k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    if (Selectable(p.items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

void OpenSubmenu(Loop& l, size_t level, int index, bool selectFirst) {
  // Whatever was open below this level goes first, so the new popup always lands at `level` + 1.
  CloseLevels(l, level + 1);
  MenuPopup& parent = *l.levels[level];
  if (index < 0 || static_cast<size_t>(index) >= parent.items.size()) return;
  HMENU sub = parent.items[static_cast<size_t>(index)].submenu;
  if (!sub || !IsMenu(sub)) return;
  // Sent before the popup is laid out, so that items the owner adds or changes in its handler are
  // shown. A submenu still empty afterwards is not opened.
  Notify(l, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(static_cast<WORD>(index), 0));
  auto p = NewPopup(l, sub, false);
  if (p->items.empty()) return;
  const RECT item = MenuPopupItemScreenRect(parent, index);
  RECT pr{};
  GetWindowRect(parent.hwnd, &pr);
  const int frame = MenuPopupFrame();
  const RECT work = MonitorOfPoint(POINT{item.right, item.top}).workArea;
  // Overlaps the parent by one frame width, and starts one frame above the item so that the first
  // entry lines up with it. If the right side lacks room it flips left: parent 1700 to 1900, frame
  // 3, width 150 and a work area ending at 1920 give 1897 + 150 = 2047, so x becomes 1700 - 150 +
  // 3 = 1553.
  int x = pr.right - frame, y = item.top - frame;
  if (x + p->size.cx > work.right) x = pr.left - p->size.cx + frame;
  if (x < work.left) x = work.left;
  if (y + p->size.cy > work.bottom) y = work.bottom - p->size.cy;
  if (y < work.top) y = work.top;
  if (!ShowMenuPopup(*p, POINT{x, y})) return;
  l.levels.push_back(std::move(p));
  if (selectFirst) Select(l, *l.levels.back(), NextSelectable(*l.levels.back(), -1, 1), false);
}

void Choose(Loop& l, const MenuItemData& it) {
  l.command = it.id;
  l.chose = true;
  l.done = true;
}

// The item under a screen point: its level and index; false outside every popup.
bool HitTest(const Loop& l, POINT pt, size_t* level, int* index) {
  // Deepest level first, because a submenu overlaps its parent and lies over it.
  for (size_t i = l.levels.size(); i-- > 0;) {
    bool inside = false;
    const int at = MenuPopupItemAt(*l.levels[i], pt, &inside);
    if (inside) {
      *level = i;
      *index = at;
      return true;
    }
  }
  return false;
}

// Brings the open submenus in line with the selection once the mouse has rested. It reads the
// current selection, not the item that started the timer, so a key press in between counts.
void OnHoverTimer(Loop& l) {
  // A window timer repeats until killed; this one should act once per rest.
  KillTimer(l.capture, kHoverTimer);
  if (l.hoverLevel >= l.levels.size()) return;
  MenuPopup& p = *l.levels[l.hoverLevel];
  if (p.selected < 0) return;
  const MenuItemData& it = p.items[static_cast<size_t>(p.selected)];
  // For an item without a submenu this is false, as an open level has a menu handle, so the
  // submenu of a previously selected item gets closed.
  const bool openIsIts = l.levels.size() > l.hoverLevel + 1 && l.levels[l.hoverLevel + 1]->menu == it.submenu;
  if (openIsIts) return;
  CloseLevels(l, l.hoverLevel + 1);
  if (it.submenu) OpenSubmenu(l, l.hoverLevel, p.selected, false);
}

void OnMouse(Loop& l, const MSG& msg) {
  POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  const bool nonClient = msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK;
  // Non-client and wheel messages already carry screen coordinates; the others are relative to the
  // window that received them.
  if (!nonClient && msg.message != WM_MOUSEWHEEL) ClientToScreen(msg.hwnd, &pt);
  UINT m = msg.message;
  // Both message ranges have the same order, so shifting by the distance between their starts maps
  // WM_NCLBUTTONDOWN to WM_LBUTTONDOWN and lets one switch serve both.
  if (nonClient) m = m - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
  size_t level = 0;
  int index = -1;
  const bool inside = HitTest(l, pt, &level, &index);
  switch (m) {
    case WM_MOUSEMOVE:
      // Leaving the popups or crossing a frame keeps the last selection.
      if (!inside || index < 0) return;
      if (index != l.levels[level]->selected) {
        Select(l, *l.levels[level], index, true);
        l.hoverLevel = level;
        UINT delay = kMenuShowDelay;
        SystemParametersInfo(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
        // Setting the same timer id again restarts it, so passing quickly over several items opens
        // no submenu on the way.
        SetTimer(l.capture, kHoverTimer, delay, nullptr);
      }
      return;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: {
      if (!inside) {
        // A second click on the caption icon that opened the system menu closes the window.
        if (l.system && (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) && PtInRect(&l.icon, pt) &&
            TimerClockNow() - l.openedAt <= GetDoubleClickTime()) {
          l.command = SC_CLOSE;
          l.chose = true;
        }
        // A press outside every popup ends the menu. Handle has taken the message, so the window
        // under the mouse does not get this click.
        l.done = true;
        return;
      }
      if (index < 0) return;
      KillTimer(l.capture, kHoverTimer);
      MenuPopup& p = *l.levels[level];
      Select(l, p, index, true);
      const MenuItemData& it = p.items[static_cast<size_t>(index)];
      if (it.submenu) {
        // Pressing an item whose submenu is already open leaves it open instead of rebuilding it.
        if (!(l.levels.size() > level + 1 && l.levels[level + 1]->menu == it.submenu)) OpenSubmenu(l, level, index, false);
      } else {
        CloseLevels(l, level + 1);
      }
      return;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: {
      // The right button chooses only with TPM_RIGHTBUTTON or in a system menu.
      if (m == WM_RBUTTONUP && !(l.flags & TPM_RIGHTBUTTON) && !l.system) return;
      if (!inside || index < 0) return;
      const MenuItemData& it = l.levels[level]->items[static_cast<size_t>(index)];
      // Choosing happens on release, so pressing on one item and releasing on another chooses the
      // latter. Over a disabled item or one with a submenu the menu stays open.
      if (Choosable(it)) Choose(l, it);
      return;
    }
    default: return;
  }
}

// Lower case for ASCII and Cyrillic letters only, for example 0x41F to 0x43F and 0x401 to 0x451;
// other characters compare exactly.
uint32_t Fold(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // Cyrillic capitals
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ё and the others before А
  return c;
}

// Decodes the UTF-8 character starting at byte `i`: D0 9F gives (0x10 << 6) | 0x1F = 0x41F. Bytes
// past the end read as 0, so a cut-off sequence does not read beyond the text; an invalid lead
// byte gives 0xFFFD.
uint32_t DecodeAt(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = b(i);
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0) return ((c & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
  if ((c & 0xF0) == 0xE0) return ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
  if ((c & 0xF8) == 0xF0)
    return ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
  return 0xFFFD;
}

// The access key of an item's label: the character after its first single "&".
uint32_t AccessKey(const std::string& text) {
  // Without a tab `end` is npos and the whole text counts; an "&" in the shortcut text is ignored.
  // "Save && E&xit" skips the pair and answers "x"; 0 means no access key.
  const size_t end = text.find('\t');
  for (size_t i = 0; i < text.size() && i < end; ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    return i + 1 < end && i + 1 < text.size() ? Fold(DecodeAt(text, i + 1)) : 0;
  }
  return 0;
}

void Activate(Loop& l, size_t level, int index) {
  MenuPopup& p = *l.levels[level];
  Select(l, p, index, false);
  const MenuItemData& it = p.items[static_cast<size_t>(index)];
  if (it.submenu) OpenSubmenu(l, level, index, true);
  else if (Choosable(it)) Choose(l, it);
}

// Characters go to the deepest popup, so at least one level must be open, which Run's loop
// condition ensures. One match is activated; several are only selected in turn; with none the
// owner decides through WM_MENUCHAR.
void OnCharacter(Loop& l, uint32_t ch) {
  const size_t level = l.levels.size() - 1;
  MenuPopup& p = *l.levels[level];
  const uint32_t key = Fold(ch);
  std::vector<int> matches;
  for (size_t i = 0; i < p.items.size(); ++i) {
    const MenuItemData& it = p.items[i];
    if ((it.type & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_BITMAP)) || it.text.empty()) continue;
    if (key != 0 && AccessKey(it.text) == key) matches.push_back(static_cast<int>(i));
  }
  if (matches.size() == 1) {
    Activate(l, level, matches[0]);
    return;
  }
  if (matches.size() > 1) {
    // Next match after the selection, wrapping to the first: with matches 1 and 4, a selection of
    // 1 moves to 4 and a selection of 4 back to 1.
    int next = matches[0];
    for (int m : matches)
      if (m > p.selected) {
        next = m;
        break;
      }
    CloseLevels(l, level + 1);
    Select(l, p, next, false);
    return;
  }
  const WORD kind = static_cast<WORD>(MF_POPUP | (p.system ? MF_SYSMENU : 0));
  const LRESULT answer = IsWindow(l.owner) ? SendMessage(l.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(ch), kind), MenuParam(p.menu)) : 0;
  const int position = LOWORD(static_cast<DWORD>(answer));
  // LOWORD cannot be negative, so the upper bound is enough.
  const bool valid = position < static_cast<int>(p.items.size());
  switch (HIWORD(static_cast<DWORD>(answer))) {
    case MNC_EXECUTE:
      if (valid) Activate(l, level, position);
      break;
    case MNC_SELECT:
      if (valid) Select(l, p, position, false);
      break;
    case MNC_CLOSE: l.done = true; break;
    default: MessageBeep(0); break;
  }
}

void ShowAccel(Loop& l) {
  if (l.showAccel) return;
  l.showAccel = true;
  for (auto& p : l.levels) {
    p->showAccel = true;
    RedrawMenuPopup(*p);
  }
}

// Answers true when the key was taken.
bool OnKey(Loop& l, const MSG& msg) {
  const size_t level = l.levels.size() - 1;
  MenuPopup& p = *l.levels[level];
  // Bit 30 is set when the key was already down, so holding Alt or F10 does not close the menu
  // through key repeat.
  const bool repeat = (msg.lParam & (1 << 30)) != 0;
  switch (msg.wParam) {
    case VK_ESCAPE:
      if (level == 0) l.done = true;
      else CloseLevels(l, level);
      return true;
    case VK_UP: case VK_DOWN:
      Select(l, p, NextSelectable(p, p.selected, msg.wParam == VK_DOWN ? 1 : -1), false);
      return true;
    case VK_HOME: Select(l, p, NextSelectable(p, -1, 1), false); return true;
    case VK_END: Select(l, p, NextSelectable(p, -1, -1), false); return true;
    case VK_RIGHT:
      if (p.selected >= 0 && p.items[static_cast<size_t>(p.selected)].submenu) OpenSubmenu(l, level, p.selected, true);
      return true;
    case VK_LEFT:
      if (level > 0) CloseLevels(l, level);
      return true;
    case VK_RETURN:
      if (p.selected >= 0) Activate(l, level, p.selected);
      return true;
    case VK_MENU: case VK_F10:
      if (!repeat) l.done = true;
      return true;
    default: return false;
  }
}

// Answers true when the loop took the message.
bool Handle(Loop& l, MSG& msg) {
  const UINT m = msg.message;
  if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK)) {
    OnMouse(l, msg);
    return true;
  }
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    if (msg.wParam != VK_MENU && msg.wParam != VK_SHIFT && msg.wParam != VK_CONTROL) ShowAccel(l);
    // Only keys the menu did not use are translated; their WM_CHAR comes back through the queue to
    // OnCharacter.
    if (!OnKey(l, msg)) TranslateMessage(&msg);
    return true;
  }
  if (m == WM_KEYUP || m == WM_SYSKEYUP || m == WM_DEADCHAR) return true;
  if (m == WM_CHAR || m == WM_SYSCHAR) {
    // Control characters are swallowed without a beep or a WM_MENUCHAR.
    if (msg.wParam >= 0x20) {
      ShowAccel(l);
      OnCharacter(l, static_cast<uint32_t>(msg.wParam));
    }
    return true;
  }
  if (m == WM_TIMER && msg.hwnd == l.capture && msg.wParam == kHoverTimer) {
    OnHoverTimer(l);
    return true;
  }
  return false;
}

POINT PlacePopup(UINT flags, int x, int y, SIZE size, const RECT* exclude) {
  const RECT work = MonitorOfPoint(POINT{x, y}).workArea;
  int px = x, py = y;
  if (flags & TPM_CENTERALIGN) px -= size.cx / 2;
  else if (flags & TPM_RIGHTALIGN) px -= size.cx;
  if (flags & TPM_VCENTERALIGN) py -= size.cy / 2;
  else if (flags & TPM_BOTTOMALIGN) py -= size.cy;
  // No room at the right or below: the popup flips to the other side of the point. At x 1900 with
  // width 200 and a work area ending at 1920, px becomes 1700.
  if (px + size.cx > work.right) px = x - size.cx;
  if (py + size.cy > work.bottom) py = y - size.cy;
  if (exclude && !IsRectEmpty(exclude)) {
    RECT r{px, py, px + size.cx, py + size.cy}, cut{};
    if (IntersectRect(&cut, &r, exclude)) {
      // Moves off the excluded rectangle, below or above it with TPM_VERTICAL, otherwise to its
      // right or left.
      if (flags & TPM_VERTICAL) {
        py = exclude->bottom;
        if (py + size.cy > work.bottom) py = exclude->top - size.cy;
      } else {
        px = exclude->right;
        if (px + size.cx > work.right) px = exclude->left - size.cx;
      }
    }
  }
  // Right and bottom are clamped before left and top, so a popup larger than the work area keeps
  // its top left corner visible.
  if (px + size.cx > work.right) px = work.right - size.cx;
  if (px < work.left) px = work.left;
  if (py + size.cy > work.bottom) py = work.bottom - size.cy;
  if (py < work.top) py = work.top;
  return POINT{px, py};
}

// The whole loop; answers the chosen command (0 for none).
UINT Run(Loop& l, HMENU menu, int x, int y, const RECT* exclude, bool selectFirst) {
  // Set before the first message to the owner, so a handler that tries to show another menu is
  // refused; it stays set until WM_EXITMENULOOP has been handled.
  t_loop = &l;
  Notify(l, WM_ENTERMENULOOP, l.tracked, 0);
  Notify(l, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  Notify(l, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, l.system ? 1 : 0));
  auto root = NewPopup(l, menu, l.system);
  if (!root->items.empty() && IsWindow(l.owner)) {
    const POINT at = PlacePopup(l.flags, x, y, root->size, exclude);
    if (ShowMenuPopup(*root, at)) {
      l.capture = root->hwnd;
      l.levels.push_back(std::move(root));
      SetCapture(l.capture);
      if (selectFirst) Select(l, *l.levels[0], NextSelectable(*l.levels[0], -1, 1), false);
    }
  }
  bool idleSent = false;
  while (!l.done && !l.levels.empty()) {
    MSG msg{};
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // One WM_ENTERIDLE per quiet spell. The queue is looked at again afterwards, as the owner's
      // handler may have posted something, before the thread sleeps.
      if (!idleSent) {
        idleSent = true;
        if (IsWindow(l.owner)) SendMessage(l.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(l.levels.back()->hwnd));
        continue;
      }
      WaitMessage();
      continue;
    }
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      // GetMessage has removed WM_QUIT; it is posted again with its exit code so that the caller's
      // own message loop ends too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    idleSent = false;
    if (!Handle(l, msg)) DispatchMessage(&msg);
    // A dispatched message may have destroyed the owner or moved the capture elsewhere; either
    // ends the menu.
    if (!IsWindow(l.owner) || l.levels.empty() || GetCapture() != l.capture) break;
  }
  // Must precede CloseLevels, which clears l.capture along with the root.
  if (l.capture) KillTimer(l.capture, kHoverTimer);
  CloseLevels(l, 0);
  Notify(l, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  Notify(l, WM_EXITMENULOOP, l.tracked, 0);
  t_loop = nullptr;
  return l.chose ? l.command : 0;
}

}  // namespace

bool InMenuLoop() { return t_loop != nullptr; }

void ShowSystemMenu(HWND hwnd, bool byKeyboard, const POINT* at) {
  if (t_loop) return;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root) root = hwnd;
  HMENU menu = GetSystemMenu(root, FALSE);
  if (!menu) return;
  UpdateSystemMenu(root, menu);
  RECT wr{};
  GetWindowRect(root, &wr);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(root, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(root, GWL_EXSTYLE));
  const NonClientLayout nc = LayoutNonClient(style, exStyle, GetMenu(root) != nullptr, wr.right - wr.left,
                                             wr.bottom - wr.top, IsIconic(root), IsZoomed(root));
  RECT icon = nc.icon;
  // Without a caption icon a zero-width strip at the caption's left edge anchors the menu. Being
  // empty, it excludes nothing and can never be hit by a click.
  if (IsRectEmpty(&icon)) icon = RECT{nc.caption.left, nc.caption.top, nc.caption.left, nc.caption.bottom};
  OffsetRect(&icon, wr.left, wr.top);
  Loop l;
  l.owner = root;
  l.system = true;
  l.tracked = false;
  l.showAccel = byKeyboard;
  l.flags = TPM_LEFTBUTTON | TPM_RIGHTBUTTON;
  // Stays empty when opened by keyboard or at a given point, which turns off closing by a second
  // click.
  if (!byKeyboard && !at) l.icon = icon;
  l.openedAt = TimerClockNow();
  const int x = at ? at->x : icon.left, y = at ? at->y : icon.bottom;
  const UINT command = Run(l, menu, x, y, at ? nullptr : &icon, byKeyboard);
  if (command != 0 && IsWindow(root)) {
    POINT cursor{};
    GetCursorPos(&cursor);
    // Posted, not sent, so the command runs after the menu loop has fully ended.
    PostMessage(root, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<WORD>(cursor.x), static_cast<WORD>(cursor.y)));
  }
}

}  // namespace gk::user

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // The loop pumps only the calling thread's queue, so the owner must belong to this thread.
  if (!IsWindow(owner) || GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (gk::user::t_loop) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gk::user::Loop l;
  l.flags = flags;
  l.owner = owner;
  l.system = gk::user::IsSystemMenu(menu);
  const UINT command = gk::user::Run(l, menu, x, y, params ? &params->rcExclude : nullptr, false);
  // The caller gets the id, 0 for none, and nothing is posted. Otherwise the result is TRUE even
  // when the menu was dismissed.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  // Tests `chose`, not the command, so an item with id 0 still produces its WM_COMMAND.
  if (l.chose && IsWindow(owner)) {
    if (l.system) {
      PostMessage(owner, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    } else {
      PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    }
  }
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Ends the calling thread's menu without a choice; the popups close when control returns to Run.
BOOL EndMenu() {
  gk::user::Loop* l = gk::user::t_loop;
  if (!l) return FALSE;
  l->done = true;
  // Wakes WaitMessage, which would otherwise sleep on without looking at `done`.
  PostMessage(nullptr, WM_NULL, 0, 0);
  return TRUE;
}

// Answers only for popups open in this thread's loop, in screen coordinates; the window argument
// is not used.
BOOL GetMenuItemRect(HWND, HMENU menu, UINT position, LPRECT rect) {
  gk::user::Loop* l = gk::user::t_loop;
  if (!l || !rect) return FALSE;
  for (const auto& p : l->levels) {
    if (p->menu == menu && position < p->rects.size()) {
      *rect = gk::user::MenuPopupItemScreenRect(*p, static_cast<int>(position));
      return TRUE;
    }
  }
  return FALSE;
}
