// Marker command: the nine placements with their offsets, keep-inside, scaling,
// opacity, the stored format afterwards, unreadable markers, and the composite
// compared with ImageMagick's.
#include "batch/commands/markercommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batchjob.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/kernel/paths.h"
#include "tests/support/command_job.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_rgba.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace {

// Both runs pass the same sizes and offsets, so only the placement number decides the result. It
// counts row by row from the top left: the remainder by 3 picks the column and the quotient picks
// the row.
TEST(PlaceMarkerTest, NinePlacementsWithOffsetsPointingInward) {
  // A 20 x 10 marker on 100 x 80, horizontal offset 3, vertical offset 5.
  struct Case {
    int placement;
    LONG x, y;
  };
  // For the right column x = 100 - 20 - 3 = 77 and for the bottom row y = 80 - 10 - 5 = 65, so a
  // positive offset moves the marker away from those edges. In the middle it moves right and down:
  // (100 - 20) / 2 + 3 = 43 and (80 - 10) / 2 + 5 = 40. The numbers 9 and -1 lie outside the grid
  // and must fall back to the top left.
  const Case cases[] = {{0, 3, 5},   {1, 43, 5},  {2, 77, 5},  {3, 3, 40}, {4, 43, 40},
                        {5, 77, 40}, {6, 3, 65},  {7, 43, 65}, {8, 77, 65}, {9, 3, 5}, {-1, 3, 5}};
  for (const Case& c : cases) {
    const RECT r = PlaceMarker(100, 80, 20, 10, c.placement, 3, 5);
    EXPECT_EQ(r.left, c.x) << "placement " << c.placement;
    EXPECT_EQ(r.top, c.y) << "placement " << c.placement;
    // Right and bottom are exclusive, so these differences are the marker's full size. Placing
    // must never resize it.
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(r.bottom - r.top, 10);
  }
}

TEST(PlaceMarkerTest, OffsetsPastAnEdgeAreUndoneSoTheMarkerTouchesIt) {
  struct Case {
    int placement, horizontal, vertical;
    LONG x, y;
  };
  // The marker's corner may range over 0 to 80 across and 0 to 70 down. Placement 8 with -50 gives
  // 80 + 50 = 130, which is brought back to 80; placement 2 with 1000 gives 80 - 1000 = -920,
  // which becomes 0. For INT_MIN at the bottom, 70 + 2147483648 does not fit in an int, so the sum
  // needs a wider type or a limit beforehand.
  const Case cases[] = {
      {0, -7, -9, 0, 0},                 // pulled out over the top left
      {8, -50, -50, 80, 70},             // pushed out over the bottom right
      {4, 500, -500, 80, 0},             // centred, moved right and up past the edges
      {2, 1000, 0, 0, 0},                // a large inward offset ends at the far edge
      {8, INT_MAX, INT_MIN, 0, 70},      // extreme stored values do not wrap
      {0, INT_MIN, INT_MAX, 0, 70},
  };
  for (const Case& c : cases) {
    const RECT r = PlaceMarker(100, 80, 20, 10, c.placement, c.horizontal, c.vertical);
    EXPECT_EQ(r.left, c.x) << c.placement << " " << c.horizontal << " " << c.vertical;
    EXPECT_EQ(r.top, c.y) << c.placement << " " << c.horizontal << " " << c.vertical;
  }
}

// Components run red, green, blue, alpha, the order in which ToRgba returns them.
const CColorValue kWhite(255, 255, 255, 255);
const CColorValue kRed(255, 0, 0, 255);
const CColorValue kMid(128, 128, 128, 255);

