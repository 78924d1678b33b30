// A user's first session, driven only by injected input: the start-up wizard asks for
// the working mode and a folder, the folder dialog adds a folder of pictures of several
// formats, the thumbnails come in, the focus moves and the preview follows, a box on the
// resize page changes the preview, the picture is mailed, the program closes and, started again, finds its
// last list, its working mode and the setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainApp.h"
#include "app/MainDialog.h"
#include "app/OptionsSheet.h"
#include "app/ResizePage.h"
#include "app/StartupWizard.h"
#include "batch/applicationmodel.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/settings.h"
#include "controls/ThumbnailView.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "tests/app/program_script.h"
#include "tests/app/wizard_script.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The configuration and program folders are the sandbox this test program sets up for
// all its program runs (beside the main dialog's tests); the pictures get a folder here.
// Left to the end of the process on purpose: the exit handler still reads it.
const std::string& PictureRoot() {
  static const std::string& root = *new std::string([] {
    std::atexit([] { gk::test::RemoveTempFolder(PictureRoot()); });
    return gk::test::MakeTempFolder("gk-session");
  }());
  return root;
}

constexpr int kWidth = 96, kHeight = 72;

// Nine plain pictures, three each of BMP, PNG and JPEG, each of its own colour.
std::vector<std::string> MakeFolder(const std::string& folder) {
  fs::create_directories(folder);
  std::vector<std::string> names;
  const char* kinds[] = {"bmp", "png", "jpg"};
  for (int i = 0; i < 9; ++i) {
    CRasterImage image;
    EXPECT_EQ(image.CreateRgb(kWidth, kHeight).GetCode(), 0);
    const BYTE r = static_cast<BYTE>(40 + i * 23), g = static_cast<BYTE>(220 - i * 19), b = static_cast<BYTE>(i % 2 ? 60 : 200);
    for (int y = 0; y < kHeight; ++y) {
      BYTE* row = image.GetRowFast(y);
      for (int x = 0; x < kWidth; ++x) row[x * 3] = b, row[x * 3 + 1] = g, row[x * 3 + 2] = r;
    }
    char name[32];
    std::snprintf(name, sizeof name, "shot%d.%s", i, kinds[i % 3]);
    const std::string path = folder + "/" + name;
    int code = -1;
    switch (i % 3) {
      case 0: code = SaveBmpFile(nullptr, path.c_str(), image, BMP_COMPRESSION_NONE, BMP_HEADER_WINDOWS).GetCode(); break;
      case 1: code = SavePngFile(nullptr, path.c_str(), &image, false).GetCode(); break;
      default: code = SaveJpegFile(nullptr, path.c_str(), &image, nullptr).GetCode(); break;
    }
    EXPECT_EQ(code, 0) << name;
    names.emplace_back(name);
  }
  return names;
}

using gk::test::MainDialog;
using gk::test::PageOf;
using gk::test::Press;
using gk::test::StartedUp;

void Key(UINT vk) {
  gk::user::InjectKey(vk, true);
  gk::user::InjectKey(vk, false);
}

// The start-up wizard (a sheet above the main dialog) is the active window.
HWND Wizard() {
  HWND active = ::GetActiveWindow();
  if (active == nullptr || MainDialog() == nullptr || active == MainDialog()->m_hWnd) return nullptr;
  return PageOf(active) != nullptr ? active : nullptr;
}

// A modal window without pages (the folder dialog) is active above the main dialog.
bool FolderDialogShown() {
  HWND active = ::GetActiveWindow();
  return active != nullptr && MainDialog() != nullptr && active != MainDialog()->m_hWnd && ::IsWindowVisible(active) &&
         PageOf(active) == nullptr;
}

std::vector<std::string> ListNames() {
  CImageFileList& list = GetApplicationModel().GetImageList();
  list.Lock();
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(static_cast<LPCTSTR>(list.GetDisplayName(i)));
  list.Unlock();
  return names;
}

bool AllLoaded(size_t count) {
  CImageFileList& list = GetApplicationModel().GetImageList();
  list.Lock();
  bool all = static_cast<size_t>(list.GetCount()) == count;
  for (int i = 0; all && i < list.GetCount(); ++i) all = list.GetEntry(i)->m_loaded != 0;
  list.Unlock();
  return all;
}

std::string ItemText(int id) {
  CString text;
  MainDialog()->GetDlgItemText(id, text);
  return static_cast<LPCTSTR>(text);
}

