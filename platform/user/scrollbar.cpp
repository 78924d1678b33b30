/*
 * Implements scroll bars from the arithmetic up to the window API. A ScrollState holds range, page
 * and position; LayoutScrollBar turns it into rectangles, which both hit testing and drawing use.
 * ScrollTracker follows a mouse press and reaches its bar only through hooks, so it does not know
 * who owns the bar. For a window's own bars the state lives in the window record under TableMutex,
 * and the press in progress is kept per thread. Code here copies state under that lock and
 * releases it before drawing or sending messages, because handlers may come back in.
 */
#include "platform/user/scrollbar.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/nonclient.h"
#include "platform/user/paint.h"
#include "platform/user/timer.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

// The message a control gets for SB_CTL (platform/controls/scrollbar.h answers them).
constexpr UINT kSbmSetScrollInfo = 0x00E9;  // SBM_SETSCROLLINFO
constexpr UINT kSbmGetScrollInfo = 0x00EA;  // SBM_GETSCROLLINFO
constexpr UINT kSbmEnableArrows = 0x00E4;   // SBM_ENABLE_ARROWS

// With range 0 to 99 and a page of 10 this is 99 - 0 - 9 = 90, so the last position shows units 90
// to 99. Pages of 0 and 1 give the same result. 64-bit arithmetic covers ranges as wide as int
// allows.
int64_t Span(const ScrollState& s) {
  // How far the position can move.
  const int64_t page = s.page > 0 ? static_cast<int64_t>(s.page) - 1 : 0;
  return std::max<int64_t>(0, static_cast<int64_t>(s.max) - s.min - page);
}

int Clamp(const ScrollState& s, int64_t pos) { return static_cast<int>(std::clamp<int64_t>(pos, s.min, s.min + Span(s))); }

int Length(const RECT& r, bool vertical) { return vertical ? r.bottom - r.top : r.right - r.left; }
int Lead(const RECT& r, bool vertical) { return vertical ? r.top : r.left; }
int Along(POINT pt, bool vertical) { return vertical ? pt.y : pt.x; }

}  // namespace

// The order matters: the page is limited by the new range, and the position by both. Fields
// outside the mask keep their values, yet the page and position are still checked again against
// whatever changed. Returns the position after clamping.
int ApplyScrollInfo(ScrollState& s, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    s.min = info.nMin;
    // A maximum below the minimum collapses the range to the single value nMin.
    s.max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) s.page = info.nPage;
  const int64_t range = static_cast<int64_t>(s.max) - s.min + 1;
  // For range 0 to 9 a page of 50 becomes 10, which leaves the span at 0 and pins the position to
  // the minimum.
  if (static_cast<int64_t>(s.page) > range) s.page = static_cast<UINT>(range);
  if (info.fMask & SIF_POS) s.pos = info.nPos;
  s.pos = Clamp(s, s.pos);
  // During a thumb drag the tracked position belongs to the mouse, so a program that sets the
  // position meanwhile does not disturb it.
  if (!s.tracking) s.trackPos = s.pos;
  return s.pos;
}

void ReadScrollInfo(const ScrollState& s, SCROLLINFO* info) {
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  // Gives the full 32-bit drag position, whereas the scroll message of a window's bar carries just
  // 16 bits. Outside a drag it equals the position.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
}

// Agrees with Span being above zero. For range 0 to 99 a page of 99 still leaves one step (99 >=
// 99), while a page of 100 shows everything.
bool ScrollNeeded(const ScrollState& s) {
  return static_cast<int64_t>(s.max) - s.min >= std::max<int64_t>(1, s.page);
}

