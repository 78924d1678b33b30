// Hover help and HTML tooltips on the headless presenter: the delay on the test clock,
// the text of the control under the mouse, moving and hiding, and the screen edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "batch/imagefilelist.h"
#include "controls/HoverHelp.h"
#include "platform/afx/winapp.h"
#include "platform/controls/commctrl.h"
#include "platform/dialogs/filedialog.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/text.h"
#include "platform/resources/resourceloaders.h"
#include "platform/resources/resources.h"
#include "platform/user/input.h"
#include "platform/user/timer.h"
#include "tests/support/memory_sheet.h"
#include "tests/support/window_golden.h"

namespace {

using gk::user::AdvanceTestClock;
using gk::user::InjectMouseMove;
using gk::user::PumpUntilIdle;

constexpr int kHtmlId = 1001;    // an HTML help text
constexpr int kOtherId = 1002;   // another
constexpr int kStringId = 1146;  // only a string-table text
constexpr int kNoHelpId = 4242;

// What the main window does each time a modal dialog above it runs dry (WM_ENTERIDLE
// with the dialog); a script that runs out cancels the dialog. Each step posts a message
// too, so that the loop comes back for the next one even when the step made none.
std::vector<std::function<void(HWND)>> g_idleSteps;
size_t g_nextStep = 0;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENTERIDLE) {
    HWND dialog = reinterpret_cast<HWND>(lParam);
    if (g_nextStep < g_idleSteps.size()) {
      g_idleSteps[g_nextStep++](dialog);
      PostMessage(dialog, WM_NULL, 0, 0);
    } else {
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

std::string HtmlResource(int id) {
  size_t size = 0;
  const char* bytes = static_cast<const char*>(gk::res::FindResourceBytes(nullptr, MAKEINTRESOURCE(id), RT_HTML, &size));
  return bytes != nullptr ? std::string(bytes, size) : std::string();
}

class HoverHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gk::user::SetTestClock(0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "GkHoverPlain";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClass(&wc);
    top_ = CreateWindowEx(0, "GkHoverPlain", "", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 800, nullptr, nullptr,
                          AfxGetInstanceHandle(), nullptr);
    SetActiveWindow(top_);
    Child(kHtmlId, 100, 100);
    Child(kOtherId, 300, 100);
    Child(kStringId, 500, 100);
    Child(kNoHelpId, 700, 100);
    Child(kHtmlId, 1240, 100);  // near the right edge
    Child(kOtherId, 100, 770);  // near the bottom edge
    ASSERT_NE(help().Install(), nullptr);
    PumpUntilIdle();
  }
  void TearDown() override {
    g_idleSteps.clear();
    g_nextStep = 0;
    help().Uninstall();
    DestroyWindow(top_);
    gk::user::UseRealClock();
  }

  static CHoverHelp& help() { return CHoverHelp::Instance(); }
  void Child(int id, int x, int y) {
    CreateWindowEx(0, "GkHoverPlain", "", WS_CHILD | WS_VISIBLE, x, y, 40, 20, top_,
                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  void MoveTo(int x, int y) {
    InjectMouseMove(POINT{x, y});
    PumpUntilIdle();
  }
  void Wait(int ms) {
    AdvanceTestClock(static_cast<uint64_t>(ms));
    PumpUntilIdle();
  }
  bool Shown() { return help().IsWindowVisible() && presenter_.IsShown(help().GetSafeHwnd()); }

  gk::display::HeadlessPresenter presenter_;
  HWND top_ = nullptr;
};

TEST_F(HoverHelpTest, ShowsTheControlsTextAfterTheDelayAndFollowsTheMouse) {
  MoveTo(110, 110);
  Wait(500);
  MoveTo(120, 112);  // within the same control: the delay goes on
  Wait(299);
  EXPECT_FALSE(Shown());
  Wait(1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(help().GetText()), HtmlResource(kHtmlId));
  const RECT r = presenter_.ShownRect(help().GetSafeHwnd());
  EXPECT_EQ(r.left, 128);
  EXPECT_EQ(r.top, 120);
  EXPECT_NE(help().GetExStyle() & WS_EX_TOPMOST, 0u);
  EXPECT_NE(GetActiveWindow(), help().GetSafeHwnd());
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, help().GetSafeHwnd(), "golden/controls/hover_help.png"));

  // Another control: hidden at once, its own text after its own delay.
  MoveTo(310, 110);
  EXPECT_FALSE(Shown());
  Wait(799);
  EXPECT_FALSE(Shown());
  Wait(1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(help().GetText()), HtmlResource(kOtherId));

  // Onto the tip itself: hidden.
  const RECT tip = presenter_.ShownRect(help().GetSafeHwnd());
  MoveTo(tip.left + 5, tip.top + 5);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(help().GetCurrentId(), -1);

  // A string-table text; no help; back to idle.
  MoveTo(510, 110);
  Wait(800);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(help().GetText()), "Glimmerkit 0.1");
  MoveTo(710, 110);
  Wait(2000);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(help().GetCurrentId(), -1);
}

