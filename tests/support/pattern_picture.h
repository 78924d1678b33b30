// A small picture of any writable format filled with a fixed, varied byte pattern and,
// for the indexed formats, a palette of its own: what the codec tests write and read
// back.
//
// Header only, and only for the imaging tests and those above them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"

namespace gk::test {

// Row y holds byte i = i * 31 + y * 17 + (i * y) % 7, the unused bits of the last byte
// cleared. With `blackAndWhiteBilevel` a 1-bit picture gets the palette black, white.
inline void MakePatternPicture(CRasterImage* image, int format, int width, int height, bool blackAndWhiteBilevel) {
  ASSERT_TRUE(image->Create(width, height, format) == 0);
  if (CPixelFormat(format).IsIndexed()) {
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 13 + 5), 0};
    if (blackAndWhiteBilevel && format == PF_INDEX1) palette[0] = RGBQUAD{0, 0, 0, 0}, palette[1] = RGBQUAD{255, 255, 255, 0};
    image->SetPalette(palette, -1);
  }
  const int bits = image->GetBitsPerPixel();
  const size_t bytes = (static_cast<size_t>(width) * bits + 7) / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* row = nullptr;
    ASSERT_TRUE(image->GetRow(&row, y) == 0);
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<BYTE>(i * 31 + y * 17 + (i * y) % 7);
    if ((width * bits) % 8 != 0) row[bytes - 1] &= static_cast<BYTE>(0xFF << (8 - (width * bits) % 8));
    image->ReleaseRow(y);
  }
}

}  // namespace gk::test
