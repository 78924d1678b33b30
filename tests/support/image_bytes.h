// A picture's presented bytes as one list, row after row, and back: for tests that
// compare byte formats (grey, RGB, ARGB) pixel by pixel.
//
// Header only, and only for the imaging tests and those above them: it reads the
// imaging library's pictures, which the other test programs do not link.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "imaging/core/RasterImage.h"

namespace gk::test {

// Presented pixels of byte formats, row after row.
inline std::vector<BYTE> Bytes(CRasterImage& image) {
  const int bytes = image.GetBitsPerPixel() / 8;
  std::vector<BYTE> out;
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* row = nullptr;
    EXPECT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    out.insert(out.end(), row, row + size_t(image.GetWidth()) * bytes);
    image.CommitRow(y);
  }
  return out;
}

// Writes `values` (exactly the picture's presented bytes) row after row.
inline void SetBytes(CRasterImage& image, const std::vector<BYTE>& values) {
  const size_t rowBytes = size_t(image.GetWidth()) * (image.GetBitsPerPixel() / 8);
  ASSERT_EQ(values.size(), rowBytes * image.GetHeight());
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    std::copy(values.begin() + ptrdiff_t(rowBytes * y), values.begin() + ptrdiff_t(rowBytes * (y + 1)), row);
    image.CommitRow(y);
  }
}

// An RGB 24 picture with the given bytes (blue, green, red per pixel).
inline void MakeRgb(CRasterImage& image, int width, int height, const std::vector<BYTE>& bgr) {
  ASSERT_EQ(image.CreateRgb(width, height).GetCode(), 0);
  SetBytes(image, bgr);
}

}  // namespace gk::test
