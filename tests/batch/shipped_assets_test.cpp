// The pictures shipped beside the program (dist/Textures, dist/Masks, made by
// scripts/make-assets) and the "no texture" picture among the resources: each loads
// through the program's own readers, the textures tile, the masks are 8-bit grey and
// cut a picture through the frame command as the program folder's masks would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/commands/framecommand.h"
#include "batch/imagefilelist.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/FormatDetect.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/kernel/paths.h"
#include "tests/support/command_job.h"

namespace {

namespace fs = std::filesystem;

// The folder whose contents are installed as the program folder.
const std::string kResources = std::string(GK_TEST_DATA) + "/../../dist";

// Every picture file of dist/<folder>, sorted (the folder's README is not one).
std::vector<std::string> ShippedPictures(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kResources + "/" + folder)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".jpg" || ext == ".png")) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<BYTE> Row(CRasterImage& picture, int y) {
  BYTE* row = nullptr;
  EXPECT_TRUE(picture.GetRow(&row, y) == 0);
  std::vector<BYTE> bytes(row, row + static_cast<size_t>(picture.GetWidth()) * picture.GetBitsPerPixel() / 8);
  picture.ReleaseRow(y);
  return bytes;
}

// Red, green, blue, alpha of pixel (x, y) of an ARGB picture.
std::vector<int> Argb(CRasterImage& picture, int x, int y) {
  EXPECT_EQ(static_cast<int>(picture.GetPixelFormat()), PF_ARGB32);
  const std::vector<BYTE> row = Row(picture, y);
  const BYTE* p = row.data() + 4 * x;
  return {p[2], p[1], p[0], p[3]};
}

// The mean step between a pixel and its right and lower neighbours, across the
// picture's inside and across its wrapped edges (last column to first, last row to
// first), over all channels of an RGB picture.
struct Steps {
  double inside;
  double wrapped;
};
Steps MeasureSteps(CRasterImage& picture) {
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  std::vector<std::vector<BYTE>> rows;
  for (int y = 0; y < h; ++y) rows.push_back(Row(picture, y));
  auto at = [&](int x, int y, int c) { return static_cast<int>(rows[y][3 * x + c]); };
  int64_t inside = 0, wrapped = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int right = std::abs(at(x, y, c) - at((x + 1) % w, y, c));
        const int down = std::abs(at(x, y, c) - at(x, (y + 1) % h, c));
        (x == w - 1 ? wrapped : inside) += right;
        (y == h - 1 ? wrapped : inside) += down;
      }
    }
  }
  const int64_t wrappedCount = 3 * (int64_t{w} + h);
  const int64_t insideCount = 3 * (2 * int64_t{w} * h) - wrappedCount;
  return {static_cast<double>(inside) / insideCount, static_cast<double>(wrapped) / wrappedCount};
}

class ShippedAssetsTest : public gk::test::CommandTest {
 protected:
  void TearDown() override {
    gk::SetProgramFolder("");
    CommandTest::TearDown();
  }
};

TEST_F(ShippedAssetsTest, TexturesLoadAndTileWithoutASeam) {
  const std::vector<std::string> textures = ShippedPictures("Textures");
  ASSERT_GE(textures.size(), 5u);
  for (const std::string& path : textures) {
    SCOPED_TRACE(path);
    EXPECT_LT(fs::file_size(path), 60u * 1024u);
    CRasterImage texture;
    CImageFileInfo info;
    ASSERT_EQ(LoadImageFile(nullptr, path.c_str(), &texture, &info, 1, 0), 0);
    EXPECT_EQ(texture.GetWidth(), 256);
    EXPECT_EQ(texture.GetHeight(), 256);
    ASSERT_EQ(static_cast<int>(texture.GetPixelFormat()), PF_RGB24);
    // Laid side by side, the step from one tile into the next is no larger than a
    // step inside the tile would be.
    const Steps steps = MeasureSteps(texture);
    EXPECT_GT(steps.inside, 0.5) << "a texture, not a plain colour";
    EXPECT_LT(steps.wrapped, 1.6 * steps.inside);
  }
}

TEST_F(ShippedAssetsTest, MasksAreGreyAndKeepTheMiddle) {
  const std::vector<std::string> masks = ShippedPictures("Masks");
  ASSERT_GE(masks.size(), 5u);
  for (const std::string& path : masks) {
    SCOPED_TRACE(path);
    CRasterImage mask;
    CImageFileInfo info;
    ASSERT_EQ(LoadImageFile(nullptr, path.c_str(), &mask, &info, 1, 0), 0);
    EXPECT_EQ(info.fileFormat, IMAGE_FORMAT_PNG);
    EXPECT_EQ(mask.GetWidth(), 512);
    EXPECT_EQ(mask.GetHeight(), 384);
    ASSERT_EQ(static_cast<int>(mask.GetPixelFormat()), PF_GREY8);
    EXPECT_EQ(Row(mask, 192)[256], 255);
    for (int y : {0, 383}) {
      const std::vector<BYTE> row = Row(mask, y);
      EXPECT_EQ(row.front(), 0);
      EXPECT_EQ(row.back(), 0);
    }
  }
}

TEST_F(ShippedAssetsTest, FrameCommandCutsAPictureWithEveryShippedMask) {
  // The program folder is the resource folder, so "{APP_PATH}/Masks/..." names the
  // shipped files as the option page stores them.
  gk::SetProgramFolder(kResources);
  FrameCommand command;
  CParameterList list = command.GetParameters();
  list.GetParameter(FrameCommand::kMode)->SetInt(0);
  list.GetParameter(FrameCommand::kEnableMask)->SetInt(1);
  for (const std::string& path : ShippedPictures("Masks")) {
    const std::string stored = "{APP_PATH}/Masks/" + fs::path(path).filename().string();
    SCOPED_TRACE(stored);
    list.GetParameter(FrameCommand::kMaskPathName)->SetString(stored.c_str());
    CRasterImage picture;
    const CColorValue colour(100, 150, 200, 255);
    ASSERT_TRUE(picture.CreateRgb(160, 120, &colour) == 0);
    ASSERT_EQ(gk::test::RunCommand(command, list, picture), command_status::kOk);
    ASSERT_EQ(picture.GetWidth(), 160);
    ASSERT_EQ(picture.GetHeight(), 120);
    EXPECT_EQ(Argb(picture, 80, 60), (std::vector<int>{100, 150, 200, 255}));  // kept
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{159, 0}, std::pair{0, 119}, std::pair{159, 119}})
      EXPECT_EQ(Argb(picture, x, y)[3], 0) << x << "," << y;  // cut away
  }
}

TEST_F(ShippedAssetsTest, NoTexturePictureIsAResource) {
  CRasterImage picture;
  ASSERT_EQ(LoadPngResource(&picture, CTextureImageList::kNoTextureResource).GetCode(), 0);
  EXPECT_EQ(picture.GetWidth(), 64);
  EXPECT_EQ(picture.GetHeight(), 64);
  ASSERT_EQ(static_cast<int>(picture.GetPixelFormat()), PF_ARGB32);
  EXPECT_EQ(Argb(picture, 0, 0)[3], 0);  // a rounded square: the corners are clear
  const std::vector<int> middle = Argb(picture, 32, 32);
  EXPECT_EQ(middle[3], 255);
  EXPECT_GT(middle[0], 150);  // crossed out in red
  EXPECT_LT(middle[1], 80);
}

}  // namespace
