// Device contexts: memory contexts drawing into a selected bitmap, the screen
// stand-in, device capabilities and the palette calls of a device without palettes.
//
// The screen is a 32-bit true-colour device of kScreenWidth x kScreenHeight pixels at
// 96 dots per inch. GetDC(NULL) gives a context drawing into one shared screen-sized
// surface that nobody shows; the contexts of windows are made by the window system
// (platform/user/windowdc.h), which also defines GetDC and ReleaseDC.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

namespace gk::gdi {
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kScreenDpi = 96;
}  // namespace gk::gdi

// A memory context compatible with `dc` (or the screen when null), with the 1 x 1
// monochrome stock bitmap selected.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

namespace gk::gdi {
// GetDC(NULL) and its ReleaseDC (also for the surface contexts of windowdc.h).
HDC GetScreenDC();
int ReleaseScreenDC(HDC dc);
}  // namespace gk::gdi
int GetDeviceCaps(HDC dc, int index);

int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Palettes are remembered and selected, but a true-colour device never maps through them.
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
