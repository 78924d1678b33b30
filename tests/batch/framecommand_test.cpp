// Frame command: the mask alone, the artistic frame and the bevel frame, checked
// against pixels worked out by hand from the frame's height profiles and the colour
// lighting model; masks and textures from the program folder, random mask flips,
// missing files and cancellation.
//
// How the expected lit pixels were worked out (square corners, band B = 10, light
// angle 45 -> azimuth 315, altitude 45, thickness 20 -> slope scale 0.2, white light):
//   light (lx, ly) = (-127, 127), halfway vector (hx, hy, hz) = (-59, 59, 241), Nz = 76;
//   a flat pixel gives gloss[241] * 255 >> 8 + byte * 255 >> 8, gloss[241] = 14 for
//   gloss 60 (bevel), 0 for gloss 100 (artistic);
//   a sloped pixel with gradient (gx, gy): d = trunc(((gx lx + gy ly) 0.2 + 76 * 256) / n),
//   n = sqrt((gx^2 + gy^2) 0.04 + 76^2), byte' = byte * (255 d >> 8) >> 8 + gloss[...] * 255 >> 8.
// Bevel, 100 x 80: heights slope(c) = trunc(cos(c^2 pi/2) 255 + 0.5) over the band, so at
// (2, 40) gx = 3 (slope(0.85) - slope(0.65)) = -279; at (97, 40) +279; likewise gy at the
// top and bottom. Artistic, 120 x 100: heights ridge(c) = trunc(cos((2c - 1)^2 pi/2) 255 + 0.5),
// so at (3, 50) gx = 3 (ridge(0.75) - ridge(0.55)) = -57.
#include "batch/commands/framecommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "batch/batchjob.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/kernel/crand.h"
#include "platform/kernel/paths.h"
#include "tests/support/command_job.h"
#include "tests/support/temp_folder.h"

namespace {

using Rgba = std::array<int, 4>;

const CColorValue kPictureColour(100, 150, 200, 255);
constexpr COLORREF kFrameColour = 0x3C785A;  // red 90, green 120, blue 60

// Red, green, blue, alpha of pixel (x, y) of an ARGB picture.
Rgba ArgbPixel(CRasterImage& picture, int x, int y) {
  EXPECT_EQ(static_cast<int>(picture.GetPixelFormat()), PF_ARGB32);
  BYTE* row = nullptr;
  EXPECT_TRUE(picture.GetRow(&row, y) == 0);
  const BYTE* p = row + 4 * x;
  const Rgba out{p[2], p[1], p[0], p[3]};
  picture.ReleaseRow(y);
  return out;
}

struct PixelCase {
  int x, y;
  Rgba expected;
};
void ExpectPixels(CRasterImage& picture, std::initializer_list<PixelCase> cases) {
  for (const PixelCase& c : cases) EXPECT_EQ(ArgbPixel(picture, c.x, c.y), c.expected) << c.x << "," << c.y;
}

// Every byte of a picture's rows, to compare two results whole.
std::vector<BYTE> AllBytes(CRasterImage& picture) {
  std::vector<BYTE> bytes;
  const int rowBytes = picture.GetWidth() * picture.GetBitsPerPixel() / 8;
  for (int y = 0; y < picture.GetHeight(); ++y) {
    BYTE* row = nullptr;
    EXPECT_TRUE(picture.GetRow(&row, y) == 0);
    bytes.insert(bytes.end(), row, row + rowBytes);
    picture.ReleaseRow(y);
  }
  return bytes;
}

// A grey picture whose rows are given.
void MakeGrey(CRasterImage& picture, const std::vector<std::vector<BYTE>>& rows) {
  ASSERT_TRUE(picture.CreateGrey(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())) == 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    BYTE* row = nullptr;
    ASSERT_TRUE(picture.GetRow(&row, static_cast<int>(y)) == 0);
    for (size_t x = 0; x < rows[y].size(); ++x) row[x] = rows[y][x];
    picture.ReleaseRow(static_cast<int>(y));
  }
}

