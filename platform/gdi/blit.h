// Drawing DIBs and bitmaps into device contexts.
//
// Sources are sampled at the nearest pixel whatever the stretch mode (HALFTONE
// included). A negative width or height on one side only mirrors that direction;
// the rectangle of (x, width) is always the pixels between x and x + width. Drawing
// is cut to the destination bitmap; source pixels outside the source are not drawn.
// Raster operations: SRCCOPY, SRCAND, SRCPAINT and SRCINVERT.
//
// The DIB calls read only the rows and columns the source rectangle covers and
// refuse (0) a BITMAPINFO they do not support or whose non-zero biSizeImage is
// smaller than its rows. For a bottom-up DIB (positive biHeight) the source y counts
// rows from the bottom of the DIB, for a top-down DIB from the top.
#pragma once

#include "platform/base/wintypes.h"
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
