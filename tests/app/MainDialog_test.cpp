// The program as a user starts it: the application object runs the main dialog over a
// configuration and program folder of the test's own; a folder of pictures is added,
// the thumbnails come in, the focus moves with the keys and the preview follows; the
// dialog closes by Esc, the close box and Alt+F4, every time with no thread left.
#include "app/MainDialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/JpegOptionsDialog.h"
#include "app/MainApp.h"
#include "app/OptionsSheet.h"
#include "app/ResizePage.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/applicationmodel.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/settings.h"
#include "batch/jobrunner.h"
#include "batch/presets.h"
#include "controls/ThumbnailPopup.h"
#include "controls/ThumbnailView.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/kernel/paths.h"
#include "platform/controls/tab.h"
#include "platform/registry/registry.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/nonclient.h"
#include "platform/user/screen.h"
#include "tests/app/program_script.h"
#include "tests/support/full_disk.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_golden.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictureCount = 40;
constexpr int kPictureWidth = 120;
constexpr int kPictureHeight = 90;

// The colour in the middle of picture i: one hue per picture.
uint32_t PictureColour(int i) {
  const int r = (i * 53) % 200 + 40, g = (i * 97 + 80) % 200 + 40, b = (i * 31 + 160) % 200 + 40;
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// The whole test program shares one configuration and program folder: the application
// model lives until the process ends and writes its settings there, so the folder goes
// only after it (this handler is registered before the model exists).
struct ProgramSandbox {
  std::string root;
  ProgramSandbox() {
    root = gk::test::MakeTempFolder("gk-maindialog");
    fs::create_directories(root + "/config");
    fs::create_directories(root + "/program");
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    gk::SetProgramFolder(root + "/program");
    std::atexit([] { gk::test::RemoveTempFolder(Instance().root); });
  }
  static ProgramSandbox& Instance();
};
// Left to the end of the process on purpose: the exit handler still reads it.
ProgramSandbox& g_sandbox = *new ProgramSandbox;
ProgramSandbox& ProgramSandbox::Instance() { return g_sandbox; }

// `count` pictures: a vertical ramp of each picture's colour, plain across the middle
// rows.
std::string MakePictures(const std::string& name, int count) {
    const std::string path = g_sandbox.root + "/" + name;
    fs::create_directories(path);
    for (int i = 0; i < count; ++i) {
      CRasterImage image;
      EXPECT_EQ(image.CreateRgb(kPictureWidth, kPictureHeight).GetCode(), 0);
      const uint32_t c = PictureColour(i);
      for (int y = 0; y < kPictureHeight; ++y) {
        // Bottom-up rows: row 0 is the bottom of the picture.
        const int shade = (y > 30 && y < 60) ? 0 : (y - 45) / 3;
        BYTE* row = image.GetRowFast(y);
        for (int x = 0; x < kPictureWidth; ++x) {
          row[x * 3 + 0] = static_cast<BYTE>(std::clamp(static_cast<int>(c & 0xFF) + shade, 0, 255));
          row[x * 3 + 1] = static_cast<BYTE>(std::clamp(static_cast<int>(c >> 8 & 0xFF) + shade, 0, 255));
          row[x * 3 + 2] = static_cast<BYTE>(std::clamp(static_cast<int>(c >> 16 & 0xFF) + shade, 0, 255));
        }
      }
      char file[32];
      std::snprintf(file, sizeof file, "/picture%02d.bmp", i);
      EXPECT_EQ(SaveBmpFile(nullptr, (path + file).c_str(), image, BMP_COMPRESSION_NONE, BMP_HEADER_WINDOWS).GetCode(),
                0);
    }
    return path;
}

std::string PictureFolder() {
  static const std::string folder = MakePictures("pictures", kPictureCount);
  return folder;
}

// The whole content of a file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

using Script = gk::test::ProgramScript;

using gk::test::CentreOf;
using gk::test::ClickPageControl;
using gk::test::ClickTab;
using gk::test::DialogAboveMain;
using gk::test::DialogShown;
using gk::test::ItemText;
using gk::test::Key;
using gk::test::ListNames;
using gk::test::MainActive;
using gk::test::MainDialog;
using gk::test::OptionSheet;
using gk::test::StartedUp;

bool AllThumbnailsLoaded(int count = kPictureCount) { return gk::test::ListLoaded(count); }

void Chord(UINT modifier, UINT vk) {
  gk::user::InjectKey(modifier, true);
  Key(vk);
  gk::user::InjectKey(modifier, false);
}

void Click(int id, gk::user::MouseButton button = gk::user::MouseButton::kLeft) {
  gk::test::ClickAt(CentreOf(MainDialog()->GetDlgItem(id)->m_hWnd), button);
}

// The option sheet's pages, in order, by their tab captions.
const std::vector<std::string> kSheetPages = {"Изменение размера", "Рамка", "Маска", "Тень", "Ярлык", "Цвет фона"};

std::vector<std::string> SheetTabs() {
  CWnd* tab = OptionSheet()->GetTabControl();
  std::vector<std::string> names;
  const int count = static_cast<int>(tab->SendMessage(TCM_GETITEMCOUNT));
  for (int i = 0; i < count; ++i) {
    char text[64] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    tab->SendMessage(TCM_GETITEM, i, reinterpret_cast<LPARAM>(&item));
    names.emplace_back(text);
  }
  return names;
}

int ActivePage() { return OptionSheet()->GetActiveIndex(); }

// The shown page covers the display area of the sheet's tab control.
bool PageFillsDisplayArea() {
  CWnd* tab = OptionSheet()->GetTabControl();
  CRect area, page;
  tab->GetWindowRect(&area);
  tab->SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  OptionSheet()->GetActivePage()->GetWindowRect(&page);
  return page == area;
}

// A click on tab `index` of the option sheet, or on control `id` of its shown page,
// handled before the step goes on.
void ClickTabNow(int index) {
  ClickTab(index);
  gk::user::PumpUntilIdle();
}
void ClickPageControlNow(int id) {
  ClickPageControl(id);
  gk::user::PumpUntilIdle();
}

// A popup (the context menu) is on the screen with its corner at `at`.
bool PopupAt(POINT at) {
  for (HWND w = ::GetTopWindow(nullptr); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
    RECT r{};
    ::GetWindowRect(w, &r);
    if (::IsWindowVisible(w) && w != MainDialog()->m_hWnd && std::abs(r.left - at.x) < 4 && std::abs(r.top - at.y) < 4)
      return true;
  }
  return false;
}

// A copy of an entry's thumbnail.
CRasterImage Thumbnail(int index) {
  CImageFileList& list = GetApplicationModel().GetImageList();
  CRasterImage copy;
  list.Lock();
  if (CImageFileEntry* entry = list.GetEntry(index)) copy.Duplicate(entry->m_thumbnail).GetCode();
  list.Unlock();
  return copy;
}

bool SamePixels(CRasterImage& a, CRasterImage& b) {
  if (!a.IsValid() || !b.IsValid() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  const size_t bytes = static_cast<size_t>(a.GetWidth()) * a.GetBitsPerPixel() / 8;
  for (int y = 0; y < a.GetHeight(); ++y) {
    if (std::memcmp(a.GetRowFast(y), b.GetRowFast(y), bytes) != 0) return false;
  }
  return true;
}

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLook_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    previousBoxes_ = gk::SetMessageBoxHandler(&boxes_);
    gk::user::InjectMouseMove(POINT{1270, 790});  // away from every window
    GetApplicationModel().GetImageList().RemoveAll();
    // Every run starts where the dialog's template puts it.
    CParameterList& settings = GetApplicationModel().GetApplicationSettings();
    for (int index : {app_settings::kWindowTop, app_settings::kWindowLeft, app_settings::kWindowBottom,
                      app_settings::kWindowRight}) {
      settings.GetParameter(index)->SetInt(0);
    }
    settings.GetParameter(app_settings::kWindowMaximized)->SetBool(false, true);
    baselineThreads_ = ThreadCount();
  }
  void TearDown() override {
    GetApplicationModel().GetImageList().RemoveAll();
    gk::user::ReleaseAllInput();
    gk::SetMessageBoxHandler(previousBoxes_);
    gk::gdi::SetActiveLook(previousLook_);
  }

  // Runs the program's start-up with the script; answers ExitInstance's code.
  int RunProgram(std::vector<Script::Step> steps) { return gk::test::RunProgramScript(std::move(steps)); }

  // After the program: no job running, no worker left, no thread more than before.
  void ExpectNoThreadLeft() {
    CJobRunner& runner = GetApplicationModel().GetJobRunner();
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(runner.GetStragglerCount(), 0u);
    int threads = ThreadCount();
    for (int i = 0; i < 200 && threads > baselineThreads_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      threads = ThreadCount();
    }
    EXPECT_LE(threads, baselineThreads_);
  }

  // The colour the preview shows in its middle.
  uint32_t PreviewMiddle() {
    CPreviewWnd* preview = MainDialog()->GetPreviewWnd();
    RECT window{}, view{};
    ::GetWindowRect(MainDialog()->m_hWnd, &window);
    ::GetWindowRect(preview->m_hWnd, &view);
    const auto picture = presenter_.WindowPicture(MainDialog()->m_hWnd);
    return picture.At((view.left + view.right) / 2 - window.left, (view.top + view.bottom) / 2 - window.top) &
           0xFFFFFF;
  }

  gk::display::HeadlessPresenter presenter_;
  gk::MessageBoxRecorder boxes_;
  gk::MessageBoxHandler* previousBoxes_ = nullptr;
  gk::gdi::Look previousLook_ = gk::gdi::Look::kFlat;
  int baselineThreads_ = 0;
};