std::vector<std::vector<BYTE>> GreyRows(CRasterImage& picture) {
  EXPECT_EQ(static_cast<int>(picture.GetPixelFormat()), PF_GREY8);
  std::vector<std::vector<BYTE>> rows;
  for (int y = 0; y < picture.GetHeight(); ++y) {
    BYTE* row = nullptr;
    EXPECT_TRUE(picture.GetRow(&row, y) == 0);
    rows.emplace_back(row, row + picture.GetWidth());
    picture.ReleaseRow(y);
  }
  return rows;
}

// Cancels once the tracker the frame opened on the job's tracker (the root, which is
// its own parent) reaches this step.
int g_cancelStep = 0;
bool IsRoot(const CProgressTracker* tracker) { return tracker->GetParent() == tracker; }
int CancelAtStep(CProgressTracker* tracker) {
  if (IsRoot(tracker)) return 0;
  CProgressTracker* top = tracker;
  while (!IsRoot(top->GetParent())) top = top->GetParent();
  return top->GetStep() >= g_cancelStep ? 1 : 0;
}

class FrameCommandTest : public gk::test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    dir_ = gk::test::MakeTempFolder("gk-frame");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(mkdir((dir_ + "/Textures").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir_ + "/Masks").c_str(), 0700), 0);
    gk::SetProgramFolder(dir_);
    list_ = command_.GetParameters();
    Set(FrameCommand::kWidth, 10);
    Set(FrameCommand::kRoundness, 0);
    Set(FrameCommand::kFrameThickness, 20);
    Set(FrameCommand::kLightAngle, 45);
    Set(FrameCommand::kLightAltitude, 45);
    list_.GetParameter(FrameCommand::kFrameColor)->SetColor(kFrameColour, true);
  }
  void TearDown() override {
    gk::SetProgramFolder("");
    gk::test::RemoveTempFolder(dir_);
    CommandTest::TearDown();
  }

  void Set(int index, int value) { list_.GetParameter(index)->SetInt(value); }
  void SetText(int index, const std::string& text) { list_.GetParameter(index)->SetString(text.c_str()); }

  // Saves the picture as <program folder>/<name>.png and answers the stored form of
  // its path, "{APP_PATH}/<name>.png".
  std::string Store(CRasterImage& picture, const std::string& name) {
    EXPECT_TRUE(SavePngFile(nullptr, (dir_ + "/" + name + ".png").c_str(), &picture, false) == 0);
    return "{APP_PATH}/" + name + ".png";
  }

  void UseMask(CRasterImage& mask, const std::string& name = "Masks/mask") {
    Set(FrameCommand::kEnableMask, 1);
    SetText(FrameCommand::kMaskPathName, Store(mask, name));
  }

  static void MakePicture(CRasterImage& picture, int w = 100, int h = 80) {
    ASSERT_TRUE(picture.CreateRgb(w, h, &kPictureColour) == 0);
  }

  // A 100 x 80 picture of kPictureColour framed in `mode` with the list as it stands.
  void FramePicture(CRasterImage& picture, int mode) {
    MakePicture(picture);
    Set(FrameCommand::kMode, mode);
    ASSERT_EQ(Run(picture), command_status::kOk);
  }

  int Run(CRasterImage& picture, CProgressTracker* tracker = nullptr) {
    return gk::test::RunCommand(command_, list_, picture, tracker);
  }

  FrameCommand command_;
  CParameterList list_;
  std::string dir_;
};

// --- the bevel frame ----------------------------------------------------------------

