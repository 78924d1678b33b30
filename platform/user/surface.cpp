/*
 * Holds, for the top-level windows, a bitmap of pixels and the region drawn but not yet reported,
 * in one table guarded by one mutex. SurfaceBitmap makes the bitmap or refits it to the window's
 * rectangle, AddDirty gathers drawn areas, and FlushDirty takes the gathered region out and passes
 * it on to the presenter. SurfaceFollowsWindow ties a surface to its window's life. The window's
 * size is looked up before the table's mutex is taken, and the presenter is called after it is
 * released.
 */
#include "platform/user/surface.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

// The largest side of a surface; a larger window is drawn only up to it.
constexpr int kMaxSurfaceSide = 16384;

struct WindowSurface {
  HBITMAP bitmap = nullptr;
  // The size the window asked for, which can be 0 on a side where the bitmap itself is 1 pixel;
  // loops over pixels go by these fields.
  int width = 0;
  int height = 0;
  gk::gdi::Region dirty;
};

// Taken after TableMutex() when both are held, never before it.
struct SurfaceTable {
  std::mutex mutex;
  std::map<HWND, WindowSurface> byWindow;
  SurfacePresenter* presenter = nullptr;
};

SurfaceTable& Table() {
  static SurfaceTable* table = new SurfaceTable;  // lives until the process ends
  return *table;
}

// The size a top-level window's surface should have; false for no live top-level window.
bool WantedSize(HWND hwnd, int* width, int* height) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return false;
  std::lock_guard<std::mutex> lock(TableMutex());
  if (w->parent != nullptr || w->messageOnly) return false;
  *width = std::clamp<int>(w->rect.right - w->rect.left, 0, kMaxSurfaceSide);
  *height = std::clamp<int>(w->rect.bottom - w->rect.top, 0, kMaxSurfaceSide);
  return true;
}

// Makes or resizes the surface (under the table lock); answers whether it changed size.
bool Fit(WindowSurface& s, int width, int height) {
  // False also stands for a failure further down. The old bitmap and size then stay in place, so
  // the next call sees the mismatch and tries again.
  if (s.bitmap != nullptr && s.width == width && s.height == height) return false;
  const int w = std::max(width, 1), h = std::max(height, 1);
  HBITMAP bitmap = gk::gdi::NewPixelSection(w, h, nullptr);
  if (bitmap == nullptr) return false;
  gk::gdi::Surface fresh = gk::gdi::GetBitmapSurface(bitmap);
  if (!fresh) {
    DeleteObject(bitmap);
    return false;
  }
  // White first, because the copy below fills only the part both sizes share. Going from 300 x 200
  // to 400 x 150 copies 300 columns of 150 rows and leaves the 100 new columns white.
  for (int y = 0; y < h; ++y) std::memset(fresh.Row(y), 0xFF, static_cast<size_t>(w) * 4);
  if (s.bitmap != nullptr) {
    gk::gdi::Surface old = gk::gdi::GetBitmapSurface(s.bitmap);
    const int rows = std::min(height, s.height), cols = std::min(width, s.width);
    for (int y = 0; old && y < rows; ++y) std::memcpy(fresh.Row(y), old.Row(y), static_cast<size_t>(cols) * 4);
    DeleteObject(s.bitmap);
  }
  s.bitmap = bitmap;
  s.width = width;
  s.height = height;
  return true;
}

// Copies the pointer under the lock and calls through it afterwards. The mutex is not recursive,
// so a presenter that reads the surface from its callback would deadlock if the lock were still
// held.
void Present(HWND hwnd, const gk::gdi::Region& area) {
  SurfacePresenter* presenter;
  {
    std::lock_guard<std::mutex> lock(Table().mutex);
    presenter = Table().presenter;
  }
  if (presenter == nullptr || area.Empty()) return;
  presenter->OnSurfaceChanged(hwnd, area.Rects());
}

}  // namespace

