// JPEG files: decoding and encoding with libjpeg over the library's byte streams, a
// header probe, and the fast thumbnail loader of the image lists.
//
// The reader gives grey pictures (format 0) for one-component files and RGB24
// (format 2) for three (YCbCr or RGB) and four components; four-component files are
// taken to be the inverted CMYK that Adobe applications write. The writer encodes the
// presented formats 0 and 2 as they are, lays 1 (grey with alpha) and 3 (ARGB) on
// opaque white, and reads the indexed formats 5, 6 and 7 as RGB24; 4 and 8 are
// refused with 512.
//
// The thumbnail loader prefers the Exif thumbnail when it stands the same way as the
// picture, and otherwise lets libjpeg decode at 1/2, 1/4 or 1/8 of the size with the
// fast integer DCT and without fancy upsampling or block smoothing.
//
// Codes: 512 any libjpeg error (corrupt data, an empty file, an unsupported picture);
// 101 a stream of tables only, a picture without pixels, a thumbnail file that cannot
// be opened; 103 a component count other than 1, 3 or 4; 100 cancelled through the
// tracker; 102 out of memory, and a picture too large to create, which is refused
// from its header before libjpeg takes memory for it (the thumbnail loader refuses
// what the full load would); stream failures (200 to 208) as the streams raise them.
// A file cut short after its start decodes without error: libjpeg warns and fills in
// the missing rest.
//
// A failed or cancelled save removes what it wrote and keeps the file that was there.
#pragma once

#include <cstdint>

#include "platform/afx/errorresult.h"
#include "platform/base/wintypes.h"

class CImageStream;
class CJpegSectionList;
class CProgressTracker;
class CRasterImage;

// The file format id of JPEG files.
constexpr int kJpegFileFormat = 23;
// Bytes moved per stream call.
constexpr DWORD kJpegStreamBufferSize = 4096;

// The writer's options. SaveCommand sets the quality and at most one flag.
struct CJpegSaveOptions {
  BYTE optimise = 0;     // optimised Huffman tables
  BYTE progressive = 0;  // progressive scan script
  BYTE lossless = 0;     // the lossless choice of the format setting; not read here
  int32_t quality = 85;  // 0..100
};

// Decodes the file into `image`; every failure comes back as the result.
CErrorResult LoadJpegFile(CProgressTracker* progress, const char* fileName, CRasterImage* image);
// Opens the stream for reading, decodes it into `image` and closes it. libjpeg errors,
// refusals and cancelling come back as the result; a failure to open is thrown.
CErrorResult ReadJpeg(CProgressTracker* progress, CImageStream* stream, CRasterImage* image);

// Encodes `image` into the file; every failure comes back as the result. Options may
// be null: the library's defaults (quality 75) then stay.
CErrorResult SaveJpegFile(CProgressTracker* progress, const char* fileName, CRasterImage* image,
                          const CJpegSaveOptions* options);
// Opens the stream in mode 3, encodes and closes it; on failure or cancel the stream
// is deleted instead. Every failure, opening included, comes back as the result.
CErrorResult WriteJpeg(CProgressTracker* progress, CImageStream* stream, CRasterImage* image,
                       const CJpegSaveOptions* options);

// Reads only the header: width, height and the pixel format the reader would give
// (0 for one component, 2 for three or four; left as it was otherwise). Returns 0;
// failures are thrown (201 the file cannot be opened, 512 a libjpeg error).
int ReadJpegFileInfo(const char* fileName, int* width, int* height, int* pixelFormat);

// Loads a small version of the picture into `image` that covers the box in the
// dimension that limits it, gives the full width and height in `fullSize`, and hands
// out the file's section list in `sections` when the file has Exif data (null
// otherwise; the caller owns it). Returns 0, 101 or 103; libjpeg errors of the
// scaled decode are thrown (512), and so is 102 for a picture too large to create.
int LoadJpegThumbnail(const char* fileName, CRasterImage* image, int fullSize[2], CJpegSectionList** sections,
                      int maxWidth, int maxHeight);
// The scale denominator (1, 2, 4 or 8) of the thumbnail decode of a W x H picture.
int ChooseJpegThumbnailScale(int width, int height, int maxWidth, int maxHeight);

// Inverted CMYK to red, green and blue: each colour is S x K / 255, truncated.
void ConvertInvertedCmykRow(BYTE cyan, BYTE magenta, BYTE yellow, BYTE black, BYTE* red, BYTE* green, BYTE* blue);
// A row of four-byte inverted CMYK pixels to three-byte blue, green, red pixels.
void ConvertInvertedCmykRowToBgr(BYTE* destination, const BYTE* source, int count);
