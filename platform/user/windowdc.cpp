/*
 * Works out which part of a window may be drawn, makes a context on the root window's surface cut
 * to that part, and remembers the pair until release. OpenWindowDC does the work for the public
 * calls: it takes the placement under TableMutex(), narrows the region by the update region and
 * the caller's clip, then makes the context with that lock released. ReleaseDC takes the record
 * back out, deletes the context and passes the recorded region to AddDirty and FlushDirty. Regions
 * are held in surface coordinates throughout and shifted at the edges, so each step must know
 * which origin its input uses.
 */
#include "platform/user/windowdc.h"

#include <map>
#include <mutex>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/rgn.h"
#include "platform/gdi/windowdc.h"
#include "platform/user/surface.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

using gk::gdi::Region;

// What ReleaseDC needs after the context is gone: whose surface was drawn on, and the largest area
// the drawing can have touched.
struct OpenDC {
  HWND root = nullptr;
  Region visible;  // surface coordinates
};

struct DCTable {
  std::mutex mutex;  // a leaf lock
  std::map<HDC, OpenDC> open;
};

DCTable& DCs() {
  static DCTable* table = new DCTable;  // lives until the process ends
  return *table;
}

RECT Moved(RECT r, POINT by) {
  OffsetRect(&r, by.x, by.y);
  return r;
}

struct Placement {
  HWND root = nullptr;
  POINT origin{};        // where the context's (0, 0) lies in the surface
  POINT clientOrigin{};  // where the client area's (0, 0) lies in the surface
  Region visible;        // surface coordinates
};

// TableMutex() held.
Placement PlaceLocked(const std::shared_ptr<WindowRecord>& w, DWORD flags) {
  Placement p;
  auto root = RootRecord(w);
  p.root = root->hwnd;
  const POINT rootScreen{root->rect.left, root->rect.top};
  auto toSurface = [&](POINT screen) { return POINT{screen.x - rootScreen.x, screen.y - rootScreen.y}; };
  // Rectangles in a record are relative to the parent's client area. With the root at screen (100,
  // 50) and the parent's client origin at screen (104, 70), parentOrigin is (4, 20), so a child at
  // (10, 10) starts at (14, 30) in the surface.
  const POINT parentOrigin = toSurface(ParentOriginOnScreen(*w));
  const RECT own = Moved((flags & DCX_WINDOW) ? w->rect : w->client, parentOrigin);
  p.origin = POINT{own.left, own.top};
  p.clientOrigin = POINT{w->client.left + parentOrigin.x, w->client.top + parentOrigin.y};
  // Both origins are filled in already, so a hidden window still gets a usable context, just one
  // with an empty region.
  if (!VisibleLocked(*w) || w->messageOnly) return p;
  Region visible = Region(own).Intersect(RECT{0, 0, root->rect.right - root->rect.left, root->rect.bottom - root->rect.top});
  const bool parentClip = (flags & DCX_PARENTCLIP) != 0;
  std::shared_ptr<WindowRecord> current = w;
  bool first = true;
  // Climbs to the root, cutting by one parent's client area per step. The DCX flags count for the
  // window itself; further up, an ancestor's own WS_CLIPSIBLINGS decides.
  while (current->parent != nullptr && !visible.Empty()) {
    auto parent = FindWindowRecordLocked(current->parent);
    if (!parent) break;
    const POINT siblingOrigin = toSurface(ParentOriginOnScreen(*current));
    visible = visible.Intersect(Moved(parent->client, toSurface(ParentOriginOnScreen(*parent))));
    const bool clipSiblings =
        first ? !parentClip && ((w->style & WS_CLIPSIBLINGS) || (flags & DCX_CLIPSIBLINGS))
              : (current->style & WS_CLIPSIBLINGS) != 0;
    if (clipSiblings) {
      for (const auto& sibling : parent->children) {
        // Children are listed topmost first, so those before the current window lie above it and
        // the rest cannot cover it.
        if (sibling == current) break;
        if (sibling->style & WS_VISIBLE) {
          visible = visible.Combine(Region(Moved(sibling->rect, siblingOrigin)), Region::Op::kDiff);
        }
      }
    }
    current = parent;
    first = false;
  }
  if (!parentClip && ((w->style & WS_CLIPCHILDREN) || (flags & DCX_CLIPCHILDREN))) {
    for (const auto& child : w->children) {
      if (child->style & WS_VISIBLE) {
        visible = visible.Combine(Region(Moved(child->rect, p.clientOrigin)), Region::Op::kDiff);
      }
    }
  }
  p.visible = std::move(visible);
  return p;
}

}  // namespace