const std::string kResultPrefix = "Итоговый размер:";

// The size line names a result picture.
bool ShowsResult() {
  const std::string text = ItemText(CMainDialog::kResultSizeId);
  return text.rfind(kResultPrefix + " ", 0) == 0 && text.find("0x0") == std::string::npos;
}

// The picture whose colour is nearest to `colour` (the settings' frame lightens it).
int NearestPicture(uint32_t colour) {
  int best = -1, bestDistance = 0;
  for (int i = 0; i < kPictureCount; ++i) {
    int distance = 0;
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>(colour >> shift & 0xFF) - static_cast<int>(PictureColour(i) >> shift & 0xFF);
      distance += d * d;
    }
    if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
  }
  return best;
}

TEST_F(MainDialogTest, ThumbnailsComeInAndThePreviewFollowsTheFocus) {
  const std::string folder = PictureFolder();
  CThumbnailView* view = nullptr;
  EXPECT_EQ(RunProgram({
      {StartedUp,
       [&] {
         EXPECT_EQ(ItemText(CMainDialog::kResultSizeId), kResultPrefix);
         view = MainDialog()->GetThumbnailView();
         ASSERT_NE(view, nullptr);
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      // The first picture is selected and previewed.
      {[&] { return AllThumbnailsLoaded() && ShowsResult(); },
       [&] {
         EXPECT_EQ(view->GetFocusItem(), 0);
         EXPECT_EQ(NearestPicture(PreviewMiddle()), 0);
         EXPECT_TRUE(::IsWindowEnabled(MainDialog()->GetDlgItem(CMainDialog::kSaveAsId)->m_hWnd));
         view->SetFocus();
         Key(VK_RIGHT);
         Key(VK_DOWN);
       }},
      // One to the right and a row down: the preview shows that picture.
      {[&] { return view->GetFocusItem() != 0 && NearestPicture(PreviewMiddle()) != 0; },
       [&] {
         const int focus = view->GetFocusItem();
         const int columns = focus - 1;
         EXPECT_GE(columns, 2);
         EXPECT_EQ(NearestPicture(PreviewMiddle()), focus);
         view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
         EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, MainDialog()->m_hWnd, "golden/app/main_dialog.png"));
         Key(VK_ESCAPE);
       }},
  }), 0);
  ExpectNoThreadLeft();
  EXPECT_TRUE(boxes_.Entries().empty());
}

// Every way out stops the preview job and the thumbnail loader before the window goes,
// even while both still work.
TEST_F(MainDialogTest, EveryWayOutLeavesNoThreadRunning) {
  const std::string folder = PictureFolder();
  enum class Way { kEscape, kCloseBox, kAltF4 };
  for (const Way way : {Way::kEscape, Way::kCloseBox, Way::kAltF4}) {
    SCOPED_TRACE(static_cast<int>(way));
    GetApplicationModel().GetImageList().RemoveAll();
    EXPECT_EQ(RunProgram({
        {StartedUp,
         [&] {
           MainDialog()->AddFolderImages(folder.c_str(), false, true);
           MainDialog()->EnsureSelection();
           MainDialog()->StartPreviewTimer(false);
           switch (way) {
             case Way::kEscape:
               Key(VK_ESCAPE);
               break;
             case Way::kCloseBox: {
               HWND hwnd = MainDialog()->m_hWnd;
               RECT r{};
               ::GetWindowRect(hwnd, &r);
               const gk::user::NonClientLayout nc = gk::user::LayoutNonClient(
                   static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)),
                   static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE)), false, r.right - r.left,
                   r.bottom - r.top, false, false);
               const POINT at{r.left + (nc.closeBox.left + nc.closeBox.right) / 2,
                              r.top + (nc.closeBox.top + nc.closeBox.bottom) / 2};
               gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
               gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
               break;
             }
             case Way::kAltF4:
               gk::user::InjectKey(VK_MENU, true);
               Key(VK_F4);
               gk::user::InjectKey(VK_MENU, false);
               break;
           }
         }},
    }), 0);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    ExpectNoThreadLeft();
  }
}

