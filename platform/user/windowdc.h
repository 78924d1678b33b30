// Device contexts on windows: GetDC, GetDCEx, GetWindowDC and ReleaseDC (GetDC and
// ReleaseDC are declared with the other context calls in platform/gdi/dc.h).
//
// A window's context draws into its top-level window's surface (platform/user/surface.h)
// at the window's place, cut to the window's visible region: its client area (the
// whole window rectangle for GetWindowDC and DCX_WINDOW) inside the client areas of all
// its parents, without the siblings above it when it has WS_CLIPSIBLINGS (the same for
// each parent that has the style), and without its visible children when it has
// WS_CLIPCHILDREN. A hidden window's context draws nothing. Every GetDC makes a fresh
// context with the default attributes; ReleaseDC ends it and hands what it could have
// drawn to the presenter. GetDC(NULL) is the context of the screen stand-in.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"

constexpr DWORD DCX_WINDOW = 0x00000001;
constexpr DWORD DCX_CACHE = 0x00000002;
constexpr DWORD DCX_NORESETATTRS = 0x00000004;
constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
constexpr DWORD DCX_PARENTCLIP = 0x00000020;
constexpr DWORD DCX_EXCLUDERGN = 0x00000040;
constexpr DWORD DCX_INTERSECTRGN = 0x00000080;
constexpr DWORD DCX_EXCLUDEUPDATE = 0x00000100;
constexpr DWORD DCX_INTERSECTUPDATE = 0x00000200;

// DCX_CLIPCHILDREN and DCX_CLIPSIBLINGS add to what the window's styles ask for;
// DCX_PARENTCLIP draws over the window's children and siblings, cut only to its
// parents (the window's own styles are not used). DCX_INTERSECTRGN and DCX_EXCLUDERGN
// cut the region `clip`, given in screen coordinates (the form WM_NCPAINT hands it
// over; (HRGN)1 stands for no region); the caller keeps the region. DCX_INTERSECTUPDATE
// and DCX_EXCLUDEUPDATE cut the window's update region. DCX_CACHE and DCX_NORESETATTRS
// change nothing: every context is fresh.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND hwnd);

namespace gk::user {

// For the code of the window system: a context on a window with `flags` as for
// GetDCEx and, when given, a region in the context's own device coordinates (client
// or window) that it is cut to. BeginPaint, erasing and scrolling use it.
HDC OpenWindowDC(HWND hwnd, DWORD flags, const gk::gdi::Region* clip);
// The visible region of a window's client area (or whole window), in its own
// coordinates, as a context with `flags` would draw.
gk::gdi::Region WindowVisibleRegion(HWND hwnd, DWORD flags);

}  // namespace gk::user