void SetSurfacePresenter(SurfacePresenter* presenter) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  Table().presenter = presenter;
}

// The table keeps ownership of the bitmap: a later resize or the window's end deletes it. A new or
// resized surface is reported whole, since every pixel may have moved into a new bitmap.
HBITMAP SurfaceBitmap(HWND hwnd) {
  int width, height;
  if (!WantedSize(hwnd, &width, &height)) return nullptr;
  bool resized;
  HBITMAP bitmap;
  {
    std::lock_guard<std::mutex> lock(Table().mutex);
    // This adds an entry even when Fit then fails, so an entry with a null bitmap is possible and
    // the readers below test for it.
    WindowSurface& s = Table().byWindow[hwnd];
    resized = Fit(s, width, height);
    bitmap = s.bitmap;
  }
  if (resized) Present(hwnd, gk::gdi::Region(RECT{0, 0, width, height}));
  return bitmap;
}

gk::gdi::Surface GetWindowSurface(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  auto it = Table().byWindow.find(hwnd);
  if (it == Table().byWindow.end() || it->second.bitmap == nullptr) return {};
  return gk::gdi::GetBitmapSurface(it->second.bitmap);
}

// Copies while holding the lock, so a resize on another thread cannot delete the bitmap halfway.
// The mask clears the top byte of each pixel; width and height may be null.
bool CopyWindowSurface(HWND hwnd, std::vector<DWORD>* pixels, int* width, int* height) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  auto it = Table().byWindow.find(hwnd);
  if (it == Table().byWindow.end() || it->second.bitmap == nullptr || pixels == nullptr) return false;
  const WindowSurface& s = it->second;
  gk::gdi::Surface surface = gk::gdi::GetBitmapSurface(s.bitmap);
  if (!surface) return false;
  pixels->assign(static_cast<size_t>(s.width) * s.height, 0);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) (*pixels)[static_cast<size_t>(y) * s.width + x] = surface.Pixel32(x, y) & 0xFFFFFF;
  }
  if (width) *width = s.width;
  if (height) *height = s.height;
  return true;
}

void AddDirty(HWND hwnd, const gk::gdi::Region& area) {
  if (area.Empty()) return;
  std::lock_guard<std::mutex> lock(Table().mutex);
  auto it = Table().byWindow.find(hwnd);
  if (it == Table().byWindow.end()) return;
  WindowSurface& s = it->second;
  // Clipped to the surface, so a rectangle from x 90 to 120 on a surface 100 wide is kept as 90 to
  // 100.
  s.dirty = s.dirty.Combine(area.Intersect(RECT{0, 0, s.width, s.height}), gk::gdi::Region::Op::kOr);
}

void FlushDirty(HWND hwnd) {
  gk::gdi::Region area;
  {
    std::lock_guard<std::mutex> lock(Table().mutex);
    auto it = Table().byWindow.find(hwnd);
    if (it == Table().byWindow.end()) return;
    // The swap leaves an empty region behind, so each drawn area is handed over once and a second
    // flush with nothing drawn between presents nothing.
    std::swap(area, it->second.dirty);
  }
  Present(hwnd, area);
}

void SurfaceFollowsWindow(HWND hwnd, bool destroyed) {
  int width = 0, height = 0;
  // A live window that no longer qualifies as top-level loses its surface just as a destroyed one
  // does.
  if (destroyed || !WantedSize(hwnd, &width, &height)) {
    HBITMAP gone = nullptr;
    {
      std::lock_guard<std::mutex> lock(Table().mutex);
      auto it = Table().byWindow.find(hwnd);
      if (it == Table().byWindow.end()) return;
      gone = it->second.bitmap;
      // Erased before the bitmap is deleted, so no other thread can find the handle in the table
      // once it is gone.
      Table().byWindow.erase(it);
    }
    if (gone != nullptr) DeleteObject(gone);
    return;
  }
  SurfaceBitmap(hwnd);
}

}  // namespace gk::user
