// The main dialog's help, web-site and menu commands from a started program: input is
// injected, and the desktop's helper xdg-open is a recording stand-in, so what would
// open is what it was called with.
#include "app/MainDialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/GenerateSheet.h"
#include "app/MainApp.h"
#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "controls/ThumbnailView.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/propsheet.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/kernel/paths.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "tests/support/golden.h"
#include "tests/support/shell_tools.h"
#include "tests/app/program_script.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using gk::test::DialogShown;
using gk::test::MainActive;
using gk::test::MainDialog;
using gk::test::StartedUp;

using Script = gk::test::ProgramScript;

using gk::test::ClickAt;
using gk::test::Key;

using gk::test::ClickControl;

// A control that takes the focus inside the shown option page of the dialog.
HWND PageControl(HWND parent) {
  for (HWND w = ::GetWindow(parent, GW_CHILD); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(w)) continue;
    CWnd* window = CWnd::FromHandlePermanent(w);
    if (window != nullptr && window->IsKindOf(RUNTIME_CLASS(CPropertyPage))) {
      for (HWND c = ::GetWindow(w, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (::IsWindowVisible(c) && ::IsWindowEnabled(c) && (::GetWindowLongPtr(c, GWL_STYLE) & WS_TABSTOP)) return c;
      }
    }
    if (HWND inner = PageControl(w)) return inner;
  }
  return nullptr;
}

// The last argument of every recorded call.
std::vector<std::string> Targets(const std::vector<std::vector<std::string>>& calls) {
  std::vector<std::string> targets;
  for (const auto& call : calls) targets.push_back(call.empty() ? std::string() : call.back());
  return targets;
}

// The system menu's working-mode item (0 before the menu opened).
UINT ModeItem() {
  HMENU system = ::GetSystemMenu(MainDialog()->m_hWnd, FALSE);
  for (UINT id : {CMainDialog::kBatchModeCommand, CMainDialog::kGalleryModeCommand}) {
    if (::GetMenuState(system, id, MF_BYCOMMAND) != ~0u) return id;
  }
  return 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class MainDialogCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLook_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    previousBoxes_ = gk::SetMessageBoxHandler(&boxes_);
    gk::user::InjectMouseMove(POINT{1270, 790});  // away from every window
    root_ = gk::test::MakeTempFolder("gk-maincommands");
    previousProgram_ = gk::ProgramFolder();
    fs::create_directories(root_ + "/program");
    if (getenv("XDG_CONFIG_HOME") == nullptr) setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    gk::SetProgramFolder(root_ + "/program");
    GetApplicationModel().GetImageList().RemoveAll();
  }
  void TearDown() override {
    GetApplicationModel().GetImageList().RemoveAll();
    gk::user::ReleaseAllInput();
    gk::SetProgramFolder(previousProgram_);
    gk::SetMessageBoxHandler(previousBoxes_);
    gk::gdi::SetActiveLook(previousLook_);
    gk::test::RemoveTempFolder(root_);
  }

  // The program's help pages beside it, as installed.
  void InstallHelp() {
    const std::string source = std::string(GK_TEST_DATA) + "/../../dist/Help";
    fs::copy(source, root_ + "/program/Help", fs::copy_options::recursive);
  }

  // `count` small pictures of their own colour each.
  std::string MakePictures(int count) {
    const std::string folder = root_ + "/pictures";
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
      CRasterImage image;
      EXPECT_EQ(image.CreateRgb(64, 48).GetCode(), 0);
      for (int y = 0; y < 48; ++y) {
        BYTE* row = image.GetRowFast(y);
        for (int x = 0; x < 64; ++x) {
          row[x * 3 + 0] = static_cast<BYTE>(40 + i * 50);
          row[x * 3 + 1] = static_cast<BYTE>(200 - i * 30);
          row[x * 3 + 2] = static_cast<BYTE>(x * 3);
        }
      }
      const std::string path = folder + "/picture" + std::to_string(i) + ".bmp";
      EXPECT_EQ(SaveBmpFile(nullptr, path.c_str(), image, BMP_COMPRESSION_NONE, BMP_HEADER_WINDOWS).GetCode(), 0);
    }
    return folder;
  }

  static bool AllLoaded(int count) {
    CImageFileList& list = GetApplicationModel().GetImageList();
    list.Lock();
    bool all = list.GetCount() == count;
    for (int i = 0; all && i < list.GetCount(); ++i) all = list.GetEntry(i)->m_loaded != 0;
    list.Unlock();
    return all;
  }

  void RunProgram(std::vector<Script::Step> steps) {
    Script script(std::move(steps));
    CMainApp app;
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    MSG quit;
    while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_TRUE(script.Finished()) << "steps done: " << script.StepsDone();
  }

  gk::display::HeadlessPresenter presenter_;
  gk::MessageBoxRecorder boxes_;
  gk::MessageBoxHandler* previousBoxes_ = nullptr;
  gk::gdi::Look previousLook_ = gk::gdi::Look::kFlat;
  std::string root_;
  std::string previousProgram_;
  gk::test::RecordingTools tools_;
};