// Worked example: a vertical bar 16 wide and 200 high gets arrows of 16 and a channel of 168. With
// range 0 to 99 and page 25 the thumb is 168 * 25 / 100 = 42, provided kMinThumb is no larger. The
// span is 75, so position 30 puts the thumb 30 * 126 / 75 = 50 pixels into the channel.
ScrollLayout LayoutScrollBar(const RECT& bar, bool vertical, const ScrollState& s) {
  ScrollLayout l;
  l.vertical = vertical;
  l.bar = bar;
  const int length = Length(bar, vertical);
  const int breadth = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  // In a short bar the arrows share the length instead of overlapping: 20 pixels long and 16 wide
  // gives two arrows of 10 and an empty channel.
  const int arrow = std::min(breadth, length / 2);
  l.lineUp = l.lineDown = l.channel = bar;
  if (vertical) {
    l.lineUp.bottom = bar.top + arrow;
    l.lineDown.top = bar.bottom - arrow;
    l.channel.top = l.lineUp.bottom;
    l.channel.bottom = l.lineDown.top;
  } else {
    l.lineUp.right = bar.left + arrow;
    l.lineDown.left = bar.right - arrow;
    l.channel.left = l.lineUp.right;
    l.channel.right = l.lineDown.left;
  }
  const int channel = Length(l.channel, vertical);
  const int64_t span = Span(s);
  // Returning here leaves the thumb unset; hit testing and drawing recognise a bar without a thumb
  // by its empty rectangle. It also keeps a zero span away from the division below.
  if (s.disabled == ESB_DISABLE_BOTH || span <= 0 || !ScrollNeeded(s)) return l;
  // Without a page size there is no proportion to show, so the thumb is square.
  int thumb = breadth;
  if (s.page > 0) {
    const int64_t range = static_cast<int64_t>(s.max) - s.min + 1;
    thumb = static_cast<int>(std::max<int64_t>(kMinThumb, channel * static_cast<int64_t>(s.page) / range));
  }
  // No thumb is shown when it would have no room to move; the arrows can still scroll.
  if (thumb >= channel) return l;
  // While dragging, the thumb follows the mouse even if the program has not taken over the new
  // position yet.
  const int pos = s.tracking ? s.trackPos : s.pos;
  const int offset = static_cast<int>((static_cast<int64_t>(pos) - s.min) * (channel - thumb) / span);
  l.thumb = l.channel;
  if (vertical) {
    l.thumb.top = l.channel.top + offset;
    l.thumb.bottom = l.thumb.top + thumb;
  } else {
    l.thumb.left = l.channel.left + offset;
    l.thumb.right = l.thumb.left + thumb;
  }
  return l;
}

ScrollPart HitScrollBar(const ScrollLayout& l, POINT pt) {
  if (PtInRect(&l.lineUp, pt)) return ScrollPart::kLineUp;
  if (PtInRect(&l.lineDown, pt)) return ScrollPart::kLineDown;
  if (!PtInRect(&l.channel, pt)) return ScrollPart::kNone;
  // Without a thumb there is no before or after, so a press in the channel hits nothing.
  if (IsRectEmpty(&l.thumb)) return ScrollPart::kNone;
  if (PtInRect(&l.thumb, pt)) return ScrollPart::kThumb;
  return Along(pt, l.vertical) < Lead(l.thumb, l.vertical) ? ScrollPart::kPageUp : ScrollPart::kPageDown;
}

// The inverse of the offset calculation in LayoutScrollBar. Half of `room` is added so the
// division rounds to the nearest position: with room 126 and span 75, offset 50 gives (3750 + 63)
// / 126 = 30, the position that offset was made from.
int ScrollPosFromThumb(const ScrollLayout& l, const ScrollState& s, int offset) {
  const int room = Length(l.channel, l.vertical) - Length(l.thumb, l.vertical);
  if (room <= 0) return s.min;
  // Dragging past either end of the channel stays at that end.
  offset = std::clamp(offset, 0, room);
  return Clamp(s, s.min + (static_cast<int64_t>(offset) * Span(s) + room / 2) / room);
}

// ---- Pictures ----

