// The picture as 8-bit red, green, blue, alpha rows, for comparing with what other
// tools decode.
//
// Header only, and only for the imaging tests: it reads the imaging library's
// pictures, which the other test programs do not link.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"

namespace gk::test {

// The picture as 8-bit red, green, blue, alpha, the way `convert FILE rgba:-` gives it.
inline std::vector<uint8_t> ToRgba(CRasterImage& image) {
  std::vector<uint8_t> out;
  const int format = image.GetPixelFormat();
  const int bits = image.GetBitsPerPixel();
  const RGBQUAD* palette = image.GetPalette();
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* row = nullptr;
    int offset = 0;
    EXPECT_TRUE(image.GetRowPixels(&row, y, 0, image.GetWidth(), &offset) == 0);
    for (int x = 0; x < image.GetWidth(); ++x) {
      BYTE r = 0, g = 0, b = 0, a = 255;
      switch (format) {
        case PF_GREY8: r = g = b = row[x]; break;
        case PF_GREY_ALPHA: r = g = b = row[2 * x]; a = row[2 * x + 1]; break;
        case PF_RGB24: b = row[3 * x]; g = row[3 * x + 1]; r = row[3 * x + 2]; break;
        case PF_ARGB32: b = row[4 * x]; g = row[4 * x + 1]; r = row[4 * x + 2]; a = row[4 * x + 3]; break;
        default: {
          const int bit = (x + offset) * bits;
          const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
          r = palette[index].rgbRed;
          g = palette[index].rgbGreen;
          b = palette[index].rgbBlue;
        }
      }
      out.insert(out.end(), {r, g, b, a});
    }
    image.ReleaseRow(y);
  }
  return out;
}

}  // namespace gk::test
