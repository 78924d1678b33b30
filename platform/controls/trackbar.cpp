/*
 * Turns mouse and keyboard input into a position between min and max and reports it to the parent
 * as scroll messages. Measure works out the layout afresh from the client area and the state, and
 * painting, hit testing and dragging all use its result, so they agree. Keys and presses beside
 * the thumb go through Step, while a drag goes through PosFromLead. A press starts in the
 * button-down case, lives in `press`, and ends in EndPress on release or loss of capture. The
 * position is stored before the parent is told, so the parent can query it while handling the
 * message.
 */
#include "platform/controls/trackbar.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/rect.h"
#include "platform/controls/controlhost.h"
#include "platform/controls/ownstate.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/controlmsg.h"
#include "platform/user/focus.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/notify.h"
#include "platform/user/paint.h"
#include "platform/user/scrollbar.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr int kMargin = 8;        // from the ends of the control to the channel's ends
constexpr int kThumbAlong = 11;   // the thumb's size along the channel
constexpr int kDefaultThumb = 20; // its length across the channel
constexpr int kTickRoom = 6;      // room for a row of ticks beside the thumb
constexpr int kTickLength = 3;
constexpr int kChannel = 4;       // the channel's thickness

// A thumb press follows the mouse moves; the two page presses are driven by the repeat timer.
enum class Press { kNone, kThumb, kPageUp, kPageDown };