namespace {

// The arrows work (a bar too short for its thumb still scrolls by them).
bool Scrolls(const ScrollState& s) { return Span(s) > 0 && ScrollNeeded(s); }

void Fill(HDC dc, const RECT& r, COLORREF colour) { FillSolid(dc, r, colour); }

// The flat look: a light track, small solid arrow heads, a thin rounded thumb.
constexpr COLORREF kFlatTrack = RGB(240, 240, 240);
constexpr COLORREF kFlatPressedTrack = RGB(224, 224, 224);
constexpr COLORREF kFlatThumb = RGB(192, 192, 192);
constexpr COLORREF kFlatArrow = RGB(96, 96, 96);
constexpr COLORREF kFlatArrowOff = RGB(200, 200, 200);
constexpr COLORREF kFlatArrowPressed = RGB(214, 214, 214);

// An arrow head pointing up, down, left or right (`dir` 0 to 3 as DFCS_SCROLLUP ..):
// four rows of 1, 3, 5 and 7 pixels, centred.
void FlatArrowHead(HDC dc, const RECT& r, int dir, COLORREF colour) {
  // The right and bottom edges are exclusive, so 1 is taken off before halving to hit the middle
  // pixel.
  const int cx = (r.left + r.right - 1) / 2, cy = (r.top + r.bottom - 1) / 2;
  HBRUSH brush = CreateSolidBrush(colour);
  for (int i = 0; i < 4; ++i) {
    // Row i from the tip: 2i + 1 pixels wide.
    const int tip = (dir == 0 || dir == 2) ? -2 + i : 1 - i;
    // Up and down heads are stacked from horizontal rows, left and right heads from vertical
    // columns. For up, `tip` runs from -2 to 1, so the single pixel is on top and the 7-pixel row
    // at the base; for down it runs from 1 to -2.
    RECT row = (dir <= 1) ? RECT{cx - i, cy + tip, cx + i + 1, cy + tip + 1}
                          : RECT{cx + tip, cy - i, cx + tip + 1, cy + i + 1};
    FillRect(dc, &row, brush);
  }
  DeleteObject(brush);
}

void FlatThumb(HDC dc, const ScrollLayout& l, bool pressed) {
  RECT t = l.thumb;
  // Thins the thumb by 4 pixels on each long side and 1 at each end: in a bar 16 wide the visible
  // thumb is 8 wide. Hit testing still uses the full rectangle.
  if (l.vertical) InflateRect(&t, -4, -1);
  else InflateRect(&t, -1, -4);
  const COLORREF colour = pressed ? AccentColour() : kFlatThumb;
  FillRounded(dc, t, colour, colour, 8);
}

void DrawFlatBar(HDC dc, const ScrollLayout& l, const ScrollState& s, ScrollPart pressed, bool enabled) {
  // The track goes down over the whole bar first; arrows, pressed page area and thumb are painted
  // over it, so this order must stay.
  Fill(dc, l.bar, kFlatTrack);
  const UINT up = l.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
  const UINT down = l.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
  DrawScrollArrow(dc, l.lineUp, up, pressed == ScrollPart::kLineUp,
                  !enabled || (s.disabled & ESB_DISABLE_LTUP) || !Scrolls(s));
  DrawScrollArrow(dc, l.lineDown, down, pressed == ScrollPart::kLineDown,
                  !enabled || (s.disabled & ESB_DISABLE_RTDN) || !Scrolls(s));
  if (IsRectEmpty(&l.thumb)) return;
  // Shading covers just the stretch between the arrow and the thumb on the pressed side.
  RECT page = l.channel;
  if (pressed == ScrollPart::kPageUp) {
    (l.vertical ? page.bottom : page.right) = Lead(l.thumb, l.vertical);
    Fill(dc, page, kFlatPressedTrack);
  } else if (pressed == ScrollPart::kPageDown) {
    (l.vertical ? page.top : page.left) = l.vertical ? l.thumb.bottom : l.thumb.right;
    Fill(dc, page, kFlatPressedTrack);
  }
  FlatThumb(dc, l, pressed == ScrollPart::kThumb || s.tracking);
}

// The classic look: frame-control arrows, a light channel, a raised thumb.
void DrawClassicBar(HDC dc, const ScrollLayout& l, const ScrollState& s, ScrollPart pressed, bool enabled) {
  const UINT up = l.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
  const UINT down = l.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
  const bool noThumb = IsRectEmpty(&l.thumb);
  DrawScrollArrow(dc, l.lineUp, up, pressed == ScrollPart::kLineUp,
                  !enabled || !Scrolls(s) || (s.disabled & ESB_DISABLE_LTUP));
  DrawScrollArrow(dc, l.lineDown, down, pressed == ScrollPart::kLineDown,
                  !enabled || !Scrolls(s) || (s.disabled & ESB_DISABLE_RTDN));
  // The channel halfway between the face and the highlight, as the dithered channel
  // of old looked from afar.
  const COLORREF face = GetSysColor(COLOR_3DFACE), light = GetSysColor(COLOR_3DHILIGHT);
  // The average is taken per colour channel: a face value of 192 and a highlight of 255 give 223.
  Fill(dc, l.channel,
       RGB((GetRValue(face) + GetRValue(light)) / 2, (GetGValue(face) + GetGValue(light)) / 2,
           (GetBValue(face) + GetBValue(light)) / 2));
  if (noThumb) return;
  RECT page = l.channel;
  if (pressed == ScrollPart::kPageUp) {
    (l.vertical ? page.bottom : page.right) = Lead(l.thumb, l.vertical);
    FillRect(dc, &page, GetSysColorBrush(COLOR_3DDKSHADOW));
  } else if (pressed == ScrollPart::kPageDown) {
    (l.vertical ? page.top : page.left) = l.vertical ? l.thumb.bottom : l.thumb.right;
    FillRect(dc, &page, GetSysColorBrush(COLOR_3DDKSHADOW));
  }
  RECT t = l.thumb;
  FillRect(dc, &t, GetSysColorBrush(COLOR_3DFACE));
  DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
}

}  // namespace

