/*
 * Puts Region pixel sets behind HRGN handles: creation calls build a Region and register it
 * through NewRegion, and the other calls turn handles back into objects with Find before touching
 * pixels. The shared_ptr from Find keeps an object alive while a call works on it, and the pixels
 * of registered objects are read or replaced under GdiMutex(). Painting calls take a copy through
 * Placed, moved into bitmap coordinates, and paint it after the lock is released.
 */
#include "platform/gdi/rgn.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/winerror.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/shapes.h"

using namespace gk::gdi;

namespace {

HRGN Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

std::shared_ptr<RegionObject> Find(HRGN rgn) {
  auto found = LookupAs<RegionObject>(rgn);
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

// The context's canvas and the region in its bitmap coordinates.
bool Placed(HDC dc, HRGN rgn, Canvas* canvas, Region* out) {
  if (!CanvasOf(dc, canvas) || !GetRegion(rgn, out)) return false;
  // The region is shifted, not scaled: the place where logical (0, 0) lands in the bitmap is the
  // whole difference between the two coordinate systems.
  out->Offset(static_cast<int>(canvas->X(0)), static_cast<int>(canvas->Y(0)));
  return true;
}

// With `selected` the context's own brush is used and brushHandle is ignored; otherwise the handle
// must name a brush, or nothing is painted.
BOOL PaintWith(HDC dc, HRGN rgn, HBRUSH brushHandle, bool selected, BYTE code) {
  Canvas canvas;
  Region region;
  if (!Placed(dc, rgn, &canvas, &region)) return FALSE;
  std::shared_ptr<Brush> brush = selected ? canvas.state.brush : LookupAs<Brush>(brushHandle);
  if (!selected && !brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  PaintRegion(canvas, region, BrushPaint(canvas, brush.get()), code);
  return TRUE;
}

}  // namespace

namespace gk::gdi {

bool GetRegion(HRGN rgn, Region* out) {
  auto found = Find(rgn);
  if (!found) return false;
  // The copy is made under the lock, so the caller can work on it afterwards while other threads
  // change the object.
  std::lock_guard<std::mutex> lock(GdiMutex());
  *out = found->region;
  return true;
}

HRGN NewRegion(Region region) {
  auto object = std::make_shared<RegionObject>();
  // No lock is needed here: other threads cannot reach the object until it is registered.
  object->region = std::move(region);
  return static_cast<HRGN>(RegisterObject(object));
}

}  // namespace gk::gdi

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Swapped edges are put in order, as the system does.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return NewRegion(Region(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  if (!r) return Fail(ERROR_INVALID_PARAMETER);
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Only the rows of the curved corners count, so the smaller of corner height and box height is
  // tested: a box 5,000,000 rows tall with corners 20 high passes. The height is taken in 64 bits
  // because edges near both ends of int would overflow the subtraction.
  if (std::min<int64_t>(std::abs(int64_t{cornerHeight}), int64_t{bottom} - top) > kMaxShapeRegionRows)
    return Fail(ERROR_INVALID_PARAMETER);
  return NewRegion(Region::RoundRect(RECT{left, top, right, bottom}, std::abs(cornerWidth), std::abs(cornerHeight)));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (int64_t{bottom} - top > kMaxShapeRegionRows) return Fail(ERROR_INVALID_PARAMETER);
  return NewRegion(Region::Ellipse(RECT{left, top, right, bottom}));
}

HRGN CreateEllipticRgnIndirect(const RECT* r) {
  if (!r) return Fail(ERROR_INVALID_PARAMETER);
  return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  // A null array is refused even with a count of 0. Counts of 0 to 2 pass and end as an empty
  // region, since PolygonPixels needs three points.
  if (!points || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING)) return Fail(ERROR_INVALID_PARAMETER);
  int64_t top = 0, bottom = 0;
  for (int i = 0; i < count; ++i) {
    // The first point seeds both ends, so that 0 does not count as a row: points between y = 500
    // and y = 700 measure 200 rows, not 700.
    top = i == 0 ? points[i].y : std::min<int64_t>(top, points[i].y);
    bottom = i == 0 ? points[i].y : std::max<int64_t>(bottom, points[i].y);
  }
  if (bottom - top > kMaxShapeRegionRows) return Fail(ERROR_INVALID_PARAMETER);
  return NewRegion(PolygonPixels(points, count, 0, 0, fillMode == WINDING));
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  auto found = Find(rgn);
  if (!found) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  std::lock_guard<std::mutex> lock(GdiMutex());
  // The pixels are replaced inside the same object, so the handle stays valid for its holders.
  found->region = Region(RECT{left, top, right, bottom});
  return TRUE;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  auto to = Find(dest);
  auto first = Find(a);
  // For RGN_COPY the handle b is not looked up, so it may be null or stale without failing the
  // call.
  auto second = mode == RGN_COPY ? first : Find(b);
  if (!to || !first || !second) return RGN_ERROR;
  static const Region::Op kOps[] = {Region::Op::kAnd, Region::Op::kOr, Region::Op::kXor, Region::Op::kDiff};
  std::lock_guard<std::mutex> lock(GdiMutex());
  // The result is finished before dest is written, because dest may be the same object as a or b.
  // The range check above keeps mode - 1 inside kOps: RGN_DIFF is 4 and picks kOps[3].
  Region result = mode == RGN_COPY ? first->region : first->region.Combine(second->region, kOps[mode - 1]);
  to->region = std::move(result);
  return to->region.Kind();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto found = Find(rgn);
  if (!found) return RGN_ERROR;
  std::lock_guard<std::mutex> lock(GdiMutex());
  found->region.Offset(dx, dy);
  // The kind is read after the move, as a region cut at the ends of the int range may have changed
  // its kind.
  return found->region.Kind();
}

int GetRgnBox(HRGN rgn, LPRECT box) {
  auto found = Find(rgn);
  if (!found || !box) return RGN_ERROR;
  std::lock_guard<std::mutex> lock(GdiMutex());
  *box = found->region.Box();
  return found->region.Kind();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto found = Find(rgn);
  if (!found) return FALSE;
  std::lock_guard<std::mutex> lock(GdiMutex());
  return found->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  auto found = Find(rgn);
  if (!found || !rect) return FALSE;
  RECT r = *rect;  // the system orders swapped edges here too
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  std::lock_guard<std::mutex> lock(GdiMutex());
  return found->region.Intersects(r) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto first = Find(a);
  auto second = Find(b);
  if (!first || !second) return FALSE;
  std::lock_guard<std::mutex> lock(GdiMutex());
  // One mutex guards both objects, so passing the same handle twice does not lock twice.
  return first->region == second->region ? TRUE : FALSE;
}

// 0xF0 is PATCOPY: the brush replaces the pixels whatever the context's rop2 says, whereas
// PaintRgn obeys rop2.
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush) { return PaintWith(dc, rgn, brush, false, 0xF0); }

BOOL PaintRgn(HDC dc, HRGN rgn) {
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return FALSE;
  return PaintWith(dc, rgn, nullptr, true, Rop2Code(canvas.state.rop2));
}

BOOL InvertRgn(HDC dc, HRGN rgn) {
  Canvas canvas;
  Region region;
  if (!Placed(dc, rgn, &canvas, &region)) return FALSE;
  // This operation reads the destination alone, so the colour handed over has no effect.
  PaintRegion(canvas, region, SolidPaint(0), 0x55);  // DSTINVERT
  return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brushHandle, int width, int height) {
  Canvas canvas;
  Region region;
  if (!Placed(dc, rgn, &canvas, &region)) return FALSE;
  auto brush = LookupAs<Brush>(brushHandle);
  if (!brush || width < 0 || height < 0) {
    SetLastError(brush ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // What stays of the region moved by up to width across and height down and up is its
  // inside; the rest is the frame.
  Region inside = region;
  // Each distance up to width is tested, not just the largest, so that narrow gaps count: beside a
  // one-pixel hole at x = 5, the pixel x = 4 looks at 1 and 7 for k = 3 but hits the hole for k =
  // 1. The original region is moved each time; moving `inside` would add the steps up. A row [0,
  // 10) with width 2 keeps [2, 8).
  for (int k = 1; k <= width && !inside.Empty(); ++k) {
    Region left = region, right = region;
    left.Offset(-k, 0);
    right.Offset(k, 0);
    inside = inside.Combine(left, Region::Op::kAnd).Combine(right, Region::Op::kAnd);
  }
  for (int k = 1; k <= height && !inside.Empty(); ++k) {
    Region up = region, down = region;
    up.Offset(0, -k);
    down.Offset(0, k);
    inside = inside.Combine(up, Region::Op::kAnd).Combine(down, Region::Op::kAnd);
  }
  // With width and height both 0, inside equals the region and the frame is empty, so nothing is
  // painted.
  PaintRegion(canvas, region.Combine(inside, Region::Op::kDiff), BrushPaint(canvas, brush.get()), 0xF0);
  return TRUE;
}
