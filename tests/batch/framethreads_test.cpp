// Two frame pipelines at once: an artistic frame (lit with gloss 100) and a bevel frame
// (gloss 60), both textured, run through one frame command on two threads together and
// give exactly what each gives alone. This program is also built with the thread sanitizer (GK_TSAN), which
// then reports any state the two pipelines share without a guard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "batch/commands/framecommand.h"
#include "batch/parameterlist.h"
#include "imaging/core/ColorValue.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/kernel/paths.h"
#include "tests/support/command_job.h"
#include "tests/support/image_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

// A parameter list for one mode, run through a frame command that another pipeline may
// be running at the same time (as the preview and the worker share the model's).
struct FramePipeline {
  FrameCommand& command;
  CParameterList list;

  FramePipeline(FrameCommand& shared, int mode, int roundness, int lightAngle) : command(shared) {
    list = command.GetParameters();
    Set(FrameCommand::kMode, mode);
    Set(FrameCommand::kWidth, 9);
    Set(FrameCommand::kRoundness, roundness);
    Set(FrameCommand::kFrameThickness, 30);
    Set(FrameCommand::kLightAngle, lightAngle);
    Set(FrameCommand::kLightAltitude, 40);
    Set(FrameCommand::kTextureOpacity, 60);
    Set(FrameCommand::kRandomize, 0);
    list.GetParameter(FrameCommand::kTextureName)->SetString("{APP_PATH}/Textures/grain.png");
  }
  void Set(int index, int value) { list.GetParameter(index)->SetInt(value); }

  // A framed 90 x 70 picture's bytes.
  std::vector<BYTE> Frame() {
    CRasterImage picture;
    const CColorValue colour(100, 150, 200, 255);
    EXPECT_TRUE(picture.CreateRgb(90, 70, &colour) == 0);
    EXPECT_EQ(gk::test::RunCommand(command, list, picture), command_status::kOk);
    return gk::test::Bytes(picture);
  }
};

class FrameThreadsTest : public gk::test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    dir_ = gk::test::MakeTempFolder("gk-frames");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(mkdir((dir_ + "/Textures").c_str(), 0700), 0);
    CRasterImage texture;
    ASSERT_TRUE(texture.CreateRgb(7, 5) == 0);
    std::vector<BYTE> grain;
    for (int i = 0; i < 7 * 5 * 3; ++i) grain.push_back(static_cast<BYTE>(i * 37 % 251));
    gk::test::SetBytes(texture, grain);
    ASSERT_TRUE(SavePngFile(nullptr, (dir_ + "/Textures/grain.png").c_str(), &texture, false) == 0);
    gk::SetProgramFolder(dir_);
  }
  void TearDown() override {
    gk::SetProgramFolder("");
    gk::test::RemoveTempFolder(dir_);
    CommandTest::TearDown();
  }

  std::string dir_;
};

TEST_F(FrameThreadsTest, ArtisticAndBevelFramesOnTwoThreadsGiveWhatEachGivesAlone) {
  FrameCommand command;
  FramePipeline artistic(command, 1, 12, 45), bevel(command, 2, 0, 120);
  const std::vector<BYTE> artisticAlone = artistic.Frame();
  const std::vector<BYTE> bevelAlone = bevel.Frame();
  ASSERT_NE(artisticAlone, bevelAlone);

  constexpr int kRounds = 4;
  std::vector<std::vector<BYTE>> artisticTogether, bevelTogether;
  std::thread first([&] {
    for (int i = 0; i < kRounds; ++i) artisticTogether.push_back(artistic.Frame());
  });
  std::thread second([&] {
    for (int i = 0; i < kRounds; ++i) bevelTogether.push_back(bevel.Frame());
  });
  first.join();
  second.join();
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(artisticTogether[i], artisticAlone) << "round " << i;
    EXPECT_EQ(bevelTogether[i], bevelAlone) << "round " << i;
  }
}

}  // namespace