Region WindowVisibleRegion(HWND hwnd, DWORD flags) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return {};
  std::lock_guard<std::mutex> lock(TableMutex());
  Placement p = PlaceLocked(w, flags);
  p.visible.Offset(-p.origin.x, -p.origin.y);
  return p.visible;
}

HDC OpenWindowDC(HWND hwnd, DWORD flags, const Region* clip) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  Placement p;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (w->messageOnly) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    p = PlaceLocked(w, flags);
    if (flags & (DCX_INTERSECTUPDATE | DCX_EXCLUDEUPDATE)) {
      // Works on a copy, because the record's update region stays in client coordinates; hence
      // clientOrigin is added here even for a DCX_WINDOW context.
      Region update = w->update;
      update.Offset(p.clientOrigin.x, p.clientOrigin.y);
      p.visible = p.visible.Combine(update, (flags & DCX_INTERSECTUPDATE) ? Region::Op::kAnd : Region::Op::kDiff);
    }
  }
  // The caller's clip is in the context's own coordinates, so it moves by p.origin, which differs
  // from clientOrigin for a whole-window context.
  if (clip != nullptr) {
    Region own = *clip;
    own.Offset(p.origin.x, p.origin.y);
    p.visible = p.visible.Combine(own, Region::Op::kAnd);
  }
  HBITMAP surface = SurfaceBitmap(p.root);
  if (surface == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HDC dc = gk::gdi::CreateSurfaceDC(surface);
  if (dc == nullptr) return nullptr;
  // The clip must be set before the region is moved into the table on the way out.
  gk::gdi::SetDCSystemClip(dc, &p.visible, p.origin);
  std::lock_guard<std::mutex> lock(DCs().mutex);
  DCs().open[dc] = OpenDC{p.root, std::move(p.visible)};
  return dc;
}

}  // namespace gk::user

using gk::gdi::Region;

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (hwnd == nullptr) return gk::gdi::GetScreenDC();
  if (!(flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)) || clip == reinterpret_cast<HRGN>(1)) {
    return gk::user::OpenWindowDC(hwnd, flags & ~(DCX_INTERSECTRGN | DCX_EXCLUDERGN), nullptr);
  }
  Region screen;
  if (!gk::gdi::GetRegion(clip, &screen)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // From screen coordinates to the context's own.
  RECT place;
  if ((flags & DCX_WINDOW) ? !GetWindowRect(hwnd, &place) : !GetClientRect(hwnd, &place)) return nullptr;
  POINT origin{place.left, place.top};
  if (!(flags & DCX_WINDOW)) ClientToScreen(hwnd, &origin);
  screen.Offset(-origin.x, -origin.y);
  // A rectangle far larger than a real window stands for "everything", so that DCX_EXCLUDERGN has
  // something to subtract from.
  Region own = Region(RECT{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28});
  if (flags & DCX_INTERSECTRGN) own = own.Combine(screen, Region::Op::kAnd);
  if (flags & DCX_EXCLUDERGN) own = own.Combine(screen, Region::Op::kDiff);
  return gk::user::OpenWindowDC(hwnd, flags, &own);
}

HDC GetDC(HWND hwnd) {
  if (hwnd == nullptr) return gk::gdi::GetScreenDC();
  return gk::user::OpenWindowDC(hwnd, 0, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (hwnd == nullptr) return gk::gdi::GetScreenDC();
  return gk::user::OpenWindowDC(hwnd, DCX_WINDOW, nullptr);
}

int ReleaseDC(HWND /*hwnd*/, HDC dc) {
  gk::user::OpenDC open;
  {
    auto& table = gk::user::DCs();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.open.find(dc);
    // A context that is not in the table was not opened on a window, so it is handed to the
    // screen's release.
    if (it == table.open.end()) return gk::gdi::ReleaseScreenDC(dc);
    open = std::move(it->second);
    table.open.erase(it);
  }
  // The record is already out of the table and its mutex released, so the dirty calls run without
  // that lock.
  DeleteDC(dc);
  gk::user::AddDirty(open.root, open.visible);
  gk::user::FlushDirty(open.root);
  return 1;
}
