/*
 * Turns mouse presses, timer ticks and arrow keys into moves of one position per control.
 * UpDownProc fetches the window's state and hands a press, repeat or key to Act, which asks the
 * parent, moves and reports; Release ends a mouse press. SetBuddy links the control to its buddy
 * and, with UDS_ARROWKEYS, puts BuddyProc in front of the buddy's own procedure, which is kept in
 * a window property until Unhook or the buddy's end restores it. The range may run either way, so
 * limits are taken as the smaller and larger end, and the direction of a step from their order.
 */
#include "platform/controls/updown.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/controlhost.h"
#include "platform/controls/ownstate.h"
#include "platform/gdi/drawdefs.h"
#include "platform/user/controlmsg.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/scrollbar.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr const char* kOwnerProp = "GkUpDownOwner";  // on the buddy: the up-down
constexpr const char* kProcProp = "GkUpDownProc";    // on the buddy: its own procedure

enum class Arrow { kNone, kUp, kDown };

// State of one control. `lower` may be the larger number, as it is by default; `buddy` is null
// when there is none. `pressed`, `over` and `pressedAt` describe a mouse press, while arrow keys
// leave them alone.
struct UpDown {
  int lower = 100;
  int upper = 0;
  int pos = 0;
  HWND buddy = nullptr;
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
  Arrow pressed = Arrow::kNone;
  bool over = false;
  uint64_t pressedAt = 0;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool Horizontal(HWND hwnd) { return (Style(hwnd) & UDS_HORZ) != 0; }

// The up (right) arrow and the down (left) one.
void Halves(HWND hwnd, RECT* up, RECT* down) {
  RECT r;
  GetClientRect(hwnd, &r);
  *up = *down = r;
  if (Horizontal(hwnd)) {
    // The halves share the middle coordinate, yet a point there hits just one, as PtInRect leaves
    // out the right and bottom edges. A width of 17 splits into 8 for the left arrow and 9 for the
    // right.
    down->right = up->left = (r.left + r.right) / 2;
  } else {
    up->bottom = down->top = (r.top + r.bottom) / 2;
  }
}

Arrow ArrowAt(HWND hwnd, POINT pt) {
  RECT up, down;
  Halves(hwnd, &up, &down);
  if (PtInRect(&up, pt)) return Arrow::kUp;
  if (PtInRect(&down, pt)) return Arrow::kDown;
  return Arrow::kNone;
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void WriteBuddy(HWND hwnd, const UpDown& u) {
  if (u.buddy == nullptr || !(Style(hwnd) & UDS_SETBUDDYINT)) return;
  SetWindowText(u.buddy, std::to_string(u.pos).c_str());
}

// The number in the buddy's text; false when it is not one.
bool ReadBuddy(const UpDown& u, int* value) {
  char text[64] = {};
  GetWindowText(u.buddy, text, sizeof text);
  std::string digits;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != ' ' && *p != ',' && *p != '.') digits += *p;  // thousands separators
  }
  // Nothing but separators, or an empty text, is no number. On a false return `*value` is
  // untouched, so callers keep the position they had.
  if (digits.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Parsing in 64 bits, with errno cleared first to notice overflow, lets the range check below
  // run before the value is narrowed to int.
  const long long v = std::strtoll(digits.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) return false;
  const int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
  if (v < lo || v > hi) return false;
  *value = static_cast<int>(v);
  return true;
}

void SendScroll(HWND hwnd, WORD code, int pos) {
  // The cast keeps the low 16 bits: -1 reaches the parent as 65535 and 70000 as 4464. A parent
  // with a wider range has to ask for the position with UDM_GETPOS32.
  SendMessage(GetParent(hwnd), Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
              reinterpret_cast<LPARAM>(hwnd));
}

// The step the acceleration table gives after holding for `heldMs`.
int Step(const UpDown& u, uint64_t heldMs) {
  int step = 1;
  // The last entry whose time has passed wins, so the table has to be sorted by rising nSec. With
  // the default table, 2500 ms gives 5 and 5000 ms gives 20. If no entry applies yet, the step is
  // 1.
  for (const UDACCEL& a : u.accel) {
    if (static_cast<uint64_t>(a.nSec) * 1000 <= heldMs) step = static_cast<int>(a.nInc);
  }
  return step;
}

// One press of an arrow: ask the parent, move, tell it.
void Act(HWND hwnd, UpDown& u, Arrow arrow, int step) {
  // Text the user typed into the buddy becomes the starting point; text that is no number within
  // the range is ignored and overwritten by the next move.
  if (u.buddy != nullptr && (Style(hwnd) & UDS_SETBUDDYINT)) {
    int value;
    if (ReadBuddy(u, &value)) u.pos = value;
  }
  // For the default range 100 to 0 this is -1, so the up arrow at position 50 proposes a delta of
  // -1 and leads to 49.
  const int toward = u.upper >= u.lower ? 1 : -1;
  NMUPDOWN nm{};
  nm.iPos = u.pos;
  nm.iDelta = step * toward * (arrow == Arrow::kUp ? 1 : -1);
  if (gk::user::SendNotify(hwnd, &nm.hdr, UDN_DELTAPOS) != 0) return;
  // The parent's handler may have destroyed the control, so the window is checked before `u` is
  // touched again.
  if (!IsWindow(hwnd)) return;
  const int64_t lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
  // The delta is read back from `nm`, so a handler that changes iDelta changes the step. The sum
  // is made in 64 bits because a position near the int limits could overflow.
  int64_t next = static_cast<int64_t>(u.pos) + nm.iDelta;
  const bool wrap = (Style(hwnd) & UDS_WRAP) != 0;
  // Wrapping lands on the opposite end itself and drops the excess: in 0 to 100, 98 plus 5 gives
  // 0, not 2.
  if (next > hi) next = wrap ? lo : hi;
  if (next < lo) next = wrap ? hi : lo;
  // At an end without wrapping nothing moves, so neither the buddy nor the parent hears of it.
  if (next == u.pos) return;
  u.pos = static_cast<int>(next);
  WriteBuddy(hwnd, u);
  SendScroll(hwnd, SB_THUMBPOSITION, u.pos);
}

void Release(HWND hwnd, UpDown& u) {
  if (u.pressed == Arrow::kNone) return;
  // Cleared before anything is sent, so a nested or second call returns at once and a press gets
  // one SB_ENDSCROLL. The button-up path relies on this: its ReleaseCapture brings
  // WM_CAPTURECHANGED, which calls Release again.
  u.pressed = Arrow::kNone;
  KillTimer(hwnd, kRepeatTimer);
  Redraw(hwnd);
  SendScroll(hwnd, SB_ENDSCROLL, u.pos);
}

// Stands in front of the buddy's procedure and diverts Up and Down to the control, so the buddy
// itself does not see those keys while the control exists. Other messages go on to the saved
// procedure.
LRESULT CALLBACK BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
  auto owner = static_cast<HWND>(GetProp(buddy, kOwnerProp));
  auto proc = reinterpret_cast<WNDPROC>(GetProp(buddy, kProcProp));
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(owner)) {
    return SendMessage(owner, message, wParam, lParam);
  }
  // This is the last message a window gets, so the hook is undone here. `proc` was read beforehand
  // and can still be called below after its property is gone.
  if (message == WM_NCDESTROY) {
    RemoveProp(buddy, kOwnerProp);
    RemoveProp(buddy, kProcProp);
    SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  }
  return proc != nullptr ? CallWindowProc(proc, buddy, message, wParam, lParam)
                         : DefWindowProc(buddy, message, wParam, lParam);
}

