// Bitmaps of the window system: device-compatible bitmaps, DIB sections, and the
// copies between them and DIBs in memory.
//
// CreateCompatibleBitmap makes 32-bit top-down bitmaps whose pixels are 0x00RRGGBB
// words (bytes blue, green, red, 0). CreateBitmap makes monochrome or 32-bit
// bitmaps from rows padded to 16 bits. DIB sections keep the layout they were made
// with (1, 4, 8, 16, 24 or 32 bits, bottom-up or top-down, colour table or masks)
// and hand out their pixels; memory sections of files are not offered.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// Copies scan lines [start, start + lines) of the DIB that `info` describes out of
// the bitmap. The DIB lies over the bitmap's top-left corner; its pixels outside the
// bitmap come out 0. Output formats: 24 and 32 bits (BI_RGB), and for indexed
// bitmaps their own depth with their colour table. With `bits` null the header is
// filled in (all of it when biBitCount is 0, else biSizeImage and the colour table).
// Answers the number of lines copied (the bitmap's height when only the header is
// filled), 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);

// Writes scan lines [start, start + lines) of a DIB into the bitmap (DIB over the
// bitmap's top-left corner). Answers the number of lines written, 0 on failure.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