// Every picture command by its button, key or menu item over six pictures on disk.
TEST_F(MainDialogTest, PictureCommandsByButtonKeyAndMenu) {
  const std::string folder = MakePictures("six", 6);
  CParameterList& settings = GetApplicationModel().GetApplicationSettings();
  settings.GetParameter(app_settings::kLastOpenedDirectory)->SetString(folder.c_str());
  settings.GetParameter(app_settings::kAddDirectoryRecursive)->SetBool(false, true);
  settings.GetParameter(app_settings::kLastOpenedFileDirectory)->SetString(folder.c_str());
  CRasterImage original;
  std::string firstFile;
  CThumbnailView* view = nullptr;
  POINT menuAt{};
  auto countIs = [](int n) { return [n] { return MainActive() && AllThumbnailsLoaded(n); }; };
  auto rotation = [](int i) { return GetApplicationModel().GetImageList().GetRotation(i); };
  const std::vector<std::string> six = {"picture00.bmp", "picture01.bmp", "picture02.bmp",
                                        "picture03.bmp", "picture04.bmp", "picture05.bmp"};
  RunProgram({
      // Ctrl+F: the folder picker starts in the last folder; OK adds it.
      {StartedUp, [&] {
         view = MainDialog()->GetThumbnailView();
         MainDialog()->SetFocus();
         Chord(VK_CONTROL, 'F');
       }},
      {DialogAboveMain, [] { Key(VK_RETURN); }},
      {countIs(6),
       [&] {
         EXPECT_EQ(ListNames(), six);
         EXPECT_EQ(view->GetFocusItem(), 0);
         EXPECT_TRUE(view->IsSelected(0));
         original = Thumbnail(0);
         firstFile = FileBytes(folder + "/" + six[0]);
         Click(CMainDialog::kRotateRightId);
         Click(CMainDialog::kRotateRightId);
       }},
      // Twice clockwise: turned upside down; once counter-clockwise more: a quarter.
      {[&] { return rotation(0) == 180; },
       [&] {
         CRasterImage turned = Thumbnail(0);
         EXPECT_FALSE(SamePixels(turned, original));
         Click(CMainDialog::kRotateLeftId);
       }},
      {[&] { return rotation(0) == 90; },
       [&] {
         // Turning is a setting of the list: the file stays as it was.
         EXPECT_EQ(FileBytes(folder + "/" + six[0]), firstFile);
         CRasterImage quarter = Thumbnail(0);
         EXPECT_EQ(quarter.GetWidth(), original.GetHeight());
         EXPECT_EQ(quarter.GetHeight(), original.GetWidth());
         Click(CMainDialog::kRotateLeftId);
       }},
      {[&] { return rotation(0) == 0; },
       [&] {
         CRasterImage back = Thumbnail(0);
         EXPECT_TRUE(SamePixels(back, original));
         // Up with the first picture selected does nothing; down moves it behind the next.
         Click(CMainDialog::kMoveUpId);
         Click(CMainDialog::kMoveDownId);
       }},
      {[&] { return ListNames()[1] == six[0]; },
       [&] {
         EXPECT_EQ(ListNames()[0], six[1]);
         EXPECT_TRUE(view->IsSelected(1));
         Click(CMainDialog::kMoveUpId);
       }},
      {[&] { return ListNames() == six; },
       [&] {
         EXPECT_TRUE(view->IsSelected(0));
         Click(CMainDialog::kRemoveSelectedId);
       }},
      // Ctrl+O: the file dialog starts in the last folder; the removed picture comes back last.
      {[&] { return MainActive() && ListNames().size() == 5; },
       [&] {
         EXPECT_TRUE(fs::exists(folder + "/" + six[0]));
         Chord(VK_CONTROL, 'O');
       }},
      {DialogAboveMain, [&] {
         gk::user::InjectText(six[0]);
         Key(VK_RETURN);
       }},
      {countIs(6),
       [&] {
         EXPECT_EQ(ListNames().back(), six[0]);
         Click(CMainDialog::kRemoveFolderId);
       }},
      {DialogAboveMain, [] { Key(VK_RETURN); }},
      {countIs(0),
       [&] {
         EXPECT_FALSE(view->HasSelection());
         EXPECT_EQ(view->GetFocusItem(), -1);
         MainDialog()->SetFocus();
         Chord(VK_CONTROL, 'F');
       }},
      {DialogAboveMain, [] { Key(VK_RETURN); }},
      // The context menu's "Удалить всё": nothing asked, every file stays.
      {countIs(6),
       [&] {
         RECT r{};
         ::GetWindowRect(view->m_hWnd, &r);
         const POINT first{r.left + 50, r.top + 50};
         menuAt = first;
         gk::user::InjectMouseMove(first);
         gk::user::InjectMouseButtonAt(gk::user::MouseButton::kRight, true, first);
         gk::user::InjectMouseButtonAt(gk::user::MouseButton::kRight, false, first);
       }},
      {[&] { return PopupAt(menuAt); },
       [] {
         for (int i = 0; i < 4; ++i) Key(VK_DOWN);
         Key(VK_RETURN);
       }},
      {countIs(0),
       [&] {
         for (const std::string& name : six) EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
         Key(VK_ESCAPE);
       }},
  });
  EXPECT_TRUE(boxes_.Entries().empty());
  ExpectNoThreadLeft();
}

// The system menu switches the working mode: the wizard button shown, the background
// page in the sheet and the flatten values in force.
TEST_F(MainDialogTest, WorkingModesShowTheirButtonAndPages) {
  CParameterList& flatten = GetApplicationModel().GetCommandParameters("FlattenCommand");
  auto background = [&] {
    COLORREF c = 0;
    flatten.GetParameter(FlattenCommand::kBackgroundColor)->GetColor(c);
    return c;
  };
  flatten.GetParameter(FlattenCommand::kBackgroundColor)->SetColor(0x123456, true);
  auto shown = [](int id) { return ::IsWindowVisible(MainDialog()->GetDlgItem(id)->m_hWnd) != FALSE; };
  // Gallery mode: every page but the background page; batch mode: all of them.
  const std::vector<std::string> gallery(kSheetPages.begin(), kSheetPages.end() - 1);
  const std::vector<std::string> batch(kSheetPages.begin(), kSheetPages.end());
  RunProgram({
      // The stored mode (gallery) applies on the start-up tick.
      {[] { return DialogShown() && MainDialog()->IsGalleryMode(); },
       [&] {
         EXPECT_TRUE(shown(CMainDialog::kGalleryWizardId));
         EXPECT_FALSE(shown(CMainDialog::kBatchWizardId));
         EXPECT_EQ(SheetTabs(), gallery);
         EXPECT_EQ(background(), 0xFFFFFFu);
         // The page shown before the switch stays shown.
         ClickTabNow(1);
         MainDialog()->SendMessage(WM_SYSCOMMAND, CMainDialog::kBatchModeCommand);
         EXPECT_EQ(ActivePage(), 1);
         EXPECT_TRUE(PageFillsDisplayArea());
         EXPECT_FALSE(MainDialog()->IsGalleryMode());
         EXPECT_TRUE(shown(CMainDialog::kBatchWizardId));
         EXPECT_FALSE(shown(CMainDialog::kGalleryWizardId));
         EXPECT_EQ(SheetTabs(), batch);
         EXPECT_EQ(background(), 0x123456u);
         ClickTabNow(0);
         MainDialog()->AddFolderImages(PictureFolder().c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[] { return AllThumbnailsLoaded() && ShowsResult(); },
       [&] {
         EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, MainDialog()->m_hWnd, "golden/app/main_dialog_batch.png"));
         // Going while it is shown, the background page hands over to the first page.
         ClickTabNow(static_cast<int>(batch.size()) - 1);
         EXPECT_EQ(ActivePage(), static_cast<int>(batch.size()) - 1);
         MainDialog()->SendMessage(WM_SYSCOMMAND, CMainDialog::kGalleryModeCommand);
         EXPECT_TRUE(MainDialog()->IsGalleryMode());
         EXPECT_EQ(SheetTabs(), gallery);
         EXPECT_EQ(ActivePage(), 0);
         EXPECT_TRUE(PageFillsDisplayArea());
         EXPECT_EQ(background(), 0xFFFFFFu);
         Key(VK_ESCAPE);
       }},
  });
}

CRect ClientRectOf(int id) {
  CRect r;
  MainDialog()->GetDlgItem(id)->GetWindowRect(&r);
  MainDialog()->ScreenToClient(&r);
  return r;
}