// Fixture that runs one command object against one parameter list. Tests change only the settings
// they care about, and a value set early in a test stays in force for its later runs. Size and
// offsets keep what GetParameters supplies, and tests that leave them alone count on full size and
// no offset.
class MarkerTest : public gk::test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    dir_ = gk::test::MakeTempFolder("gk-marker");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test builds its file
    // paths on an empty folder name.
    ASSERT_FALSE(dir_.empty());
    list_ = command_.GetParameters();
    Set(MarkerCommand::kEnableMarker, 1);
    Set(MarkerCommand::kMarkerOpacity, 100);
    Set(MarkerCommand::kMarkerPlacement, 0);
  }
  void TearDown() override {
    gk::test::RemoveTempFolder(dir_);
    // The program folder is set through a free function and outlives the fixture, so it is reset
    // after every test, not just the one that changes it.
    gk::SetProgramFolder("");
    CommandTest::TearDown();
  }

  void Set(int index, int value) { list_.GetParameter(index)->SetInt(value); }
  void SetPath(const std::string& path) { list_.GetParameter(MarkerCommand::kMarkerFilePath)->SetString(path.c_str()); }

  // Saves `marker` as a PNG file in the folder and names it in the list.
  void UseMarker(CRasterImage& marker) {
    // The name is the same on every call, so a new marker overwrites the last one. Tests that
    // switch markers midway therefore need the command to read the file again on each run.
    const std::string path = dir_ + "/marker.png";
    ASSERT_TRUE(SavePngFile(nullptr, path.c_str(), &marker, false) == 0);
    SetPath(path);
  }

  // A white w x h marker, saved and named.
  void UseWhiteMarker(int w, int h) {
    CRasterImage marker;
    ASSERT_TRUE(marker.CreateRgb(w, h, &kWhite) == 0);
    UseMarker(marker);
  }

  // Builds a new job for each run and returns the command's status, 0 for success. No tracker is
  // attached, so a test of cancelling must build its own job.
  int Run(CRasterImage& picture) {
    CBatchJob job;
    job.SetPicture(&picture);
    job.SetParameters(&list_);
    return command_.Execute(&job);
  }

  MarkerCommand command_;
  CParameterList list_;
  std::string dir_;
};

// The bounding box of the pixels whose bytes differ from those of pixel (0, 0); a
// left edge of INT_MAX when none does. Pictures of whole-byte pixels only.
RECT ChangedArea(CRasterImage& picture) {
  const int bytes = picture.GetBitsPerPixel() / 8;
  std::vector<BYTE> first;
  // The box starts inside out, so the first differing pixel sets all four edges through min and
  // max.
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < picture.GetHeight(); ++y) {
    BYTE* row = nullptr;
    // GoogleTest's ASSERT macros work only in functions returning void, hence EXPECT here.
    EXPECT_TRUE(picture.GetRow(&row, y) == 0);
    // Copied rather than pointed to, because row 0 is released before the later rows are compared
    // with it.
    if (y == 0) first.assign(row, row + bytes);
    for (int x = 0; x < picture.GetWidth(); ++x) {
      if (std::equal(first.begin(), first.end(), row + static_cast<size_t>(x) * bytes)) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      // One is added so that right and bottom are exclusive, as in the rectangles from
      // PlaceMarker: a single changed pixel at x = 19 gives 19 and 20.
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
    picture.ReleaseRow(y);
  }
  return box;
}

// Scaling comes before placing, and the offsets themselves are not scaled. The marker shrinks to
// 100 x 50, so the bottom right case gives 1000 - 100 - 10 = 890 and 800 - 50 - 20 = 730.
TEST_F(MarkerTest, HalfSizeMarkerAtTheBottomRightWithOffsets) {
  UseWhiteMarker(200, 100);
  Set(MarkerCommand::kMarkerSize, 50);
  Set(MarkerCommand::kMarkerHorizontalOffset, 10);
  Set(MarkerCommand::kMarkerVerticalOffset, 20);
  struct Case {
    int placement;
    LONG x, y;
  };
  for (const Case c : {Case{8, 890, 730}, Case{0, 10, 20}}) {
    Set(MarkerCommand::kMarkerPlacement, c.placement);
    // Each case needs a new picture, or the marker from the previous case would widen the measured
    // box.
    CRasterImage picture;
    ASSERT_TRUE(picture.CreateRgb(1000, 800) == 0);
    ASSERT_EQ(Run(picture), 0);
    EXPECT_EQ(picture.GetPixelFormat(), PF_RGB24);
    const RECT box = ChangedArea(picture);
    EXPECT_EQ(box.left, c.x);
    EXPECT_EQ(box.top, c.y);
    EXPECT_EQ(box.right - box.left, 100);
    EXPECT_EQ(box.bottom - box.top, 50);
  }
}

