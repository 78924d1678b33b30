/*
 * Keeps a position inside a range and draws it as a filled length, either with theme parts or in
 * the classic look. ProgressProc allocates the state at WM_NCCREATE, keeps it in the first window
 * word and frees it at WM_NCDESTROY; the messages between change that state and ask for a repaint,
 * and Paint derives the picture from it afresh. Covered turns the position into a rectangle and
 * MarqueeBlock does the same for the running block, so both looks share one geometry. The timer
 * moves the block by adding to marqueeAt.
 */
#include "platform/controls/progress.h"

#include <algorithm>
#include <mutex>

#include "platform/controls/controlhost.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/theme/theme.h"
#include "platform/user/controlmsg.h"
#include "platform/user/paint.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace gk::controls {

namespace {

constexpr UINT_PTR kMarqueeTimer = 1;
constexpr UINT kDefaultMarqueeMs = 30;
constexpr int kChunkGap = 2;

struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  bool marquee = false;
  int marqueeAt = 0;  // pixels the block has run
  COLORREF bar = CLR_DEFAULT;
  COLORREF back = CLR_DEFAULT;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

// Takes the smaller bound first because std::clamp needs its limits in order and a range can be
// set reversed. The 64-bit argument lets callers pass sums that would overflow an int.
int Clamp(const ProgressState* st, int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::min(st->low, st->high), std::max(st->low, st->high)));
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The part of `inner` the position covers (from the left, or from the bottom).
RECT Covered(const ProgressState* st, const RECT& inner, bool vertical) {
  // 64-bit arithmetic keeps high minus low and the product below from overflowing. A range of 0 to
  // 200 at position 50 in a bar 100 pixels wide covers 100 * 50 / 200 = 25 pixels; an empty or
  // reversed range covers none.
  const int64_t span = static_cast<int64_t>(st->high) - st->low;
  const int64_t done = span > 0 ? static_cast<int64_t>(st->pos) - st->low : 0;
  RECT r = inner;
  if (vertical) {
    const int64_t h = inner.bottom - inner.top;
    r.top = inner.bottom - static_cast<LONG>(span > 0 ? h * done / span : 0);
  } else {
    const int64_t w = inner.right - inner.left;
    r.right = inner.left + static_cast<LONG>(span > 0 ? w * done / span : 0);
  }
  return r;
}

// The running block of the marquee, cut to `inner`.
RECT MarqueeBlock(const ProgressState* st, const RECT& inner, bool vertical, int block) {
  const int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  // The block enters from outside one end and leaves wholly at the other. With length 100 and
  // block 25 the cycle is 125 pixels: marqueeAt 30 gives 30 % 125 - 25 = 5, while 0 gives -25,
  // which the cuts below turn into an empty rectangle.
  const int at = length + block > 0 ? st->marqueeAt % (length + block) - block : 0;
  RECT r = inner;
  if (vertical) {
    r.bottom = inner.bottom - at;
    r.top = r.bottom - block;
  } else {
    r.left = inner.left + at;
    r.right = r.left + block;
  }
  r.left = std::max(r.left, inner.left);
  r.right = std::min(r.right, inner.right);
  r.top = std::max(r.top, inner.top);
  r.bottom = std::min(r.bottom, inner.bottom);
  return r;
}

void Paint(HWND hwnd, HDC dc, ProgressState* st) {
  const DWORD style = Style(hwnd);
  const bool vertical = (style & PBS_VERTICAL) != 0;
  const bool marquee = (style & PBS_MARQUEE) && st->marquee;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int saved = SaveDC(dc);
  HTHEME theme = OpenThemeData(hwnd, "PROGRESS");
  if (theme) {
    FillRect(dc, &client, ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC));
    const int barPart = vertical ? PP_BARVERT : PP_BAR;
    DrawThemeBackground(theme, dc, barPart, PBBS_NORMAL, &client, nullptr);
    RECT inner{};
    GetThemeBackgroundContentRect(theme, dc, barPart, PBBS_NORMAL, &client, &inner);
    const int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    RECT fill = marquee ? MarqueeBlock(st, inner, vertical, std::max(length / 4, 1)) : Covered(st, inner, vertical);
    if (fill.right > fill.left && fill.bottom > fill.top)
      DrawThemeBackground(theme, dc, vertical ? PP_FILLVERT : PP_FILL, PBFS_NORMAL, &fill, nullptr);
    CloseThemeData(theme);
    RestoreDC(dc, saved);
    return;
  }
  RECT r = client;
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  Fill(dc, r, st->back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : st->back);
  const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  const COLORREF bar = st->bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : st->bar;
  // Chunks are drawn whole, so the last one can stick out of the inner area; the clip cuts it
  // there, and RestoreDC lifts the clip again.
  IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  const int thickness = vertical ? inner.right - inner.left : inner.bottom - inner.top;
  // An inner thickness of 15 gives chunks of 10 pixels, 12 apart with the gap; the marquee block
  // spans five of those steps, 60 pixels.
  const int chunk = std::max(thickness * 2 / 3, 1);
  const RECT covered = marquee ? MarqueeBlock(st, inner, vertical, 5 * (chunk + kChunkGap)) : Covered(st, inner, vertical);
  if (style & PBS_SMOOTH) {
    if (covered.right > covered.left && covered.bottom > covered.top) Fill(dc, covered, bar);
  } else if (vertical) {
    // Whole blocks from the bottom up while they start inside the covered part.
    for (int y = inner.bottom; y > covered.top; y -= chunk + kChunkGap) {
      if (y - chunk >= covered.bottom) continue;
      Fill(dc, RECT{inner.left, y - chunk, inner.right, y}, bar);
    }
  } else {
    // Chunks stay on a grid from the left edge, so a moving marquee lights and drops whole chunks
    // instead of sliding them. A chunk is drawn once its start is covered: with 25 pixels covered
    // and steps of 12, those at 0, 12 and 24 appear.
    for (int x = inner.left; x < covered.right; x += chunk + kChunkGap) {
      if (x + chunk <= covered.left) continue;
      Fill(dc, RECT{x, inner.top, x + chunk, inner.bottom}, bar);
    }
  }
  RestoreDC(dc, saved);
}

