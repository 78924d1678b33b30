/*
 * Keeps one process-wide list of monitors behind a mutex and answers questions about it: which
 * monitor a rectangle or point belongs to, the system metrics, and a few system parameters.
 * SetScreen tidies a reported list and swaps it in; the readers go through GetScreen, which hands
 * out a copy, so they calculate without holding the lock. The stored list is never empty, because
 * SetScreen falls back to the default screen, and the readers rely on that when they take the
 * first entry as the primary monitor.
 */
#include "platform/user/screen.h"

#include <algorithm>
#include <mutex>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/user/nonclient.h"

namespace gk::user {
namespace {

std::vector<Monitor> DefaultScreen() { return {Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}}; }

struct Screen {
  std::mutex mutex;
  std::vector<Monitor> monitors = DefaultScreen();
};

// The object is never deleted, so a thread still running during process exit finds a live mutex
// and list.
Screen& TheScreen() {
  static Screen* screen = new Screen;  // lives until the process ends
  return *screen;
}

int64_t Overlap(const RECT& a, const RECT& b) {
  RECT r;
  if (!IntersectRect(&r, &a, &b)) return 0;
  // One side is widened to 64 bits before the multiplication, so the area of huge rectangles does
  // not overflow an int.
  return static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
}

// Zero for a point inside. The right and bottom edges are exclusive, hence the + 1: with bounds 0
// to 1920, x = 1919 is inside and x = 1920 is one pixel away.
int64_t DistanceSquared(const RECT& r, POINT pt) {
  int64_t dx = pt.x < r.left ? r.left - pt.x : (pt.x >= r.right ? pt.x - r.right + 1 : 0);
  int64_t dy = pt.y < r.top ? r.top - pt.y : (pt.y >= r.bottom ? pt.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

RECT VirtualScreen(const std::vector<Monitor>& monitors) {
  // Starts empty, and UnionRect ignores an empty rectangle, so (0, 0) is not drawn into the result
  // unless a monitor covers it.
  RECT all{};
  for (const Monitor& m : monitors) UnionRect(&all, &all, &m.bounds);
  return all;
}

}  // namespace

// The new list is built completely before the lock is taken, so other threads see either the old
// screen or the new one.
void SetScreen(const std::vector<Monitor>& monitors) {
  std::vector<Monitor> kept;
  for (Monitor m : monitors) {
    if (IsRectEmpty(&m.bounds)) continue;
    RECT work;
    if (!IntersectRect(&work, &m.workArea, &m.bounds)) work = m.bounds;
    m.workArea = work;
    kept.push_back(m);
  }
  if (kept.empty()) kept = DefaultScreen();
  Screen& s = TheScreen();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.monitors = std::move(kept);
}

std::vector<Monitor> GetScreen() {
  Screen& s = TheScreen();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.monitors;
}

Monitor MonitorOfRect(const RECT& rect) {
  std::vector<Monitor> monitors = GetScreen();
  // Points into the local copy, so the result has to be returned by value. The primary monitor is
  // the starting choice and stays when no area is above zero; on equal areas the earlier monitor
  // wins.
  const Monitor* best = &monitors.front();
  int64_t bestArea = 0;
  for (const Monitor& m : monitors) {
    int64_t area = Overlap(m.bounds, rect);
    if (area > bestArea) {
      bestArea = area;
      best = &m;
    }
  }
  return *best;
}

Monitor MonitorOfPoint(POINT pt) {
  std::vector<Monitor> monitors = GetScreen();
  const Monitor* best = &monitors.front();
  int64_t bestDistance = INT64_MAX;
  for (const Monitor& m : monitors) {
    int64_t d = DistanceSquared(m.bounds, pt);
    // A monitor containing the point has distance 0, which no later one can beat; at equal
    // distances the earlier one stays.
    if (d < bestDistance) {
      bestDistance = d;
      best = &m;
    }
  }
  return *best;
}

}  // namespace gk::user

int GetSystemMetrics(int index) {
  using namespace gk::user;
  // One snapshot serves the whole call, so width, height and work area come from the same screen
  // even if SetScreen runs meanwhile.
  const std::vector<Monitor> monitors = GetScreen();
  const Monitor& primary = monitors.front();
  const RECT all = VirtualScreen(monitors);
  const int workW = primary.workArea.right - primary.workArea.left;
  const int workH = primary.workArea.bottom - primary.workArea.top;
  switch (index) {
    case SM_CXSCREEN: return primary.bounds.right - primary.bounds.left;
    case SM_CYSCREEN: return primary.bounds.bottom - primary.bounds.top;
    case SM_XVIRTUALSCREEN: return all.left;
    case SM_YVIRTUALSCREEN: return all.top;
    case SM_CXVIRTUALSCREEN: return all.right - all.left;
    case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
    case SM_CMONITORS: return static_cast<int>(monitors.size());
    case SM_CXFULLSCREEN: return workW;
    case SM_CYFULLSCREEN: return workH - kCaption;
    case SM_CXMAXIMIZED: return workW;
    case SM_CYMAXIMIZED: return workH;
    // The largest tracked size spans all monitors and lets the sizing frame hang over on both
    // sides: 1920 + 2 * kSizeFrame on the default screen.
    case SM_CXMAXTRACK: return all.right - all.left + 2 * kSizeFrame;
    case SM_CYMAXTRACK: return all.bottom - all.top + 2 * kSizeFrame;
    case SM_CXBORDER: case SM_CYBORDER: return kBorder;
    case SM_CXEDGE: case SM_CYEDGE: return kEdge;
    case SM_CXFIXEDFRAME: case SM_CYFIXEDFRAME: return kFixedFrame;
    case SM_CXSIZEFRAME: case SM_CYSIZEFRAME: return kSizeFrame;
    case SM_CYCAPTION: return kCaption;
    case SM_CYSMCAPTION: return kSmallCaption;
    case SM_CXSIZE: return kCaptionButtonW;
    case SM_CYSIZE: return kCaptionButtonH;
    case SM_CXSMSIZE: return kSmallButtonW;
    case SM_CYSMSIZE: return kSmallButtonH;
    case SM_CYMENU: return kMenuBar;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: return kScrollBar;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return kIcon;
    case SM_CXSMICON: case SM_CYSMICON: return kSmallIcon;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
    case SM_CXMINIMIZED: return kMinimizedW;
    case SM_CYMINIMIZED: return kMinimizedH;
    case SM_CXMIN: case SM_CXMINTRACK: return kMinTrackW;
    case SM_CYMIN: case SM_CYMINTRACK: return kMinTrackH;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_MOUSEWHEELPRESENT: return 1;
    default: return 0;
  }
}

// A null `param` leaves the switch by `break` and so ends in the same ERROR_INVALID_PARAMETER
// failure as an unknown action. The two unnamed arguments have no effect.
BOOL SystemParametersInfo(UINT action, UINT, LPVOID param, UINT) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (param == nullptr) break;
      *static_cast<RECT*>(param) = gk::user::GetScreen().front().workArea;
      return TRUE;
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT:
    case SPI_GETMOUSEHOVERTIME:
    case SPI_GETWHEELSCROLLLINES:
    case SPI_GETMENUSHOWDELAY:
      if (param == nullptr) break;
      *static_cast<UINT*>(param) = action == SPI_GETMOUSEHOVERTIME || action == SPI_GETMENUSHOWDELAY ? 400
                                   : action == SPI_GETWHEELSCROLLLINES                                 ? 3
                                                                                                       : 4;
      return TRUE;
    case SPI_GETKEYBOARDCUES:
      if (param == nullptr) break;
      *static_cast<BOOL*>(param) = FALSE;
      return TRUE;
    default: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