bool ShowsResult() {
  const std::string text = ItemText(CMainDialog::kResultSizeId);
  return text.find(':') != std::string::npos && text.find("0x0") == std::string::npos &&
         text.size() > text.find(':') + 2;
}

bool ResizeOn() {
  bool on = false;
  GetApplicationModel().GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->GetBool(on);
  return on;
}

// A click on control `id` of the option sheet's shown page.
void ClickPageControl(int id) {
  auto* sheet = static_cast<COptionsSheet*>(MainDialog()->GetOptionSheet().GetWnd());
  RECT r{};
  ::GetWindowRect(sheet->GetActivePage()->GetDlgItem(id)->m_hWnd, &r);
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  gk::user::InjectMouseMove(at);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
}

void ClickItem(int id) {
  RECT r{};
  ::GetWindowRect(MainDialog()->GetDlgItem(id)->m_hWnd, &r);
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  gk::user::InjectMouseMove(at);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
}

bool Visible(int id) { return ::IsWindowVisible(MainDialog()->GetDlgItem(id)->m_hWnd) != FALSE; }

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLook_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    previousBoxes_ = gk::SetMessageBoxHandler(&boxes_);
    gk::user::InjectMouseMove(POINT{1270, 790});
    previousParts_ = SetMainDialogParts(CMainDialogParts{});
    SetMainDialogParts(previousParts_);
    InstallStartupWizard();
  }
  void TearDown() override {
    SetMainDialogParts(previousParts_);
    GetApplicationModel().GetImageList().RemoveAll();
    gk::user::ReleaseAllInput();
    gk::SetMessageBoxHandler(previousBoxes_);
    gk::gdi::SetActiveLook(previousLook_);
  }

  void RunProgram(std::vector<gk::test::ProgramScript::Step> steps) {
    gk::test::ProgramScript script(std::move(steps));
    CMainApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);
    MSG quit;
    while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_TRUE(script.Finished()) << "steps done: " << script.StepsDone();
  }

  // The colour in the middle of the preview, as the screen shows it.
  uint32_t PreviewMiddle() {
    RECT window{}, view{};
    ::GetWindowRect(MainDialog()->m_hWnd, &window);
    ::GetWindowRect(MainDialog()->GetPreviewWnd()->m_hWnd, &view);
    const auto picture = presenter_.WindowPicture(MainDialog()->m_hWnd);
    return picture.At((view.left + view.right) / 2 - window.left, (view.top + view.bottom) / 2 - window.top) & 0xFFFFFF;
  }

  gk::display::HeadlessPresenter presenter_;
  gk::MessageBoxRecorder boxes_;
  gk::MessageBoxHandler* previousBoxes_ = nullptr;
  gk::gdi::Look previousLook_ = gk::gdi::Look::kFlat;
  CMainDialogParts previousParts_;
};

