// Scroll bars: the bars of a window (WS_VSCROLL, WS_HSCROLL) drawn in its non-client
// area, and the engine the SCROLLBAR control (platform/controls/scrollbar.h) shares
// with them: the state (range, page, position, track position), where the arrows, the
// channel and the thumb lie, the pictures in both looks, and following the mouse.
//
// A bar has a range from nMin to nMax, a page (0: none) and a position limited to
// nMin .. nMax - max(nPage - 1, 0). The thumb is as long as the page is of the range
// (never shorter than kMinThumb), or square without a page; there is none when the
// range fits the page, the bar is disabled or the channel is too short.
//
// A window's bar shows or hides by the range: SetScrollInfo with SIF_RANGE or SIF_PAGE
// and SetScrollRange hide the bar when nMax - nMin is less than the page (less than 1
// without one), and show it otherwise; with SIF_DISABLENOSCROLL a bar that is not
// needed stays and is disabled instead. Showing or hiding lays the frame out anew
// (SWP_FRAMECHANGED), so the client area changes and the window hears WM_SIZE.
//
// The mouse: a press on an arrow sends SB_LINEUP / SB_LINEDOWN (SB_LINELEFT /
// SB_LINERIGHT), in the channel SB_PAGEUP / SB_PAGEDOWN; while the button is held these
// repeat on the timer clock, first after kFirstRepeatDelay and then every
// kRepeatInterval, as long as the cursor is over the pressed part. Dragging the thumb
// sends SB_THUMBTRACK with the new track position whenever it changes, and letting go
// SB_THUMBPOSITION; every press ends with SB_ENDSCROLL. The 16-bit position in the
// message's high word is the low half of the position; the full 32-bit track
// position comes from GetScrollInfo with SIF_TRACKPOS. A window's own bars send
// WM_VSCROLL / WM_HSCROLL to the window with lParam 0; a control sends them to its
// parent with lParam the control.
#pragma once

#include <functional>

#include "platform/base/wintypes.h"
#include "platform/user/message.h"

// Which bar.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

// WM_VSCROLL / WM_HSCROLL codes (the low word of wParam).
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

// SCROLLINFO masks.
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// EnableScrollBar.
constexpr UINT ESB_ENABLE_BOTH = 0x0000;
constexpr UINT ESB_DISABLE_LTUP = 0x0001;
constexpr UINT ESB_DISABLE_LEFT = 0x0001;
constexpr UINT ESB_DISABLE_UP = 0x0001;
constexpr UINT ESB_DISABLE_RTDN = 0x0002;
constexpr UINT ESB_DISABLE_RIGHT = 0x0002;
constexpr UINT ESB_DISABLE_DOWN = 0x0002;
constexpr UINT ESB_DISABLE_BOTH = 0x0003;

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// `bar`: SB_HORZ, SB_VERT, or SB_CTL with `hwnd` a SCROLLBAR control. SetScrollInfo
// answers the position afterwards; GetScrollInfo fills what fMask asks for (nTrackPos
// is the position while the thumb is not dragged). SetScrollPos answers the position
// before; SetScrollRange and the Get calls answer FALSE for a window that is not there.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
// SB_BOTH shows or hides both bars of a window; SB_CTL shows or hides the control.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// ESB_* flags; FALSE when nothing changed.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

namespace gk::user {

constexpr int kMinThumb = 8;               // the shortest thumb
constexpr UINT kFirstRepeatDelay = 300;    // ms from the press to the first repeat
constexpr UINT kRepeatInterval = 50;       // ms between repeats

// One bar's numbers.
struct ScrollState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;  // the thumb is being dragged: it shows at trackPos
  UINT disabled = ESB_ENABLE_BOTH;
};

// Applies SetScrollInfo's fields; answers the position.
int ApplyScrollInfo(ScrollState& state, const SCROLLINFO& info);
void ReadScrollInfo(const ScrollState& state, SCROLLINFO* info);
// The range does not fit the page: a bar is needed.
bool ScrollNeeded(const ScrollState& state);

// The parts of a bar.
enum class ScrollPart { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

struct ScrollLayout {
  bool vertical = true;
  RECT bar{};
  RECT lineUp{};    // the up (left) arrow
  RECT lineDown{};  // the down (right) arrow
  RECT channel{};   // between the arrows
  RECT thumb{};     // empty when there is none
};

ScrollLayout LayoutScrollBar(const RECT& bar, bool vertical, const ScrollState& state);
ScrollPart HitScrollBar(const ScrollLayout& layout, POINT pt);
// The position the thumb stands for when its leading edge is at `offset` pixels into
// the channel.
int ScrollPosFromThumb(const ScrollLayout& layout, const ScrollState& state, int offset);

// Draws a bar in the look in use; `pressed` is the part held down with the cursor on it.
void DrawScrollBar(HDC dc, const ScrollLayout& layout, const ScrollState& state, ScrollPart pressed,
                   bool enabled = true);
// One arrow button in the look in use; `direction` DFCS_SCROLLUP, DFCS_SCROLLDOWN,
// DFCS_SCROLLLEFT or DFCS_SCROLLRIGHT.
void DrawScrollArrow(HDC dc, const RECT& r, UINT direction, bool pressed, bool disabled);
// The size box where a window's two bars meet.
void DrawSizeBox(HDC dc, const RECT& box, bool grip);

// Following the mouse on one bar from the press to the release. The owner gives the
// bar's current layout and state, and a way to send a code (with the 16-bit position).
class ScrollTracker {
 public:
  struct Hooks {
    std::function<bool(ScrollLayout*, ScrollState*)> read;  // false: the bar is gone
    // tracking and trackPos changed; without tracking trackPos follows the position.
    std::function<void(const ScrollState&)> write;
    std::function<void(WORD code, int pos)> send;
    std::function<void()> redraw;
    std::function<void(UINT ms)> startTimer;  // (re)starts the repeat timer
    std::function<void()> stopTimer;
  };
  // Starts at a press at `pt` (the bar's coordinates); false when nothing was hit.
  bool Press(const Hooks& hooks, POINT pt);
  void Move(POINT pt);
  void Release();
  // The repeat timer fell due.
  void Repeat();
  bool Active() const { return part_ != ScrollPart::kNone; }
  ScrollPart Pressed() const { return over_ ? part_ : ScrollPart::kNone; }
  ScrollPart Part() const { return part_; }

 private:
  void SendPart();
  Hooks hooks_;
  ScrollPart part_ = ScrollPart::kNone;
  bool over_ = false;
  POINT last_{};
  int grab_ = 0;  // the cursor's distance from the thumb's leading edge
};

// Draws a window's bars and size box into a context on the whole window.
void DrawWindowScrollBars(HWND hwnd, HDC dc);
// WM_NCLBUTTONDOWN on HTVSCROLL / HTHSCROLL: follows the mouse until the button is up.
void TrackWindowScrollBar(HWND hwnd, LRESULT hit, POINT screenPt);
// The window lost the capture (WM_CAPTURECHANGED): a press on its bars ends there.
void EndWindowScrollTracking(HWND hwnd);

}  // namespace gk::user