TEST_F(HoverHelpTest, StaysOnTheScreenAndTimesOutUntilTheMouseLeaves) {
  MoveTo(1260, 110);
  Wait(800);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(presenter_.ShownRect(help().GetSafeHwnd()).right, 1280);
  MoveTo(110, 785);
  Wait(800);
  ASSERT_TRUE(Shown());
  const RECT bottom = presenter_.ShownRect(help().GetSafeHwnd());
  EXPECT_EQ(bottom.bottom, 800);
  EXPECT_EQ(bottom.left, 118);

  // About 70 seconds over the same control: 100 ticks of 700 ms, then hidden for good.
  MoveTo(110, 110);
  Wait(800);
  ASSERT_TRUE(Shown());
  for (int tick = 0; tick < 99; ++tick) Wait(700);
  EXPECT_TRUE(Shown());
  Wait(700);
  EXPECT_FALSE(Shown());
  MoveTo(115, 112);
  Wait(5000);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(help().GetCurrentId(), kHtmlId);
  // Leaving and coming back shows it again.
  MoveTo(710, 110);
  MoveTo(110, 110);
  Wait(800);
  EXPECT_TRUE(Shown());
}

// A modal dialog of the program above the main window: the main window's tip goes at
// the next tick, a delay that was running when the dialog opened shows nothing, and the
// dialog's own controls show their help.
TEST_F(HoverHelpTest, AModalDialogAboveTakesTheHelpFromItsOwner) {
  InitCommonControls();
  MoveTo(110, 110);
  Wait(800);
  ASSERT_TRUE(Shown());
  gk::res::DialogTemplate t;
  t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.caption = "Настройки";
  t.x = 300, t.y = 200, t.cx = 200, t.cy = 100;
  gk::res::DialogItem button;
  button.className = "Button";
  button.id = kStringId;
  button.style = WS_CHILD | WS_VISIBLE;
  button.x = 10, button.y = 10, button.cx = 60, button.cy = 14;
  t.items.push_back(button);
  bool hiddenOnOpen = false, pendingShown = true;
  std::string dialogText;
  POINT onButton{};
  g_idleSteps = {
      [](HWND) { AdvanceTestClock(700); },
      [&](HWND dialog) {
        hiddenOnOpen = !Shown() && GetActiveWindow() == dialog;
        InjectMouseMove(POINT{310, 110});  // another control of the main window
      },
      [](HWND) { AdvanceTestClock(800); },
      [&](HWND dialog) {
        pendingShown = Shown();
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, kStringId), &r);
        onButton = POINT{r.left + 5, r.top + 5};
        InjectMouseMove(onButton);
      },
      [](HWND) { AdvanceTestClock(800); },
      [&](HWND dialog) {
        if (Shown()) dialogText = static_cast<LPCTSTR>(help().GetText());
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      },
  };
  const INT_PTR result = DialogBoxIndirectParam(
      AfxGetInstanceHandle(), &t, top_,
      [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return message == WM_INITDIALOG ? TRUE : FALSE;
      },
      0);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(g_nextStep, g_idleSteps.size());
  EXPECT_TRUE(hiddenOnOpen);
  EXPECT_FALSE(pendingShown);
  EXPECT_EQ(dialogText, "Glimmerkit 0.1");
  // Back in the main window, its controls have their help again.
  MoveTo(110, 110);
  Wait(800);
  EXPECT_TRUE(Shown());
}