TEST_F(FrameCommandTest, BevelFrameKeepsTheSizeAndLightsInsideTheEdges) {
  CRasterImage picture;
  FramePicture(picture, 2);
  ASSERT_EQ(picture.GetWidth(), 100);
  ASSERT_EQ(picture.GetHeight(), 80);

  ExpectPixels(picture, {
      {50, 40, {112, 162, 212, 255}},  // the flat inner rectangle: 13 + byte * 255 >> 8
      {2, 40, {108, 163, 217, 255}},   // the left slope faces the light
      {50, 2, {108, 163, 217, 255}},   // so does the top one
      {97, 40, {50, 76, 101, 255}},    // the right and bottom slopes face away
      {50, 77, {50, 76, 101, 255}},
  });
  // The outline's outermost pixels are half covered, the corner too (square corners).
  EXPECT_EQ(ArgbPixel(picture, 0, 40)[3], 128);
  EXPECT_EQ(ArgbPixel(picture, 0, 0)[3], 128);
  EXPECT_EQ(ArgbPixel(picture, 1, 40)[3], 255);
}

TEST_F(FrameCommandTest, LightAngleAndThicknessReachTheLighting) {
  // Angle 135 (azimuth 225), altitude 30, thickness 100: the right slope turns black,
  // the left one is lit at d = 279 with no highlight: byte * 277 >> 8.
  Set(FrameCommand::kLightAngle, 135);
  Set(FrameCommand::kLightAltitude, 30);
  Set(FrameCommand::kFrameThickness, 100);
  CRasterImage picture;
  FramePicture(picture, 2);
  EXPECT_EQ(ArgbPixel(picture, 2, 40), (Rgba{84, 126, 168, 255}));
  EXPECT_EQ(ArgbPixel(picture, 97, 40), (Rgba{0, 0, 0, 255}));
}

TEST_F(FrameCommandTest, GreyPicturesAndStoredModesAboveTwoGetTheBevelFrame) {
  CRasterImage picture;
  const CColorValue grey(100, 100, 100, 255);
  ASSERT_TRUE(picture.CreateGrey(30, 20, &grey) == 0);
  Set(FrameCommand::kMode, 7);
  Set(FrameCommand::kWidth, 5);
  ASSERT_EQ(Run(picture), command_status::kOk);
  EXPECT_EQ(picture.GetWidth(), 30);
  EXPECT_EQ(ArgbPixel(picture, 15, 10), (Rgba{112, 112, 112, 255}));
}

TEST_F(FrameCommandTest, BevelMaskCutsTheAlphaAndFlattensTheRelief) {
  // Left half 255, right half 64: the right half's alpha and heights become a quarter.
  std::vector<std::vector<BYTE>> rows(80, std::vector<BYTE>(100, 255));
  for (auto& row : rows) std::fill(row.begin() + 50, row.end(), BYTE{64});
  CRasterImage mask;
  MakeGrey(mask, rows);
  UseMask(mask);
  CRasterImage picture;
  FramePicture(picture, 2);
  EXPECT_EQ(ArgbPixel(picture, 25, 40), (Rgba{112, 162, 212, 255}));
  EXPECT_EQ(ArgbPixel(picture, 75, 40), (Rgba{112, 162, 212, 64}));  // heights 64, still flat
  EXPECT_EQ(ArgbPixel(picture, 2, 40), (Rgba{108, 163, 217, 255}));
  EXPECT_NE(ArgbPixel(picture, 97, 40), (Rgba{50, 76, 101, 64}));     // a gentler slope there
}

// --- the artistic frame -------------------------------------------------------------

TEST_F(FrameCommandTest, ArtisticFrameAddsALitBandAroundThePicture) {
  CRasterImage picture;
  FramePicture(picture, 1);
  ASSERT_EQ(picture.GetWidth(), 120);
  ASSERT_EQ(picture.GetHeight(), 100);

  ExpectPixels(picture, {
      {60, 50, {100, 150, 200, 255}},  // the picture itself, untouched
      {3, 50, {108, 140, 77, 255}},    // the band's outer half on the lit side
      {60, 3, {108, 140, 77, 255}},
      {116, 50, {81, 109, 54, 255}},   // and on the far side
      {60, 96, {81, 109, 54, 255}},
      {5, 50, {88, 117, 58, 255}},     // just inside the ridge's top (gx = +9)
  });
  EXPECT_EQ(ArgbPixel(picture, 0, 50)[3], 128);  // the band's antialiased outer edge
}

