/*
 * Reads and changes the drawing state of a context: colours, modes, origins, current position and
 * the stack of saved states. The getters and setters hand a small lambda to WithState, which
 * resolves the handle, takes GdiMutex and passes in the state; setters give back the value they
 * replaced. SetOrigin and GetOrigin serve every POINT member through a pointer to member. SaveDC
 * and RestoreDC move whole DcState values, so a field added to that struct is saved and restored
 * without further code.
 */
#include "platform/gdi/dcstate.h"

#include <climits>

#include "platform/base/winerror.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"

using namespace gk::gdi;

namespace gk::gdi {

// Each tool is stored twice: the handle, and a shared pointer that keeps the object alive while it
// is selected. Fields not set here keep the initial values DcState gives them.
DcState DefaultDcState() {
  DcState s;
  s.penHandle = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  s.pen = LookupAs<Pen>(s.penHandle);
  s.brushHandle = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  s.brush = LookupAs<Brush>(s.brushHandle);
  s.fontHandle = DefaultFont();
  s.font = LookupObject(s.fontHandle);
  return s;
}

}  // namespace gk::gdi

namespace {

// Runs `change` on the state of `dc` under the lock; `failed` when dc is unknown.
template <class R, class F>
R WithState(HDC dc, R failed, F change) {
  // The shared pointer keeps the context alive while `change` runs, even if another thread deletes
  // the handle meanwhile. `change` must not call anything that takes GdiMutex, because a
  // std::mutex cannot be locked twice by one thread. The type of `failed` alone decides the return
  // type.
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failed;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  return change(context->state);
}

template <class T>
T Exchange(T& slot, T value) {
  T previous = slot;
  slot = value;
  return previous;
}

// Cannot be confused with a stored colour, since the setters below keep only the low 24 bits:
// 0x02123456 is stored as 0x123456.
const COLORREF kInvalidColour = 0xFFFFFFFF;  // CLR_INVALID

BOOL SetOrigin(HDC dc, POINT DcState::*member, int x, int y, bool relative, LPPOINT previous) {
  return WithState(dc, FALSE, [&](DcState& s) {
    POINT& p = s.*member;
    // Written before the change, so an offset call reports the origin as it was: moving (10, 10)
    // by (5, -3) answers (10, 10) and leaves (15, 7). Null means the caller does not want it.
    if (previous) *previous = p;
    if (relative) {
      // Added in 64 bits because signed overflow in LONG would be undefined.
      p.x = static_cast<LONG>(int64_t{p.x} + x);
      p.y = static_cast<LONG>(int64_t{p.y} + y);
    } else {
      p = POINT{x, y};
    }
    return TRUE;
  });
}

BOOL GetOrigin(HDC dc, POINT DcState::*member, LPPOINT out) {
  // Here null is a failure, unlike `previous` in SetOrigin, and no last error is set for it.
  if (!out) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) {
    *out = s.*member;
    return TRUE;
  });
}

// The mode setters call this before looking up the context, so a bad mode with a bad handle
// reports the parameter.
int FailParameter() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF c) {
  return WithState(dc, kInvalidColour, [&](DcState& s) { return Exchange(s.textColor, c & 0xFFFFFF); });
}
COLORREF GetTextColor(HDC dc) { return WithState(dc, kInvalidColour, [](DcState& s) { return s.textColor; }); }
COLORREF SetBkColor(HDC dc, COLORREF c) {
  return WithState(dc, kInvalidColour, [&](DcState& s) { return Exchange(s.bkColor, c & 0xFFFFFF); });
}
COLORREF GetBkColor(HDC dc) { return WithState(dc, kInvalidColour, [](DcState& s) { return s.bkColor; }); }
COLORREF SetDCPenColor(HDC dc, COLORREF c) {
  return WithState(dc, kInvalidColour, [&](DcState& s) { return Exchange(s.dcPenColor, c & 0xFFFFFF); });
}
COLORREF GetDCPenColor(HDC dc) { return WithState(dc, kInvalidColour, [](DcState& s) { return s.dcPenColor; }); }
COLORREF SetDCBrushColor(HDC dc, COLORREF c) {
  return WithState(dc, kInvalidColour, [&](DcState& s) { return Exchange(s.dcBrushColor, c & 0xFFFFFF); });
}
COLORREF GetDCBrushColor(HDC dc) {
  return WithState(dc, kInvalidColour, [](DcState& s) { return s.dcBrushColor; });
}