TEST_F(MarkerTest, LargeMarkersAreCutAndTinyOnesKeepOnePixel) {
  UseWhiteMarker(30, 30);
  Set(MarkerCommand::kMarkerPlacement, 8);
  // The offset must not leave a bare strip: 20 - 30 - 4 = -14 would end the marker at column 16
  // and leave four columns uncovered. An untouched picture is also uniform, so the checks below
  // look at the colour as well.
  Set(MarkerCommand::kMarkerHorizontalOffset, 4);
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateRgb(20, 10) == 0);
  ASSERT_EQ(Run(picture), 0);
  EXPECT_EQ(ChangedArea(picture).left, INT_MAX);  // every pixel alike ...
  EXPECT_EQ(gk::test::ToRgba(picture)[0], 255);     // ... and white

  UseWhiteMarker(10, 10);
  Set(MarkerCommand::kMarkerSize, 5);  // 10 x 5 div 100 = 0, which becomes 1
  // The list still holds the 4 from the first half, which would put the single pixel at 20 - 1 - 4
  // = 15 instead of 19. Placement 8 is kept on purpose.
  Set(MarkerCommand::kMarkerHorizontalOffset, 0);
  CRasterImage other;
  ASSERT_TRUE(other.CreateRgb(20, 10) == 0);
  ASSERT_EQ(Run(other), 0);
  const RECT one = ChangedArea(other);
  EXPECT_EQ(one.left, 19);
  EXPECT_EQ(one.top, 9);
  EXPECT_EQ(one.right, 20);
  EXPECT_EQ(one.bottom, 10);
}

TEST_F(MarkerTest, OpacityAndTheStoredFormatAfterwards) {
  CRasterImage colourMarker;
  ASSERT_TRUE(colourMarker.CreateRgb(4, 4, &kRed) == 0);
  CRasterImage greyMarker;
  const CColorValue light(200, 200, 200, 255);
  ASSERT_TRUE(greyMarker.CreateGrey(4, 4, &light) == 0);
  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

  struct Case {
    const char* what;
    bool greyMarker;
    int opacity;
    int pictureFormat;
    int storedAfter;
    std::vector<uint8_t> corner;  // pixel (0, 0) afterwards
  };
  // The stored format follows both pictures. Grey on grey stays grey, a colour marker turns grey
  // or two-colour pictures into RGB, and a picture with alpha becomes ARGB so that its alpha
  // channel survives.
  const Case cases[] = {
      // Opacity 0 changes no pixel, though the grey picture is stored RGB afterwards.
      {"invisible colour logo on grey", false, 0, PF_GREY8, PF_RGB24, {128, 128, 128, 255}},
      {"colour logo on grey", false, 100, PF_GREY8, PF_RGB24, {255, 0, 0, 255}},
      // A stored opacity past 100 counts as 100.
      {"grey logo on grey", true, 1000, PF_GREY8, PF_GREY8, {200, 200, 200, 255}},
      {"colour logo on grey with alpha", false, 100, PF_GREY_ALPHA, PF_ARGB32, {255, 0, 0, 255}},
      {"colour logo on a two-colour picture", false, 100, PF_INDEX1, PF_RGB24, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    UseMarker(c.greyMarker ? greyMarker : colourMarker);
    Set(MarkerCommand::kMarkerOpacity, c.opacity);
    const bool indexed = c.pictureFormat == PF_INDEX1;
    CRasterImage picture;
    ASSERT_TRUE(picture.Create(12, 8, c.pictureFormat, &kMid, indexed ? palette : nullptr, indexed ? 2 : 0) == 0);
    // Read back instead of assumed to be kMid, since the two-colour picture can hold only the
    // black or white of its palette.
    const std::vector<uint8_t> before = gk::test::ToRgba(picture);
    ASSERT_EQ(Run(picture), 0) << c.what;
    // Both formats are compared, so a run that converted one and left the other behind fails.
    EXPECT_EQ(picture.GetStorageFormat(), c.storedAfter) << c.what;
    EXPECT_EQ(picture.GetPixelFormat(), c.storedAfter) << c.what;
    const std::vector<uint8_t> after = gk::test::ToRgba(picture);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 4), c.corner) << c.what;
    // Four rows of 12 pixels at 4 bytes each: the comparison starts at byte 192 of 384.
    const size_t below = 4 * 12 * 4;  // the rows under the 4 x 4 marker keep their pixels
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + below, after.end()),
              std::vector<uint8_t>(before.begin() + below, before.end()))
        << c.what;
  }
}

