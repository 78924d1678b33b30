/*
 * Implements the scroll bar window class, which turns mouse, timer and key input into WM_VSCROLL
 * or WM_HSCROLL messages to the parent. Each window owns a record with its scroll state and a
 * tracker for the press in progress, and the tracker reaches the window through a set of hooks.
 * Input does not move the stored position: the parent answers a scroll code by setting it with an
 * SBM_ message, which updates the state and repaints on request.
 */
#include "platform/controls/scrollbar.h"

#include "platform/controls/controlhost.h"
#include "platform/controls/ownstate.h"
#include "platform/user/controlmsg.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;

struct ScrollBarControl {
  gk::user::ScrollState state;
  gk::user::ScrollTracker tracker;
};

bool Vertical(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0; }
bool SizeBox(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & (SBS_SIZEBOX | SBS_SIZEGRIP)) != 0; }

// Worked out afresh from the client area and state at each call, so a resize or a new range leaves
// no stale layout behind.
gk::user::ScrollLayout Layout(HWND hwnd, const ScrollBarControl& c) {
  RECT client;
  GetClientRect(hwnd, &client);
  return gk::user::LayoutScrollBar(client, Vertical(hwnd), c.state);
}

// The position travels in 16 bits, so 70000 reaches the parent as 4464. The control's own handle
// goes in lParam, which tells the parent which bar scrolled.
void SendCode(HWND hwnd, WORD code, int pos) {
  SendMessage(GetParent(hwnd), Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
              reinterpret_cast<LPARAM>(hwnd));
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// The hooks hold the window handle and look the record up at each call, because a send runs the
// parent's code in between; read answers false when there is no record.
gk::user::ScrollTracker::Hooks HooksFor(HWND hwnd) {
  gk::user::ScrollTracker::Hooks hooks;
  hooks.read = [hwnd](gk::user::ScrollLayout* l, gk::user::ScrollState* s) {
    auto* c = OwnState<ScrollBarControl>(hwnd, 0);
    if (c == nullptr) return false;
    *s = c->state;
    *l = Layout(hwnd, *c);
    return true;
  };
  // Only the tracking fields are copied back. With pos 10 and the thumb dragged to 40, trackPos is
  // 40 while pos stays 10; when tracking ends, trackPos returns to whatever pos the parent has set
  // by then.
  hooks.write = [hwnd](const gk::user::ScrollState& s) {
    if (auto* c = OwnState<ScrollBarControl>(hwnd, 0)) {
      c->state.tracking = s.tracking;
      c->state.trackPos = s.tracking ? s.trackPos : c->state.pos;
    }
  };
  hooks.send = [hwnd](WORD code, int pos) { SendCode(hwnd, code, pos); };
  hooks.redraw = [hwnd] { Redraw(hwnd); };
  hooks.startTimer = [hwnd](UINT ms) { SetTimer(hwnd, kRepeatTimer, ms, nullptr); };
  hooks.stopTimer = [hwnd] { KillTimer(hwnd, kRepeatTimer); };
  return hooks;
}

void Paint(HWND hwnd, const ScrollBarControl& c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (SizeBox(hwnd)) {
    RECT client;
    GetClientRect(hwnd, &client);
    gk::user::DrawSizeBox(dc, client, (GetWindowLong(hwnd, GWL_STYLE) & SBS_SIZEGRIP) != 0);
  } else {
    gk::user::DrawScrollBar(dc, Layout(hwnd, c), c.state, c.tracker.Pressed(), IsWindowEnabled(hwnd) != FALSE);
  }
  EndPaint(hwnd, &ps);
}

int SetInfo(HWND hwnd, ScrollBarControl& c, const SCROLLINFO& info, bool redraw) {
  const int pos = gk::user::ApplyScrollInfo(c.state, info);
  if (redraw) Redraw(hwnd);
  return pos;
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = OwnState<ScrollBarControl>(hwnd, message);
  if (c == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: Paint(hwnd, *c); return 0;
    // Claims the background as erased, leaving all drawing to Paint, which avoids flicker.
    case WM_ERASEBKGND: return 1;
    // Keeps a dialog from using the arrow keys to move between controls, so they arrive as
    // WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    // The class has CS_DBLCLKS, so the second of two quick clicks arrives as a double click; it
    // must count as another press.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (SizeBox(hwnd)) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // Taken before the press starts so that moves and the button release outside the window
      // still arrive; given back when the tracker refuses the point.
      SetCapture(hwnd);
      if (!c->tracker.Press(HooksFor(hwnd), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) ReleaseCapture();
      return 0;
    case WM_MOUSEMOVE:
      c->tracker.Move(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (c->tracker.Active()) {
        // The tracker goes first, because ReleaseCapture brings WM_CAPTURECHANGED, whose handler
        // releases a tracker that is still active.
        c->tracker.Release();
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Ends the press when the capture goes elsewhere before the button comes up.
      if (c->tracker.Active()) c->tracker.Release();
      return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer) c->tracker.Repeat();
      return 0;
    // Both arrow pairs work whatever the bar's direction. The position sent is 0, so the parent
    // must act on the code alone.
    case WM_KEYDOWN: {
      WORD code;
      switch (wParam) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
      }
      SendCode(hwnd, code, 0);
      return 0;
    }
    // The same eight keys close the scroll; a held key gives repeated codes and then one
    // SB_ENDSCROLL.
    case WM_KEYUP:
      if (wParam == VK_UP || wParam == VK_LEFT || wParam == VK_DOWN || wParam == VK_RIGHT || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END) {
        SendCode(hwnd, SB_ENDSCROLL, 0);
        return 0;
      }
      break;
    case WM_ENABLE: Redraw(hwnd); return 0;
    case SBM_SETPOS: {
      const int before = c->state.pos;
      SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      SetInfo(hwnd, *c, info, lParam != 0);
      return before;
    }
    case SBM_GETPOS: return c->state.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      // Read before SetInfo, since the answer is the position from before the change.
      const int before = c->state.pos;
      SCROLLINFO info{sizeof info, SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      SetInfo(hwnd, *c, info, message == SBM_SETRANGEREDRAW);
      return before;
    }
    case SBM_GETRANGE:
      // Either pointer may be null, and that bound is then skipped.
      if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = c->state.min;
      if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = c->state.max;
      return 0;
    case SBM_ENABLE_ARROWS: {
      const UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
      // FALSE means nothing changed, and no repaint is requested.
      if (arrows == c->state.disabled) return FALSE;
      c->state.disabled = arrows;
      Redraw(hwnd);
      return TRUE;
    }
    case SBM_SETSCROLLINFO: {
      const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      return info != nullptr ? SetInfo(hwnd, *c, *info, wParam != 0) : 0;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (info == nullptr || !(info->fMask & SIF_ALL)) return FALSE;
      gk::user::ReadScrollInfo(c->state, info);
      return TRUE;
    }
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterScrollBarClass() { RegisterControlClass(WC_SCROLLBAR, ScrollBarProc, CS_DBLCLKS); }

}  // namespace gk::controls