// Batch mode's sixth tab wraps the tabs onto a second row: at the smallest window size
// the sheet is taller by that row, so every control of every page shows whole; the
// rest of the right-hand column stays where it was. Without the page the smallest
// size is the dialog's own again. Both looks.
TEST_F(MainDialogTest, EveryPageShowsWholeAtTheSmallestSizeWhenTheTabsWrap) {
  const int ids[] = {CMainDialog::kPreviewId, CMainDialog::kResultSizeId, CMainDialog::kStyleId, 1258, 1252,
                     CMainDialog::kThumbnailsId, CMainDialog::kRemoveSelectedId};
  auto smallest = [] {
    MainDialog()->SetWindowPos(nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    MainDialog()->GetClientRect(&client);
    return client;
  };
  // Each control of the shown page lies inside what the sheet shows of its display area.
  auto pageShowsWhole = [] {
    CWnd* tab = OptionSheet()->GetTabControl();
    CRect area, sheet, client;
    tab->GetWindowRect(&area);
    tab->SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    OptionSheet()->GetWindowRect(&sheet);
    MainDialog()->GetClientRect(&client);
    MainDialog()->ClientToScreen(&client);
    area &= sheet;
    area &= client;
    int controls = 0;
    for (HWND w = ::GetWindow(OptionSheet()->GetActivePage()->m_hWnd, GW_CHILD); w != nullptr;
         w = ::GetWindow(w, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(w)) continue;
      CRect r;
      ::GetWindowRect(w, &r);
      ++controls;
      CRect inside;
      inside.IntersectRect(&r, &area);
      EXPECT_EQ(inside, r) << "control " << ::GetDlgCtrlID(w) << " of page " << ActivePage();
    }
    EXPECT_GT(controls, 0);
  };
  for (gk::gdi::Look look : {gk::gdi::Look::kFlat, gk::gdi::Look::kClassic}) {
    SCOPED_TRACE(look == gk::gdi::Look::kFlat ? "flat" : "classic");
    gk::gdi::SetActiveLook(look);
    RunProgram({
        {[] { return DialogShown() && MainDialog()->IsGalleryMode(); },
         [&] {
           const CRect own = smallest();
           const CRect corner = ClientRectOf(CMainDialog::kMinimumSizeId);
           EXPECT_EQ(own.Height(), corner.bottom);
           std::map<int, CRect> gallery;
           for (int id : ids) gallery[id] = ClientRectOf(id);
           const CRect sheet = ClientRectOf(CMainDialog::kOptionSheetId);
           for (int i = 0; i < static_cast<int>(kSheetPages.size()) - 1; ++i) {
             ClickTabNow(i);
             pageShowsWhole();
           }

           MainDialog()->SendMessage(WM_SYSCOMMAND, CMainDialog::kBatchModeCommand);
           CWnd* tab = OptionSheet()->GetTabControl();
           ASSERT_EQ(tab->SendMessage(TCM_GETROWCOUNT), 2);
           CRect item;
           tab->SendMessage(TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
           CRect client;
           MainDialog()->GetClientRect(&client);
           EXPECT_EQ(client.Height(), own.Height() + item.Height());  // grown at the switch
           EXPECT_EQ(smallest().Height(), own.Height() + item.Height());
           // The sheet alone got taller, at its bottom; the left column followed the bottom.
           CRect taller = sheet;
           taller.bottom += item.Height();
           EXPECT_EQ(ClientRectOf(CMainDialog::kOptionSheetId), taller);
           for (int id : ids) {
             CRect expected = gallery[id];
             if (id == CMainDialog::kThumbnailsId) expected.bottom += item.Height();
             if (id == CMainDialog::kRemoveSelectedId) expected.OffsetRect(0, item.Height());
             EXPECT_EQ(ClientRectOf(id), expected) << id;
           }
           for (int i = 0; i < static_cast<int>(kSheetPages.size()); ++i) {
             ClickTabNow(i);
             EXPECT_TRUE(PageFillsDisplayArea());
             pageShowsWhole();
           }

           // The page goes: the window keeps its size, the smallest size comes back.
           MainDialog()->SendMessage(WM_SYSCOMMAND, CMainDialog::kGalleryModeCommand);
           MainDialog()->GetClientRect(&client);
           EXPECT_EQ(client.Height(), own.Height() + item.Height());
           EXPECT_EQ(ClientRectOf(CMainDialog::kPreviewId).Height(),
                     gallery[CMainDialog::kPreviewId].Height() + item.Height());
           EXPECT_EQ(smallest().Height(), own.Height());
           for (int id : ids) EXPECT_EQ(ClientRectOf(id), gallery[id]) << id;
           EXPECT_EQ(ClientRectOf(CMainDialog::kOptionSheetId), sheet);
           Key(VK_ESCAPE);
         }},
    });
  }
}

// The sheet holds the option pages; a click on a page's control writes its parameter
// and the preview is rebuilt with it.
TEST_F(MainDialogTest, APageControlRebuildsThePreview) {
  CParameterList& resize = GetApplicationModel().GetCommandParameters("ResizeCommand");
  auto enabled = [&] {
    bool on = false;
    resize.GetParameter(ResizeCommand::kEnableResize)->GetBool(on);
    return on;
  };
  resize.GetParameter(ResizeCommand::kEnableResize)->SetBool(true, true);
  std::string resized;
  EXPECT_EQ(RunProgram({
      {StartedUp,
       [&] {
         EXPECT_EQ(SheetTabs().front(), kSheetPages.front());
         EXPECT_EQ(ActivePage(), 0);
         EXPECT_TRUE(PageFillsDisplayArea());
         MainDialog()->AddFolderImages(PictureFolder().c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[] { return AllThumbnailsLoaded() && ShowsResult(); },
       [&] {
         resized = ItemText(CMainDialog::kResultSizeId);
         ClickPageControlNow(CResizePage::kEnableId);
         EXPECT_FALSE(enabled());
       }},
      // Unresized, the result is larger than the 150 x 150 box.
      {[&] { return ShowsResult() && ItemText(CMainDialog::kResultSizeId) != resized; },
       [&] {
         int w = 0, h = 0;
         EXPECT_EQ(std::sscanf(ItemText(CMainDialog::kResultSizeId).c_str() + kResultPrefix.size(), " %dx%d", &w, &h), 2);
         EXPECT_GE(w, kPictureWidth);
         EXPECT_GE(h, kPictureHeight);
         ClickPageControlNow(CResizePage::kEnableId);
         EXPECT_TRUE(enabled());
       }},
      {[&] { return ItemText(CMainDialog::kResultSizeId) == resized; }, [] { Key(VK_ESCAPE); }},
  }), 0);
  resize.GetParameter(ResizeCommand::kEnableResize)->SetBool(true, true);
}

// Sizing the window moves and stretches the controls by their anchors; the window
// never gets smaller than the corner of control 1011.
TEST_F(MainDialogTest, ControlsFollowTheWindowSize) {
  // id, moved by (part of dx, dy), grown by (part of dx, dy); parts: 0 none, 1 h / 2,
  // 2 h, 3 r, 4 dx, where h = dx / 2 and r = dx - h.
  struct Rule {
    int id, moveX, moveY, growX, growY;
  };
  const Rule rules[] = {
      {1010, 0, 1, 0, 0}, {1002, 0, 1, 0, 0}, {1016, 1, 1, 0, 0}, {1018, 1, 1, 0, 0}, {1244, 1, 1, 0, 0},
      {1246, 1, 1, 0, 0}, {1250, 0, 1, 2, 0}, {1013, 2, 1, 0, 0}, {1014, 2, 1, 0, 0}, {1009, 2, 1, 0, 0},
      {1000, 0, 0, 2, 1}, {1015, 2, 0, 3, 1}, {1125, 2, 1, 3, 0}, {1049, 2, 1, 0, 0}, {1051, 2, 1, 0, 0},
      {1048, 2, 1, 0, 0}, {1258, 2, 1, 0, 0}, {1047, 4, 1, 0, 0}, {1042, 4, 1, 0, 0}, {1254, 4, 1, 0, 0},
      {1188, 4, 1, 0, 0}, {1086, 4, 1, 0, 0}, {1262, 4, 1, 0, 0}, {1252, 4, 1, 0, 0}, {1136, 4, 1, 0, 0},
      {1171, 4, 1, 0, 0}, {1256, 4, 1, 0, 0}, {1001, 4, 1, 0, 0}, {1166, 4, 1, 0, 0}};
  RunProgram({
      {StartedUp,
       [&] {
         CMainDialog* dialog = MainDialog();
         CRect client, window;
         dialog->GetClientRect(&client);
         dialog->GetWindowRect(&window);
         std::map<int, CRect> start;
         for (const Rule& rule : rules) start[rule.id] = ClientRectOf(rule.id);
         const CRect corner = ClientRectOf(CMainDialog::kMinimumSizeId);
         const std::pair<int, int> sizes[] = {{100, 0}, {37, 51}, {-1, 0}, {401, 203}, {0, 0}};
         for (const auto& [wx, wy] : sizes) {
           SCOPED_TRACE(testing::Message() << wx << "," << wy);
           dialog->SetWindowPos(nullptr, 0, 0, window.Width() + wx, window.Height() + wy, SWP_NOMOVE | SWP_NOZORDER);
           CRect now;
           dialog->GetClientRect(&now);
           const int dx = now.Width() - client.Width(), dy = now.Height() - client.Height();
           EXPECT_EQ(dx, std::max(wx, corner.right - client.Width()));
           const int h = dx / 2, r = dx - h;
           const int parts[] = {0, h / 2, h, r, dx};
           for (const Rule& rule : rules) {
             CRect expected = start[rule.id];
             expected.OffsetRect(parts[rule.moveX], rule.moveY * dy);
             expected.right += parts[rule.growX];
             expected.bottom += rule.growY * dy;
             EXPECT_EQ(ClientRectOf(rule.id), expected) << rule.id;
           }
         }
         // Smaller than the smallest size: the corner of 1011 stays inside.
         dialog->SetWindowPos(nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
         CRect smallest;
         dialog->GetClientRect(&smallest);
         EXPECT_EQ(smallest.Width(), corner.right);
         EXPECT_EQ(smallest.Height(), corner.bottom);
       }},
      // The pictures once the window has painted.
      {[] { return true; },
       [&] {
         EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, MainDialog()->m_hWnd, "golden/app/main_dialog_smallest.png"));
         MainDialog()->SetWindowPos(nullptr, 0, 0, 1100, 720, SWP_NOMOVE | SWP_NOZORDER);
       }},
      {[] { return true; },
       [&] {
         EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, MainDialog()->m_hWnd, "golden/app/main_dialog_large.png"));
         Key(VK_ESCAPE);
       }},
  });
}

// The placement is stored as the window moves and comes back at the next start:
// maximised when it was, and inside the work area when the screen no longer holds it.
TEST_F(MainDialogTest, PlacementComesBackMaximisedAndOnTheScreen) {
  CParameterList& settings = GetApplicationModel().GetApplicationSettings();
  auto setting = [&](int index) {
    int value = 0;
    settings.GetParameter(index)->GetInt(value);
    return value;
  };
  CRect normal;
  RunProgram({
      {StartedUp,
       [&] {
         CMainDialog* dialog = MainDialog();
         CRect window;
         dialog->GetWindowRect(&window);
         dialog->SetWindowPos(nullptr, 120, 70, window.Width() + 40, window.Height() + 30, SWP_NOZORDER);
         dialog->GetWindowRect(&normal);
         dialog->ShowWindow(SW_MAXIMIZE);
         EXPECT_TRUE(dialog->IsZoomed());
         Key(VK_ESCAPE);
       }},
  });
  bool maximized = false;
  settings.GetParameter(app_settings::kWindowMaximized)->GetBool(maximized);
  EXPECT_TRUE(maximized);
  EXPECT_EQ(CRect(setting(app_settings::kWindowLeft), setting(app_settings::kWindowTop),
                  setting(app_settings::kWindowRight), setting(app_settings::kWindowBottom)),
            normal);

  RunProgram({
      {StartedUp,
       [&] {
         EXPECT_TRUE(MainDialog()->IsZoomed());
         WINDOWPLACEMENT placement{};
         placement.length = sizeof placement;
         MainDialog()->GetWindowPlacement(&placement);
         EXPECT_EQ(CRect(placement.rcNormalPosition), normal);
         Key(VK_ESCAPE);
       }},
  });

  // Stored on a larger screen, far to the right and below this one.
  settings.GetParameter(app_settings::kWindowMaximized)->SetBool(false, true);
  settings.GetParameter(app_settings::kWindowLeft)->SetInt(2400);
  settings.GetParameter(app_settings::kWindowTop)->SetInt(1500);
  settings.GetParameter(app_settings::kWindowRight)->SetInt(3300);
  settings.GetParameter(app_settings::kWindowBottom)->SetInt(2100);
  RunProgram({
      {StartedUp,
       [&] {
         RECT work{};
         ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
         CRect window;
         MainDialog()->GetWindowRect(&window);
         EXPECT_FALSE(MainDialog()->IsZoomed());
         EXPECT_GE(window.left, work.left);
         EXPECT_GE(window.top, work.top);
         EXPECT_LE(window.right, work.right);
         EXPECT_LE(window.bottom, work.bottom);
         EXPECT_EQ(window.Width(), 900);
         EXPECT_EQ(window.Height(), 600);
         Key(VK_ESCAPE);
       }},
  });
}

// The picture commands' states follow the selection, and the status line the list,
// the selection and the focus; a size the loader has not read yet is filled in on a
// later pass, not waited for.
TEST_F(MainDialogTest, CommandStatesAndStatusLineFollowTheSelection) {
  const std::string folder = MakePictures("states", 3);
  const int selectionCommands[] = {1014, 1016, 1018, 1244, 1246, 1047, 1042, 1188, 1171};
  auto enabled = [](int id) { return ::IsWindowEnabled(MainDialog()->GetDlgItem(id)->m_hWnd) != FALSE; };
  CThumbnailView* view = nullptr;
  RunProgram({
      {StartedUp,
       [&] {
         EXPECT_EQ(ItemText(CMainDialog::kStatusId), "Файлов открыто: 0");
         EXPECT_FALSE(enabled(CMainDialog::kGalleryWizardId));
         EXPECT_FALSE(enabled(CMainDialog::kRemoveFolderId));
         view = MainDialog()->GetThumbnailView();
         // Added without the loader: the sizes are not known yet.
         CImageFileList& list = GetApplicationModel().GetImageList();
         list.SetNotifyWindow(view->m_hWnd);
         for (const char* name : {"picture00.bmp", "picture01.bmp", "picture02.bmp"}) {
           list.AddFile((folder + "/" + name).c_str());
         }
         view->RecalcLayout();
       }},
      {[] { return ItemText(CMainDialog::kStatusId) == "Файлов открыто: 3"; },
       [&] {
         for (int id : selectionCommands) EXPECT_FALSE(enabled(id)) << id;
         EXPECT_TRUE(enabled(CMainDialog::kGalleryWizardId));
         EXPECT_TRUE(enabled(CMainDialog::kRemoveFolderId));
         view->SelectItem(1);
         view->UpdateSelection(false, false, false, -1);
       }},
      {[] { return ItemText(CMainDialog::kStatusId).find("Выбрано: 1") != std::string::npos; },
       [&] {
         EXPECT_EQ(ItemText(CMainDialog::kStatusId), "Файлов открыто: 3   Выбрано: 1   picture01.bmp   0 x 0");
         for (int id : selectionCommands) EXPECT_TRUE(enabled(id)) << id;
         GetApplicationModel().GetImageList().StartLoader();
       }},
      {[] { return ItemText(CMainDialog::kStatusId).find("120 x 90") != std::string::npos; },
       [&] {
         EXPECT_EQ(ItemText(CMainDialog::kStatusId), "Файлов открыто: 3   Выбрано: 1   picture01.bmp   120 x 90");
         Key(VK_ESCAPE);
       }},
  });
}

// The mail button: one selected picture goes as its previewed result, named after it;
// more go through the mail-prepare dialog, each as a JPEG named after its source.
TEST_F(MainDialogTest, TheMailButtonSendsThePreviewOrPreparesTheSelection) {
  const std::string folder = PictureFolder();
  gk::test::RecordingTools tools;
  tools.Add("xdg-email");
  auto attachments = [&](size_t call) {
    std::vector<std::string> names;
    const auto calls = tools.Calls("xdg-email");
    for (size_t i = 0; call < calls.size() && i + 1 < calls[call].size(); ++i)
      if (calls[call][i] == "--attach") names.push_back(fs::path(calls[call][i + 1]).filename().string());
    return names;
  };
  auto mailReady = [] { return ::IsWindowEnabled(MainDialog()->GetDlgItem(CMainDialog::kMailId)->m_hWnd) != FALSE; };
  EXPECT_EQ(RunProgram({
      {StartedUp,
       [&] {
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[&] { return AllThumbnailsLoaded() && ShowsResult() && mailReady(); }, [] { Click(CMainDialog::kMailId); }},
      {[&] { return tools.Calls("xdg-email").size() == 1; },
       [&] {
         EXPECT_EQ(attachments(0), std::vector<std::string>{"picture00.jpg"});
         MainDialog()->GetThumbnailView()->SetFocus();
         gk::user::InjectKey(VK_SHIFT, true);
         Key(VK_RIGHT);
         Key(VK_RIGHT);
         gk::user::InjectKey(VK_SHIFT, false);
       }},
      {[&] { return mailReady() && MainDialog()->GetThumbnailView()->IsSelected(2); },
       [] { Click(CMainDialog::kMailId); }},
      {[&] { return tools.Calls("xdg-email").size() == 2 && MainActive(); },
       [&] {
         EXPECT_EQ(attachments(1), (std::vector<std::string>{"picture00.jpg", "picture01.jpg", "picture02.jpg"}));
         Key(VK_ESCAPE);
       }},
  }), 0);
  ExpectNoThreadLeft();
  EXPECT_TRUE(boxes_.Entries().empty());
}

}  // namespace

namespace {

CComboBox* ZoomBox() { return static_cast<CComboBox*>(MainDialog()->GetDlgItem(CMainDialog::kZoomId)); }

void ZoomCommand(int id, UINT code = 0) {
  MainDialog()->SendMessage(WM_COMMAND, MAKEWPARAM(id, code),
                            reinterpret_cast<LPARAM>(::GetDlgItem(MainDialog()->m_hWnd, id)));
}

std::string ZoomEntry(int index) {
  CString text;
  ZoomBox()->GetLBText(index, text);
  return static_cast<LPCTSTR>(text);
}

}  // namespace

// Every entry of the zoom box, "Fit", the two zoom buttons and a typed factor set the
// preview's zoom, and the box shows the zoom in effect.
TEST_F(MainDialogTest, ZoomBoxButtonsAndTypedFactors) {
  const std::string folder = PictureFolder();
  auto zoom = [] { return MainDialog()->GetPreviewWnd()->GetZoom(); };
  RunProgram({
      {StartedUp,
       [&] {
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[&] { return AllThumbnailsLoaded() && ShowsResult(); },
       [&] {
         // The template's drop-down box: a factor can be typed.
         EXPECT_EQ(ZoomBox()->GetStyle() & 0x3, static_cast<DWORD>(CBS_DROPDOWN));
         for (int entry = 1; entry <= CZoomImageView::kZoomPresetCount; ++entry) {
           ZoomBox()->SetCurSel(entry);
           ZoomCommand(CMainDialog::kZoomId, CBN_SELCHANGE);
           EXPECT_DOUBLE_EQ(zoom(), CZoomImageView::kZoomPresets[entry - 1]) << entry;
           EXPECT_EQ(ItemText(CMainDialog::kZoomId),
                     static_cast<LPCTSTR>(CZoomImageView::FormatZoomPercent(CZoomImageView::kZoomPresets[entry - 1])));
         }
         // The buttons step through the view's steps from 100 %.
         ZoomBox()->SetCurSel(6);
         ZoomCommand(CMainDialog::kZoomId, CBN_SELCHANGE);
         ZoomCommand(CMainDialog::kZoomInId);
         EXPECT_DOUBLE_EQ(zoom(), 1.5);
         EXPECT_EQ(ItemText(CMainDialog::kZoomId), "150%");
         // Opening and cancelling the list keeps a factor that is no entry.
         ZoomBox()->ShowDropDown(TRUE);
         ZoomBox()->ShowDropDown(FALSE);
         EXPECT_EQ(ItemText(CMainDialog::kZoomId), "150%");
         ZoomCommand(CMainDialog::kZoomOutId);
         ZoomCommand(CMainDialog::kZoomOutId);
         EXPECT_DOUBLE_EQ(zoom(), 2.0 / 3);
         // "Fit" shows the fitted factor as its entry until the list opens again.
         ZoomBox()->SetCurSel(0);
         ZoomCommand(CMainDialog::kZoomId, CBN_SELCHANGE);
         const double fit = MainDialog()->GetPreviewWnd()->GetFitZoom();
         EXPECT_DOUBLE_EQ(zoom(), fit);
         EXPECT_EQ(ZoomEntry(0), static_cast<LPCTSTR>(CZoomImageView::FormatZoomPercent(fit)));
         EXPECT_NE(ZoomEntry(0), "Fit");
         ZoomCommand(CMainDialog::kZoomId, CBN_DROPDOWN);
         EXPECT_EQ(ZoomEntry(0), "Fit");
         EXPECT_EQ(ZoomBox()->GetCurSel(), 0);
         EXPECT_EQ(ZoomBox()->GetCount(), 1 + CZoomImageView::kZoomPresetCount);
         ZoomBox()->ShowDropDown(FALSE);
         // Typing: "5" is too small to act on.
         ZoomBox()->SetCurSel(6);
         ZoomCommand(CMainDialog::kZoomId, CBN_SELCHANGE);
         ZoomBox()->SetFocus();
         ZoomBox()->SetEditSel(0, -1);
         gk::user::InjectText("5");
       }},
      {[] { return ItemText(CMainDialog::kZoomId) == "5"; },
       [&] {
         EXPECT_DOUBLE_EQ(zoom(), 1.0);
         ZoomBox()->SetEditSel(0, -1);
         gk::user::InjectText("2000");
       }},
      // 2000 % is held at the largest zoom while the typed text stays.
      {[] { return ItemText(CMainDialog::kZoomId) == "2000"; },
       [&] {
         EXPECT_DOUBLE_EQ(zoom(), CZoomImageView::kMaxZoom);
         Key(VK_RETURN);  // ends the typing, never the program
       }},
      {DialogShown,
       [&] {
         EXPECT_EQ(ItemText(CMainDialog::kZoomId), "2000");
         MainDialog()->GetThumbnailView()->SetFocus();
       }},
      // Leaving the box writes the zoom in effect back.
      {[] { return ItemText(CMainDialog::kZoomId) == "1000%"; }, [] { Key(VK_ESCAPE); }},
  });
  ExpectNoThreadLeft();
}

// What identify reads in a file ("" without the tool or a picture).
std::string IdentifiedFormat(const std::string& path) {
  gk::test::Bytes out;
  if (!gk::test::RunShell("identify -format %m '" + path + "' 2>/dev/null", &out)) return "";
  return std::string(out.begin(), out.end());
}

TEST_F(MainDialogTest, SaveAsWritesThePreviewInTheChosenFormat) {
  if (!gk::test::HaveTool("identify")) GTEST_SKIP() << "no identify";
  const std::string folder = PictureFolder();
  const std::string out = gk::test::MakeTempFolder("gk-saveas");
  RunProgram({
      {StartedUp,
       [&] {
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[&] { return AllThumbnailsLoaded() && ShowsResult(); },
       [&] {
         // The filter decides the format, not the typed extension.
         struct Case {
           int filter;
           const char* name;
           const char* format;
         };
         for (const Case& c : {Case{2, "a.bmp", "BMP"}, Case{3, "b.png", "PNG"}, Case{4, "c.jpg", "TIFF"}}) {
           EXPECT_EQ(MainDialog()->SaveAsPicture((out + "/" + c.name).c_str(), c.filter), 0) << c.name;
           EXPECT_EQ(IdentifiedFormat(out + "/" + c.name).substr(0, std::strlen(c.format)), c.format) << c.name;
         }
         // A save just as a rebuild of the preview starts still writes its file.
         MainDialog()->StartPreviewTimer(false);
         EXPECT_EQ(MainDialog()->SaveAsPicture((out + "/during.png").c_str(), 3), 0);
         MainDialog()->StartPreviewTimer(false);
         EXPECT_EQ(IdentifiedFormat(out + "/during.png"), "PNG");
         // A save that cannot be written says so.
         boxes_.Clear();
         EXPECT_NE(MainDialog()->SaveAsPicture((out + "/missing/x.png").c_str(), 3), 0);
         ASSERT_EQ(boxes_.Entries().size(), 1u);
         EXPECT_EQ(boxes_.Entries()[0].text, "Не могу сохранить изображение в файл\n" + out + "/missing/x.png");
         Click(CMainDialog::kSaveAsId);
       }},
      // The file dialog: JPEG is the first filter, and the JPEG options follow.
      {DialogAboveMain,
       [&] {
         gk::user::InjectText(out + "/d.png");
         Key(VK_RETURN);
       }},
      {[] { return DialogAboveMain() && ::GetDlgItem(::GetActiveWindow(), CJpegOptionsDialog::kQualitySliderId); },
       [] { Key(VK_RETURN); }},
      {[&] { return MainActive() && fs::exists(out + "/d.png"); },
       [&] {
         EXPECT_EQ(IdentifiedFormat(out + "/d.png"), "JPEG");
         Key(VK_ESCAPE);
       }},
  });
  ExpectNoThreadLeft();
  gk::test::RemoveTempFolder(out);
}

// Saving as the picture's own file: the file dialog asks first and "No" writes
// nothing; a disk that fills up (a file size limit stands in for it, binding root
// too) says so and keeps the picture whole; a save that goes through replaces it,
// and nothing else is left in its folder.
TEST_F(MainDialogTest, SaveAsOverTheSourceAsksAndAFailedSaveKeepsIt) {
  const std::string folder = MakePictures("own", 2);
  const std::string source = folder + "/picture00.bmp";
  const std::string original = FileBytes(source);
  auto onlyThePictures = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"picture00.bmp", "picture01.bmp"}));
  };
  RunProgram({
      {StartedUp,
       [&] {
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[&] { return AllThumbnailsLoaded(2) && ShowsResult(); }, [] { Click(CMainDialog::kSaveAsId); }},
      {DialogAboveMain,
       [&] {
         boxes_.Clear();
         boxes_.QueueAnswer(IDNO);
         gk::user::InjectText(source);
         Key(VK_RETURN);
       }},
      {[&] { return boxes_.Entries().size() == 1; },
       [&] {
         EXPECT_EQ(boxes_.Entries()[0].text, "picture00.bmp уже существует.\nВы хотите заменить его?");
         EXPECT_TRUE(DialogAboveMain());  // still choosing a name
         Key(VK_ESCAPE);
       }},
      {MainActive,
       [&] {
         EXPECT_EQ(FileBytes(source), original);
         boxes_.Clear();
         gk::test::FullDisk full(64);
         const int failed = MainDialog()->SaveAsPicture(source.c_str(), 3);
         full.Free();
         EXPECT_NE(failed, 0);
         ASSERT_EQ(boxes_.Entries().size(), 1u);
         EXPECT_EQ(boxes_.Entries()[0].text, "Не могу сохранить изображение в файл\n" + source);
         EXPECT_EQ(FileBytes(source), original);
         onlyThePictures();
         // Written at last: the picture's own file holds the result.
         EXPECT_EQ(MainDialog()->SaveAsPicture(source.c_str(), 3), 0);
         EXPECT_EQ(FileBytes(source).substr(1, 3), "PNG");
         onlyThePictures();
         Key(VK_ESCAPE);
       }},
  });
  ExpectNoThreadLeft();
}