// F1 opens the page of the window with the focus (the main window's page from the
// grid, an option page's own from inside it); the help button the contents; the web
// site button the home page in the browser.
TEST_F(MainDialogCommandsTest, HelpFollowsTheFocusAndTheWebSiteOpensTheHomePage) {
  InstallHelp();
  tools_.Add("xdg-open");
  auto opened = [&](size_t n) { return [&, n] { return tools_.Calls("xdg-open").size() >= n; }; };
  RunProgram({
      {DialogShown,
       [&] {
         MainDialog()->GetThumbnailView()->SetFocus();
         Key(VK_F1);
       }},
      {opened(1),
       [&] {
         HWND inPage = PageControl(MainDialog()->m_hWnd);
         ASSERT_NE(inPage, nullptr);
         ::SetFocus(inPage);
         Key(VK_F1);
       }},
      {opened(2), [&] { ClickControl(CMainDialog::kHelpId); }},
      {opened(3), [&] { ClickControl(CMainDialog::kWebSiteId); }},
      {opened(4), [&] { Key(VK_ESCAPE); }},
  });
  const std::vector<std::string> targets = Targets(tools_.Calls("xdg-open"));
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_TRUE(EndsWith(targets[0], "/program/Help/main.html")) << targets[0];
  // The option sheet opens on the resize page.
  EXPECT_TRUE(EndsWith(targets[1], "/program/Help/resize.html")) << targets[1];
  EXPECT_TRUE(EndsWith(targets[2], "/program/Help/index.html")) << targets[2];
  EXPECT_EQ(targets[3], "https://glimmerkit.example.org/");
  EXPECT_TRUE(boxes_.Entries().empty());
}

// The thumbnails' context menu in the flat style: the picture column with the
// commands' pictures, the shortcuts at the right, the item under the mouse
// highlighted, the commands that need a selection grayed while there is none.
TEST_F(MainDialogCommandsTest, ContextMenuDrawsFlat) {
  const std::string folder = MakePictures(3);
  POINT at{};
  HWND menu = nullptr;
  RunProgram({
      {StartedUp,
       [&] {
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
       }},
      {[] { return AllLoaded(3) && MainActive(); },
       [&] {
         CThumbnailView* view = MainDialog()->GetThumbnailView();
         view->ClearSelection();
         RECT r{};
         ::GetWindowRect(view->m_hWnd, &r);
         at = POINT{r.right - 20, r.bottom - 20};  // below the pictures
         ClickAt(at, gk::user::MouseButton::kRight);
       }},
      {[&] {
         for (HWND w = ::GetTopWindow(nullptr); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
           RECT r{};
           ::GetWindowRect(w, &r);
           if (::IsWindowVisible(w) && w != MainDialog()->m_hWnd && r.left == at.x && r.top == at.y) menu = w;
         }
         return menu != nullptr;
       },
       [&] {
         RECT r{};
         ::GetWindowRect(menu, &r);
         gk::user::InjectMouseMove(POINT{r.left + 40, r.top + 12});
       }},
      {[] { return true; },
       [&] {
         EXPECT_TRUE(gk::test::MatchesGolden(presenter_.ScreenPicture().AsSurface(),
                                             "golden/app/main_dialog_context_menu.png"));
         Key(VK_ESCAPE);
       }},
      // The system menu is drawn the same way, the working-mode item among its items.
      {[&] { return !::IsWindowVisible(menu) && MainActive(); },
       [] {
         gk::user::InjectKey(VK_MENU, true);
         Key(VK_SPACE);
         gk::user::InjectKey(VK_MENU, false);
       }},
      // Opening the system menu puts the mode item in.
      {[&] { return ModeItem() != 0; },
       [] {
         MENUITEMINFOA info{};
         info.cbSize = sizeof info;
         info.fMask = MIIM_FTYPE;
         EXPECT_TRUE(::GetMenuItemInfo(::GetSystemMenu(MainDialog()->m_hWnd, FALSE), ModeItem(), FALSE, &info));
         EXPECT_NE(info.fType & MFT_OWNERDRAW, 0u);
         Key(VK_ESCAPE);
       }},
      {MainActive, [] { Key(VK_ESCAPE); }},
  });
  EXPECT_TRUE(boxes_.Entries().empty());
}

