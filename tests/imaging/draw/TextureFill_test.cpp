// Tiling a texture over a picture: the tiles, a shifted tiling, opacity 0 and an
// empty target.
#include "imaging/draw/TextureFill.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/ColorValue.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/AffineMatrix.h"
#include "tests/support/image_bytes.h"

using gk::test::Bytes;
using gk::test::MakeRgb;

TEST(TextureFill, FillWithTextureTiles) {
  CRasterImage texture, target;
  // Four different colours, so a tile read from the wrong row or column shows up.
  MakeRgb(texture, 2, 2, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255});
  const CColorValue black(0, 0, 0, 255);
  ASSERT_EQ(target.CreateRgb(5, 4, &black).GetCode(), 0);
  FillWithTexture(target, texture, nullptr, 255);
  const std::vector<BYTE> tile = Bytes(texture);
  const std::vector<BYTE> out = Bytes(target);
  // Five columns over a tile two wide leave a cut tile at the right edge: pixel (4, 3) must repeat
  // texture pixel (0, 1), bytes 6 to 8 of the tile.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(out[size_t(y * 5 + x) * 3 + c], tile[size_t((y % 2) * 2 + x % 2) * 3 + c]) << x << "," << y;

  // A translation moves the tiling; opacity 0 leaves the target alone.
  CAffineMatrix shift;
  shift.Translate(1, 0);
  CRasterImage shifted;
  ASSERT_EQ(shifted.CreateRgb(5, 4, &black).GetCode(), 0);
  FillWithTexture(shifted, texture, &shift, 255);
  const std::vector<BYTE> moved = Bytes(shifted);
  // Byte 3 starts pixel (1, 0), which now shows texture pixel (0, 0); unshifted it would show (1,
  // 0).
  for (int c = 0; c < 3; ++c) EXPECT_EQ(moved[3 + c], tile[c]);

  CRasterImage kept;
  ASSERT_EQ(kept.CreateRgb(3, 3, &black).GetCode(), 0);
  FillWithTexture(kept, texture, nullptr, 0);
  // 3 x 3 pixels of 3 bytes give 27.
  EXPECT_EQ(Bytes(kept), std::vector<BYTE>(27, 0));
  CRasterImage empty;
  // This target was never created and has no pixels, so the call only has to return.
  FillWithTexture(empty, texture, nullptr, 255);
}
