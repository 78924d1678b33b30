/*
 * Moves pixels inside a window or a device context and works out which part is left to be painted.
 * Both scrolling routines use region arithmetic: the source is shifted and cut to where drawing
 * may land, and what remains of the scrolled area is the uncovered part. The pixels travel through
 * a temporary bitmap under a clip. For windows, the pending update region and, on request, the
 * children follow, and only then is the uncovered part invalidated.
 */
#include "platform/user/scroll.h"

#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/rgn.h"
#include "platform/user/paint.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace {

using gk::gdi::Region;

// A missing rectangle stands for the whole limit; one that misses the limit gives an empty
// rectangle, which makes the later region steps come out empty.
RECT Cut(const RECT* r, const RECT& limit) {
  if (r == nullptr) return limit;
  RECT out;
  if (!IntersectRect(&out, r, &limit)) return RECT{0, 0, 0, 0};
  return out;
}

// Copies `source` of `from` (logical coordinates) aside, then draws it (dx, dy) further
// into `to`, whose clip decides which pixels change.
void MovePixels(HDC from, HDC to, const RECT& source, int dx, int dy) {
  const int w = source.right - source.left, h = source.bottom - source.top;
  if (w <= 0 || h <= 0) return;
  // The detour through a second bitmap keeps overlapping source and target areas from overwriting
  // each other.
  HBITMAP aside = gk::gdi::NewPixelSection(w, h, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  if (aside != nullptr && memory != nullptr) {
    HGDIOBJ old = SelectObject(memory, aside);
    BitBlt(memory, 0, 0, w, h, from, source.left, source.top, SRCCOPY);
    BitBlt(to, source.left + dx, source.top + dy, w, h, memory, 0, 0, SRCCOPY);
    // The bitmap must leave the context before it is deleted, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(memory, old);
  }
  if (memory != nullptr) DeleteDC(memory);
  if (aside != nullptr) DeleteObject(aside);
}

int Answer(const Region& uncovered, HRGN update, LPRECT updateRect) {
  if (update != nullptr) {
    HRGN copy = gk::gdi::NewRegion(uncovered);
    const int kind = CombineRgn(update, copy, nullptr, RGN_COPY);
    DeleteObject(copy);
    // On this failure `updateRect` is left untouched.
    if (kind == RGN_ERROR) return RGN_ERROR;
  }
  if (updateRect != nullptr) *updateRect = uncovered.Empty() ? RECT{0, 0, 0, 0} : uncovered.Box();
  return uncovered.Kind();
}

// The part of the window's update region inside the scroll rectangle moves along.
void MoveUpdate(HWND hwnd, const RECT& source, const RECT& clip, int dx, int dy) {
  HRGN current = CreateRectRgn(0, 0, 0, 0);
  Region update;
  // Values above NULLREGION mean a region with content; both the error and the empty answer leave
  // `update` empty.
  if (GetUpdateRgn(hwnd, current, FALSE) > NULLREGION) gk::gdi::GetRegion(current, &update);
  DeleteObject(current);
  Region inside = update.Intersect(source);
  if (inside.Empty()) return;
  HRGN from = gk::gdi::NewRegion(inside);
  // The old place is validated before the new one is invalidated. In the other order a strip at y
  // 50 to 60 moved to 45 to 55 would lose 50 to 55 again.
  RedrawWindow(hwnd, nullptr, from, RDW_VALIDATE | RDW_NOCHILDREN);
  DeleteObject(from);
  inside.Offset(dx, dy);
  HRGN to = gk::gdi::NewRegion(inside.Intersect(clip));
  RedrawWindow(hwnd, nullptr, to, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
  DeleteObject(to);
}

}  // namespace

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) return RGN_ERROR;
  const RECT source = Cut(scroll, client);
  const RECT limit = Cut(clip, client);
  const Region visible = gk::user::WindowVisibleRegion(hwnd, DCX_CLIPCHILDREN);
  // A pixel can move only if it is visible at its old place, and it counts only if it lands inside
  // the limit and visible at its new place.
  Region moved = Region(source).Combine(visible, Region::Op::kAnd);
  moved.Offset(dx, dy);
  moved = moved.Intersect(limit).Combine(visible, Region::Op::kAnd);
  // With a 100 x 100 client area, no children and dy = -10, `moved` covers y 0 to 90 and this
  // leaves 90 to 100. If nothing is visible, the whole scrolled area inside the limit counts as
  // uncovered.
  const Region uncovered = Region(source).Intersect(limit).Combine(moved, Region::Op::kDiff);
  if (!moved.Empty() && (dx != 0 || dy != 0)) {
    HDC from = gk::user::OpenWindowDC(hwnd, DCX_CLIPCHILDREN, nullptr);
    HDC to = gk::user::OpenWindowDC(hwnd, DCX_CLIPCHILDREN, &moved);
    if (from != nullptr && to != nullptr) MovePixels(from, to, source, dx, dy);
    if (from != nullptr) ReleaseDC(hwnd, from);
    if (to != nullptr) ReleaseDC(hwnd, to);
  }
  // Has to come before the uncovered part is invalidated below, or that fresh region would be
  // shifted as well.
  MoveUpdate(hwnd, source, limit, dx, dy);
  if (flags & SW_SCROLLCHILDREN) {
    // The handles are gathered first because SetWindowPos sends messages, whose handlers may
    // change the sibling chain.
    std::vector<HWND> children;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    for (HWND c : children) {
      RECT r;
      GetWindowRect(c, &r);
      // Window rectangles are in screen coordinates, while a child is positioned in its parent's
      // client coordinates; the RECT is converted as two points.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<LPPOINT>(&r), 2);
      RECT common;
      if (scroll != nullptr && !IntersectRect(&common, &r, &source)) continue;
      SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if ((flags & SW_INVALIDATE) && !uncovered.Empty()) {
    HRGN rgn = gk::gdi::NewRegion(uncovered);
    RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0));
    DeleteObject(rgn);
  }
  return Answer(uncovered, update, updateRect);
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  const UINT flags = SW_INVALIDATE | SW_ERASE | (scroll == nullptr ? SW_SCROLLCHILDREN : 0);
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != RGN_ERROR ? TRUE : FALSE;
}

BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect) {
  RECT box;
  if (GetClipBox(dc, &box) == RGN_ERROR) return FALSE;
  const RECT source = scroll ? *scroll : box;
  const RECT limit = Cut(clip, box);
  Region moved = Region(source).Intersect(box);
  moved.Offset(dx, dy);
  moved = moved.Intersect(limit);
  const Region uncovered = Region(source).Intersect(limit).Combine(moved, Region::Op::kDiff);
  if (!moved.Empty() && (dx != 0 || dy != 0)) {
    POINT origin{0, 0};
    // Clip regions are in device coordinates, so the logical region is shifted by where the
    // logical origin lands.
    LPtoDP(dc, &origin, 1);
    Region device = moved;
    device.Offset(origin.x, origin.y);
    const int saved = SaveDC(dc);
    HRGN rgn = gk::gdi::NewRegion(device);
    // RGN_AND narrows the caller's own clip instead of replacing it; RestoreDC brings it back
    // afterwards.
    ExtSelectClipRgn(dc, rgn, RGN_AND);
    DeleteObject(rgn);
    MovePixels(dc, dc, source, dx, dy);
    RestoreDC(dc, saved);
  }
  return Answer(uncovered, update, updateRect) != RGN_ERROR ? TRUE : FALSE;
}
