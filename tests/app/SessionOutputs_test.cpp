// What a session makes, driven by input in the started program: the batch wizard writes
// the list's pictures once in each output format at the resize page's size, and the
// gallery wizard makes a gallery with each shipped template.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainDialog.h"
#include "batch/applicationmodel.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/settings.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "tests/app/program_script.h"
#include "tests/app/session_outputs.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using gk::test::MainDialog;
using gk::test::StartedUp;
namespace session = gk::test::session;

std::string ResultLine() {
  CString text;
  MainDialog()->GetDlgItemText(CMainDialog::kResultSizeId, text);
  return static_cast<LPCTSTR>(text);
}

class SessionOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLook_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    previousBoxes_ = gk::SetMessageBoxHandler(&boxes_);
    gk::user::InjectMouseMove(POINT{1270, 790});
    root_ = gk::test::MakeTempFolder("gk-outputs");
  }
  void TearDown() override {
    GetApplicationModel().GetImageList().RemoveAll();
    gk::user::ReleaseAllInput();
    gk::SetMessageBoxHandler(previousBoxes_);
    gk::gdi::SetActiveLook(previousLook_);
    gk::test::RemoveTempFolder(root_);
  }

  gk::display::HeadlessPresenter presenter_;
  gk::MessageBoxRecorder boxes_;
  gk::MessageBoxHandler* previousBoxes_ = nullptr;
  gk::gdi::Look previousLook_ = gk::gdi::Look::kFlat;
  std::string root_;
};

TEST_F(SessionOutputsTest, BatchWizardWritesEachFormatAndGalleryWizardUsesEachTemplate) {
  const std::string folder = root_ + "/pictures";
  // Four 96 x 72 pictures: BMP, PNG, JPEG, BMP.
  const std::vector<std::string> names = gk::test::WritePlainPictures(folder, 4, 96, 72, "view");
  session::InstallShippedTemplates();
  // Fitted into 64 x 64: 64 x 48.
  CParameterList& resize = GetApplicationModel().GetCommandParameters("ResizeCommand");
  resize.GetParameter(ResizeCommand::kEnableResize)->SetBool(true, true);
  resize.GetParameter(ResizeCommand::kResizeMode)->SetInt(0);
  resize.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(64);
  resize.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(64);
  // Started in gallery mode, as the session has it: the batch steps switch to batch
  // mode and the gallery steps back.
  GetApplicationModel().GetApplicationSettings().GetParameter(app_settings::kExecutionMode)->SetInt(2);
  gk::test::RecordingTools tools;  // the outside tools are found all the same
  tools.Add("xdg-open");

  std::vector<gk::test::ProgramScript::Step> steps = {
      {StartedUp,
       [&] {
         EXPECT_TRUE(MainDialog()->IsGalleryMode());
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[&] { return gk::test::ListLoaded(names.size()) && ResultLine().find("64x48") != std::string::npos; }, [] {}},
  };
  for (int format = 0; format < 4; ++format) {
    std::vector<session::WrittenPicture> written;
    for (const std::string& name : names) written.push_back({session::WrittenName(name, format), 64, 48});
    const auto batch = session::BatchWizardSteps(root_ + "/out" + std::to_string(format), format, written);
    steps.insert(steps.end(), batch.begin(), batch.end());
  }
  const auto galleries = session::GalleryWizardSteps(root_ + "/galleries", names.size());
  steps.insert(steps.end(), galleries.begin(), galleries.end());
  steps.push_back({gk::test::MainActive, [] { session::Key(VK_ESCAPE); }});
  EXPECT_EQ(gk::test::RunProgramScript(std::move(steps)), 0);
  EXPECT_TRUE(fs::is_regular_file(root_ + "/galleries/Grid/index.html"));
  EXPECT_TRUE(fs::is_regular_file(root_ + "/galleries/SinglePage/index.html"));
  EXPECT_TRUE(tools.Calls("xdg-open").empty());
  EXPECT_TRUE(boxes_.Entries().empty());
}

}  // namespace