// The gallery wizard from its button: it starts in the stored output folder and knows
// that several pictures are selected; Cancel keeps the stored folder, an ended wizard
// stores the folder it ended with.
TEST_F(MainDialogCommandsTest, GalleryWizardTakesAndKeepsTheOutputFolder) {
  fs::copy(std::string(GK_TEST_DATA) + "/../../dist/Templates", root_ + "/program/Templates",
           fs::copy_options::recursive);
  const std::string folder = MakePictures(3);
  CGenericParameter* stored =
      GetApplicationModel().GetWebGallerySettings().GetParameter(web_settings::kLastOutputWebDir);
  ASSERT_NE(stored, nullptr);
  const std::string before = root_ + "/web", after = root_ + "/web2";
  stored->SetString(before.c_str());
  auto storedFolder = [&] {
    CString text;
    stored->GetString(text);
    return std::string(text);
  };
  auto wizard = [] { return dynamic_cast<CGenerateSheet*>(CWnd::FromHandlePermanent(::GetActiveWindow())); };
  CThumbnailView* view = nullptr;
  RunProgram({
      {StartedUp,
       [&] {
         if (!MainDialog()->IsGalleryMode()) MainDialog()->SendMessage(WM_SYSCOMMAND, CMainDialog::kGalleryModeCommand);
         view = MainDialog()->GetThumbnailView();
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
       }},
      {[] { return AllLoaded(3) && MainActive(); },
       [&] {
         view->SetFocus();
         gk::user::InjectKey(VK_CONTROL, true);
         Key('A');
         gk::user::InjectKey(VK_CONTROL, false);
       }},
      {[&] { return view->IsSelected(0) && view->IsSelected(2) && ::IsWindowEnabled(MainDialog()->GetDlgItem(CMainDialog::kGalleryWizardId)->m_hWnd); },
       [] { ClickControl(CMainDialog::kGalleryWizardId); }},
      {[&] { return wizard() != nullptr; },
       [&] {
         CString caption;
         wizard()->GetWindowText(caption);
         EXPECT_EQ(std::string(caption), "Мастер создания веб галереи");
         EXPECT_EQ(std::string(wizard()->m_directoriesPage.m_strOutputFolder), before);
         EXPECT_TRUE(wizard()->m_directoriesPage.m_bSeveralSelected);
         wizard()->m_directoriesPage.m_strOutputFolder = after.c_str();
         Key(VK_ESCAPE);
       }},
      {MainActive,
       [&] {
         EXPECT_EQ(storedFolder(), before);
         ClickControl(CMainDialog::kGalleryWizardId);
       }},
      {[&] { return wizard() != nullptr; },
       [&] {
         wizard()->m_directoriesPage.m_strOutputFolder = after.c_str();
         wizard()->EndDialog(ID_WIZFINISH);
       }},
      {MainActive, [] { Key(VK_ESCAPE); }},
  });
  EXPECT_EQ(storedFolder(), after);
  EXPECT_TRUE(boxes_.Entries().empty());
}

}  // namespace