// The system's file dialog: its list has the id of one of the program's help texts, and
// shows nothing.
TEST_F(HoverHelpTest, TheFileDialogsControlsHaveNoHelp) {
  const char* chooser = std::getenv("GK_FILE_CHOOSER");
  const std::string saved = chooser != nullptr ? chooser : "";
  unsetenv("GK_FILE_CHOOSER");
  gk::dialogs::SetFileChooser(gk::dialogs::FileChooser::kBuiltin);
  constexpr int kListId = 1120;  // the file list: a help text of the program's own too
  ASSERT_EQ(kFileDialogList, kListId);
  ASSERT_FALSE(HtmlResource(kListId).empty());
  bool onList = false, shown = true;
  g_idleSteps = {
      [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, kFileDialogList);
        RECT r{};
        GetWindowRect(list, &r);
        const POINT at{r.left + 20, r.top + 30};
        onList = WindowFromPoint(at) == list;
        InjectMouseMove(at);
      },
      [](HWND) { AdvanceTestClock(900); },
      [&](HWND dialog) {
        shown = Shown();
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      },
  };
  char file[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = top_;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = GK_TEST_DATA;
  ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  gk::dialogs::SetFileChooser(gk::dialogs::FileChooser::kAuto);
  if (chooser != nullptr) setenv("GK_FILE_CHOOSER", saved.c_str(), 1);
  EXPECT_EQ(g_nextStep, g_idleSteps.size());
  EXPECT_TRUE(onList);
  EXPECT_FALSE(shown);
}

TEST_F(HoverHelpTest, EveryHtmlResourceIsAHelpTextAndUnknownIdsHaveNone) {
  int found = 0;
  for (int id = 1; id < 2000; ++id) {
    if (HtmlResource(id).empty()) continue;
    CString text;
    ASSERT_TRUE(CHoverHelp::GetHelpText(id, &text, false)) << id;
    EXPECT_EQ(std::string(text), HtmlResource(id)) << id;
    EXPECT_TRUE(CHoverHelp::GetHelpText(id + 65536, nullptr, true)) << id;
    ++found;
  }
  EXPECT_GT(found, 100);
  EXPECT_FALSE(CHoverHelp::GetHelpText(kNoHelpId, nullptr, true));
  EXPECT_FALSE(CHoverHelp::GetHelpText(0, nullptr, true));
}

TEST(HtmlToolTip, FileNamesShowAsWrittenAndTheTipStaysOnTheScreen) {
  gk::display::HeadlessPresenter presenter;
  CHtmlToolTipWnd tip;
  ASSERT_TRUE(tip.Create(nullptr));
  // A thumbnail's tooltip: the name escaped, so that it is measured as it is written.
  const char* name = "a<b> & \"c\" <<.jpg";
  tip.SetHtmlAt(100, 100, EscapeTooltipText(name));
  {
    gk::test::MemorySheet sheet(8, 8);
    CHtmlDrawer probe;
    probe.BeginStylePass(sheet.dc);
    SIZE extent{};
    GetTextExtentPoint32(sheet.dc, name, static_cast<int>(strlen(name)), &extent);
    probe.EndStylePass();
    EXPECT_EQ(tip.GetTextRect().Width(), extent.cx + 2);
  }
  tip.Show();
  PumpUntilIdle();
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter, tip.GetSafeHwnd(), "golden/controls/html_tooltip.png"));

  // Near each edge of the screen.
  const CString text = "<b>Подсказка</b><br>вторая строка подсказки";
  const struct {
    POINT cursor;
    bool right, bottom;
  } kCases[] = {{{0, 0}, false, false}, {{1279, 10}, true, false}, {{10, 799}, false, true}, {{1279, 799}, true, true}};
  for (const auto& test : kCases) {
    tip.SetHtmlAt(test.cursor.x, test.cursor.y, text);
    const CRect r = tip.GetWindowRectangle();
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, 1280);
    EXPECT_LE(r.bottom, 800);
    EXPECT_EQ(r.right == 1280, test.right);
    EXPECT_EQ(r.bottom == 800, test.bottom);
    if (!test.right) {
      EXPECT_EQ(r.left, test.cursor.x + 8);
    }
  }
  tip.Hide();
  EXPECT_FALSE(presenter.IsShown(tip.GetSafeHwnd()));
  EXPECT_TRUE(tip.GetText().IsEmpty());
  tip.DestroyWindow();
}

}  // namespace
