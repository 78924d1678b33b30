// Pictures for the drawing tests, made pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"

namespace gk::test {

// A picture of a byte-per-channel format (2, 3 or the grey ones) whose pixel (x, y)
// has the little-endian bytes of color(x, y): 0xAARRGGBB for RGB and ARGB.
inline CRasterImage MakeImage(int w, int h, int format, const std::function<DWORD(int, int)>& color) {
  CRasterImage image;
  EXPECT_EQ(image.Create(w, h, format).GetCode(), 0);
  const int bytes = GetFormatBitsPerPixel(format) / 8;
  for (int y = 0; y < h; ++y) {
    BYTE* row = nullptr;
    EXPECT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < bytes; ++k) row[x * bytes + k] = BYTE(color(x, y) >> (8 * k));
    image.CommitRow(y);
  }
  return image;
}

}  // namespace gk::test
