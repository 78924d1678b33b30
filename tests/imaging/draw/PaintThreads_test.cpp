// Two threads painting at once onto grey pictures: both brushes look colours up through
// the grey ramp's palette cache, and each result must be what it is when painted alone.
// Also built with the thread sanitizer (GK_TSAN).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "imaging/core/ColorValue.h"
#include "imaging/core/RasterImage.h"
#include "imaging/draw/DrawingFacade.h"
#include "tests/support/image_bytes.h"

namespace {

// A grey 60 x 40 picture with a translucent rounded rectangle of `color` on it.
std::vector<BYTE> PaintGrey(DWORD color) {
  CRasterImage picture;
  const CColorValue grey(90, 90, 90, 255);
  EXPECT_TRUE(picture.CreateGrey(60, 40, &grey) == 0);
  CImageCanvas canvas(PF_GREY8);
  EXPECT_EQ(canvas.AttachImage(picture), 0);
  CBrushHolder brush;
  EXPECT_TRUE(brush.SetSolidColor(color));
  canvas.SetFillBrush(brush);
  canvas.SetFillOpacity(160);
  canvas.SetStrokeColor(color);
  canvas.DrawRoundRect(4, 3, 55, 36, 9, 7);
  canvas.DetachImage();
  return gk::test::Bytes(picture);
}

TEST(PaintThreads, GreyPicturesPaintedTogetherComeOutAsAlone) {
  const DWORD colors[2] = {0xFF2080E0, 0xFFE04010};
  const std::vector<BYTE> alone[2] = {PaintGrey(colors[0]), PaintGrey(colors[1])};
  ASSERT_NE(alone[0], alone[1]);
  constexpr int kRounds = 20;
  std::vector<std::vector<BYTE>> together[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) together[t].push_back(PaintGrey(colors[t]));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(together[t][i], alone[t]) << "thread " << t << " round " << i;
}

}  // namespace