// `direction` is one of the DFCS_SCROLL values. The classic look passes it on as frame-control
// state; the flat look uses the same number as its arrow direction.
void DrawScrollArrow(HDC dc, const RECT& r, UINT direction, bool pressed, bool disabled) {
  if (IsRectEmpty(&r)) return;
  if (ClassicLook()) {
    RECT box = r;
    DrawFrameControl(dc, &box, DFC_SCROLL,
                     direction | (pressed ? DFCS_PUSHED | DFCS_FLAT : 0) | (disabled ? DFCS_INACTIVE : 0));
    return;
  }
  Fill(dc, r, pressed ? kFlatArrowPressed : kFlatTrack);
  FlatArrowHead(dc, r, static_cast<int>(direction), disabled ? kFlatArrowOff : kFlatArrow);
}

void DrawScrollBar(HDC dc, const ScrollLayout& layout, const ScrollState& state, ScrollPart pressed, bool enabled) {
  if (IsRectEmpty(&layout.bar)) return;
  if (ClassicLook()) DrawClassicBar(dc, layout, state, pressed, enabled);
  else DrawFlatBar(dc, layout, state, pressed, enabled);
}

void DrawSizeBox(HDC dc, const RECT& box, bool grip) {
  if (IsRectEmpty(&box)) return;
  if (ClassicLook()) {
    FillRect(dc, &box, GetSysColorBrush(COLOR_3DFACE));
    if (grip) {
      RECT r = box;
      DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    return;
  }
  Fill(dc, box, kFlatTrack);
  if (!grip) return;
  // Six dots in a triangle at the corner.
  HBRUSH brush = CreateSolidBrush(kFlatThumb);
  for (int row = 0; row < 3; ++row) {
    // Starting at 2 - row gives 1, 2 and 3 dots from top to bottom, flush with the right side.
    for (int col = 2 - row; col < 3; ++col) {
      // Dots are 2 pixels wide at a pitch of 4, counted back from the corner: column 2 starts at
      // right - 6 and column 0 at right - 14.
      RECT dot{box.right - 4 - 4 * (2 - col) - 2, box.bottom - 4 - 4 * (2 - row) - 2, 0, 0};
      dot.right = dot.left + 2;
      dot.bottom = dot.top + 2;
      FillRect(dc, &dot, brush);
    }
  }
  DeleteObject(brush);
}

// ---- Following the mouse ----

bool ScrollTracker::Press(const Hooks& hooks, POINT pt) {
  // Answers false, without storing the hooks or changing the bar, when the bar cannot be read or
  // the point hits nothing that can be pressed. On true, the caller has to feed Move, Repeat and
  // finally Release.
  ScrollLayout l;
  ScrollState s;
  if (!hooks.read(&l, &s)) return false;
  const ScrollPart part = HitScrollBar(l, pt);
  if (part == ScrollPart::kNone) return false;
  if ((part == ScrollPart::kLineUp && (s.disabled & ESB_DISABLE_LTUP)) ||
      (part == ScrollPart::kLineDown && (s.disabled & ESB_DISABLE_RTDN)))
    return false;
  hooks_ = hooks;
  part_ = part;
  over_ = true;
  last_ = pt;
  if (part == ScrollPart::kThumb) {
    // Remembers where on the thumb it was gripped, so it does not jump to the cursor: a thumb
    // starting at 66 and pressed at 70 gives 4, which Move subtracts again.
    grab_ = Along(pt, l.vertical) - Lead(l.thumb, l.vertical);
    s.tracking = true;
    s.trackPos = s.pos;
    hooks_.write(s);
    hooks_.redraw();
    return true;
  }
  hooks_.redraw();
  SendPart();
  // The message just sent runs the owner's code, which may have ended the tracking; starting the
  // timer then would leave it running with nothing to follow.
  if (part_ != ScrollPart::kNone) hooks_.startTimer(kFirstRepeatDelay);
  return true;
}

void ScrollTracker::SendPart() {
  switch (part_) {
    case ScrollPart::kLineUp: hooks_.send(SB_LINEUP, 0); break;
    case ScrollPart::kLineDown: hooks_.send(SB_LINEDOWN, 0); break;
    case ScrollPart::kPageUp: hooks_.send(SB_PAGEUP, 0); break;
    case ScrollPart::kPageDown: hooks_.send(SB_PAGEDOWN, 0); break;
    default: break;
  }
}

// A thumb drag turns the mouse position into a scroll position. For the other parts only leaving
// or re-entering the pressed part matters, since Repeat does the scrolling.
void ScrollTracker::Move(POINT pt) {
  if (part_ == ScrollPart::kNone) return;
  last_ = pt;
  ScrollLayout l;
  ScrollState s;
  if (!hooks_.read(&l, &s)) return;
  if (part_ == ScrollPart::kThumb) {
    const int pos = ScrollPosFromThumb(l, s, Along(pt, l.vertical) - grab_ - Lead(l.channel, l.vertical));
    // Mouse moves too small to change the position send no message.
    if (pos == s.trackPos) return;
    s.trackPos = pos;
    // Stored before the message goes out, so a handler that asks for SIF_TRACKPOS reads the new
    // value.
    hooks_.write(s);
    hooks_.redraw();
    hooks_.send(SB_THUMBTRACK, pos);
    return;
  }
  const bool over = HitScrollBar(l, pt) == part_;
  if (over != over_) {
    over_ = over;
    hooks_.redraw();
  }
}

void ScrollTracker::Repeat() {
  // A held thumb scrolls by movement alone and needs no repeats.
  if (part_ == ScrollPart::kNone || part_ == ScrollPart::kThumb) return;
  ScrollLayout l;
  ScrollState s;
  if (!hooks_.read(&l, &s)) return;
  // A page press stops once the thumb has come to the cursor.
  over_ = HitScrollBar(l, last_) == part_;
  if (over_) SendPart();
  // The timer is set again even while the cursor is off the part, so scrolling resumes when it
  // comes back. The check is needed because SendPart may have led to Release.
  if (part_ != ScrollPart::kNone) hooks_.startTimer(kRepeatInterval);
}

void ScrollTracker::Release() {
  if (part_ == ScrollPart::kNone) return;
  const ScrollPart part = part_;
  // Cleared before anything is sent: if a handler ends the tracking again, the nested call returns
  // at the top and no message goes out twice.
  part_ = ScrollPart::kNone;
  hooks_.stopTimer();
  ScrollLayout l;
  ScrollState s;
  if (part == ScrollPart::kThumb) {
    // Sent while the state still says tracking, so the handler can read the final drag position;
    // tracking is switched off only afterwards.
    if (hooks_.read(&l, &s)) hooks_.send(SB_THUMBPOSITION, s.trackPos);
    s.tracking = false;  // even when the bar went meanwhile
    hooks_.write(s);
  }
  hooks_.send(SB_ENDSCROLL, 0);
  hooks_.redraw();
}

// ---- A window's own bars ----

namespace {

constexpr UINT_PTR kRepeatTimer = 0xFFFF5C01;  // the repeat timer of a window's bars

// A copy of what drawing and hit testing need, so that neither has to hold TableMutex.
struct WindowBars {
  NonClientLayout nc;
  ScrollState v, h;
  DWORD style = 0;
};

bool ReadBars(HWND hwnd, WindowBars* out) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return false;
  std::lock_guard<std::mutex> lock(TableMutex());
  // Only a window without a parent gets room for a menu bar in the layout.
  const bool menu = w->parent == nullptr && w->menu != nullptr;
  out->style = w->style;
  out->nc = LayoutNonClient(w->style, w->exStyle, menu, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top,
                            (w->style & WS_MINIMIZE) != 0, (w->style & WS_MAXIMIZE) != 0);
  out->v = w->vscroll;
  out->h = w->hscroll;
  return true;
}

// The tracking of the bar pressed on this thread.
struct WindowTrack {
  HWND hwnd = nullptr;
  bool vertical = true;
  ScrollTracker tracker;
};
// Being per thread, it needs no lock, but drawing from another thread sees no pressed part.
thread_local WindowTrack t_track;

ScrollPart PressedPart(HWND hwnd, bool vertical) {
  if (t_track.hwnd != hwnd || t_track.vertical != vertical) return ScrollPart::kNone;
  return t_track.tracker.Pressed();
}

void DrawBars(HWND hwnd, HDC dc, const WindowBars& b) {
  const bool enabled = !(b.style & WS_DISABLED);
  if (!IsRectEmpty(&b.nc.vscroll)) {
    DrawScrollBar(dc, LayoutScrollBar(b.nc.vscroll, true, b.v), b.v, PressedPart(hwnd, true), enabled);
  }
  if (!IsRectEmpty(&b.nc.hscroll)) {
    DrawScrollBar(dc, LayoutScrollBar(b.nc.hscroll, false, b.h), b.h, PressedPart(hwnd, false), enabled);
  }
  DrawSizeBox(dc, b.nc.sizeBox, false);
}

// Paints straight into the window DC instead of invalidating, so the bars change at once. The lock
// is free by then, because ReadBars has already returned.
void RedrawBars(HWND hwnd) {
  WindowBars b;
  if (!ReadBars(hwnd, &b) || !IsWindowVisible(hwnd)) return;
  if (IsRectEmpty(&b.nc.vscroll) && IsRectEmpty(&b.nc.hscroll)) return;
  HDC dc = GetWindowDC(hwnd);
  if (dc == nullptr) return;
  DrawBars(hwnd, dc, b);
  ReleaseDC(hwnd, dc);
}

// The bar rectangles count from the window's corner, not from the client area: for a window at
// (100, 50) the screen point (110, 70) becomes (10, 20).
POINT WindowPoint(HWND hwnd, POINT screenPt) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return POINT{screenPt.x - r.left, screenPt.y - r.top};
}

