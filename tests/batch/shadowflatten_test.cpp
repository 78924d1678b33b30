// Shadow and flatten commands: the shadow's canvas, offset, strength and softness, the
// composite over it, cancellation and unsupported formats; flattening onto a colour,
// compared with ImageMagick's -flatten.
#include "batch/commands/shadowflattencommands.h"

#include <gtest/gtest.h>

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

class ShadowFlattenTest : public gk::test::CommandTest {
 protected:
  // A shadow list: enabled, with the given angle, distance, focus and intensity.
  CParameterList ShadowList(int angle, int distance, int focus, int intensity) {
    CParameterList list = shadow_.GetParameters();
    list.GetParameter(ShadowCommand::kEnableShadow)->SetBool(true, true);
    list.GetParameter(ShadowCommand::kScreenAngle)->SetInt(angle);
    list.GetParameter(ShadowCommand::kDistance)->SetInt(distance);
    list.GetParameter(ShadowCommand::kFocus)->SetInt(focus);
    list.GetParameter(ShadowCommand::kIntensity)->SetInt(intensity);
    return list;
  }

  ShadowCommand shadow_;
  FlattenCommand flatten_;
};

// Red, green, blue, alpha of pixel (x, y).
std::vector<int> Pixel(CRasterImage& picture, int x, int y) {
  const std::vector<uint8_t> rgba = gk::test::ToRgba(picture);
  const size_t i = (static_cast<size_t>(y) * picture.GetWidth() + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

int Stop(CProgressTracker*) { return 1; }

const CColorValue kOrange(200, 50, 20, 255);
const CColorValue kGrey(90, 90, 90, 255);

TEST(ScaleGreyValuesTest, ScalesEveryByteByTheLevel) {
  CRasterImage grey;
  ASSERT_TRUE(grey.CreateGrey(3, 2) == 0);
  BYTE* row = nullptr;
  ASSERT_TRUE(grey.AccessRow(&row, 1) == 0);
  row[0] = 255;
  row[1] = 100;
  row[2] = 1;
  grey.CommitRow(1);
  EXPECT_EQ(ScaleGreyValues(grey, 191 + 256), 0);  // only the low byte counts
  ASSERT_TRUE(grey.GetRow(&row, 1) == 0);
  EXPECT_EQ(row[0], 191);
  EXPECT_EQ(row[1], 74);  // 191 x 100 div 255
  EXPECT_EQ(row[2], 0);
  grey.ReleaseRow(1);
  EXPECT_DOUBLE_EQ(DegreesToRadians(180.0), 3.141592653589793);
}

TEST_F(ShadowFlattenTest, SoftShadowOfTheDefaultSettings) {
  CParameterList list = ShadowList(45, 8, 8, 75);
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateRgb(100, 100, &kOrange) == 0);
  ASSERT_EQ(Run(shadow_, list, picture), 0);
  // dx = dy = 6 (5.66 rounded), margins 6 + 8 div 2 = 10.
  ASSERT_EQ(picture.GetWidth(), 120);
  ASSERT_EQ(picture.GetHeight(), 120);
  ASSERT_EQ(picture.GetPixelFormat(), PF_ARGB32);
  EXPECT_EQ(Pixel(picture, 10, 10), (std::vector<int>{200, 50, 20, 255}));
  EXPECT_EQ(Pixel(picture, 109, 109), (std::vector<int>{200, 50, 20, 255}));
  EXPECT_EQ(Pixel(picture, 3, 3)[3], 0);  // far from the shadow, which starts at 16
  EXPECT_EQ(Pixel(picture, 60, 3)[3], 0);
  // Inside the shadow's right edge (16 + 100 = 116): black, softened below 191.
  const std::vector<int> inside = Pixel(picture, 113, 60);
  EXPECT_EQ(inside[0], 0);
  EXPECT_GT(inside[3], 120);
  EXPECT_LT(inside[3], 191);
  EXPECT_GT(Pixel(picture, 117, 60)[3], 0);  // the blur spreads past the edge
  EXPECT_LT(Pixel(picture, 113, 113)[3], inside[3]);  // the corner is softer still
}

TEST_F(ShadowFlattenTest, HardShadowsLieWhereTheAngleAndDistancePutThem) {
  struct Case {
    int angle, distance, intensity;
    int width, height;      // the canvas
    int px, py;             // where the picture lands
    int sx, sy, alpha;      // a pixel only the shadow covers, and its alpha
    int ex, ey;             // a pixel nothing covers
  };
  const Case cases[] = {
      {45, 8, 75, 32, 22, 6, 6, 31, 21, 191, 0, 0},
      {180, 8, 75, 36, 10, 8, 0, 0, 5, 191, 35, 5},   // to the left
      {270, 8, 75, 20, 26, 0, 8, 5, 0, 191, 5, 25},   // upwards
      {45, 8, 100, 32, 22, 6, 6, 31, 21, 255, 0, 0},  // full strength keeps the alpha
      {45, 8, 0, 32, 22, 6, 6, 31, 21, 0, 0, 0},      // invisible, canvas still enlarged
  };
  for (const Case& c : cases) {
    CParameterList list = ShadowList(c.angle, c.distance, 0, c.intensity);
    CRasterImage picture;
    const CColorValue colour(10, 220, 30, 255);
    ASSERT_TRUE(picture.CreateRgb(20, 10, &colour) == 0);
    ASSERT_EQ(Run(shadow_, list, picture), 0) << c.angle;
    ASSERT_EQ(picture.GetWidth(), c.width) << c.angle;
    ASSERT_EQ(picture.GetHeight(), c.height) << c.angle;
    EXPECT_EQ(Pixel(picture, c.px, c.py), (std::vector<int>{10, 220, 30, 255})) << c.angle;
    EXPECT_EQ(Pixel(picture, c.sx, c.sy), (std::vector<int>{0, 0, 0, c.alpha})) << c.angle;
    EXPECT_EQ(Pixel(picture, c.ex, c.ey)[3], 0) << c.angle;
  }

  // No distance and no focus: the canvas is the picture, the shadow right behind it.
  CParameterList list = ShadowList(0, 0, 0, 75);
  CRasterImage grey;
  ASSERT_TRUE(grey.CreateGrey(5, 4, &kGrey) == 0);
  ASSERT_EQ(Run(shadow_, list, grey), 0);
  EXPECT_EQ(grey.GetWidth(), 5);
  EXPECT_EQ(grey.GetPixelFormat(), PF_GREY_ALPHA);
  EXPECT_EQ(Pixel(grey, 4, 3), (std::vector<int>{90, 90, 90, 255}));
}

TEST_F(ShadowFlattenTest, HalfTransparentPicturesShowTheShadowThrough) {
  CParameterList list = ShadowList(0, 0, 0, 100);
  CRasterImage picture;
  const CColorValue red(255, 0, 0, 128);
  ASSERT_TRUE(picture.CreateArgb(6, 4, &red) == 0);
  ASSERT_EQ(Run(shadow_, list, picture), 0);
  // Red at 128 over black at 128: alpha 128 + 128 x 127 / 255, red 255 x 128 / that.
  const std::vector<int> p = Pixel(picture, 2, 2);
  EXPECT_NEAR(p[3], 192, 2);
  EXPECT_NEAR(p[0], 170, 2);
  EXPECT_EQ(p[1], 0);
}

TEST_F(ShadowFlattenTest, ShadowRefusalsLeaveThePicture) {
  CRasterImage picture;
  const CColorValue colour(1, 2, 3, 255);
  ASSERT_TRUE(picture.CreateRgb(40, 30, &colour) == 0);

  CProgressTracker tracker;
  tracker.SetPollCallback(Stop);
  tracker.SetProgressCallback(Stop);
  CParameterList list = ShadowList(45, 8, 8, 75);
  EXPECT_EQ(Run(shadow_, list, picture, &tracker), command_status::kCancelled);
  EXPECT_EQ(picture.GetWidth(), 40);
  EXPECT_EQ(picture.GetPixelFormat(), PF_RGB24);

  CParameterList off = shadow_.GetParameters();  // disabled by default
  EXPECT_EQ(Run(shadow_, off, picture), 0);
  EXPECT_EQ(picture.GetWidth(), 40);

  // A softness past the blur's limit (radius 1001) fails the blur: -1, nothing changed.
  CParameterList tooSoft = ShadowList(0, 0, 3003, 75);
  CRasterImage dot;
  ASSERT_TRUE(dot.CreateRgb(1, 1, &colour) == 0);
  EXPECT_EQ(Run(shadow_, tooSoft, dot), command_status::kFailed);
  EXPECT_EQ(dot.GetWidth(), 1);

  CRasterImage premultiplied;
  ASSERT_TRUE(premultiplied.CreatePremultipliedArgb(4, 4) == 0);
  EXPECT_THROW(Run(shadow_, list, premultiplied), CMException);
  EXPECT_EQ(premultiplied.GetWidth(), 4);

  CRasterImage empty;  // what a failed load leaves
  EXPECT_EQ(Run(shadow_, list, empty), command_status::kFailed);
  EXPECT_EQ(Run(flatten_, list, empty), command_status::kFailed);
}

TEST_F(ShadowFlattenTest, FlattenLaysAlphaOntoTheBackground) {
  CParameterList list = flatten_.GetParameters();  // white, not transparent
  CRasterImage picture;
  const CColorValue halfRed(255, 0, 0, 128);
  ASSERT_TRUE(picture.CreateArgb(3, 2, &halfRed) == 0);
  ASSERT_EQ(Run(flatten_, list, picture), 0);
  ASSERT_EQ(picture.GetPixelFormat(), PF_RGB24);
  const std::vector<int> p = Pixel(picture, 1, 1);
  EXPECT_EQ(p[0], 255);
  EXPECT_NEAR(p[1], 127, 1);
  EXPECT_NEAR(p[2], 127, 1);

  // Grey plus alpha becomes grey over the background's grey.
  list.GetParameter(FlattenCommand::kBackgroundColor)->SetColor(0x000000, true);
  CRasterImage grey;
  const CColorValue light(200, 200, 200, 51);
  ASSERT_TRUE(grey.CreateGreyAlpha(3, 2, &light) == 0);
  ASSERT_EQ(Run(flatten_, list, grey), 0);
  ASSERT_EQ(grey.GetPixelFormat(), PF_GREY8);
  EXPECT_NEAR(Pixel(grey, 2, 1)[0], 40, 1);

  // Opaque pictures and a transparent output pass unchanged.
  CRasterImage rgb;
  ASSERT_TRUE(rgb.CreateRgb(3, 2, &halfRed) == 0);
  const std::vector<uint8_t> before = gk::test::ToRgba(rgb);
  ASSERT_EQ(Run(flatten_, list, rgb), 0);
  EXPECT_EQ(gk::test::ToRgba(rgb), before);
  list.GetParameter(FlattenCommand::kTransparent)->SetBool(true, true);
  CRasterImage argb;
  ASSERT_TRUE(argb.CreateArgb(3, 2, &halfRed) == 0);
  ASSERT_EQ(Run(flatten_, list, argb), 0);
  EXPECT_EQ(argb.GetPixelFormat(), PF_ARGB32);
}

TEST_F(ShadowFlattenTest, FlattenMatchesImageMagick) {
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateArgb(16, 8) == 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_TRUE(picture.SetPixel(x, y, CColorValue(16 * x, 255 - 30 * y, (x * y * 7) & 255, (x * 17 + y * 33) & 255)) == 0);
  picture.FlushRows();
  const std::vector<uint8_t> source = gk::test::ToRgba(picture);
  CParameterList list = flatten_.GetParameters();
  list.GetParameter(FlattenCommand::kBackgroundColor)->SetColor(0xC8781E, true);  // red 30, green 120, blue 200
  ASSERT_EQ(Run(flatten_, list, picture), 0);
  ASSERT_EQ(picture.GetPixelFormat(), PF_RGB24);
  const std::vector<uint8_t> ours = gk::test::ToRgba(picture);

  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
  const std::string dir = gk::test::MakeTempFolder("gk-flatten");
  ASSERT_FALSE(dir.empty());
  gk::test::WriteAll(dir + "/in.rgba", source);
  gk::test::Bytes theirs;
  const bool ran = gk::test::RunShell("convert -size 16x8 -depth 8 'rgba:" + dir +
                                          "/in.rgba' -background 'rgb(30,120,200)' -flatten -depth 8 rgba:-",
                                      &theirs);
  gk::test::RemoveTempFolder(dir);
  ASSERT_TRUE(ran);
  ASSERT_EQ(theirs.size(), ours.size());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int{ours[i]} - int{theirs[i]}));
  EXPECT_LE(worst, 1);
}

}  // namespace
