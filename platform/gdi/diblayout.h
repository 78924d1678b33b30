// Pixel layouts of bitmaps and DIBs, and the row codecs every drawing call goes through.
//
// A DibLayout says how rows of pixels are stored: size, bits per pixel, row stride,
// row order, bit masks and colour table. Bitmaps in the handle table and DIBs handed
// to the drawing calls are both described this way, so one decoder (stored pixels to
// 32-bit colour words) and one encoder (colour words to stored pixels) serve them all.
//
// Colour words are 0x00RRGGBB for every source without an alpha byte; 32-bit BI_RGB
// pixels pass through whole (their fourth byte included), so 32-bit to 32-bit copies
// keep what callers stored there.
//
// What a BITMAPINFO may describe (ParseBitmapInfo): a 40-byte header, one plane,
// 1, 4, 8, 16, 24 or 32 bits per pixel, BI_RGB, or BI_BITFIELDS for 16 and 32 bits;
// at most kMaxDibBytes of rows. Run-length DIBs are decoded by the image library
// before they are drawn and are refused here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

namespace gk::gdi {

// The largest block of rows a bitmap or DIB may have (what biSizeImage can count).
constexpr uint64_t kMaxDibBytes = 0x7FFFFFFF;

struct DibLayout {
  int width = 0;
  int height = 0;  // always positive; topDown says the order
  int bitsPerPixel = 0;
  size_t stride = 0;  // bytes of one stored row
  bool topDown = true;
  DWORD compression = BI_RGB;  // BI_RGB or BI_BITFIELDS
  DWORD masks[3] = {0, 0, 0};  // red, green, blue of BI_BITFIELDS
  std::vector<DWORD> colours;  // 2^bits entries (0x00RRGGBB) for 1, 4 and 8 bits
  int usedColours = 0;         // entries the table really holds (nearest-colour search)

  size_t ImageBytes() const { return stride * static_cast<size_t>(height); }
};

// Rows padded to 32 bits (DIBs and DIB sections).
size_t DibStride(int64_t width, int bitsPerPixel);

// Checks a caller's BITMAPINFO and describes it. False (last error
// ERROR_INVALID_PARAMETER) for anything outside the supported set, for sizes whose
// rows would exceed kMaxDibBytes, and for a non-zero biSizeImage too small for the rows.
// Only min(biClrUsed, 2^bits) table entries are read (2^bits when biClrUsed is 0).
bool ParseBitmapInfo(const BITMAPINFO* info, UINT usage, DibLayout* out);

// A layout for a new bitmap of the window system (top-down rows).
// rowAlign is 2 for device-dependent bitmaps, 4 for DIB sections.
bool MakeLayout(int width, int height, int bitsPerPixel, int rowAlign, DibLayout* out);

// The stored row that is `y` rows below the top of a block of rows [firstRow,
// firstRow + rowCount) of the layout, whose storage starts at `bits`.
const BYTE* RowAt(const DibLayout& layout, const BYTE* bits, int firstRow, int rowCount, int y);

// Stored pixels [x, x + count) of one row to colour words.
void DecodePixels(const DibLayout& layout, const BYTE* row, int x, int count, DWORD* out);

// Colour words into pixels [x, x + count) of one row, combined with what is there by
// the raster operation (SRCCOPY, SRCAND, SRCPAINT or SRCINVERT). Indexed layouts take
// the nearest colour of their table.
void EncodePixels(const DibLayout& layout, BYTE* row, int x, int count, const DWORD* in, DWORD rop);

// Any ternary raster operation (bits 16..23 say which; the rest is not looked at).
bool IsSupportedRop(DWORD rop);

}  // namespace gk::gdi