void EndTrack() {
  t_track.tracker.Release();
  t_track.hwnd = nullptr;
}

// A tick for a window that is no longer tracked just removes its timer. If the window has lost the
// mouse capture, the press ends here as if the button had been released.
void CALLBACK RepeatTick(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (t_track.hwnd != hwnd) {
    KillTimer(hwnd, kRepeatTimer);
    return;
  }
  if (GetCapture() != hwnd) {
    EndTrack();
    return;
  }
  t_track.tracker.Repeat();
}

void Follow(HWND hwnd, POINT screenPt, bool released) {
  if (t_track.hwnd != hwnd) return;
  // The move is applied even on release, so the final message carries the position where the
  // button came up.
  t_track.tracker.Move(WindowPoint(hwnd, screenPt));
  if (released) {
    EndTrack();
    // Handlers called by EndTrack may have given the capture to another window, which must then
    // keep it.
    if (GetCapture() == hwnd) ReleaseCapture();
  }
}

// Shows or hides a window's bars by the style bits; true when a bit changed.
bool SetBarStyle(HWND hwnd, DWORD bits, bool show) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return false;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    if (style == w->style) return false;
    w->style = style;
  }
  // Called after the lock is released, because it sends messages whose handlers may need
  // TableMutex. SWP_FRAMECHANGED makes the window recalculate its client area for the bar that
  // came or went.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

