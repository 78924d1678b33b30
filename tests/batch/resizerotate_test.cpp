// Resize and rotate commands: the sizing rules, cropping, sharpening, quarter turns
// (checked against ImageMagick), cancellation and pictures without pixels.
#include "batch/commands/resizerotatecommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batchjob.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "tests/support/command_job.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_rgba.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace {

using ResizeRotateTest = gk::test::CommandTest;

// A picture whose pixel (x, y) has red x, green y and blue x + y (modulo 256).
void MakeGradient(CRasterImage& picture, int width, int height) {
  // A failed ASSERT_TRUE here returns from this helper only, so the calling test is marked failed
  // but carries on with whatever picture it has.
  ASSERT_TRUE(picture.CreateRgb(width, height) == 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_TRUE(picture.SetPixel(x, y, CColorValue(x & 255, y & 255, (x + y) & 255, 255)) == 0);
  picture.FlushRows();
}

// The picture as raw RGB bytes, for ImageMagick's rgb: input and output.
std::vector<uint8_t> ToRgb(CRasterImage& picture) {
  // ToRgba gives four bytes a pixel; the loop drops each fourth one, the alpha. A 7 x 5 picture
  // thus goes from 140 bytes to 105, the length ImageMagick expects for -size 7x5 at depth 8.
  const std::vector<uint8_t> rgba = gk::test::ToRgba(picture);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

// Serves as both the poll and the progress callback of the cancellation test. The nonzero answer
// is what makes the command stop there.
int Tracked(CProgressTracker*) { return 1; }

TEST(ResizeTargetTest, SizingRulesGiveTheBoxesOfTheirModes) {
  // A source of sw x sh, the box W x H, the percentage P and the mode go in; the size to resample
  // to comes out. When crop is set, width and height are still the size before the cut.
  struct Case {
    int sw, sh, W, H, P, mode;
    int64_t width, height;
    bool crop;
  };
  // Modes 1 and 7 fix the height and 2 and 6 the width, the other side following in proportion:
  // 400 x 300 at height 60 gives 400 * 60 / 300 = 80. Mode 5 scales by the larger ratio so that
  // the box is covered: 400 x 200 for a 100 x 100 box takes 1/2, not 1/4, and gives 200 x 100.
  // Mode 4 uses the percentage and ignores the box.
  const Case cases[] = {
      {4000, 3000, 150, 150, 100, 0, 150, 113, false},  // 112.5 rounds away from zero
      {3000, 4000, 150, 150, 100, 0, 113, 150, false},
      {10000, 1, 100, 100, 100, 0, 100, 1, false},  // 0.01 rounds to 0, which becomes 1
      {400, 300, 100, 60, 100, 1, 80, 60, false},
      {400, 300, 100, 60, 100, 2, 100, 75, false},
      {400, 300, 17, 29, 100, 3, 17, 29, false},
      {101, 51, 150, 150, 50, 4, 51, 26, false},  // 50.5 and 25.5 round up
      {400, 200, 100, 100, 100, 5, 200, 100, true},
      {200, 400, 100, 100, 100, 5, 100, 200, true},
      {400, 100, 100, 100, 100, 6, 100, 25, true},
      {100, 400, 100, 100, 100, 7, 25, 100, true},
      {4000, 3000, 150, 150, 100, 8, 150, 113, false},  // larger than the box: fitted
      {100, 50, 150, 150, 100, 8, 150, 150, false},     // smaller: the box as given
      {400, 300, 33, 44, 100, 99, 33, 44, false},       // unknown mode: the box as given
      // Products far past 32 bits are worked out exactly.
      {2000000000, 1000000000, 2000000000, 2000000000, 100, 0, 2000000000, 1000000000, false},
  };
  for (const Case& c : cases) {
    const ResizeTarget t = ComputeResizeTarget(c.sw, c.sh, c.W, c.H, c.P, c.mode);
    EXPECT_EQ(t.width, c.width) << c.sw << "x" << c.sh << " mode " << c.mode;
    EXPECT_EQ(t.height, c.height) << c.sw << "x" << c.sh << " mode " << c.mode;
    EXPECT_EQ(t.crop, c.crop) << c.sw << "x" << c.sh << " mode " << c.mode;
  }
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  // Negative halves tell this rule from adding a half and rounding down, which would give -2 here.
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfAway(-2.4), -2);
}

TEST_F(ResizeRotateTest, FitsALargePictureIntoTheBox) {
  ResizeCommand resize;
  CParameterList list = resize.GetParameters();  // 150 x 150, mode 0
  CRasterImage picture;
  const CColorValue grey(90, 90, 90, 255);
  ASSERT_TRUE(picture.CreateGrey(4000, 3000, &grey) == 0);
  ASSERT_EQ(Run(resize, list, picture), 0);
  EXPECT_EQ(picture.GetWidth(), 150);
  EXPECT_EQ(picture.GetHeight(), 113);
  EXPECT_EQ(picture.GetPixelFormat(), PF_GREY8);
  BYTE* row = nullptr;
  // Row 112 and column 149 are the last ones of the result, where a filter reaching past the
  // border with weights that no longer add up would change the grey.
  ASSERT_TRUE(picture.GetRow(&row, 112) == 0);
  EXPECT_EQ(row[149], 90);  // a flat picture stays flat
  picture.ReleaseRow(112);
}

// The 400 x 200 source covers the 100 x 100 box as 200 x 100, so (200 - 100) / 2 = 50 columns go
// from each side and no rows.
TEST_F(ResizeRotateTest, CoverAndCropKeepsTheMiddleStartingAtTheOrigin) {
  ResizeCommand resize;
  CParameterList list = resize.GetParameters();
  list.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(100);
  list.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(100);
  list.GetParameter(ResizeCommand::kResizeMode)->SetInt(5);
  // Column x holds x / 2, so halving the width averages equal pairs: column k of the
  // 200 x 100 intermediate holds k, and the crop keeps columns 50 to 149.
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateGrey(400, 200) == 0);
  for (int y = 0; y < 200; ++y) {
    BYTE* row = nullptr;
    // Rows to be written are taken with AccessRow and handed back with CommitRow; rows only read
    // use GetRow and ReleaseRow.
    ASSERT_TRUE(picture.AccessRow(&row, y) == 0);
    for (int x = 0; x < 400; ++x) row[x] = static_cast<BYTE>(x / 2);
    picture.CommitRow(y);
  }
  ASSERT_EQ(Run(resize, list, picture), 0);
  ASSERT_EQ(picture.GetWidth(), 100);
  ASSERT_EQ(picture.GetHeight(), 100);
  // Although the cut began at column 50, the result must have its own origin and not keep the
  // offset of the crop.
  EXPECT_EQ(picture.GetRect().left, 0);
  EXPECT_EQ(picture.GetRect().top, 0);
  for (int y : {0, 99}) {
    BYTE* row = nullptr;
    ASSERT_TRUE(picture.GetRow(&row, y) == 0);
    EXPECT_EQ(row[0], 50);
    EXPECT_EQ(row[99], 149);
    picture.ReleaseRow(y);
  }

  // Width fixed, then crop: a wide picture ends lower than the box and is not cut.
  list.GetParameter(ResizeCommand::kResizeMode)->SetInt(6);
  CRasterImage wide;
  ASSERT_TRUE(wide.CreateRgb(400, 100) == 0);
  // The list still holds the 100 x 100 box. Width 100 brings the height to 25, which is less than
  // the box, so the crop has nothing to remove.
  ASSERT_EQ(Run(resize, list, wide), 0);
  EXPECT_EQ(wide.GetWidth(), 100);
  EXPECT_EQ(wide.GetHeight(), 25);
}