TEST_F(SessionTest, FirstStartThroughTheWizardThenAgainWithTheLastList) {
  const std::string folder = PictureRoot() + "/holiday";
  const std::vector<std::string> names = MakeFolder(folder);
  CParameterList& settings = GetApplicationModel().GetApplicationSettings();
  settings.GetParameter(app_settings::kExecutionMode)->SetInt(0);
  settings.GetParameter(app_settings::kStartImageMode)->SetInt(0);
  settings.GetParameter(app_settings::kLastOpenedDirectory)->SetString(folder.c_str());
  settings.GetParameter(app_settings::kAddDirectoryRecursive)->SetBool(false, true);
  fs::remove(static_cast<LPCTSTR>(GetApplicationModel().GetLastListPath()));

  CThumbnailView* view = nullptr;
  uint32_t firstColour = 0;
  std::string resized;
  gk::test::RecordingTools tools;
  tools.Add("xdg-email");
  GetApplicationModel().GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetBool(true, true);
  RunProgram({
      // The wizard: gallery mode, then "a folder".
      {[] { return Wizard() != nullptr; }, [] { gk::test::ClickItem(Wizard(), 1265); }},
      {[] { return IsDlgButtonChecked(PageOf(Wizard()), 1265) == BST_CHECKED; }, [] { Press(Wizard(), ID_WIZNEXT); }},
      {[] { return Wizard() != nullptr && ::GetDlgItem(PageOf(Wizard()), 1154) != nullptr; },
       [] { gk::test::ClickItem(Wizard(), 1154); }},
      {[] { return IsDlgButtonChecked(PageOf(Wizard()), 1154) == BST_CHECKED; }, [] { Press(Wizard(), ID_WIZFINISH); }},
      // The folder dialog opens in the last folder: Enter takes it.
      {FolderDialogShown, [] { Key(VK_RETURN); }},
      {[&] { return StartedUp() && AllLoaded(names.size()) && ShowsResult(); },
       [&] {
         EXPECT_EQ(ListNames(), names);
         EXPECT_TRUE(Visible(CMainDialog::kGalleryWizardId));
         view = MainDialog()->GetThumbnailView();
         EXPECT_EQ(view->GetFocusItem(), 0);
         firstColour = PreviewMiddle();
         view->SetFocus();
         Key(VK_RIGHT);
       }},
      // The focus moved to the PNG beside it: the preview shows that picture's colour.
      {[&] { return view->GetFocusItem() == 1 && PreviewMiddle() != firstColour; },
       [&] {
         const uint32_t c = PreviewMiddle();
         EXPECT_NEAR(static_cast<int>(c >> 16 & 0xFF), 40 + 23, 40);
         EXPECT_NEAR(static_cast<int>(c >> 8 & 0xFF), 220 - 19, 40);
         resized = ItemText(CMainDialog::kResultSizeId);
         ClickPageControl(CResizePage::kEnableId);
       }},
      // The resize page's box unticked: the preview is built again at the picture's own size.
      {[&] { return !ResizeOn() && ShowsResult() && ItemText(CMainDialog::kResultSizeId) != resized; },
       [&] {
         EXPECT_NE(ItemText(CMainDialog::kResultSizeId).find(std::to_string(kWidth) + "x" + std::to_string(kHeight)),
                   std::string::npos);
       }},
      // The focused picture mailed: the mail program gets it attached.
      {[] { return ::IsWindowEnabled(MainDialog()->GetDlgItem(CMainDialog::kMailId)->m_hWnd) != FALSE; },
       [] { ClickItem(CMainDialog::kMailId); }},
      {[&] { return tools.Calls("xdg-email").size() == 1 && ::GetActiveWindow() == MainDialog()->m_hWnd; },
       [&] {
         const auto call = tools.Calls("xdg-email").front();
         std::vector<std::string> attached;
         for (size_t i = 0; i + 1 < call.size(); ++i)
           if (call[i] == "--attach") attached.push_back(fs::path(call[i + 1]).filename().string());
         EXPECT_EQ(attached, std::vector<std::string>{"shot1.jpg"});
         Key(VK_ESCAPE);
       }},
  });
  EXPECT_EQ(gk::test::IntOf(settings, app_settings::kExecutionMode), 2);
  EXPECT_EQ(gk::test::IntOf(settings, app_settings::kStartImageMode), 1);

  // The end of the program: the model writes its list and settings as it goes.
  GetApplicationModel().SaveImageList(GetApplicationModel().GetLastListPath()).GetCode();
  GetApplicationModel().SaveSettings();
  GetApplicationModel().GetImageList().RemoveAll();

  // Started again: the wizard offers the last list and the stored mode.
  RunProgram({
      {[] { return Wizard() != nullptr; },
       [] {
         EXPECT_EQ(IsDlgButtonChecked(PageOf(Wizard()), 1265), BST_CHECKED);
         Press(Wizard(), ID_WIZNEXT);
       }},
      {[] { return Wizard() != nullptr && ::GetDlgItem(PageOf(Wizard()), 1152) != nullptr; },
       [] {
         EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(PageOf(Wizard()), 1152)));
         gk::test::ClickItem(Wizard(), 1152);
       }},
      {[] { return IsDlgButtonChecked(PageOf(Wizard()), 1152) == BST_CHECKED; }, [] { Press(Wizard(), ID_WIZFINISH); }},
      {[&] { return StartedUp() && AllLoaded(names.size()); },
       [&] {
         EXPECT_EQ(ListNames(), names);
         EXPECT_TRUE(Visible(CMainDialog::kGalleryWizardId));
         EXPECT_FALSE(ResizeOn());
         Key(VK_ESCAPE);
       }},
  });
  EXPECT_TRUE(boxes_.Entries().empty());
  GetApplicationModel().GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetBool(true, true);
}

}  // namespace
