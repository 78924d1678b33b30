// The program as a user starts it: the application object runs the main dialog over a
// configuration and program folder of the test's own; a folder of pictures is added,
// the thumbnails come in, the focus moves with the keys and the preview follows; the
// dialog closes by Esc, the close box and Alt+F4, every time with no thread left.
#include "app/MainDialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/MainApp.h"
#include "batch/applicationmodel.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/settings.h"
#include "batch/jobrunner.h"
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

int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

bool DialogShown();

// Steps run by a thread timer inside the main dialog's modal loop: each waits for its
// condition, then acts. A script that is not through in time closes the dialog.
class Script {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };

  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &Script::Tick);
    started_ = std::chrono::steady_clock::now();
  }
  ~Script() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool Finished() const { return next_ == steps_.size(); }
  size_t StepsDone() const { return next_; }

 private:
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* self = current_;
    if (self == nullptr || self->busy_) return;
    self->busy_ = true;
    if (std::chrono::steady_clock::now() - self->started_ > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the script stopped at step " << self->next_ << " " << DialogShown();
      self->next_ = self->steps_.size();
      if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
    } else if (self->next_ < self->steps_.size() && self->steps_[self->next_].ready()) {
      self->steps_[self->next_++].act();
    }
    self->busy_ = false;
  }

  static inline Script* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  std::chrono::steady_clock::time_point started_;
};

CMainDialog* MainDialog() { return static_cast<CMainDialog*>(AfxGetMainWnd()); }

bool DialogShown() {
  CMainDialog* dialog = MainDialog();
  return dialog != nullptr && dialog->m_hWnd != nullptr && ::IsWindowVisible(dialog->m_hWnd);
}

// Shown, and through its start-up tick (the stored working mode shows a wizard button).
bool StartedUp() {
  if (!DialogShown()) return false;
  return ::IsWindowVisible(MainDialog()->GetDlgItem(CMainDialog::kBatchWizardId)->m_hWnd) ||
         ::IsWindowVisible(MainDialog()->GetDlgItem(CMainDialog::kGalleryWizardId)->m_hWnd);
}

bool AllThumbnailsLoaded(int count = kPictureCount) {
  CImageFileList& list = GetApplicationModel().GetImageList();
  list.Lock();
  bool all = list.GetCount() == count;
  for (int i = 0; all && i < list.GetCount(); ++i) all = list.GetEntry(i)->m_loaded != 0;
  list.Unlock();
  return all;
}

std::string ItemText(int id) {
  CString text;
  MainDialog()->GetDlgItemText(id, text);
  return static_cast<LPCTSTR>(text);
}

void Key(UINT vk) {
  gk::user::InjectKey(vk, true);
  gk::user::InjectKey(vk, false);
}

void Chord(UINT modifier, UINT vk) {
  gk::user::InjectKey(modifier, true);
  Key(vk);
  gk::user::InjectKey(modifier, false);
}

POINT CentreOf(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Click(int id, gk::user::MouseButton button = gk::user::MouseButton::kLeft) {
  const POINT at = CentreOf(MainDialog()->GetDlgItem(id)->m_hWnd);
  gk::user::InjectMouseMove(at);
  gk::user::InjectMouseButtonAt(button, true, at);
  gk::user::InjectMouseButtonAt(button, false, at);
}

// A modal window above the main dialog (a folder or file dialog) is active.
bool DialogAboveMain() {
  HWND active = ::GetActiveWindow();
  return active != nullptr && MainDialog() != nullptr && active != MainDialog()->m_hWnd &&
         ::IsWindowVisible(active);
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

bool MainActive() { return MainDialog() != nullptr && ::GetActiveWindow() == MainDialog()->m_hWnd; }

std::vector<std::string> ListNames() {
  CImageFileList& list = GetApplicationModel().GetImageList();
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(static_cast<LPCTSTR>(list.GetDisplayName(i)));
  return names;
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
  int RunProgram(std::vector<Script::Step> steps) {
    Script script(std::move(steps));
    CMainApp app;
    EXPECT_FALSE(app.InitInstance());
    const int code = app.ExitInstance();
    // Closing the main window posts the end of the program: the next run starts afresh.
    MSG quit;
    while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_TRUE(script.Finished()) << "steps done: " << script.StepsDone();
    return code;
  }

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
  auto tabs = [] {
    return static_cast<int>(MainDialog()->GetDlgItem(CMainDialog::kOptionSheetId)->SendMessage(TCM_GETITEMCOUNT));
  };
  RunProgram({
      // The stored mode (gallery) applies on the start-up tick.
      {[] { return DialogShown() && MainDialog()->IsGalleryMode(); },
       [&] {
         EXPECT_TRUE(shown(CMainDialog::kGalleryWizardId));
         EXPECT_FALSE(shown(CMainDialog::kBatchWizardId));
         EXPECT_EQ(tabs(), 5);
         EXPECT_EQ(background(), 0xFFFFFFu);
         MainDialog()->SendMessage(WM_SYSCOMMAND, CMainDialog::kBatchModeCommand);
         EXPECT_FALSE(MainDialog()->IsGalleryMode());
         EXPECT_TRUE(shown(CMainDialog::kBatchWizardId));
         EXPECT_FALSE(shown(CMainDialog::kGalleryWizardId));
         EXPECT_EQ(tabs(), 6);
         EXPECT_EQ(background(), 0x123456u);
         MainDialog()->AddFolderImages(PictureFolder().c_str(), false, true);
         MainDialog()->EnsureSelection();
       }},
      {[] { return AllThumbnailsLoaded() && ShowsResult(); },
       [&] {
         EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, MainDialog()->m_hWnd, "golden/app/main_dialog_batch.png"));
         MainDialog()->SendMessage(WM_SYSCOMMAND, CMainDialog::kGalleryModeCommand);
         EXPECT_TRUE(MainDialog()->IsGalleryMode());
         EXPECT_EQ(tabs(), 5);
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
         MainDialog()->GetThumbnailView()->SetFocus();
       }},
      // Leaving the box writes the zoom in effect back.
      {[] { return ItemText(CMainDialog::kZoomId) == "1000%"; }, [] { Key(VK_ESCAPE); }},
  });
  ExpectNoThreadLeft();
}
