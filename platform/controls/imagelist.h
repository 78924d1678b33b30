// Image lists: rows of same-sized pictures, each with its transparency, kept as one
// object in the GDI handle table and drawn by index. Every picture is held as 32-bit
// straight-alpha pixels: a mask bit 1 (or the colour given to ImageList_AddMasked)
// becomes alpha 0; a 32-bit picture of an ILC_COLOR32 list keeps its own alpha when it
// has any; a list without ILC_MASK draws its pictures opaque. One thread changes one
// list at a time, as with other GDI objects.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

GK_DECLARE_HANDLE(HIMAGELIST);

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_BLEND25 = 0x0002;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_BLEND50 = 0x0004;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_BLEND = ILD_BLEND50;
constexpr UINT ILD_MASK = 0x0010;

constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
// ImageList_DrawEx: the list's own background colour, or COLOR_HIGHLIGHT for blending.
constexpr COLORREF CLR_DEFAULT_IMAGELIST = 0xFF000000;

// cx x cy pictures; `initial` and `grow` are room hints. Null for a side below 1 or
// above 256.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// A bitmap of one or more pictures side by side (its width / cx of them, at least one);
// `mask` monochrome, 1 for transparent, or null. Answers the index of the first added
// picture, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
// index -1 appends; answers the index, -1 on failure. The icon is scaled to the list's size.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
// The background colour: CLR_NONE (the default) draws transparently; another colour
// fills the transparent pixels with ILD_NORMAL. Answers the previous one.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// cx, cy 0: the list's size (the picture is cut, not scaled); `background` CLR_NONE,
// CLR_DEFAULT_IMAGELIST or a colour; `foreground` the blend colour of ILD_SELECTED /
// ILD_FOCUS (CLR_DEFAULT_IMAGELIST: COLOR_HIGHLIGHT).
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int cx, int cy, COLORREF background,
                      COLORREF foreground, UINT style);
