// The script-error window as a failed gallery page brings it up: its texts and
// picture, the view button handing one new file with the script to the desktop's
// viewer, OK closing it.
#include "app/ScriptErrorDialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gallery/GalleryGeneration.h"
#include "gallery/ScriptErrorSink.h"
#include "platform/controls/commctrl.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "templates/TemplateCatalogue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_golden.h"

namespace fs = std::filesystem;

namespace {

// A window procedure is a plain function with no route to the fixture, so the current test's step
// is reached through this pointer. SetUp points it at idle_ and TearDown clears it.
std::function<void(HWND)>* g_idle = nullptr;

// The main window stand-in: its WM_ENTERIDLE runs the test's next step.
LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A modal dialog's loop sends WM_ENTERIDLE to the owner when its queue runs dry, with the
  // dialog's handle in lParam. That lets a test act on the dialog while the call that opened it
  // has not yet returned. The last check skips an idle_ that no test has filled.
  if (message == WM_ENTERIDLE && g_idle != nullptr && *g_idle) (*g_idle)(reinterpret_cast<HWND>(lParam));
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Presses and releases the left button at the control's centre in screen coordinates: edges 100
// and 180 give x = 140.
void Click(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
}

// Text beyond 511 characters is cut, as the buffer also holds the terminator.
std::string ItemText(HWND dialog, int id) {
  char text[512] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// Gives each test an owner window, a private TMPDIR and recorders for message boxes and xdg-open.
// The process-wide settings it replaces are saved in SetUp and put back in TearDown.
class ScriptErrorDialogTest : public gk::test::TempFolderTest {
 protected:
  ScriptErrorDialogTest() : TempFolderTest("gk-scripterror") {}

  void SetUp() override {
    TempFolderTest::SetUp();
    InitCommonControls();
    previousLook_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    gk::user::InjectMouseMove(POINT{1270, 790});  // away from every window
    previousBoxes_ = gk::SetMessageBoxHandler(&boxes_);
    const char* tmp = getenv("TMPDIR");
    hadTmp_ = tmp != nullptr;
    // Copied before setenv below, which may invalidate the pointer from getenv.
    oldTmp_ = hadTmp_ ? tmp : "";
    fs::create_directories(Path("tmp"));
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    tools_.Add("xdg-open");

    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ScriptErrorOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, "ScriptErrorOwner", "Glimmerkit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500,
                                nullptr, nullptr, nullptr, nullptr);
    // A failure here skips the test body, yet TearDown still runs.
    ASSERT_TRUE(owner_.Attach(owner));
    g_idle = &idle_;
    gk::user::PumpUntilIdle();
  }
  void TearDown() override {
    // Cleared first, so that no step runs while the owner is being torn down.
    g_idle = nullptr;
    HWND owner = owner_.Detach();
    DestroyWindow(owner);
    gk::user::PumpUntilIdle();
    // A class cannot be unregistered while one of its windows exists, hence after DestroyWindow.
    UnregisterClass("ScriptErrorOwner", nullptr);
    RemoveScriptViewFiles();
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
    gk::SetMessageBoxHandler(previousBoxes_);
    gk::gdi::SetActiveLook(previousLook_);
    TempFolderTest::TearDown();
  }

  // A template whose page fails at "print a(7)", generated into "out".
  int GenerateFailingGallery() {
    fs::create_directories(Path("pkg"));
    fs::create_directories(Path("out"));
    gk::test::WriteText(Path("pkg/page.html"), "<p>before</p>\n<?kit\ndim a(2)\nprint a(7)\nkit?>\n");
    gk::test::WriteText(Path("pkg/t.gkt"), "<template><name>t</name><scriptfile>page.html</scriptfile>"
                                           "<defaultbackground>#FFFFFF</defaultbackground></template>");
    CTemplateCatalogue catalogue;
    EXPECT_EQ(catalogue.LoadTemplate(Path("pkg/t.gkt").c_str()).GetCode(), 0);
    boxes_.Clear();  // the reader's word on the missing screenshot
    GalleryPictureLists lists;
    CGalleryRequest request;
    request.TemplateIndex = 0;
    request.OutputFolder = CString(Path("out") + "/");
    return GenerateGalleryPages(catalogue, lists, request, nullptr).GetCode();
  }

  gk::display::HeadlessPresenter presenter_;
  gk::test::RecordingTools tools_;
  gk::MessageBoxRecorder boxes_;
  gk::MessageBoxHandler* previousBoxes_ = nullptr;
  CWnd owner_;
  std::function<void(HWND)> idle_;
  gk::gdi::Look previousLook_ = gk::gdi::Look::kFlat;
  std::string oldTmp_;
  // Tells an unset TMPDIR from an empty one; oldTmp_ is "" for both.
  bool hadTmp_ = false;
};

TEST_F(ScriptErrorDialogTest, FailedPageShowsTheDialogWhoseViewOpensOneNewScriptFile) {
  CScriptErrorDialogReporter reporter(&owner_);
  // The reporter lives on this test's stack, so the previous one must be reinstalled before the
  // test returns.
  CScriptErrorReporter* previous = InstallScriptErrorReporter(&reporter);
  int step = 0;
  HWND shown = nullptr;
  // Runs on every idle message. Each branch raises step before doing its work, because pumping can
  // bring another idle message and re-enter here; at 2 further calls do nothing.
  idle_ = [&](HWND dialog) {
    if (step == 0) {
      step = 1;
      shown = dialog;
      gk::user::PumpUntilIdle();  // painted
      char caption[128] = "";
      GetWindowText(dialog, caption, sizeof caption);
      EXPECT_STREQ(caption, "Сведения об ошибке сценария (скрипта)");
      EXPECT_NE(ItemText(dialog, CScriptErrorDialog::kMessageId).find("\nLine number: "), std::string::npos);
      EXPECT_EQ(ItemText(dialog, CScriptErrorDialog::kFailingLineId), "print a(7)");
      EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, dialog, "golden/app/script-error-dialog.png"));
      // Shows that opening the dialog writes no file, so what is found in the next step came from
      // the view button.
      EXPECT_TRUE(fs::is_empty(Path("tmp")));
      Click(dialog, CScriptErrorDialog::kViewId);
    } else if (step == 1) {
      step = 2;
      const auto calls = tools_.CallsOnceThere("xdg-open", 1);
      ASSERT_EQ(calls.size(), 1u);
      ASSERT_EQ(calls[0].size(), 1u);
      // Exactly one file was made, and it is the one the viewer got, holding the script.
      std::vector<fs::path> made(fs::directory_iterator(Path("tmp")), fs::directory_iterator());
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(fs::path(calls[0][0]), made[0]);
      EXPECT_EQ(made[0].extension(), ".txt");
      EXPECT_NE(gk::test::ReadText(made[0].string()).find("print a(7)"), std::string::npos);
      Click(dialog, IDOK);
    }
  };
  // Returns only once the dialog is closed, so both steps run inside this call.
  EXPECT_EQ(GenerateFailingGallery(), ME_GALLERY_SCRIPT);
  InstallScriptErrorReporter(previous);
  EXPECT_EQ(step, 2);
  EXPECT_NE(shown, nullptr);
  EXPECT_FALSE(IsWindow(shown));  // OK closed it
  // A modal dialog disables its owner while open; it must be usable again afterwards.
  EXPECT_TRUE(IsWindowEnabled(owner_.m_hWnd));
  // Counted again after closing: OK must not start the viewer a second time.
  EXPECT_EQ(tools_.Calls("xdg-open").size(), 1u);
  EXPECT_TRUE(boxes_.Entries().empty());
}

}  // namespace
