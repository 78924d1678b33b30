// Visual styles: the themed drawing of the standard controls' parts.
//
// With the flat look (platform/gdi/look.h, the default) OpenThemeData answers a theme
// for the classes "BUTTON", "EDIT", "COMBOBOX", "SCROLLBAR", "SPIN", "TRACKBAR",
// "PROGRESS", "TAB", "TOOLTIP", "MENU" and "WINDOW" (a class list "A;B" takes the first
// class it knows; names compare without regard to case), and DrawThemeBackground draws
// their parts (platform/theme/parts.h) in that look: one accent colour, 1-pixel
// borders, small rounded corners, visible focus. With the classic look OpenThemeData
// answers null, IsThemeActive and IsAppThemed FALSE, and callers draw the classic
// way. A theme handle stays valid until the process ends (CloseThemeData frees
// nothing), so a caller may keep one across a change of look.
//
// The calls answer S_OK, E_HANDLE for a null or unknown theme, E_INVALIDARG for a
// missing argument and E_NOTIMPL for a part without a size.
#pragma once

#include "platform/base/winerror.h"
#include "platform/base/wintypes.h"
#include "platform/theme/parts.h"

GK_DECLARE_HANDLE(HTHEME);


enum THEMESIZE { TS_MIN = 0, TS_TRUE = 1, TS_DRAW = 2 };

// DrawThemeText's second flags word.
constexpr DWORD DTT_GRAYED = 0x00000001;

// `window` may be null; it only says for whom the theme is.
HTHEME OpenThemeData(HWND window, LPCSTR classList);
HRESULT CloseThemeData(HTHEME theme);
BOOL IsThemeActive();
BOOL IsAppThemed();

// Draws the part over `rect`, cut to `clip` when given.
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);
// DrawText of `count` bytes (-1: up to the zero) with the DT_* `flags`, in the text
// colour of the part and state (grey when disabled or with DTT_GRAYED) on a
// transparent background; the context's font.
HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCSTR text, int count, DWORD flags,
                      DWORD flags2, const RECT* rect);
// The size of parts that have one (check boxes, radio buttons, arrows, thumbs, caption
// buttons); for the others, with TS_DRAW and a rectangle, that rectangle's size.
HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect, THEMESIZE size, SIZE* out);
// Where content (text, pictures) goes inside the part's border.
HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state, const RECT* bounds,
                                      RECT* content);
// TRUE when the part leaves pixels of its rectangle undrawn (rounded corners, round
// or smaller shapes), so the parent's background must be drawn first.
BOOL IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state);
// Draws the parent's background under `window` into `dc` (the window's device
// coordinates): WM_ERASEBKGND and then WM_PRINTCLIENT (PRF_CLIENT) go to the parent
// with the context moved to the parent's client coordinates and cut to `rect` (the
// whole window when null). The context's origin and clip come back afterwards.
HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect);