void Unhook(HWND buddy) {
  if (buddy == nullptr || !IsWindow(buddy)) return;
  if (GetWindowLongPtr(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(BuddyProc)) {
    SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetProp(buddy, kProcProp)));
  }
  RemoveProp(buddy, kOwnerProp);
  RemoveProp(buddy, kProcProp);
}

HWND SetBuddy(HWND hwnd, UpDown& u, HWND buddy) {
  const HWND old = u.buddy;
  // Unhooking comes first even when the same buddy is set again; otherwise BuddyProc would be
  // saved as the buddy's own procedure and would call itself without end.
  if (old != nullptr) Unhook(old);
  u.buddy = buddy != nullptr && IsWindow(buddy) ? buddy : nullptr;
  if (u.buddy == nullptr) return old;
  const DWORD style = Style(hwnd);
  if (style & UDS_ARROWKEYS) {
    SetProp(u.buddy, kOwnerProp, hwnd);
    // The old procedure must be stored before BuddyProc is installed, since BuddyProc looks it up
    // on each message.
    SetProp(u.buddy, kProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtr(u.buddy, GWLP_WNDPROC)));
    SetWindowLongPtr(u.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
  }
  if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    RECT b, mine;
    GetWindowRect(u.buddy, &b);
    GetWindowRect(hwnd, &mine);
    HWND parent = GetParent(hwnd);
    // SetWindowPos takes a child's place in its parent's client coordinates, while GetWindowRect
    // gives screen ones. `mine` supplies a width alone and needs no mapping.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
    const int width = std::max<int>(mine.right - mine.left, 1);
    if (style & UDS_ALIGNRIGHT) {
      // Both moves use the buddy's rectangle as it was before: a buddy from 10 to 110 and a
      // control 16 wide give a control at 94 and a buddy 84 wide.
      SetWindowPos(hwnd, nullptr, b.right - width, b.top, width, b.bottom - b.top, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(u.buddy, nullptr, b.left, b.top, b.right - b.left - width, b.bottom - b.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(hwnd, nullptr, b.left, b.top, width, b.bottom - b.top, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(u.buddy, nullptr, b.left + width, b.top, b.right - b.left - width, b.bottom - b.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  WriteBuddy(hwnd, u);
  return old;
}

void Paint(HWND hwnd, const UpDown& u) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT up, down;
  Halves(hwnd, &up, &down);
  const bool horizontal = Horizontal(hwnd);
  const bool disabled = !IsWindowEnabled(hwnd);
  const int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
  const bool wrap = (Style(hwnd) & UDS_WRAP) != 0;
  // An arrow that cannot move the position any further is drawn inactive.
  const bool upEnd = !wrap && (u.upper >= u.lower ? u.pos >= hi : u.pos <= lo);
  // A reversed range swaps the ends: with 100 to 0 the down arrow is inactive at 100 and the up
  // arrow at 0.
  const bool downEnd = !wrap && (u.upper >= u.lower ? u.pos <= lo : u.pos >= hi);
  gk::user::DrawScrollArrow(dc, up, horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLUP,
                            u.pressed == Arrow::kUp && u.over, disabled || upEnd);
  gk::user::DrawScrollArrow(dc, down, horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLDOWN,
                            u.pressed == Arrow::kDown && u.over, disabled || downEnd);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* u = OwnState<UpDown>(hwnd, message);
  if (u == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      if (Style(hwnd) & UDS_AUTOBUDDY) SetBuddy(hwnd, *u, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case WM_DESTROY:
      // The buddy may outlive the control, so its hook is removed before the handle it forwards
      // keys to goes stale.
      Unhook(u->buddy);
      u->buddy = nullptr;
      return 0;
    case WM_PAINT: Paint(hwnd, *u); return 0;
    // The two arrows cover the whole client area, so erasing it first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return (Style(hwnd) & UDS_ARROWKEYS) ? DLGC_WANTARROWS : 0;
    case WM_ENABLE: Redraw(hwnd); return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click;
    // without this case it would be lost.
    case WM_LBUTTONDBLCLK: {
      const Arrow arrow = ArrowAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (arrow == Arrow::kNone || !IsWindowEnabled(hwnd)) return 0;
      // Capture keeps moves and the button's release coming here when the pointer leaves the
      // control.
      SetCapture(hwnd);
      u->pressed = arrow;
      u->over = true;
      u->pressedAt = gk::user::TimerClockNow();
      Redraw(hwnd);
      Act(hwnd, *u, arrow, Step(*u, 0));
      SetTimer(hwnd, kRepeatTimer, kUpDownFirstDelay, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (u->pressed != Arrow::kNone) {
        const bool over = ArrowAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == u->pressed;
        if (over != u->over) {
          u->over = over;
          Redraw(hwnd);
        }
      }
      return 0;
    case WM_TIMER:
      if (wParam != kRepeatTimer) return 0;
      // A parent that takes the capture during the first Act ends the press before the timer is
      // set; the timer left running is stopped here.
      if (u->pressed == Arrow::kNone) {
        KillTimer(hwnd, kRepeatTimer);
        return 0;
      }
      // With the pointer off the arrow the steps pause, but the held time runs on, so on return
      // the step may have grown.
      if (u->over) Act(hwnd, *u, u->pressed, Step(*u, gk::user::TimerClockNow() - u->pressedAt));
      // Setting the same timer id again replaces the first, longer delay with the repeat interval.
      SetTimer(hwnd, kRepeatTimer, kUpDownInterval, nullptr);
      return 0;
    case WM_LBUTTONUP:
      if (u->pressed == Arrow::kNone) return 0;
      Release(hwnd, *u);
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      Release(hwnd, *u);
      return 0;
    case WM_KEYDOWN:
      if ((Style(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        // Keys from the control and those forwarded by BuddyProc both arrive here; they move by 1
        // however long they are held.
        Act(hwnd, *u, wParam == VK_UP ? Arrow::kUp : Arrow::kDown, 1);
        return 0;
      }
      break;
    case WM_KEYUP:
      if ((Style(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        SendScroll(hwnd, SB_ENDSCROLL, u->pos);
        return 0;
      }
      break;
    case UDM_SETRANGE:
      // The cast to SHORT restores the sign, so a word of 0xFFFF means -1.
      u->upper = static_cast<SHORT>(LOWORD(lParam));
      u->lower = static_cast<SHORT>(HIWORD(lParam));
      Redraw(hwnd);
      return 0;
    case UDM_SETRANGE32:
      u->lower = static_cast<int>(wParam);
      u->upper = static_cast<int>(lParam);
      Redraw(hwnd);
      return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(u->upper), static_cast<WORD>(u->lower));
    case UDM_GETRANGE32:
      if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = u->lower;
      if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = u->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int before = u->pos;
      const int64_t want = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam);
      // std::clamp needs its bounds in order, and the range may be reversed: 150 in 100 to 0
      // becomes 100. The parent gets no scroll message for a position set this way.
      u->pos = static_cast<int>(std::clamp<int64_t>(want, std::min(u->lower, u->upper), std::max(u->lower, u->upper)));
      WriteBuddy(hwnd, *u);
      Redraw(hwnd);
      return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(before)) : before;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      bool error = false;
      if (u->buddy != nullptr && (Style(hwnd) & UDS_SETBUDDYINT)) {
        int value;
        // Unreadable text leaves the last known position as the answer, with the error flag set.
        if (ReadBuddy(*u, &value)) u->pos = value;
        else error = true;
      }
      if (message == UDM_GETPOS32) {
        if (auto* flag = reinterpret_cast<BOOL*>(lParam)) *flag = error ? TRUE : FALSE;
        return u->pos;
      }
      return MAKELONG(static_cast<WORD>(u->pos), error ? 1 : 0);
    }
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(hwnd, *u, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u->buddy);
    case UDM_SETACCEL: {
      const auto* table = reinterpret_cast<const UDACCEL*>(lParam);
      // Refusing an empty table keeps the previous one, so `accel` always has at least one entry.
      if (table == nullptr || wParam == 0) return FALSE;
      u->accel.assign(table, table + wParam);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* table = reinterpret_cast<UDACCEL*>(lParam);
      const size_t room = table != nullptr ? static_cast<size_t>(wParam) : 0;
      for (size_t i = 0; i < room && i < u->accel.size(); ++i) table[i] = u->accel[i];
      // The answer is the full number of entries even if fewer were copied, so a caller can pass a
      // null table to learn the size.
      return static_cast<LRESULT>(u->accel.size());
    }
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterUpDownClass() { RegisterControlClass(UPDOWN_CLASS, UpDownProc, CS_DBLCLKS); }

}  // namespace gk::controls
