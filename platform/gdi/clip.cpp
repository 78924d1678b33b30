/*
 * Keeps the application's clip region of a context and answers questions about what drawing can
 * reach. The state is a pair: with hasClip set, an empty region shuts out all drawing, while
 * hasClip false means no limit from the application. Selecting, intersecting and excluding all end
 * in Combine; OffsetClipRgn moves the region in place. PtVisible and RectVisible test against the
 * clip of a Canvas instead of reading the context themselves.
 */
#include "platform/gdi/clip.h"

#include <climits>

#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/rgn.h"
#include "platform/gdi/windowdc.h"

using namespace gk::gdi;

namespace {

// The whole device of a context without a clip region, in device coordinates.
Region WholeDevice(const DeviceContext& c) {
  // The surface starts at (0, 0) in bitmap coordinates, so subtracting the origin gives device
  // coordinates. With origin (10, 20), a 100 x 50 surface becomes (-10, -20) to (90, 30).
  const DibLayout& l = c.surface->layout;
  Region all(RECT{0, 0, l.width, l.height});
  all.Offset(-c.origin.x, -c.origin.y);
  return all;
}

int KindOfEffective(const DeviceContext& c) { return c.surface ? EffectiveClip(c).Kind() : RGN_ERROR; }

Region::Op OpOf(int mode) {
  switch (mode) {
    case RGN_AND: return Region::Op::kAnd;
    case RGN_OR: return Region::Op::kOr;
    case RGN_XOR: return Region::Op::kXor;
    // Stands for RGN_DIFF: ExtSelectClipRgn limits the range of modes, and Combine handles
    // RGN_COPY before it gets here.
    default: return Region::Op::kDiff;
  }
}

// A null `region` removes the clip whatever the mode. The answer describes the effective clip,
// which can be smaller than the region just stored.
int Combine(HDC dc, const Region* region, int mode) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  // Declared before the lock so that it is destroyed after the unlock; the old region's memory is
  // then freed without holding up other threads.
  Region dropped;
  std::lock_guard<std::mutex> lock(GdiMutex());
  if (!context->surface) return RGN_ERROR;
  DcState& s = context->state;
  if (region == nullptr) {
    dropped = std::move(s.clip);
    s.clip = Region();
    s.hasClip = false;
  } else if (mode == RGN_COPY) {
    s.clip = *region;
    s.hasClip = true;
  } else {
    // Without a clip region the starting point must be the whole device; excluding a rectangle
    // from an empty region would leave nothing to draw on.
    const Region current = s.hasClip ? s.clip : WholeDevice(*context);
    s.clip = current.Combine(*region, OpOf(mode));
    s.hasClip = true;
  }
  return KindOfEffective(*context);
}

RECT DeviceRect(HDC dc, int left, int top, int right, int bottom, bool* ok) {
  // LPtoDP takes GdiMutex itself, so this has to run before Combine locks it. On failure the
  // rectangle is meaningless and callers must test `ok` first.
  POINT p[2] = {{left, top}, {right, bottom}};
  *ok = LPtoDP(dc, p, 2) != FALSE;
  RECT r{p[0].x, p[0].y, p[1].x, p[1].y};
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

int SelectClipRgn(HDC dc, HRGN rgn) { return ExtSelectClipRgn(dc, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
  if (mode < RGN_AND || mode > RGN_COPY || (rgn == nullptr && mode != RGN_COPY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  if (rgn == nullptr) return Combine(dc, nullptr, RGN_COPY);
  Region region;
  if (!GetRegion(rgn, &region)) return RGN_ERROR;
  return Combine(dc, &region, mode);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  bool ok = false;
  const Region r(DeviceRect(dc, left, top, right, bottom, &ok));
  return ok ? Combine(dc, &r, RGN_AND) : RGN_ERROR;
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  bool ok = false;
  const Region r(DeviceRect(dc, left, top, right, bottom, &ok));
  return ok ? Combine(dc, &r, RGN_DIFF) : RGN_ERROR;
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  // The offsets are device units. Without a clip region nothing moves, but the kind is still
  // answered.
  if (context->state.hasClip) context->state.clip.Offset(dx, dy);
  return KindOfEffective(*context);
}

int GetClipBox(HDC dc, LPRECT box) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context || !box) {
    SetLastError(context ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  if (!context->surface) return RGN_ERROR;
  const Region clip = EffectiveClip(*context);
  if (clip.Empty()) {
    *box = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  const RECT b = clip.Box();
  const DcState& s = context->state;
  // Undoes the shift from logical to bitmap coordinates. With window origin 0, viewport origin 10
  // and context origin 5, dx is -15, so a box edge at bitmap column 20 is reported as 5.
  const int64_t dx = int64_t{s.windowOrg.x} - s.viewportOrg.x - context->origin.x;
  const int64_t dy = int64_t{s.windowOrg.y} - s.viewportOrg.y - context->origin.y;
  *box = RECT{static_cast<LONG>(b.left + dx), static_cast<LONG>(b.top + dy), static_cast<LONG>(b.right + dx),
              static_cast<LONG>(b.bottom + dy)};
  return clip.Kind();
}

int GetClipRgn(HDC dc, HRGN rgn) {
  auto context = LookupAs<DeviceContext>(dc);
  auto target = LookupAs<RegionObject>(rgn);
  if (!context || !target) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  // Leaves the caller's region as it was.
  if (!context->state.hasClip) return 0;
  target->region = context->state.clip;
  return 1;
}

BOOL PtVisible(HDC dc, int x, int y) {
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return FALSE;
  const int64_t bx = canvas.X(x), by = canvas.Y(y);
  // A point beyond the int range must be refused before the casts, which could otherwise wrap it
  // onto a visible pixel.
  if (bx < INT_MIN || bx > INT_MAX || by < INT_MIN || by > INT_MAX) return FALSE;
  return canvas.clip.Contains(static_cast<int>(bx), static_cast<int>(by)) ? TRUE : FALSE;
}

BOOL RectVisible(HDC dc, const RECT* rect) {
  Canvas canvas;
  if (!rect || !CanvasOf(dc, &canvas)) return FALSE;
  RECT r = ToBitmapRect(canvas, *rect);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return canvas.clip.Intersects(r) ? TRUE : FALSE;
}
