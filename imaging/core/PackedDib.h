// Packed DIBs: one global-memory block holding a 40-byte BITMAPINFOHEADER, the colour
// table and bottom-up rows padded to 32 bits. Every picture the library creates keeps
// its pixels in one.
//
// Besides making them, this file brings a DIB read from a file into that one layout
// (bit fields and run-length rows decoded, the colour table made full length) and
// turns a bitmap of the window system into an image.
//
// Blocks handed in are outside data: every size, offset and count in them is checked
// against the block's real size before use, in 64-bit arithmetic.
#pragma once

#include <cstdint>

#include "platform/afx/errorresult.h"
#include "imaging/core/MemoryBlock.h"
#include "platform/gdi/wingdi.h"

class CColorValue;
class CProgressTracker;
class CRasterImage;

constexpr int kDibHeaderSize = 40;

// Bytes of one row of `width` pixels of `bitCount` bits, rounded up to 32 bits
// (computed in 64 bits; callers check the range).
constexpr int64_t DibRowBytes(int64_t width, int64_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }
// Entries of the table that follows the header: 2^bit count up to 8 bits, 256 for
// 16 bits (grey or index byte plus alpha), none above.
int DibTableEntries(int bitCount);
// Bytes of the packed DIB CreatePackedDib makes for width x height pixels of
// `bitCount` bits (header, full table and rows; 64-bit, for sizes from files).
int64_t PackedDibBytes(int64_t width, int64_t height, int bitCount);
// Whether CreatePackedDib accepts that size: larger pictures get 102 there. Readers
// ask this before they spend memory on a size a file declares.
bool PackedDibSizeFits(int64_t width, int64_t height, int bitCount);

// Makes a zeroed packed DIB of width x height pixels (bit count 1, 4, 8, 16, 24 or
// 32; `grey` only with 8 or 16). Its table is the grey ramp (grey), `palette` (its
// first `paletteCount` entries) or the default palette of the size; the header's
// colours-important count says how many entries were filled. With `fill`, every
// pixel is set to that colour. 101 for bad arguments, 102 when memory runs out.
CErrorResult CreatePackedDib(CMemoryBlock* outBlock, int width, int height, int bitCount, bool grey,
                             const CColorValue* fill = nullptr, const RGBQUAD* palette = nullptr,
                             int paletteCount = 0);

// Brings a DIB from a file into the standard layout: 16-bit DIBs become 24-bit ones
// (ConvertBitfieldsDib), run-length DIBs uncompressed ones (DecodeRleDib); any other
// DIB is shared into `outBlock` and put right in place. Afterwards the header is the
// standard one (compression 0, colours used = full table), the table has all its
// entries with reserved bytes 0, a 2-colour table has its darker colour first, row
// padding is zero, and a 32-bit DIB whose fourth bytes are all zero is made opaque.
// 101 for a missing or malformed block, 806 for a compression it cannot decode, 300
// for damaged run-length data, 102 when memory runs out. On failure `outBlock` is
// empty.
CErrorResult NormalisePackedDib(const CMemoryBlock& source, CMemoryBlock* outBlock, DWORD redMask = 0,
                                DWORD greenMask = 0, DWORD blueMask = 0);

// A new 24-bit DIB from a 16- or 32-bit one. 16 bits: 5-5-5, or 5-6-5 when the DIB is
// compressed and the green mask is not 0x3E0 (with no masks given, the three mask
// words after the header are read and skipped). 32 bits: bytes blue, green, red.
// 101 for a block that is not a 16- or 32-bit DIB, 102 when memory runs out.
CErrorResult ConvertBitfieldsDib(const CMemoryBlock& source, CMemoryBlock* outBlock, DWORD redMask = 0,
                                 DWORD greenMask = 0, DWORD blueMask = 0);

// A new uncompressed DIB from an RLE8 (compression 1, 8 bits) or RLE4 (compression 2,
// 4 bits) one, with the source's header and table. Runs past the end of a row are
// dropped; an absolute run past the end of the data, a delta past the picture or
// pixels below its last row stop with 300. 806 for any other compression, 100 when
// cancelled at a line end through a tracker nested on `parent` (may be null).
CErrorResult DecodeRleDib(CProgressTracker* parent, const CMemoryBlock& source, CMemoryBlock* outBlock);

// The pixels of a window-system bitmap as an image: 1, 4, 8 or 24 bits a pixel after
// the bitmap's depth, read through the screen with `palette` (the system palette or
// the default one when null). 101 without a bitmap or image, 801 when its pixels
// cannot be read, 102 when memory runs out. The image is replaced only on success.
CErrorResult LoadImageFromBitmapHandle(HBITMAP bitmap, HPALETTE palette, CRasterImage* image);