int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return FailParameter();
  return WithState(dc, 0, [&](DcState& s) { return Exchange(s.bkMode, mode); });
}
int GetBkMode(HDC dc) { return WithState(dc, 0, [](DcState& s) { return s.bkMode; }); }
int SetROP2(HDC dc, int mode) {
  // Relies on the R2 modes being consecutive numbers; 0 lies below them and stays free to mean
  // failure.
  if (mode < R2_BLACK || mode > R2_WHITE) return FailParameter();
  return WithState(dc, 0, [&](DcState& s) { return Exchange(s.rop2, mode); });
}
int GetROP2(HDC dc) { return WithState(dc, 0, [](DcState& s) { return s.rop2; }); }
int SetPolyFillMode(HDC dc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return FailParameter();
  return WithState(dc, 0, [&](DcState& s) { return Exchange(s.polyFillMode, mode); });
}
int GetPolyFillMode(HDC dc) { return WithState(dc, 0, [](DcState& s) { return s.polyFillMode; }); }
int SetArcDirection(HDC dc, int direction) {
  if (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE) return FailParameter();
  return WithState(dc, 0, [&](DcState& s) { return Exchange(s.arcDirection, direction); });
}
int GetArcDirection(HDC dc) { return WithState(dc, 0, [](DcState& s) { return s.arcDirection; }); }

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return SetOrigin(dc, &DcState::viewportOrg, x, y, false, previous);
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) { return GetOrigin(dc, &DcState::viewportOrg, origin); }
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
  return SetOrigin(dc, &DcState::viewportOrg, dx, dy, true, previous);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return SetOrigin(dc, &DcState::windowOrg, x, y, false, previous);
}
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin) { return GetOrigin(dc, &DcState::windowOrg, origin); }
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
  return SetOrigin(dc, &DcState::windowOrg, dx, dy, true, previous);
}
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return SetOrigin(dc, &DcState::brushOrg, x, y, false, previous);
}
BOOL GetBrushOrgEx(HDC dc, LPPOINT origin) { return GetOrigin(dc, &DcState::brushOrg, origin); }
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  // Only records the position; nothing is drawn.
  return SetOrigin(dc, &DcState::position, x, y, false, previous);
}
BOOL GetCurrentPositionEx(HDC dc, LPPOINT position) { return GetOrigin(dc, &DcState::position, position); }

BOOL LPtoDP(HDC dc, LPPOINT points, int count) {
  // Zero points with a null array are accepted, but the context must still exist.
  if (count < 0 || (count > 0 && !points)) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) {
    // One lock covers the whole array, so all points are converted with the same origins even if
    // another thread changes them.
    for (int i = 0; i < count; ++i) {
      // With window origin 100 and viewport origin 20, logical 130 becomes device 50. The
      // context's own origin on its surface is not added, so the result is relative to the
      // context.
      points[i].x = static_cast<LONG>(int64_t{points[i].x} - s.windowOrg.x + s.viewportOrg.x);
      points[i].y = static_cast<LONG>(int64_t{points[i].y} - s.windowOrg.y + s.viewportOrg.y);
    }
    return TRUE;
  });
}

BOOL DPtoLP(HDC dc, LPPOINT points, int count) {
  if (count < 0 || (count > 0 && !points)) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) {
    for (int i = 0; i < count; ++i) {
      // The exact inverse of LPtoDP: 50 + 100 - 20 gives 130 again.
      points[i].x = static_cast<LONG>(int64_t{points[i].x} + s.windowOrg.x - s.viewportOrg.x);
      points[i].y = static_cast<LONG>(int64_t{points[i].y} + s.windowOrg.y - s.viewportOrg.y);
    }
    return TRUE;
  });
}

int SaveDC(HDC dc) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  context->saved.push_back(context->state);
  // The new depth doubles as the level to hand to RestoreDC, counting from 1.
  return static_cast<int>(context->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DcState dropped;  // released outside the lock
  std::lock_guard<std::mutex> lock(GdiMutex());
  const int depth = static_cast<int>(context->saved.size());
  // Negative values count back from the newest level. At depth 3, -1 means level 3 and -3 means
  // level 1, while a positive 2 is level 2 itself.
  const int target = saved < 0 ? depth + saved + 1 : saved;
  if (saved == 0 || target < 1 || target > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dropped = std::move(context->state);
  // The saved state must be moved out before the resize below destroys its slot.
  context->state = std::move(context->saved[static_cast<size_t>(target - 1)]);
  // Drops the restored level together with those saved after it: restoring level 1 of 3 empties
  // the stack, so a level can be restored once only.
  context->saved.resize(static_cast<size_t>(target - 1));
  return TRUE;
}