TEST_F(MarkerTest, DisabledMissingOrUnreadableMarkers) {
  // One picture goes through all the failing runs and the disabled one, so the single comparison
  // afterwards shows that none of them altered it.
  CRasterImage picture;
  const CColorValue blue(0, 0, 255, 255);
  ASSERT_TRUE(picture.CreateRgb(8, 8, &blue) == 0);
  const std::vector<uint8_t> before = gk::test::ToRgba(picture);

  SetPath(dir_ + "/missing.png");
  EXPECT_EQ(Run(picture), command_status::kFailed);
  gk::test::WriteText(dir_ + "/short.png", "not a picture");
  SetPath(dir_ + "/short.png");
  EXPECT_EQ(Run(picture), command_status::kFailed);
  // At 200 bytes this is longer than a PNG signature and header chunk together, so it has to be
  // refused for its content, not its length.
  gk::test::WriteText(dir_ + "/junk.png", std::string(200, 'x'));
  SetPath(dir_ + "/junk.png");
  EXPECT_EQ(Run(picture), command_status::kFailed);
  SetPath("");
  EXPECT_EQ(Run(picture), command_status::kFailed);
  // The path that has just failed is still set, so success here means that a disabled marker's
  // file does not matter.
  Set(MarkerCommand::kEnableMarker, 0);
  EXPECT_EQ(Run(picture), 0);
  EXPECT_EQ(gk::test::ToRgba(picture), before);
  EXPECT_EQ(picture.GetPixelFormat(), PF_RGB24);

  CRasterImage empty;  // what a failed load leaves
  Set(MarkerCommand::kEnableMarker, 1);
  SetPath(dir_ + "/missing.png");
  EXPECT_EQ(Run(empty), command_status::kFailed);
}

// A nonzero answer asks the running operation to stop. It serves as both callbacks, so whichever
// is called first cancels.
int Stop(CProgressTracker*) { return 1; }

TEST_F(MarkerTest, CancelledBlendAnswersCancelledAndRestoresTheFormat) {
  UseWhiteMarker(8, 8);
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateRgb(16, 16) == 0);
  CProgressTracker tracker;
  tracker.SetPollCallback(Stop);
  tracker.SetProgressCallback(Stop);
  CBatchJob job;
  job.SetPicture(&picture);
  job.SetParameters(&list_);
  job.SetTracker(&tracker);
  EXPECT_EQ(command_.Execute(&job), command_status::kCancelled);
  // Cancelling may come partway through, so only the format and the channel view are checked, not
  // the pixels.
  EXPECT_EQ(picture.GetPixelFormat(), PF_RGB24);
  EXPECT_EQ(picture.GetChannelViewCode(), kNoChannelView);
}