// Points into the record, so TableMutex must be held for as long as the result is used. Any value
// other than SB_VERT selects the horizontal bar; callers check `bar` first.
ScrollState* BarOf(WindowRecord& w, int bar) { return bar == SB_VERT ? &w.vscroll : &w.hscroll; }

}  // namespace

void DrawWindowScrollBars(HWND hwnd, HDC dc) {
  WindowBars b;
  if (ReadBars(hwnd, &b)) DrawBars(hwnd, dc, b);
}

void EndWindowScrollTracking(HWND hwnd) {
  if (t_track.hwnd == hwnd) EndTrack();
}

// Starts a press and returns without waiting for its end: Follow receives the mouse and RepeatTick
// the timer until the button is released or the capture is lost.
void TrackWindowScrollBar(HWND hwnd, LRESULT hit, POINT screenPt) {
  if (t_track.hwnd != nullptr) EndTrack();
  const bool vertical = hit == HTVSCROLL;
  ScrollTracker::Hooks hooks;
  // The hooks capture the handle and look the record up on each call, so a window destroyed during
  // the press makes them fail quietly. A bar that has been hidden reads as false too.
  hooks.read = [hwnd, vertical](ScrollLayout* l, ScrollState* s) {
    WindowBars b;
    if (!ReadBars(hwnd, &b)) return false;
    *s = vertical ? b.v : b.h;
    *l = LayoutScrollBar(vertical ? b.nc.vscroll : b.nc.hscroll, vertical, *s);
    return !IsRectEmpty(&l->bar);
  };
  hooks.write = [hwnd, vertical](const ScrollState& s) {
    auto w = FindWindowRecord(hwnd, false);
    if (!w) return;
    std::lock_guard<std::mutex> lock(TableMutex());
    ScrollState& mine = vertical ? w->vscroll : w->hscroll;
    // Only the drag fields are written back. The tracker's copy may be older than a position the
    // program set in its handler, and copying `pos` would undo that.
    mine.tracking = s.tracking;
    mine.trackPos = s.tracking ? s.trackPos : mine.pos;
  };
  // The message has 16 bits for the position, so 70000 arrives as 4464; a handler gets the full
  // value with SIF_TRACKPOS.
  hooks.send = [hwnd, vertical](WORD code, int pos) {
    SendMessage(hwnd, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
  };
  hooks.redraw = [hwnd] { RedrawBars(hwnd); };
  hooks.startTimer = [hwnd](UINT ms) { SetTimer(hwnd, kRepeatTimer, ms, RepeatTick); };
  hooks.stopTimer = [hwnd] { KillTimer(hwnd, kRepeatTimer); };
  // Set before Press, which already redraws and sends: PressedPart needs the handle to show the
  // part as pressed, and RepeatTick checks the capture taken below.
  t_track.hwnd = hwnd;
  t_track.vertical = vertical;
  SetCapture(hwnd);
  FollowMouse(hwnd, Follow);
  if (!t_track.tracker.Press(hooks, WindowPoint(hwnd, screenPt))) {
    t_track.hwnd = nullptr;
    if (GetCapture() == hwnd) ReleaseCapture();
  }
}

}  // namespace gk::user

