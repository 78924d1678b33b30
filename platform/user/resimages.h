// Pictures from resources and files: icons, cursors and bitmaps.
//
// Icons are PNG pictures (RT_ICON), cursors PNG pictures behind their hot spot
// (RT_CURSOR: two 16-bit words x, y, then the PNG), bitmaps packed DIBs (RT_BITMAP).
// Bitmaps come back as DIB sections in the layout they were stored with.
//
// With a null module the names IDI_*, IDC_* and OBM_* give the system's own pictures,
// which this layer draws itself: icons of 32 x 32 pixels, cursors of 32 x 32 pixels
// with their hot spots, and the 13 x 13 monochrome check mark. A null module with any
// other name looks in the program's resources.
//
// An icon asked for at another size than its picture is resampled to that size.
// LoadIcon loads at SM_CXICON x SM_CYICON (32 x 32), LoadCursor at the picture's own
// size; both share what they load (the same handle for the same resource and size,
// kept for the life of the process). LoadImage with LR_LOADFROMFILE reads BMP files for
// IMAGE_BITMAP and PNG files for all three kinds.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/icons.h"

// System icons.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_SHIELD MAKEINTRESOURCE(32518)
#define IDI_WARNING MAKEINTRESOURCE(32515)
#define IDI_ERROR MAKEINTRESOURCE(32513)
#define IDI_INFORMATION MAKEINTRESOURCE(32516)

// System cursors.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

// System bitmaps.

// LoadImage kinds and flags.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_LOADTRANSPARENT = 0x0020;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_VGACOLOR = 0x0080;
constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

// The system's icon size (SM_CXICON, SM_CYICON) and small icon size (SM_CXSMICON).
constexpr int kSystemIconSize = 32;
constexpr int kSystemSmallIconSize = 16;

HICON LoadIcon(HINSTANCE module, LPCSTR name);
inline HICON LoadIconA(HINSTANCE module, LPCSTR name) { return LoadIcon(module, name); }
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name);
inline HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) { return LoadCursor(module, name); }
HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);
inline HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) { return LoadBitmap(module, name); }

// Answers an HBITMAP, HICON or HCURSOR according to `type`; cx, cy 0 mean the picture's
// own size (the system size with LR_DEFAULTSIZE). LR_MONOCHROME, LR_LOADTRANSPARENT,
// LR_VGACOLOR and LR_LOADMAP3DCOLORS change nothing here.
HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  return LoadImage(module, name, type, cx, cy, flags);
}