// A picture that can no longer be read after its thumbnail came in: focused, the
// preview is empty rather than the picture before it, "save as" writes nothing, and
// the damaged file stays as it is.
TEST_F(MainDialogTest, APictureDamagedMeanwhileIsNeitherShownAsAnotherNorSaved) {
  const std::string folder = MakePictures("damaged", 2);
  const std::string damaged = folder + "/picture01.bmp";
  const std::string out = gk::test::MakeTempFolder("gk-damaged");
  CThumbnailView* view = nullptr;
  std::string cut;
  RunProgram({
      {StartedUp,
       [&] {
         view = MainDialog()->GetThumbnailView();
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[&] { return AllThumbnailsLoaded(2) && ShowsResult(); },
       [&] {
         cut = FileBytes(damaged).substr(0, 5);
         std::ofstream(damaged, std::ios::binary | std::ios::trunc) << cut;
         view->SetFocus();
         Key(VK_RIGHT);
       }},
      // The preview is empty, not the picture before it.
      {[&] { return view->GetFocusItem() == 1 && ItemText(CMainDialog::kResultSizeId) == kResultPrefix + " 0x0"; },
       [&] {
         EXPECT_NE(NearestPicture(PreviewMiddle()), 0);
         EXPECT_NE(MainDialog()->SaveAsPicture((out + "/x.png").c_str(), 3), 0);
         EXPECT_FALSE(fs::exists(out + "/x.png"));
         Key(VK_ESCAPE);
       }},
  });
  EXPECT_EQ(FileBytes(damaged), cut);
  ExpectNoThreadLeft();
  gk::test::RemoveTempFolder(out);
}

TEST_F(MainDialogTest, StylesAreSavedChosenAndDeleted) {
  const std::string folder = PictureFolder();
  setenv("XDG_DATA_HOME", (g_sandbox.root + "/data").c_str(), 1);
  const std::string styles = PresetFolder();
  fs::remove_all(styles);
  auto caption = [] { return ItemText(CMainDialog::kStyleId); };
  auto deleteEnabled = [] { return ::IsWindowEnabled(MainDialog()->GetDlgItem(CMainDialog::kDeleteStyleId)->m_hWnd); };
  auto saveStyle = [](const char* name) {
    return std::vector<Script::Step>{
        {[] { return MainActive() && ::IsWindowEnabled(MainDialog()->GetDlgItem(CMainDialog::kSaveStyleId)->m_hWnd); },
         [] { Click(CMainDialog::kSaveStyleId); }},
        {DialogAboveMain,
         [name] {
           gk::user::InjectText(name);
           Key(VK_RETURN);
         }},
    };
  };
  std::vector<Script::Step> steps{
      {StartedUp,
       [&] {
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
  };
  for (auto& s : saveStyle("first")) steps.push_back(s);
  steps.push_back({[&] { return MainActive() && caption() == "first.gkst"; },
                   [&] {
                     EXPECT_TRUE(fs::exists(styles + "/first.gkst"));
                     EXPECT_TRUE(deleteEnabled());
                     // A changed setting clears the name shown.
                     GetApplicationModel().GetParameterStore().NotifyListeners(nullptr);
                     EXPECT_EQ(caption(), "");
                   }});
  for (auto& s : saveStyle("second")) steps.push_back(s);
  steps.push_back({[&] { return MainActive() && caption() == "second.gkst"; },
                   [&] { Click(CMainDialog::kStyleId); }});
  // The popup opens on the style in use; the first item is "first".
  steps.push_back({[] {
                     HWND focus = ::GetFocus();
                     if (focus == nullptr || ::GetDlgCtrlID(focus) != 888 || !::IsWindowVisible(focus)) return false;
                     CPresetList& presets = GetApplicationModel().GetPresetList();
                     presets.Lock();
                     bool all = presets.GetCount() == 2;
                     for (int i = 0; all && i < presets.GetCount(); ++i) all = presets.GetEntry(i)->m_loaded != 0;
                     presets.Unlock();
                     return all;
                   },
                   [&] {
                     EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, ::GetParent(::GetFocus()),
                                                               "golden/app/main_dialog_styles.png"));
                     Key(VK_HOME);
                     Key(VK_RETURN);
                   }});
  steps.push_back({[&] { return MainActive() && caption() == "first.gkst"; },
                   [&] {
                     EXPECT_EQ(std::string(GetCurrentPreset().GetPath()), styles + "/first.gkst");
                     // Without Shift the style goes into the trash.
                     Click(CMainDialog::kDeleteStyleId);
                   }});
  steps.push_back({[&] { return !fs::exists(styles + "/first.gkst"); },
                   [&] {
                     EXPECT_EQ(caption(), "");
                     EXPECT_FALSE(deleteEnabled());
                     EXPECT_TRUE(fs::exists(g_sandbox.root + "/data/Trash/files/first.gkst"));
                   }});
  for (auto& s : saveStyle("third")) steps.push_back(s);
  // With Shift held it is gone for good.
  steps.push_back({[&] { return MainActive() && caption() == "third.gkst"; },
                   [&] {
                     gk::user::InjectKey(VK_SHIFT, true);
                     Click(CMainDialog::kDeleteStyleId);
                     gk::user::InjectKey(VK_SHIFT, false);
                   }});
  steps.push_back({[&] { return !fs::exists(styles + "/third.gkst"); },
                   [&] {
                     EXPECT_FALSE(fs::exists(g_sandbox.root + "/data/Trash/files/third.gkst"));
                     EXPECT_TRUE(fs::exists(styles + "/second.gkst"));
                     Key(VK_ESCAPE);
                   }});
  RunProgram(std::move(steps));
  ExpectNoThreadLeft();
  unsetenv("XDG_DATA_HOME");
}

// A keyboard user: Tab leaves the page through its numeric edits and goes on to the
// window's buttons; Ctrl+Tab, Ctrl+PgDn, Ctrl+Shift+Tab and Ctrl+PgUp turn the sheet's
// pages while the focus is on one of them.
TEST_F(MainDialogTest, TabReachesTheButtonsAndControlKeysTurnThePages) {
  auto focusIn = [](HWND control) { return ::GetFocus() == control || ::IsChild(control, ::GetFocus()); };
  int tabs = 0;
  auto tabUntil = [&](int id) {
    return [&, id] {
      if (::GetDlgCtrlID(::GetFocus()) == id && ::GetParent(::GetFocus()) == MainDialog()->m_hWnd) return true;
      if (++tabs < 40) Key(VK_TAB);
      return false;
    };
  };
  RunProgram({
      {StartedUp, [&] {
         ::SetFocus(gk::test::PageControl(CResizePage::kWidthId));
         Key(VK_TAB);
       }},
      // The height's number is selected, as Tab selects an edit's text.
      {[&] { return focusIn(gk::test::PageControl(CResizePage::kHeightId)); }, [] {
         DWORD start = 1, end = 0;
         ::SendMessage(::GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
         EXPECT_EQ(start, 0u);
         EXPECT_EQ(end, static_cast<DWORD>(::GetWindowTextLength(::GetFocus())));
         EXPECT_GT(end, 0u);
       }},
      {tabUntil(CMainDialog::kAddFolderId), [&] {
         EXPECT_EQ(ActivePage(), 0);
         ::SetFocus(gk::test::PageControl(CResizePage::kWidthId));
         Chord(VK_CONTROL, VK_TAB);
       }},
      {[] { return ActivePage() == 1; }, [] { Chord(VK_CONTROL, VK_NEXT); }},
      {[] { return ActivePage() == 2; }, [] {
         gk::user::InjectKey(VK_CONTROL, true);
         Chord(VK_SHIFT, VK_TAB);
         gk::user::InjectKey(VK_CONTROL, false);
       }},
      {[] { return ActivePage() == 1; }, [] { Chord(VK_CONTROL, VK_PRIOR); }},
      {[] { return ActivePage() == 0; }, [] { Key(VK_ESCAPE); }},
  });
  EXPECT_LT(tabs, 40);
}

// Esc on a wizard that a button opened gives the focus back to that button (the
// wizard disables the main window before it is shown).
TEST_F(MainDialogTest, TheFocusComesBackToTheButtonThatOpenedADialog) {
  const std::string folder = PictureFolder();
  HWND button = nullptr;
  RunProgram({
      {StartedUp, [&] {
         MainDialog()->AddFolderImages(folder.c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[&] { return AllThumbnailsLoaded() && ShowsResult(); }, [&] {
         const bool gallery = ::IsWindowVisible(MainDialog()->GetDlgItem(CMainDialog::kGalleryWizardId)->m_hWnd);
         button = MainDialog()->GetDlgItem(gallery ? CMainDialog::kGalleryWizardId : CMainDialog::kBatchWizardId)->m_hWnd;
         ::SetFocus(button);
         Key(VK_SPACE);
       }},
      {DialogAboveMain, [] { Key(VK_ESCAPE); }},
      {MainActive, [&] {
         EXPECT_EQ(::GetFocus(), button);
         Key(VK_ESCAPE);
       }},
  });
}
