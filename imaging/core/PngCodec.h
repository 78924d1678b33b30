// PNG files: reading and writing over the library's byte streams with libpng.
//
// No colour transformation of libpng is used. The reader accepts the layouts that map
// straight onto a pixel format and refuses the others with 551:
//   1-bit grey or palette -> 5, 4-bit grey or palette -> 6, 8-bit palette -> 7,
//   8-bit grey -> 0, 8-bit grey with alpha -> 1, 8-bit RGB -> 2, 8-bit RGBA -> 3.
//   Refused: 2-bit, 16-bit samples of any colour type.
// The PLTE entries become the palette; 1- and 4-bit grey pictures get a grey ramp of
// 2 or 16 levels. tRNS, gamma and every other ancillary chunk are ignored, so a
// palette picture with a transparent entry reads opaque.
//
// The writer writes IHDR, PLTE (palette pictures, 2^bit depth entries), the image
// data and IEND for the presented formats 0, 1, 2, 3, 5, 6 and 7; formats 4, 8 and
// an image without pixels are refused with 101 before anything is written.
//
// Codes: 551 any libpng error (bad signature, CRC, truncated data, refused layout) or
// a read or write structure that cannot be made; 554 the writer's information
// structure cannot be made; 100 cancelled through the tracker; 202 a short read,
// 203 a failed write (from the stream).
//
// A failed or cancelled save removes what it wrote and keeps the file that was there.
#pragma once

#include "platform/afx/errorresult.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

// Reads the whole file into `image`. Every failure (stream failures included) comes
// back as the result; a name longer than kMaxStreamNameLength gives 101.
CErrorResult LoadPngFile(CProgressTracker* progress, const char* fileName, CRasterImage* image);

// Opens `stream` for reading, reads one PNG picture into `image` and closes it. libpng
// errors, refusals and cancelling come back as the result; a failure to open the
// stream is thrown. On a damaged file the image keeps the rows read before it.
CErrorResult ReadPng(CProgressTracker* progress, CImageStream* stream, CRasterImage* image);

// Writes `image` (its presented format) to the file; `interlace` selects Adam7.
// libpng errors and cancelling come back as the result; an unsupported format (101)
// and stream failures (200, 203) are thrown.
CErrorResult SavePngFile(CProgressTracker* progress, const char* fileName, CRasterImage* image, bool interlace);

// Opens `stream` in mode 3, writes the picture and closes it; on any failure the
// stream is deleted instead, so nothing half-written replaces an existing file.
CErrorResult WritePng(CProgressTracker* progress, CImageStream* stream, CRasterImage* image, bool interlace);