TEST_F(FrameCommandTest, RoundCornersLeaveTheCanvasCornersTransparent) {
  Set(FrameCommand::kRoundness, 100);
  CRasterImage picture;
  FramePicture(picture, 1);
  EXPECT_EQ(ArgbPixel(picture, 0, 0)[3], 0);
  EXPECT_EQ(ArgbPixel(picture, 119, 99)[3], 0);
  EXPECT_EQ(ArgbPixel(picture, 60, 50), (Rgba{100, 150, 200, 255}));
}

TEST_F(FrameCommandTest, WithoutATextureThe3DStrengthChangesNothing) {
  std::vector<BYTE> results[2];
  for (int i = 0; i < 2; ++i) {
    CRasterImage picture;
    MakePicture(picture, 40, 30);
    Set(FrameCommand::kMode, 1);
    Set(FrameCommand::k3DStrength, i * 100);
    ASSERT_EQ(Run(picture), command_status::kOk);
    results[i] = AllBytes(picture);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(FrameCommandTest, TextureFromTheProgramFolderColoursTheBand) {
  // A plain red texture kept in its own colour: the band is lit red (the highlight adds
  // to every channel). Tinted with the frame colour instead, a plain texture is the
  // colour's YIQ round trip (89, 119, 59).
  CRasterImage texture;
  const CColorValue red(200, 0, 0, 255);
  ASSERT_TRUE(texture.CreateRgb(8, 8, &red) == 0);
  SetText(FrameCommand::kTextureName, Store(texture, "Textures/red"));
  Set(FrameCommand::kMode, 1);

  struct Case {
    bool keep;
    Rgba lit, shaded;
  };
  const Case cases[] = {
      {true, {224, 14, 14, 255}, {182, 0, 0, 255}},
      {false, {107, 139, 76, 255}, {81, 108, 53, 255}},
  };
  for (const Case& c : cases) {
    Set(FrameCommand::kKeepTextureColour, c.keep ? 1 : 0);
    CRasterImage picture;
    FramePicture(picture, 1);
    EXPECT_EQ(ArgbPixel(picture, 3, 50), c.lit) << c.keep;
    EXPECT_EQ(ArgbPixel(picture, 116, 50), c.shaded) << c.keep;
    EXPECT_EQ(ArgbPixel(picture, 60, 50), (Rgba{100, 150, 200, 255}));
  }
}

TEST_F(FrameCommandTest, TextureAtZeroOpacityOrMissingLeavesThePlainColour) {
  auto run = [&]() {
    CRasterImage picture;
    MakePicture(picture, 40, 30);
    EXPECT_EQ(Run(picture), command_status::kOk);
    return AllBytes(picture);
  };
  Set(FrameCommand::kMode, 1);
  const std::vector<BYTE> plain = run();

  CRasterImage texture;
  const CColorValue red(200, 0, 0, 255);
  ASSERT_TRUE(texture.CreateRgb(8, 8, &red) == 0);
  SetText(FrameCommand::kTextureName, Store(texture, "Textures/red"));
  Set(FrameCommand::kTextureOpacity, 0);
  EXPECT_EQ(run(), plain);

  Set(FrameCommand::kTextureOpacity, 100);
  SetText(FrameCommand::kTextureName, "{APP_PATH}/Textures/missing.png");
  EXPECT_EQ(run(), plain);
}

TEST_F(FrameCommandTest, TexturePlacementMovesAndTilesTheTexture) {
  // Columns of four greys, tiled: moving by the texture's width changes nothing,
  // moving by one column, halving or turning it does. 3D strength lets the texture's
  // light and dark into the relief as well.
  CRasterImage texture;
  MakeGrey(texture, std::vector<std::vector<BYTE>>(4, std::vector<BYTE>{0, 80, 160, 240}));
  SetText(FrameCommand::kTextureName, Store(texture, "Textures/stripes"));
  Set(FrameCommand::kMode, 1);
  auto run = [&](int offsetX, int scale, int angle, int strength) {
    Set(FrameCommand::kTextureOffsetX, offsetX);
    Set(FrameCommand::kTextureScale, scale);
    Set(FrameCommand::kTextureAngle, angle);
    Set(FrameCommand::k3DStrength, strength);
    CRasterImage picture;
    MakePicture(picture, 40, 30);
    EXPECT_EQ(Run(picture), command_status::kOk);
    return AllBytes(picture);
  };
  const std::vector<BYTE> placed = run(0, 100, 0, 0);
  EXPECT_EQ(run(4, 100, 0, 0), placed);
  EXPECT_NE(run(1, 100, 0, 0), placed);
  EXPECT_NE(run(0, 50, 0, 0), placed);
  EXPECT_NE(run(0, 100, 90, 0), placed);
  EXPECT_NE(run(0, 100, 0, 100), placed);
}

TEST_F(FrameCommandTest, ArtisticMaskCutsThePictureOrTheWholeResult) {
  // A 0 / 255 mask, left half 0.
  Set(FrameCommand::kMode, 1);
  for (int position = 0; position < 2; ++position) {
    const int w = position == 0 ? 100 : 120;
    const int h = position == 0 ? 80 : 100;
    std::vector<std::vector<BYTE>> rows(h, std::vector<BYTE>(w, 255));
    for (auto& row : rows) std::fill(row.begin(), row.begin() + w / 2, BYTE{0});
    CRasterImage mask;
    MakeGrey(mask, rows);
    UseMask(mask);
    Set(FrameCommand::kMaskPosition, position);
    CRasterImage picture;
    FramePicture(picture, 1);
    ASSERT_EQ(picture.GetWidth(), 120);
    EXPECT_EQ(ArgbPixel(picture, 90, 50), (Rgba{100, 150, 200, 255})) << position;
    if (position == 0) {
      // Picture pixel (20, 40) lies under the mask's dark half: white, still opaque.
      EXPECT_EQ(ArgbPixel(picture, 30, 50), (Rgba{255, 255, 255, 255}));
      EXPECT_EQ(ArgbPixel(picture, 3, 50), (Rgba{108, 140, 77, 255}));
    } else {
      EXPECT_EQ(ArgbPixel(picture, 30, 50)[3], 0);
      EXPECT_EQ(ArgbPixel(picture, 3, 50)[3], 0);
      EXPECT_EQ(ArgbPixel(picture, 116, 50), (Rgba{81, 109, 54, 255}));
    }
  }
}

// --- the mask alone -----------------------------------------------------------------

TEST_F(FrameCommandTest, MaskAloneGivesThePictureAlpha) {
  CRasterImage mask;
  MakeGrey(mask, {{0, 64, 128, 255}, {255, 128, 64, 0}});
  UseMask(mask);
  Set(FrameCommand::kMode, 0);
  CRasterImage picture;
  MakePicture(picture, 4, 2);
  ASSERT_EQ(Run(picture), command_status::kOk);
  ASSERT_EQ(picture.GetWidth(), 4);
  const int expected[2][4] = {{0, 64, 128, 255}, {255, 128, 64, 0}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(ArgbPixel(picture, x, y), (Rgba{100, 150, 200, expected[y][x]})) << x << "," << y;
    }
  }

  // A picture with alpha keeps its format and has that alpha multiplied.
  ASSERT_EQ(Run(picture), command_status::kOk);
  EXPECT_EQ(ArgbPixel(picture, 2, 0)[3], 64);
}

TEST_F(FrameCommandTest, MaskAloneWithoutAMaskOrWithAMissingOneChangesNothing) {
  Set(FrameCommand::kMode, 0);
  struct Case {
    bool enabled;
    std::string path;
  };
  const Case cases[] = {{true, ""}, {false, "{APP_PATH}/Masks/m.png"}, {true, "{APP_PATH}/Masks/missing.png"}};
  CRasterImage mask;
  MakeGrey(mask, {{0, 0}, {0, 0}});
  Store(mask, "Masks/m");
  for (const Case& c : cases) {
    Set(FrameCommand::kEnableMask, c.enabled ? 1 : 0);
    SetText(FrameCommand::kMaskPathName, c.path);
    CRasterImage picture;
    MakePicture(picture, 2, 2);
    const std::vector<BYTE> before = AllBytes(picture);
    EXPECT_EQ(Run(picture), command_status::kOk) << c.path;
    EXPECT_EQ(static_cast<int>(picture.GetPixelFormat()), PF_RGB24) << c.path;
    EXPECT_EQ(AllBytes(picture), before) << c.path;
  }
}

TEST_F(FrameCommandTest, MissingMaskDropsOnlyTheMaskInTheFrameModes) {
  for (int mode = 1; mode <= 2; ++mode) {
    Set(FrameCommand::kMode, mode);
    Set(FrameCommand::kEnableMask, 0);
    CRasterImage plain;
    MakePicture(plain, 40, 30);
    ASSERT_EQ(Run(plain), command_status::kOk);
    Set(FrameCommand::kEnableMask, 1);
    SetText(FrameCommand::kMaskPathName, "{APP_PATH}/Masks/none.png");
    CRasterImage picture;
    MakePicture(picture, 40, 30);
    ASSERT_EQ(Run(picture), command_status::kOk);
    EXPECT_EQ(AllBytes(picture), AllBytes(plain)) << mode;
  }
}

// --- loading masks --------------------------------------------------------------------

TEST_F(FrameCommandTest, LoadMaskImageGivesGreyOfTheRequestedSize) {
  CRasterImage colour;
  const CColorValue red(255, 0, 0, 255);
  ASSERT_TRUE(colour.CreateRgb(2, 2, &red) == 0);
  const std::string path = dir_ + "/red.png";
  ASSERT_TRUE(SavePngFile(nullptr, path.c_str(), &colour, false) == 0);

  CRasterImage mask;
  ASSERT_TRUE(LoadMaskImage(nullptr, mask, 2, 2, path.c_str(), true, false) == 0);
  EXPECT_EQ(GreyRows(mask), (std::vector<std::vector<BYTE>>{{76, 76}, {76, 76}}));  // 255 * 30 / 100

  // A mask with alpha is laid onto black first.
  CRasterImage seeThrough;
  ASSERT_TRUE(seeThrough.CreateGreyAlpha(2, 1) == 0);
  BYTE* row = nullptr;
  ASSERT_TRUE(seeThrough.GetRow(&row, 0) == 0);
  const BYTE bytes[4] = {200, 255, 200, 0};
  std::copy(bytes, bytes + 4, row);
  seeThrough.ReleaseRow(0);
  const std::string alphaPath = dir_ + "/alpha.png";
  ASSERT_TRUE(SavePngFile(nullptr, alphaPath.c_str(), &seeThrough, false) == 0);
  ASSERT_TRUE(LoadMaskImage(nullptr, mask, 2, 1, alphaPath.c_str(), true, false) == 0);
  EXPECT_EQ(GreyRows(mask), (std::vector<std::vector<BYTE>>{{200, 0}}));

  ASSERT_TRUE(LoadMaskImage(nullptr, mask, 7, 3, path.c_str(), false, false) == 0);
  EXPECT_EQ(mask.GetWidth(), 7);
  EXPECT_EQ(mask.GetHeight(), 3);
  EXPECT_EQ(static_cast<int>(mask.GetPixelFormat()), PF_GREY8);
}

TEST_F(FrameCommandTest, LoadMaskImageFailsCleanlyForMissingOrUnreadableFiles) {
  const std::string junk = dir_ + "/junk.png";
  {
    std::ofstream out(junk, std::ios::binary);
    out << "not a picture at all, just words";
  }
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {{dir_ + "/missing.png", ME_FILE_OPEN}, {junk, ME_BAD_ARGUMENT}};
  for (const Case& c : cases) {
    CRasterImage mask;
    const CErrorResult result = LoadMaskImage(nullptr, mask, 4, 4, c.path.c_str(), true, false);
    EXPECT_EQ(result.GetCode(), c.code) << c.path;
    EXPECT_FALSE(mask.IsValid());
  }
  CRasterImage grey;
  MakeGrey(grey, {{1}});
  ASSERT_TRUE(SavePngFile(nullptr, (dir_ + "/one.png").c_str(), &grey, false) == 0);
  CRasterImage mask;
  EXPECT_EQ(LoadMaskImage(nullptr, mask, 0, 4, (dir_ + "/one.png").c_str(), true, false).GetCode(),
            ME_BAD_ARGUMENT);
}

TEST_F(FrameCommandTest, RandomMaskFlipsFollowTheProgramsSequence) {
  // 3 x 3 distinct values; each seed's two draws pick the orientation.
  const std::vector<std::vector<BYTE>> source = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  CRasterImage picture;
  MakeGrey(picture, source);
  const std::string path = dir_ + "/m.png";
  ASSERT_TRUE(SavePngFile(nullptr, path.c_str(), &picture, false) == 0);

  std::set<std::pair<bool, int>> seen;
  for (unsigned seed = 1; seed <= 64 && seen.size() < 8; ++seed) {
    gk_srand(seed);
    const bool flip = gk_rand() % 2 != 0;
    const int turn = gk_rand() % 4;
    const int third = gk_rand();
    seen.insert({flip, turn});

    std::vector<std::vector<BYTE>> expected = source;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        if (turn == 1) expected[y][x] = source[2 - x][y];       // a quarter clockwise
        else if (turn == 2) expected[y][x] = source[x][2 - y];  // a quarter counter-clockwise
        else if (turn == 3) expected[y][x] = source[2 - y][x];  // top to bottom
        else if (flip) expected[y][x] = source[y][2 - x];       // left to right
      }
    }
    gk_srand(seed);
    CRasterImage mask;
    ASSERT_TRUE(LoadMaskImage(nullptr, mask, 3, 3, path.c_str(), true, true) == 0);
    EXPECT_EQ(GreyRows(mask), expected) << "flip " << flip << " turn " << turn;
    EXPECT_EQ(gk_rand(), third) << "two draws per load, also without a change";
  }
  EXPECT_EQ(seen.size(), 8u);
}

