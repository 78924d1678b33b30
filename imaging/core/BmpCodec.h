// Windows bitmap files: reading them into the library's packed DIBs and writing those
// DIBs out, with optional run-length encoding and the old 12-byte OS/2 header.
//
// Reading accepts the 40-byte Windows header (uncompressed, RLE8, RLE4 and 16/32-bit
// bit fields), the version 4 and 5 headers, and the 12- and 64-byte OS/2 headers; the
// result is always the standard layout of NormalisePackedDib. Refused with 300: a
// signature other than "BM", an unknown header size, a width or height of 0 or above
// kMaxBmpDimension, a top-down (negative height) file, planes other than 1, a bit
// count other than 1, 4, 8, 16, 24 or 32, a compression the bit count cannot carry
// (JPEG and PNG inside BMP included), a data offset past the end of the file, rows
// larger than any block can hold, and damaged run-length data. A file that ends
// inside a header, the masks or the colour table gives 202; one that ends inside its
// pixel rows gives the rows that are there, the rest black.
//
// Writing stores the DIB as it lies in memory (its storage format decides the bit
// count), except that a 16-bit DIB (grey or index with alpha) is written as 32-bit
// colour with alpha: no reader knows the library's own 16-bit layout. Run-length
// encoding applies to 4- and 8-bit DIBs only (101 otherwise); the OS/2 header has no
// compression field, so with it the pixels are always written uncompressed.
//
// Failures come back as results; a failed write leaves no partial file and, through
// CFileImageStream, never harms the file that was there.
#pragma once

#include "platform/afx/errorresult.h"
#include "imaging/core/MemoryBlock.h"

class CImageStream;
class CProgressTracker;
class CRasterImage;

// Largest width and height a BMP file may declare.
constexpr int kMaxBmpDimension = 32767;

// Writer options (SaveCommand's BMPCompression and BMPType).
enum : int {
  BMP_COMPRESSION_NONE = 0,
  BMP_COMPRESSION_RLE = 1,  // 2 means the same
  BMP_HEADER_WINDOWS = 0,
  BMP_HEADER_OS2 = 1,
};

// Writes the packed DIB of `image` (its memory block; 101 when the pixels belong to
// someone else) to the file `fileName`.
CErrorResult SaveBmpFile(CProgressTracker* progress, const char* fileName, const CRasterImage& image,
                         int compression, int headerType);

// Writes the packed DIB in `block` to `stream`, which is opened in write mode here and
// closed on success; on failure it is discarded (Delete), and when that fails too the
// result is 204. `compression` 1 or 2 asks for run-length encoding, `headerType` 1
// for the OS/2 header. 100 when cancelled through a tracker nested on `progress`.
CErrorResult WriteBmp(CProgressTracker* progress, CImageStream* stream, const CMemoryBlock& block, int compression,
                      int headerType);

// A new packed DIB holding the 4- or 8-bit uncompressed DIB `source` run-length
// encoded (compression 2 or 1, image size = encoded bytes). 101 for other DIBs, 102
// when memory runs out, 100 when `progress` (may be null) asks to cancel after a row.
CErrorResult CompressDibRle(CProgressTracker* progress, const CMemoryBlock& source, CMemoryBlock* outBlock);

// Reads the BMP file `fileName` and attaches its DIB to `image` (whose memory block
// must be empty: 110 otherwise). A failed read leaves the image as it was.
CErrorResult LoadBmpFile(CProgressTracker* progress, const char* fileName, CRasterImage* image);

// Reads a BMP file from `stream` (opened for reading here, closed afterwards) into a
// standard packed DIB in `outBlock`; empty on failure.
CErrorResult ReadBmp(CProgressTracker* progress, CImageStream* stream, CMemoryBlock* outBlock);