LRESULT SetPos(HWND hwnd, ProgressState* st, int64_t pos) {
  const int old = st->pos;
  st->pos = Clamp(st, pos);
  if (st->pos != old) Repaint(hwnd);
  return old;
}

LRESULT SetRange(HWND hwnd, ProgressState* st, int low, int high) {
  // The old range is packed into two 16-bit halves, so bounds set through PBM_SETRANGE32 outside
  // that width are truncated here; PBM_GETRANGE gives them in full.
  const LRESULT old = MAKELONG(static_cast<WORD>(st->low), static_cast<WORD>(st->high));
  st->low = low;
  st->high = high;
  st->pos = Clamp(st, st->pos);
  Repaint(hwnd);
  return old;
}

}  // namespace

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgressState* st = StateOf<ProgressState>(hwnd);
  if (!st) {
    if (message == WM_NCCREATE) SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(new ProgressState));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_NCDESTROY:
      KillTimer(hwnd, kMarqueeTimer);
      SetWindowLongPtr(hwnd, 0, 0);
      delete st;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(hwnd, &ps)) Paint(hwnd, dc, st);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(hwnd, reinterpret_cast<HDC>(wParam), st); return 0;
    // Paint fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (wParam == kMarqueeTimer) {
        st->marqueeAt += kMarqueeStep;
        // Restarts the count long before the int could overflow; the block jumps to its starting
        // end once.
        if (st->marqueeAt > 1 << 30) st->marqueeAt = 0;
        Repaint(hwnd);
        return 0;
      }
      break;
    case PBM_SETRANGE:
      return SetRange(hwnd, st, static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                      static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
    case PBM_SETRANGE32:
      return SetRange(hwnd, st, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{st->low, st->high};
      return wParam ? st->low : st->high;
    case PBM_SETPOS: return SetPos(hwnd, st, static_cast<int>(wParam));
    case PBM_DELTAPOS: return SetPos(hwnd, st, static_cast<int64_t>(st->pos) + static_cast<int>(wParam));
    case PBM_GETPOS: return st->pos;
    case PBM_SETSTEP: {
      const int old = st->step;
      st->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_GETSTEP: return st->step;
    case PBM_STEPIT: {
      const int old = st->pos;
      int64_t next = static_cast<int64_t>(st->pos) + st->step;
      const int64_t span = static_cast<int64_t>(st->high) - st->low;
      // With the range 0 to 100, position 95 and step 10 give 105, which wraps to 105 % 100 = 5;
      // landing exactly on 100 stays there. The next line mirrors this for negative steps: 5 - 10
      // = -5 becomes 100 - 105 % 100 = 95.
      if (span > 0 && next > st->high) next = st->low + (next - st->low) % span;
      if (span > 0 && next < st->low) next = st->high - (st->high - next) % span;
      st->pos = Clamp(st, next);
      if (st->pos != old) Repaint(hwnd);
      return old;
    }
    case PBM_SETBARCOLOR: {
      const COLORREF old = st->bar;
      st->bar = static_cast<COLORREF>(lParam);
      Repaint(hwnd);
      return old;
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = st->back;
      st->back = static_cast<COLORREF>(lParam);
      Repaint(hwnd);
      return old;
    }
    case PBM_SETMARQUEE:
      st->marquee = wParam != 0;
      if (st->marquee) SetTimer(hwnd, kMarqueeTimer, lParam ? static_cast<UINT>(lParam) : kDefaultMarqueeMs, nullptr);
      else KillTimer(hwnd, kMarqueeTimer);
      Repaint(hwnd);
      return TRUE;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterProgressClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterControlClass(PROGRESS_CLASS, ProgressProc, CS_HREDRAW | CS_VREDRAW); });
}

}  // namespace gk::controls
