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

// Compares the picture with tests/data/<name>, allowing 1 per channel; a missing file is
// written first when GK_WRITE_GOLDEN=1 (and must then be looked at).
inline void ExpectGolden(CRasterImage& image, const std::string& name) {
  const std::string path = std::string(GK_TEST_DATA) + "/" + name;
  if (!std::filesystem::exists(path)) {
    const char* write = std::getenv("GK_WRITE_GOLDEN");
    ASSERT_TRUE(write && std::string(write) == "1") << path << " is missing; run with GK_WRITE_GOLDEN=1 to write it";
    ASSERT_EQ(SavePngFile(nullptr, path.c_str(), &image, false).GetCode(), 0);
  }
  CRasterImage golden;
  ASSERT_EQ(LoadPngFile(nullptr, path.c_str(), &golden).GetCode(), 0);
  ASSERT_EQ(golden.GetWidth(), image.GetWidth());
  ASSERT_EQ(golden.GetHeight(), image.GetHeight());
  const std::vector<uint8_t> want = ToRgba(golden), got = ToRgba(image);
  ASSERT_EQ(want.size(), got.size());
  int bad = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (std::abs(int(want[i]) - int(got[i])) > 1 && ++bad <= 5)
      ADD_FAILURE() << name << ": pixel " << (i / 4) % image.GetWidth() << "," << (i / 4) / image.GetWidth()
                    << " channel " << i % 4 << " is " << int(got[i]) << ", golden " << int(want[i]);
  EXPECT_EQ(bad, 0);
}

}  // namespace gk::test