TEST_F(ResizeRotateTest, SharpeningSteepensEdgesAndLeavesFlatAreas) {
  ResizeCommand resize;
  CParameterList list = resize.GetParameters();
  list.GetParameter(ResizeCommand::kResizeMode)->SetInt(4);  // 100 percent: no resampling change
  list.GetParameter(ResizeCommand::kSharpen)->SetBool(true, true);
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateGrey(20, 10) == 0);
  for (int y = 0; y < 10; ++y) {
    BYTE* row = nullptr;
    ASSERT_TRUE(picture.AccessRow(&row, y) == 0);
    for (int x = 0; x < 20; ++x) row[x] = x < 10 ? 100 : 200;
    picture.CommitRow(y);
  }
  ASSERT_EQ(Run(resize, list, picture), 0);
  BYTE* row = nullptr;
  ASSERT_TRUE(picture.GetRow(&row, 5) == 0);
  // Columns 2 and 17 lie far from the edge between columns 9 and 10. With the kernel used in the
  // next test, a flat area gives (10 * 100 - 4 * 100) / 6 = 100, while column 9 gives (1000 - 300
  // - 200) / 6, about 83, and column 10 about 217.
  EXPECT_EQ(row[2], 100);
  EXPECT_EQ(row[17], 200);
  EXPECT_LT(row[9], 100);   // the dark side of the edge darkens
  EXPECT_GT(row[10], 200);  // the light side brightens
  picture.ReleaseRow(5);
}