using gk::user::ScrollState;

namespace {

bool IsControlBar(int bar) { return bar == SB_CTL; }

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (info == nullptr) return 0;
  if (IsControlBar(bar)) {
    return static_cast<int>(SendMessage(hwnd, gk::user::kSbmSetScrollInfo, redraw, reinterpret_cast<LPARAM>(info)));
  }
  // SB_BOTH is refused, since the information describes a single bar.
  if (bar != SB_VERT && bar != SB_HORZ) return 0;
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return 0;
  int pos;
  bool needed, shown;
  const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  {
    std::lock_guard<std::mutex> lock(gk::user::TableMutex());
    ScrollState& s = *gk::user::BarOf(*w, bar);
    pos = gk::user::ApplyScrollInfo(s, *info);
    needed = gk::user::ScrollNeeded(s);
    shown = (w->style & bit) != 0;
    // A bar with nothing to scroll is greyed instead of hidden under SIF_DISABLENOSCROLL. When
    // scrolling becomes possible, only a fully disabled bar is enabled again; a single disabled
    // arrow stays as it was.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
      if (!needed && (info->fMask & SIF_DISABLENOSCROLL)) s.disabled = ESB_DISABLE_BOTH;
      else if (needed && s.disabled == ESB_DISABLE_BOTH) s.disabled = ESB_ENABLE_BOTH;
    }
  }
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    const bool show = needed || (info->fMask & SIF_DISABLENOSCROLL);
    // Only a range or page change can show or hide the bar: range 0 to 9 with page 10 hides it.
    // When the style did change, the frame change takes the place of the redraw below.
    if (show != shown && gk::user::SetBarStyle(hwnd, bit, show)) return pos;
  }
  if (redraw) gk::user::RedrawBars(hwnd);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  // A mask asking for none of the known fields is an error, not an empty success.
  if (info == nullptr || !(info->fMask & SIF_ALL)) return FALSE;
  if (IsControlBar(bar)) {
    return static_cast<BOOL>(SendMessage(hwnd, gk::user::kSbmGetScrollInfo, 0, reinterpret_cast<LPARAM>(info)));
  }
  if (bar != SB_VERT && bar != SB_HORZ) return FALSE;
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> lock(gk::user::TableMutex());
  gk::user::ReadScrollInfo(*gk::user::BarOf(*w, bar), info);
  return TRUE;
}

