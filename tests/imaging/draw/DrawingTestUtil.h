// Pictures for the drawing tests, made pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "tests/support/golden.h"
#include "tests/support/image_rgba.h"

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

// Compares the picture with tests/data/<name>, alpha included, allowing 1 per channel
// (tests/support/golden.h: GK_WRITE_GOLDEN=1 writes a missing golden, GK_UPDATE_GOLDEN=1
// rewrites it; either must then be looked at).
inline void ExpectGolden(CRasterImage& image, const std::string& name) {
  const std::vector<uint8_t> rgba = ToRgba(image);
  const GoldenPicture picture{image.GetWidth(), image.GetHeight(), rgba.data(), 4 * static_cast<ptrdiff_t>(image.GetWidth()),
                              true, true};
  EXPECT_TRUE(MatchesGolden(picture, name, 1));
}

}  // namespace gk::test
