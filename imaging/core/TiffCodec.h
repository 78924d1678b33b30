// TIFF files: reading and writing over the library's byte streams with libtiff.
//
// The reader takes the first page. Grey, palette and 1/4-bit data are read strip by
// strip (or tile by tile) into the matching pixel format:
//   1-bit grey or palette -> 5, 4-bit -> 6, 8-bit palette -> 7,
//   8/16-bit grey -> 0, 8/16-bit grey with alpha -> 1 (16 bits keep the high byte).
// Everything else libtiff can decode (RGB, CMYK, YCbCr, CIELab, LogLuv, 2- and 12-bit
// data, separate planes) goes through libtiff's RGBA interface into format 2, or 3
// for four or more samples, with straight (not premultiplied) alpha. The picture is
// then turned upright by the Orientation tag (values outside 1..8 are taken as 1).
//
// The writer follows the presented format: 0 and 1 grey (with alpha), 2 RGB, 3 RGBA,
// 5 1-bit, 6 and 7 palette; formats 4 (premultiplied) and 8 (index with alpha) are
// written as RGBA with straight alpha. Compression: CCITT Group 4 for 1 bit per
// pixel, LZW otherwise (horizontal predictor from 8 bits per pixel), or the one the
// options name (7 JPEG uses their quality).
//
// Codes: 318 any decoding failure (not a TIFF, damaged data, refused layout such as a
// colour map above 8 bits); 100 cancelled; 200 the TIFF cannot be created; 203 a
// failed write; 101 a bad argument. A failed or cancelled save keeps the old file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/afx/errorresult.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

struct CTiffSaveOptions {
  uint16_t compression = 5;  // TIFF compression code
  int32_t quality = 85;      // used with compression 7 (JPEG)
};

// Reads the first page of the file into `image`; every failure comes back as the result.
CErrorResult LoadTiffFile(CProgressTracker* progress, const char* fileName, CRasterImage* image);

// Opens `stream` for reading, reads the first page into `image` and closes it.
CErrorResult ReadTiff(CProgressTracker* progress, CImageStream* stream, CRasterImage* image);

// The width and height the file's first page declares, read from its directory
// without decoding: 0, or 318 when there is no page with a size, or a stream failure.
CErrorResult ReadTiffFileSize(const char* fileName, int* width, int* height);
// Writes `image` to the file; `options` may be null (compression by pixel format).
CErrorResult SaveTiffFile(CProgressTracker* progress, const char* fileName, CRasterImage* image,
                          const CTiffSaveOptions* options = nullptr);

// Opens `stream` in mode 3, writes one page and closes it; on any failure or a cancel
// the stream is deleted instead, so nothing half-written replaces an existing file.
CErrorResult WriteTiff(CProgressTracker* progress, CImageStream* stream, CRasterImage* image,
                       const CTiffSaveOptions* options = nullptr);

// Copies `rows` rows of `bytesPerRow` bytes, skipping the gaps after each row.
void CopyTileRows(BYTE* destination, const BYTE* source, size_t rows, size_t bytesPerRow, size_t destinationGap,
                  size_t sourceGap);
