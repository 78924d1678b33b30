// Drawing DIBs and bitmaps into device contexts.
//
// Sources are sampled at the nearest pixel; in HALFTONE stretch mode a shrinking
// draw averages the source pixels each destination pixel stands for. A negative
// width or height on one side only mirrors that direction; the rectangle of
// (x, width) is always the pixels between x and x + width. Drawing is cut to the
// destination's clip; source pixels outside the source are not drawn.
//
// Raster operations: every ternary operation (SRCCOPY, SRCAND, SRCPAINT, SRCINVERT,
// SRCERASE, NOTSRCCOPY, MERGECOPY, PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
// WHITENESS, ...), the pattern being the destination's selected brush.
//
// Monochrome and colour: a monochrome bitmap (CreateBitmap with 1 bit) drawn on a
// colour bitmap turns its 0 bits into the destination's text colour and its 1 bits
// into the destination's background colour; a colour bitmap drawn on a monochrome
// one turns pixels of the source's background colour white and all others black.
// DIBs and DIB sections keep their own colour tables.
//
// The DIB calls read only the rows and columns the source rectangle covers and
// refuse (0) a BITMAPINFO they do not support or whose non-zero biSizeImage is
// smaller than its rows. For a bottom-up DIB (positive biHeight) the source y counts
// rows from the bottom of the DIB, for a top-down DIB from the top.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/wingdi.h"

// Answers the source height drawn (0 when nothing could be drawn).
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// `bits` holds scan lines [startScan, startScan + scanLines) of the DIB; answers the
// number of scan lines given.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop);
// Raster operations without a source, with the selected brush.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// A stretched copy that leaves out source pixels of the colour `transparent`.
BOOL TransparentBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, UINT transparent);
// Lays the source over the destination with a constant alpha and, with
// AC_SRC_ALPHA, the source's own premultiplied alpha bytes. Refuses (FALSE) negative
// sizes and source rectangles outside the source bitmap.
BOOL AlphaBlend(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, BLENDFUNCTION blend);