TEST_F(ResizeRotateTest, SharpeningMatchesImageMagickConvolution) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
  ResizeCommand resize;
  CParameterList list = resize.GetParameters();
  list.GetParameter(ResizeCommand::kResizeMode)->SetInt(3);  // the picture's own size
  list.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(24);
  list.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(16);
  list.GetParameter(ResizeCommand::kSharpen)->SetBool(true, true);
  CRasterImage picture;
  MakeGradient(picture, 24, 16);
  // The kernel leaves the inside of a linear gradient as it was, so this flat block supplies the
  // edges. They are steep enough to test clamping too: red at the block's left side works out at
  // (2400 - 720 - 5) / 6 = 279, and just outside it falls below 0.
  for (int y = 4; y < 12; ++y)
    for (int x = 6; x < 18; ++x) ASSERT_TRUE(picture.SetPixel(x, y, CColorValue(240, 30, 120, 255)) == 0);
  picture.FlushRows();
  // Must be taken before the run, which changes the picture in place; ImageMagick has to start
  // from the same unsharpened bytes.
  const std::vector<uint8_t> source = ToRgb(picture);
  ASSERT_EQ(Run(resize, list, picture), 0);
  const std::vector<uint8_t> ours = ToRgb(picture);
  EXPECT_NE(ours, source);

  const std::string dir = gk::test::MakeTempFolder("gk-sharpen");
  ASSERT_FALSE(dir.empty());
  gk::test::WriteAll(dir + "/in.rgb", source);
  gk::test::Bytes theirs;
  // The kernel weights add up to 6, hence the scale of 1/6 that keeps flat areas unchanged. The
  // edge setting repeats border pixels for neighbours outside the picture.
  const bool ran = gk::test::RunShell("convert -size 24x16 -depth 8 'rgb:" + dir +
                                          "/in.rgb' -virtual-pixel edge -define convolve:scale=0.1666666667 "
                                          "-morphology Convolve '3x3: 0,-1,0 -1,10,-1 0,-1,0' -depth 8 rgb:-",
                                      &theirs);
  // Removed before the assertions, so a failed convert does not leave the folder behind.
  gk::test::RemoveTempFolder(dir);
  ASSERT_TRUE(ran);
  ASSERT_EQ(theirs.size(), ours.size());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int{ours[i]} - int{theirs[i]}));
  // One level of difference is allowed for rounding, as the scale is given to ImageMagick as a
  // decimal fraction.
  EXPECT_LE(worst, 1);
}

TEST_F(ResizeRotateTest, CancelledResamplingLeavesThePicture) {
  ResizeCommand resize;
  CParameterList list = resize.GetParameters();
  CRasterImage picture;
  MakeGradient(picture, 300, 200);
  CProgressTracker tracker;
  tracker.SetPollCallback(Tracked);
  tracker.SetProgressCallback(Tracked);
  // A completed run would have made the picture 150 x 100. The old size afterwards shows that a
  // cancelled one does not put a partial result in its place.
  EXPECT_EQ(Run(resize, list, picture, &tracker), command_status::kCancelled);
  EXPECT_EQ(picture.GetWidth(), 300);
  EXPECT_EQ(picture.GetHeight(), 200);
}

TEST_F(ResizeRotateTest, DisabledOrWithoutPixelsOrList) {
  ResizeCommand resize;
  RotateCommand rotate;
  CParameterList resizeList = resize.GetParameters();
  CParameterList rotateList = rotate.GetParameters();
  // A proper quarter turn, so that the failure below comes from the lack of pixels and not from
  // the angle.
  rotateList.GetParameter(RotateCommand::kRotationAngle)->SetInt(90);
  CRasterImage empty;  // what a failed load leaves
  EXPECT_EQ(Run(resize, resizeList, empty), command_status::kFailed);
  EXPECT_EQ(Run(rotate, rotateList, empty), command_status::kFailed);
  EXPECT_EQ(resize.Execute(nullptr), command_status::kFailed);

  CRasterImage picture;
  MakeGradient(picture, 30, 20);
  CBatchJob noList;
  noList.SetPicture(&picture);
  EXPECT_EQ(resize.Execute(&noList), command_status::kFailed);

  resizeList.GetParameter(ResizeCommand::kEnableResize)->SetBool(false, true);
  // A disabled resize counts as success, not as a failure, and leaves the picture alone.
  EXPECT_EQ(Run(resize, resizeList, picture), 0);
  EXPECT_EQ(picture.GetWidth(), 30);
}