// min <= pos <= max holds throughout: SetRange, Step, TBM_SETPOS and the drag all keep the
// position inside.
struct Trackbar {
  int min = 0;
  int max = 100;
  int pos = 0;
  int line = 1;
  int page = 20;
  // Set by TBM_SETPAGESIZE; from then on a new range leaves the page size alone.
  bool pageSet = false;
  int ticFreq = 1;
  int thumbLength = kDefaultThumb;
  Press press = Press::kNone;
  int grab = 0;       // the cursor's distance from the thumb's leading edge
  int cursor = 0;     // the cursor along the channel, for repeats
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool Vertical(HWND hwnd) { return (Style(hwnd) & TBS_VERT) != 0; }

// Along and across the channel, whatever the direction.
struct Geometry {
  // All drawing and hit testing is worked out in these terms, and Oriented turns them into x and y
  // at the end.
  bool vertical = false;
  int length = 0;       // along
  int thumbLead = 0;    // along
  int thumbTop = 0;     // across
  int thumbAcross = 0;
  int slide = 0;        // how far the thumb's leading edge can move
  bool ticksBefore = false, ticksAfter = false;
};

Geometry Measure(HWND hwnd, const Trackbar& t) {
  RECT client;
  GetClientRect(hwnd, &client);
  const DWORD style = Style(hwnd);
  Geometry g;
  g.vertical = (style & TBS_VERT) != 0;
  g.length = g.vertical ? client.bottom : client.right;
  const bool ticks = !(style & TBS_NOTICKS);
  // Ticks sit after the thumb by default, before it with TBS_TOP, and on both sides with TBS_BOTH.
  g.ticksBefore = ticks && (style & (TBS_TOP | TBS_BOTH));
  g.ticksAfter = ticks && (!(style & TBS_TOP) || (style & TBS_BOTH));
  g.thumbAcross = t.thumbLength;
  g.thumbTop = (g.ticksBefore ? kTickRoom : 0) + 3;
  // A length of 200 leaves 200 - 16 - 11 = 173 pixels of travel. A control too short for its thumb
  // gets 0.
  g.slide = std::max(0, g.length - 2 * kMargin - kThumbAlong);
  // The difference of two ints may not fit an int, and it is multiplied by pixels below, so both
  // are done in 64 bits.
  const int64_t range = static_cast<int64_t>(t.max) - t.min;
  // With a range of 0 to 100, position 50 and a slide of 173 this is 8 + 8650 / 100 = 94. An empty
  // range leaves the thumb at the start.
  g.thumbLead = kMargin + (range > 0 ? static_cast<int>((static_cast<int64_t>(t.pos) - t.min) * g.slide / range) : 0);
  return g;
}

RECT Oriented(const Geometry& g, int along0, int across0, int along1, int across1) {
  return g.vertical ? RECT{across0, along0, across1, along1} : RECT{along0, across0, along1, across1};
}

RECT ThumbRect(const Geometry& g) {
  return Oriented(g, g.thumbLead, g.thumbTop, g.thumbLead + kThumbAlong, g.thumbTop + g.thumbAcross);
}

RECT ChannelRect(const Geometry& g) {
  // Centred on the thumb: with the thumb at 3 and a length of 20 the middle is 13, and the channel
  // runs from 11 to 15.
  const int mid = g.thumbTop + g.thumbAcross / 2;
  return Oriented(g, kMargin, mid - kChannel / 2, g.length - kMargin, mid + kChannel / 2);
}

// The reverse of thumbLead in Measure, rounded to the nearest position by adding half the slide. A
// lead of 94 gives an offset of 86 and (8600 + 86) / 173 = 50. Clamping the offset makes a drag
// beyond either end stop at min or max.
int PosFromLead(const Geometry& g, const Trackbar& t, int lead) {
  const int64_t range = static_cast<int64_t>(t.max) - t.min;
  if (g.slide <= 0 || range <= 0) return t.min;
  const int64_t offset = std::clamp(lead - kMargin, 0, g.slide);
  return static_cast<int>(t.min + (offset * range + g.slide / 2) / g.slide);
}

// Takes 64 bits so that a position plus a step cannot overflow before it is limited.
int Clamp(const Trackbar& t, int64_t pos) { return static_cast<int>(std::clamp<int64_t>(pos, t.min, t.max)); }

// The position travels in the high word, for the two thumb codes alone, and is cut to 16 bits
// there: 70000 arrives as 4464. TBM_GETPOS gives the full value.
void Send(HWND hwnd, WORD code, int pos) {
  const bool thumb = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
  SendMessage(GetParent(hwnd), Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
              MAKEWPARAM(code, thumb ? static_cast<WORD>(pos) : 0), reinterpret_cast<LPARAM>(hwnd));
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Moves by a code's step and tells the parent.
void Step(HWND hwnd, Trackbar& t, WORD code) {
  // The up codes lower the position and the down codes raise it, in both directions of the
  // control.
  int64_t pos = t.pos;
  switch (code) {
    case TB_LINEUP: pos -= t.line; break;
    case TB_LINEDOWN: pos += t.line; break;
    case TB_PAGEUP: pos -= t.page; break;
    case TB_PAGEDOWN: pos += t.page; break;
    case TB_TOP: pos = t.min; break;
    case TB_BOTTOM: pos = t.max; break;
    default: break;
  }
  const int now = Clamp(t, pos);
  if (now != t.pos) {
    t.pos = now;
    Redraw(hwnd);
  }
  // Sent even when the position was already at its end and did not move.
  Send(hwnd, code, t.pos);
}

void SetRange(HWND hwnd, Trackbar& t, int min, int max, bool redraw) {
  t.min = min;
  // A maximum below the minimum is raised to it, so asking for 50 to 20 gives 50 to 50. Clamp
  // depends on this order.
  t.max = std::max(min, max);
  // A fifth of the range: 0 to 100 gives 20, and 0 to 3 would give 0 and is raised to 1 so that
  // paging still moves.
  if (!t.pageSet) t.page = std::max(1, static_cast<int>((static_cast<int64_t>(t.max) - t.min) / 5));
  t.pos = Clamp(t, t.pos);
  if (redraw) Redraw(hwnd);
}

// A page press goes on while the thumb has not come to the cursor.
bool PageGoesOn(HWND hwnd, const Trackbar& t) {
  // Measured anew, since the last step moved the thumb. With the leading edge at 94 the thumb
  // covers 94 to 104: a cursor at 105 pages down once more, one at 104 does not.
  const Geometry g = Measure(hwnd, t);
  return t.press == Press::kPageUp ? t.cursor < g.thumbLead : t.cursor >= g.thumbLead + kThumbAlong;
}

void EndPress(HWND hwnd, Trackbar& t) {
  const Press press = t.press;
  // Cleared before anything is sent. Releasing the capture brings WM_CAPTURECHANGED, which would
  // otherwise end the same press a second time.
  t.press = Press::kNone;
  KillTimer(hwnd, kRepeatTimer);
  if (press == Press::kThumb) Send(hwnd, TB_THUMBPOSITION, t.pos);
  Send(hwnd, TB_ENDTRACK, 0);
  Redraw(hwnd);
}

// ---- Pictures ----

void Fill(HDC dc, const RECT& r, COLORREF colour) { gk::user::FillSolid(dc, r, colour); }

void Rounded(HDC dc, const RECT& r, COLORREF fill, COLORREF border, int corner) {
  gk::user::FillRounded(dc, r, fill, border, corner);
}

void DrawTicks(HDC dc, HWND hwnd, const Trackbar& t, const Geometry& g, COLORREF colour) {
  if (!g.ticksBefore && !g.ticksAfter) return;
  const int64_t range = static_cast<int64_t>(t.max) - t.min;
  auto tick = [&](int64_t value) {
    // A tick marks the middle of the thumb at that value: position 50 in the example of Measure
    // gives 8 + 5 + 86 = 99, and the thumb drawn from 94 has its middle there too.
    const int along = kMargin + kThumbAlong / 2 + (range > 0 ? static_cast<int>((value - t.min) * g.slide / range) : 0);
    if (g.ticksBefore) Fill(dc, Oriented(g, along, g.thumbTop - 2 - kTickLength, along + 1, g.thumbTop - 2), colour);
    if (g.ticksAfter) {
      const int start = g.thumbTop + g.thumbAcross + 2;
      Fill(dc, Oriented(g, along, start, along + 1, start + kTickLength), colour);
    }
  };
  tick(t.min);
  if (Style(hwnd) & TBS_AUTOTICKS) {
    // One tick per pixel at most, whatever the frequency asks for.
    const int64_t step = std::max<int64_t>({1, t.ticFreq, g.slide > 0 ? range / g.slide : range});
    for (int64_t v = t.min + step; v < t.max; v += step) tick(v);
  }
  tick(t.max);
}

void Paint(HWND hwnd, const Trackbar& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  // The parent may choose the background; a null answer falls back to the face colour. The brush
  // is not deleted here, because it belongs to whoever returned it.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessage(GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  FillRect(dc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_3DFACE));
  const Geometry g = Measure(hwnd, t);
  RECT channel = ChannelRect(g), thumb = ThumbRect(g);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE, focused = GetFocus() == hwnd;
  const bool noThumb = (Style(hwnd) & TBS_NOTHUMB) != 0;
  if (gk::user::ClassicLook()) {
    DrawTicks(dc, hwnd, t, g, GetSysColor(COLOR_BTNTEXT));
    InflateRect(&channel, g.vertical ? 0 : 0, 0);
    Fill(dc, channel, GetSysColor(enabled ? COLOR_WINDOW : COLOR_3DFACE));
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    if (!noThumb) {
      FillRect(dc, &thumb, GetSysColorBrush(t.press == Press::kThumb ? COLOR_3DLIGHT : COLOR_3DFACE));
      DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
    if (focused) DrawFocusRect(dc, &client);
  } else {
    const COLORREF line = RGB(150, 150, 150);
    DrawTicks(dc, hwnd, t, g, line);
    Rounded(dc, channel, RGB(214, 214, 214), RGB(214, 214, 214), kChannel);
    // The part up to the thumb in the accent colour.
    RECT done = channel;
    // Ends in the middle of the thumb, which is drawn afterwards and covers the rounded end.
    const int mid = g.thumbLead + kThumbAlong / 2;
    (g.vertical ? done.bottom : done.right) = mid;
    if (enabled) Rounded(dc, done, gk::user::AccentColour(), gk::user::AccentColour(), kChannel);
    if (!noThumb) {
      const bool held = t.press == Press::kThumb;
      const COLORREF fill = !enabled ? RGB(204, 204, 204) : held ? gk::user::AccentColour() : RGB(255, 255, 255);
      Rounded(dc, thumb, fill, held ? gk::user::AccentColour() : line, 6);
    }
    if (focused) {
      HBRUSH ring = CreateSolidBrush(gk::user::AccentColour());
      FrameRect(dc, &client, ring);
      // Unlike the parent's brush, this one was created here and has to be deleted here.
      DeleteObject(ring);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* t = OwnState<Trackbar>(hwnd, message);
  if (t == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: Paint(hwnd, *t); return 0;
    case WM_ERASEBKGND: return 1;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: Redraw(hwnd); return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double-click and
    // must act like any other press.
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const Geometry g = Measure(hwnd, *t);
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int along = g.vertical ? pt.y : pt.x;
      const RECT thumb = ThumbRect(g);
      // Keeps the moves and the release coming when the cursor leaves the control during a press.
      SetCapture(hwnd);
      t->cursor = along;
      if (PtInRect(&thumb, pt) && !(Style(hwnd) & TBS_NOTHUMB)) {
        t->press = Press::kThumb;
        // Keeps the grabbed point of the thumb under the cursor: pressed at 98 with the edge at 94
        // this is 4, and moving to 120 puts the edge at 116.
        t->grab = along - g.thumbLead;
        Redraw(hwnd);
        return 0;
      }
      // Any point off the thumb counts, not just the channel. With TBS_NOTHUMB a press where the
      // thumb would be pages down.
      t->press = along < g.thumbLead ? Press::kPageUp : Press::kPageDown;
      Step(hwnd, *t, t->press == Press::kPageUp ? TB_PAGEUP : TB_PAGEDOWN);
      SetTimer(hwnd, kRepeatTimer, gk::user::kFirstRepeatDelay, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (t->press == Press::kNone) return 0;
      const Geometry g = Measure(hwnd, *t);
      const int along = g.vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      t->cursor = along;
      // A page press just records where the cursor is; the timer decides from that whether to go
      // on.
      if (t->press != Press::kThumb) return 0;
      const int pos = PosFromLead(g, *t, along - t->grab);
      // Several pixels can round to the same position, and the parent hears about real changes
      // only.
      if (pos == t->pos) return 0;
      t->pos = pos;
      Redraw(hwnd);
      Send(hwnd, TB_THUMBTRACK, pos);
      return 0;
    }
    case WM_TIMER:
      if (wParam != kRepeatTimer) return 0;
      if (t->press == Press::kPageUp || t->press == Press::kPageDown) {
        if (PageGoesOn(hwnd, *t)) Step(hwnd, *t, t->press == Press::kPageUp ? TB_PAGEUP : TB_PAGEDOWN);
        // Sets the same timer again with the repeat interval in place of the longer first delay.
        // It keeps running while the thumb is at the cursor, so paging resumes if the cursor moves
        // on.
        SetTimer(hwnd, kRepeatTimer, gk::user::kRepeatInterval, nullptr);
      } else {
        KillTimer(hwnd, kRepeatTimer);
      }
      return 0;
    case WM_LBUTTONUP:
      if (t->press == Press::kNone) return 0;
      // Ends the press before the capture goes, so the WM_CAPTURECHANGED that follows finds
      // nothing left to end.
      EndPress(hwnd, *t);
      if (GetCapture() == hwnd) ReleaseCapture();
      {
        NMHDR header{};
        gk::user::SendNotify(hwnd, &header, NM_RELEASEDCAPTURE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the release will not arrive here and the press ends
      // now.
      if (t->press != Press::kNone) EndPress(hwnd, *t);
      return 0;
    case WM_KEYDOWN: {
      WORD code;
      switch (wParam) {
        case VK_LEFT: case VK_UP: code = TB_LINEUP; break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; break;
        case VK_PRIOR: code = TB_PAGEUP; break;
        case VK_NEXT: code = TB_PAGEDOWN; break;
        case VK_HOME: code = TB_TOP; break;
        case VK_END: code = TB_BOTTOM; break;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
      }
      Step(hwnd, *t, code);
      return 0;
    }
    case WM_KEYUP:
      switch (wParam) {
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME:
        // Closes the series of steps that the held key produced.
        case VK_END: Send(hwnd, TB_ENDTRACK, 0); return 0;
        default: break;
      }
      break;
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->min;
    case TBM_GETRANGEMAX: return t->max;
    case TBM_SETPOS:
      // The parent is not told, so it can set the position from its own scroll handler without
      // starting a loop.
      t->pos = Clamp(*t, static_cast<int>(lParam));
      if (wParam) Redraw(hwnd);
      return 0;
    case TBM_SETRANGE:
      // Both ends are packed as signed 16-bit values; wider ranges need the two separate messages
      // below.
      SetRange(hwnd, *t, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)), wParam != 0);
      return 0;
    // A new minimum above the present maximum pulls the maximum up with it: 0 to 100 with a
    // minimum of 150 becomes 150 to 150.
    case TBM_SETRANGEMIN: SetRange(hwnd, *t, static_cast<int>(lParam), t->max, wParam != 0); return 0;
    case TBM_SETRANGEMAX: SetRange(hwnd, *t, t->min, static_cast<int>(lParam), wParam != 0); return 0;
    case TBM_SETTICFREQ:
      t->ticFreq = std::max(1, static_cast<int>(wParam));
      Redraw(hwnd);
      return 0;
    case TBM_SETPAGESIZE: {
      const int before = t->page;
      t->page = static_cast<int>(lParam);
      t->pageSet = true;
      return before;
    }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: {
      const int before = t->line;
      t->line = static_cast<int>(lParam);
      return before;
    }
    case TBM_GETLINESIZE: return t->line;
    case TBM_SETTHUMBLENGTH:
      // The length can be changed only under this style, and not to less than 4 pixels.
      if (Style(hwnd) & TBS_FIXEDLENGTH) {
        t->thumbLength = std::max(4, static_cast<int>(wParam));
        Redraw(hwnd);
      }
      return 0;
    case TBM_GETTHUMBLENGTH: return t->thumbLength;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
      if (auto* r = reinterpret_cast<RECT*>(lParam)) {
        const Geometry g = Measure(hwnd, *t);
        *r = message == TBM_GETTHUMBRECT ? ThumbRect(g) : ChannelRect(g);
      }
      return 0;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterTrackbarClass() { RegisterControlClass(TRACKBAR_CLASS, TrackbarProc, CS_DBLCLKS); }

}  // namespace gk::controls