// --- cancellation ---------------------------------------------------------------------

TEST_F(FrameCommandTest, CancellationEndsTheCommand) {
  CProgressTracker root;
  root.SetPollCallback(CancelAtStep);
  root.SetProgressCallback(CancelAtStep);

  // The bevel frame's lighting (its second step) cancelled: -6, the picture unchanged.
  Set(FrameCommand::kMode, 2);
  g_cancelStep = 1;
  CRasterImage picture;
  MakePicture(picture, 40, 30);
  const std::vector<BYTE> before = AllBytes(picture);
  EXPECT_EQ(Run(picture, &root), command_status::kCancelled);
  EXPECT_EQ(AllBytes(picture), before);

  // Its renderer cancelled: raised with 100.
  g_cancelStep = 0;
  root.Reset();
  root.SetPollCallback(CancelAtStep);
  root.SetProgressCallback(CancelAtStep);
  try {
    Run(picture, &root);
    ADD_FAILURE() << "no cancellation raised";
  } catch (const CMException& e) {
    EXPECT_EQ(e.GetCode(), ME_CANCELLED);
  }

  // Loading the mask cancelled: -6 in every mode.
  CRasterImage mask;
  MakeGrey(mask, std::vector<std::vector<BYTE>>(30, std::vector<BYTE>(40, 200)));
  UseMask(mask);
  for (int mode = 0; mode <= 2; ++mode) {
    Set(FrameCommand::kMode, mode);
    root.Reset();
    root.SetPollCallback(CancelAtStep);
    root.SetProgressCallback(CancelAtStep);
    CRasterImage again;
    MakePicture(again, 40, 30);
    EXPECT_EQ(Run(again, &root), command_status::kCancelled) << mode;
  }
}

}  // namespace