TEST_F(ResizeRotateTest, QuarterTurnsMatchImageMagickExactly) {
  RotateCommand rotate;
  CParameterList list = rotate.GetParameters();
  CRasterImage original;
  MakeGradient(original, 7, 5);
  const std::vector<uint8_t> source = ToRgb(original);
  const bool haveTool = gk::test::HaveTool("convert");
  const std::string dir = gk::test::MakeTempFolder("gk-rotate");
  ASSERT_FALSE(dir.empty());
  gk::test::WriteAll(dir + "/in.rgb", source);

  struct Case {
    int angle;
    int clockwise;  // the turn ImageMagick is asked for
  };
  // Angles are taken modulo 360: 450 - 360 and -270 + 360 are both 90, and -90 + 360 is 270.
  for (const Case c : {Case{90, 90}, Case{450, 90}, Case{-270, 90}, Case{180, 180}, Case{-90, 270}, Case{270, 270}}) {
    CRasterImage picture;
    // Each angle starts from a fresh copy, since the run turns the picture itself and the turns
    // would otherwise add up.
    ASSERT_TRUE(picture.Duplicate(original) == 0);
    list.GetParameter(RotateCommand::kRotationAngle)->SetInt(c.angle);
    ASSERT_EQ(Run(rotate, list, picture), 0) << c.angle;
    const bool swapped = c.clockwise != 180;
    EXPECT_EQ(picture.GetWidth(), swapped ? 5 : 7) << c.angle;
    EXPECT_EQ(picture.GetHeight(), swapped ? 7 : 5) << c.angle;
    // The top-left pixel after a clockwise quarter turn is the old bottom-left one.
    const std::vector<uint8_t> turned = ToRgb(picture);
    // The old bottom-left pixel is (0, 4) in a picture 5 high, so its red is 0 and its green 4.
    if (c.clockwise == 90) {
      EXPECT_EQ(turned[0], 0);
      EXPECT_EQ(turned[1], 4);
    }
    if (!haveTool) continue;
    gk::test::Bytes expected;
    ASSERT_TRUE(gk::test::RunShell("convert -size 7x5 -depth 8 'rgb:" + dir + "/in.rgb' -rotate " +
                                       std::to_string(c.clockwise) + " -depth 8 rgb:-",
                                   &expected));
    EXPECT_EQ(turned, expected) << c.angle;
  }
  gk::test::RemoveTempFolder(dir);
  // Skipping comes last because it leaves the test at once: the sizes and the corner pixel have
  // been checked by now even without ImageMagick, and the folder is gone.
  if (!haveTool) GTEST_SKIP() << "ImageMagick convert not installed";
}

TEST_F(ResizeRotateTest, AnglesOffTheQuarterTurnsAndWholeTurns) {
  RotateCommand rotate;
  CParameterList list = rotate.GetParameters();
  CRasterImage picture;
  MakeGradient(picture, 6, 4);
  for (int angle : {45, -30, 91}) {
    list.GetParameter(RotateCommand::kRotationAngle)->SetInt(angle);
    EXPECT_EQ(Run(rotate, list, picture), command_status::kFailed) << angle;
  }
  // Whole turns succeed with nothing to do. The width of 6 also shows that the refused angles
  // before left the picture unturned.
  for (int angle : {0, 360, -720}) {
    list.GetParameter(RotateCommand::kRotationAngle)->SetInt(angle);
    EXPECT_EQ(Run(rotate, list, picture), 0) << angle;
    EXPECT_EQ(picture.GetWidth(), 6);
  }
}

TEST_F(ResizeRotateTest, IndexedPicturesKeepTheirPalette) {
  // RGBQUAD stores blue first, so entry 0 is red 30, green 20, blue 10, while ToRgba puts red
  // first.
  RGBQUAD palette[2] = {{10, 20, 30, 0}, {200, 150, 100, 0}};
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateIndexed(8, 4, PF_INDEX8, nullptr, palette, 2) == 0);
  BYTE* row = nullptr;
  ASSERT_TRUE(picture.AccessRow(&row, 0) == 0);
  row[0] = 1;
  picture.CommitRow(0);

  RotateCommand rotate;
  CParameterList rotateList = rotate.GetParameters();
  rotateList.GetParameter(RotateCommand::kRotationAngle)->SetInt(90);
  ASSERT_EQ(Run(rotate, rotateList, picture), 0);
  ASSERT_EQ(picture.GetPixelFormat(), PF_INDEX8);
  std::vector<uint8_t> rgba = gk::test::ToRgba(picture);
  // Old (0, 0) is now the top-right pixel of the 4 x 8 picture.
  EXPECT_EQ(rgba[3 * 4 + 0], 100);
  // A clockwise turn moves old (x, y) to (3 - y, x), here (3, 0). That pixel starts at byte 3 * 4,
  // with blue two bytes further on.
  EXPECT_EQ(rgba[3 * 4 + 2], 200);
  EXPECT_EQ(rgba[0], 30);

  ResizeCommand resize;
  CParameterList resizeList = resize.GetParameters();
  resizeList.GetParameter(ResizeCommand::kResizeMode)->SetInt(3);
  resizeList.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(2);
  resizeList.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(2);
  ASSERT_EQ(Run(resize, resizeList, picture), 0);
  rgba = gk::test::ToRgba(picture);
  // The single pixel of entry 1 sits in the last of the four columns, so the left half holds entry
  // 0 alone and its colour must survive the reduction to 2 x 2.
  EXPECT_EQ(rgba[0], 30);
  EXPECT_EQ(rgba[2], 10);
}

}  // namespace
