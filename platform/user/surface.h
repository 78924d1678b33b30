// The surfaces of the top-level windows, and the interface of the presenter that shows
// them.
//
// Every visible top-level window owns one 32-bit surface the size of its window
// rectangle (made when the window is shown, resized with it keeping the pixels at its
// top-left corner, and freed when the window goes). Surface coordinates are the
// window's own: (0, 0) is the top-left corner of its window rectangle. Every drawing
// into the window or any of its children lands there; the parts drawn are gathered as
// dirty rectangles, merged, and handed to the presenter when a paint (EndPaint) or a
// drawing through GetDC (ReleaseDC) ends, when the surface is resized, and when pixels
// are scrolled.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

namespace gk::user {

// Installed by the presenter. Called on the thread that drew, outside every lock of
// the window system; the rectangles are in surface coordinates, sorted from the top,
// and do not overlap.
class SurfacePresenter {
 public:
  virtual ~SurfacePresenter() = default;
  virtual void OnSurfaceChanged(HWND topLevel, const std::vector<RECT>& rects) = 0;
};

// Null removes it. Safe from any thread.
void SetSurfacePresenter(SurfacePresenter* presenter);

// The pixels of a top-level window's surface (a null surface for a window without
// one). They stay valid until the window is resized or destroyed.
gk::gdi::Surface GetWindowSurface(HWND topLevel);
// A copy of them as 0x00RRGGBB words, row after row; false without a surface.
bool CopyWindowSurface(HWND topLevel, std::vector<DWORD>* pixels, int* width, int* height);

// For the code of the window system.
// The surface bitmap of a top-level window, made (or resized to its window) when needed.
HBITMAP SurfaceBitmap(HWND topLevel);
// Notes pixels of a top-level window's surface as drawn.
void AddDirty(HWND topLevel, const gk::gdi::Region& surfaceArea);
// Hands what was drawn since the last time to the presenter.
void FlushDirty(HWND topLevel);
// Follows a top-level window's size (keeping the pixels) and frees its surface when it
// goes; called by the paint code's window observer.
void SurfaceFollowsWindow(HWND topLevel, bool destroyed);

}  // namespace gk::user
