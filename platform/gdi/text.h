// Text in device contexts: colours and background mode, alignment, extra spacing,
// TextOut / ExtTextOut, metrics and extents of the selected font.
//
// Text is UTF-8. Counts are bytes; where a call answers per character (the spacing
// array of ExtTextOut, the extents of GetTextExtentExPoint) it has one entry per
// byte: a character moves the pen by the sum of its bytes' entries, and every byte
// of a character gets the extent at that character's end. Fits never cut a
// character in half.
//
// Glyphs are grey coverage blended in linear light in the text colour. In the OPAQUE
// background mode the text's cell (its width by the font's height) is filled with
// the background colour first. Underline and strike-out are drawn under and through
// the whole string. Drawing is cut to the bitmap and to the context's clip.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/font.h"

// The background modes TRANSPARENT and OPAQUE are in drawdefs.h.


// Text alignment (SetTextAlign).
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_MASK = TA_BASELINE | TA_CENTER | TA_UPDATECP;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// SetTextColor, SetBkColor, SetBkMode and their Get forms are in dcstate.h.
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
// `rect` (logical) is filled with the background colour under ETO_OPAQUE and cuts
// the text under ETO_CLIPPED; `dx` (one entry per byte, may be null) replaces the
// advances.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx);

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size);
// `fit` (may be null) gets the bytes of the whole characters within maxExtent;
// `extents` (may be null) count entries.
BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int count, int maxExtent, int* fit, int* extents, SIZE* size);
// Advances of the code points first..last.
BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* widths);
// The family the selected font draws with; answers the bytes copied with the zero
// (the length + 1 without a buffer).
int GetTextFace(HDC dc, int count, LPSTR face);
