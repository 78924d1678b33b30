// Icons and cursors as straight-alpha pixels for the desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/display/iconpixels.h"
#include "platform/gdi/icons.h"
#include "platform/user/resimages.h"

namespace {

// Checks that an icon read back as pixels keeps its size, hotspot, alpha and colours. One test
// builds a cursor from known pixels and compares each channel within a small tolerance; the other
// takes the system arrow, whose exact pixels are not fixed here, and asks only for opaque and
// clear parts. Channel takes one byte of 0xAARRGGBB, so shift 24 gives alpha and 0 blue.
int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

TEST(IconPixels, AlphaAndColoursComeBackFromTheDrawing) {
  const std::vector<uint32_t> pixels = {0xFFFF0000, 0x00000000, 0x8000FF00, 0xFF0000FF,
                                        0x40FFFFFF, 0xFF000000, 0x00FFFFFF, 0xC0804020};
  HICON cursor = gk::gdi::NewIcon(4, 2, pixels, false, POINT{1, 1}, false);
  ASSERT_NE(cursor, nullptr);
  gk::display::IconPixels got = gk::display::PixelsOfIcon(cursor);
  ASSERT_EQ(got.width, 4);
  ASSERT_EQ(got.height, 2);
  EXPECT_EQ(got.hotspot.x, 1);
  EXPECT_EQ(got.hotspot.y, 1);
  ASSERT_EQ(got.argb.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int alpha = Channel(pixels[i], 24);
    EXPECT_NEAR(Channel(got.argb[i], 24), alpha, 2) << i;
    // 0x00FFFFFF stops here, its white being lost, while 0x40FFFFFF lies just on the limit and has
    // its colours compared.
    if (alpha < 0x40) continue;  // faint colours lose precision in the drawing
    for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR(Channel(got.argb[i], shift), Channel(pixels[i], shift), 4) << i;
  }
  DestroyCursor(cursor);
}

TEST(IconPixels, TheArrowHasItsShapeAndAnUnknownHandleNothing) {
  gk::display::IconPixels arrow = gk::display::PixelsOfIcon(LoadCursor(nullptr, IDC_ARROW));
  ASSERT_GT(arrow.width, 0);
  int opaque = 0, clear = 0;
  for (uint32_t p : arrow.argb) (p >> 24) == 0xFF ? ++opaque : (p >> 24) == 0 ? ++clear : 0;
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
  EXPECT_TRUE(gk::display::PixelsOfIcon(nullptr).argb.empty());
}

}  // namespace