// Reads the old position before setting the new one. The result 0 can mean either a failure or a
// real old position of 0.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &info)) return 0;
  const int before = info.nPos;
  info.fMask = SIF_POS;
  info.nPos = pos;
  SetScrollInfo(hwnd, bar, &info, redraw);
  return before;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  // The width must fit an int: -2 to 2147483647 is refused although both ends are valid. The
  // difference is taken in 64 bits so the test itself cannot overflow.
  if (static_cast<int64_t>(maxPos) - minPos > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hwnd)) return FALSE;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // Goes through ApplyScrollInfo for a window's bar, so the position is pulled into the new range
  // and the bar may appear or vanish.
  SetScrollInfo(hwnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
  if (minPos != nullptr) *minPos = info.nMin;
  if (maxPos != nullptr) *maxPos = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (IsControlBar(bar)) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  const DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? WS_VSCROLL | WS_HSCROLL : 0;
  if (bits == 0) return FALSE;
  // The result is ignored, so a bar already in the wanted state counts as success. Range and
  // position are kept while the bar is hidden.
  gk::user::SetBarStyle(hwnd, bits, show != FALSE);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (IsControlBar(static_cast<int>(bar))) {
    return static_cast<BOOL>(SendMessage(hwnd, gk::user::kSbmEnableArrows, arrows, 0));
  }
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return FALSE;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(gk::user::TableMutex());
    for (int b : {SB_HORZ, SB_VERT}) {
      if (bar != SB_BOTH && static_cast<int>(bar) != b) continue;
      ScrollState& s = *gk::user::BarOf(*w, b);
      // Compared before the assignment and accumulated over both bars, so with SB_BOTH a change in
      // either one causes the redraw and a TRUE answer.
      changed = changed || s.disabled != (arrows & ESB_DISABLE_BOTH);
      s.disabled = arrows & ESB_DISABLE_BOTH;
    }
  }
  // Outside the locked block, because RedrawBars takes TableMutex itself through ReadBars.
  if (changed) gk::user::RedrawBars(hwnd);
  return changed ? TRUE : FALSE;
}