TEST_F(MarkerTest, ProgramFolderPlaceholderIsExpanded) {
  CRasterImage marker;
  ASSERT_TRUE(marker.CreateRgb(3, 2, &kWhite) == 0);
  // Saved directly because UseMarker would store the full path and bypass the placeholder.
  ASSERT_TRUE(SavePngFile(nullptr, (dir_ + "/logo.png").c_str(), &marker, false) == 0);
  gk::SetProgramFolder(dir_);
  SetPath("{APP_PATH}/logo.png");
  Set(MarkerCommand::kMarkerPlacement, 8);
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateRgb(10, 10) == 0);
  ASSERT_EQ(Run(picture), 0);
  // The marker is 3 wide, so 10 - 3 = 7 shows that the file was found and drawn at full size.
  EXPECT_EQ(ChangedArea(picture).left, 7);
}

TEST_F(MarkerTest, CompositeMatchesImageMagickOver) {
  // A gradient picture and a marker whose alpha varies, blended at 75 percent.
  CRasterImage picture;
  ASSERT_TRUE(picture.CreateRgb(60, 40) == 0);
  // The factors keep every component within a byte: at the far corner 4 x 59 = 236, 6 x 39 = 234
  // and 255 - 3 x 59 = 78.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_TRUE(picture.SetPixel(x, y, CColorValue(4 * x, 6 * y, 255 - 3 * x, 255)) == 0);
  CRasterImage marker;
  ASSERT_TRUE(marker.CreateArgb(16, 12) == 0);
  // The mask wraps alpha so that it passes through low and high values several times; the last
  // pixel has 240 + 231 = 471, which becomes 215.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_TRUE(marker.SetPixel(x, y, CColorValue(255 - 10 * x, 20 * y, 90, (16 * x + 21 * y) & 255)) == 0);
  picture.FlushRows();
  marker.FlushRows();
  // Copied before Run overwrites the picture. These bytes are ImageMagick's input, and base also
  // serves the last check.
  const std::vector<uint8_t> base = gk::test::ToRgba(picture);
  const std::vector<uint8_t> mark = gk::test::ToRgba(marker);
  UseMarker(marker);
  Set(MarkerCommand::kMarkerOpacity, 75);
  Set(MarkerCommand::kMarkerPlacement, 4);
  Set(MarkerCommand::kMarkerHorizontalOffset, 5);
  Set(MarkerCommand::kMarkerVerticalOffset, -3);
  ASSERT_EQ(Run(picture), 0);
  ASSERT_EQ(picture.GetPixelFormat(), PF_RGB24);
  const std::vector<uint8_t> ours = gk::test::ToRgba(picture);

  // The skip leaves the test at once, so it comes after the run and format checks, which need no
  // outside tool.
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
  gk::test::WriteAll(dir_ + "/base.rgba", base);
  gk::test::WriteAll(dir_ + "/mark.rgba", mark);
  // Opacity 75 is 191 / 255 of the marker's alpha; centred at ((60 - 16) / 2 + 5, (40 - 12) / 2 - 3).
  gk::test::Bytes theirs;
  // Raw RGBA has no header, so size and depth are given for each input. The parentheses confine
  // the alpha multiplication to the marker, and the geometry can be used as it is because the
  // marker lies wholly inside: 27 + 16 = 43 and 11 + 12 = 23.
  ASSERT_TRUE(gk::test::RunShell("convert -size 60x40 -depth 8 'rgba:" + dir_ + "/base.rgba' \\( -size 16x12 -depth 8 'rgba:" +
                                     dir_ + "/mark.rgba' -channel A -evaluate multiply 0.74902 +channel \\) " +
                                     "-geometry +27+11 -compose over -composite -depth 8 rgba:-",
                                 &theirs));
  // Fatal, because the loop indexes both buffers by the length of ours.
  ASSERT_EQ(theirs.size(), ours.size());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int{ours[i]} - int{theirs[i]}));
  // Two levels per component leave room for different rounding in the two blends.
  EXPECT_LE(worst, 2);
  // Without this, the comparison would also pass if neither side had blended anything.
  EXPECT_NE(ours, base);
}

}  // namespace
