// The demonstration windows on the headless presenter: their pictures, and injected
// input reaching their procedures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display/headlesspresenter.h"
#include "platform/user/presenter.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/nonclient.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/demo/demo_windows.h"
#include "tests/support/window_golden.h"

namespace {

using gk::user::InjectMouseButtonAt;
using gk::user::MouseButton;
using gk::user::PumpUntilIdle;

// Runs the demonstration windows on a headless presenter, so that their pictures and their
// handling of input can be checked without a desktop. SetUp makes the windows with a log that
// appends to log_; the tests inject input at screen points, pump the queue until it is idle, and
// then look at log_ and at the presenter's pictures. Time is a test clock, set anew for each test
// and given back to the real one at the end.
class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gk::user::SetTestClock(200000);
    gk::user::InjectMouseMove(POINT{1270, 790});  // away from every window
    PumpUntilIdle();
    // The callback holds this, so the windows must be gone before the fixture is; TearDown
    // destroys them while log_ still exists.
    demo_ = gk::demo::CreateDemoWindows([this](const std::string& line) { log_.push_back(line); });
    PumpUntilIdle();
  }
  void TearDown() override {
    // The close button test has already destroyed the main window by now. The popup goes with its
    // owner and needs no call of its own.
    if (IsWindow(demo_.main)) DestroyWindow(demo_.main);
    PumpUntilIdle();
    MSG msg;
    // Destroying the main window posts WM_QUIT to the thread, not to a window; left in the queue
    // it would meet the next test.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    gk::user::UseRealClock();
  }
  void Click(POINT screen) {
    InjectMouseButtonAt(MouseButton::kLeft, true, screen);
    InjectMouseButtonAt(MouseButton::kLeft, false, screen);
    gk::user::AdvanceTestClock(1000);  // no double-click with the next one
    PumpUntilIdle();
  }
  // Whether `lines` come in this order in the log (others may lie between).
  ::testing::AssertionResult LogHasInOrder(const std::vector<std::string>& lines) const {
    size_t at = 0;
    // at is the index of the next line wanted and moves only on a match. For {a, b} the log a, x,
    // b succeeds, while b, a stops at 1 and reports b as missing.
    for (const std::string& line : log_) {
      if (at < lines.size() && line == lines[at]) ++at;
    }
    if (at == lines.size()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& line : log_) all += "\n  " + line;
    return ::testing::AssertionFailure() << "missing \"" << lines[at] << "\" in the log:" << all;
  }
  POINT ChildScreenPoint(int x, int y) const {
    POINT pt{x, y};
    ClientToScreen(demo_.child, &pt);
    return pt;
  }

  gk::display::HeadlessPresenter presenter_;
  gk::demo::DemoWindows demo_;
  std::vector<std::string> log_;
};

TEST_F(DemoTest, WindowsLookAsTheirGoldens) {
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, demo_.main, "golden/display/demo_main.png"));
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, demo_.popup, "golden/display/demo_popup.png"));
  gk::display::Picture screen = presenter_.ScreenPicture();
  const RECT& p = gk::demo::kPopupRect;
  // The popup starts at 560,140: 564,144 lies inside it, and 558,144 in the gap right of the main
  // window, which ends at 520.
  EXPECT_EQ(screen.At(p.left + 4, p.top + 4), gk::demo::kPopupColour);
  EXPECT_EQ(screen.At(p.left - 2, p.top + 4), gk::display::kDesktopColour);
  EXPECT_TRUE(presenter_.ShownStyle(demo_.popup).topmost);
}

TEST_F(DemoTest, InjectedInputReachesTheProcedures) {
  Click(ChildScreenPoint(30, 40));
  gk::user::InjectText("hé");
  gk::user::InjectKey(VK_BACK, true);  // its WM_CHAR from TranslateMessage
  gk::user::InjectKey(VK_BACK, false);
  gk::user::InjectWheel(-WHEEL_DELTA);
  PumpUntilIdle();
  EXPECT_TRUE(LogHasInOrder({"child WM_MOUSEMOVE 30,40", "child WM_LBUTTONDOWN 30,40", "child WM_SETFOCUS",
                             "child WM_LBUTTONUP 30,40", "child WM_CHAR h", "child WM_CHAR é",
                             "child WM_KEYDOWN 8", "child WM_CHAR 8", "child WM_MOUSEWHEEL -120"}));
  // The click turned the child orange; "h" is what was typed.
  gk::display::Picture picture = presenter_.WindowPicture(demo_.main);
  // The window's picture begins at its outer corner, frame included, so the screen point is taken
  // relative to kMainRect.
  POINT pt = ChildScreenPoint(2, 2);
  EXPECT_EQ(picture.At(pt.x - gk::demo::kMainRect.left, pt.y - gk::demo::kMainRect.top),
            gk::demo::kChildClickedColour);
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, demo_.main, "golden/display/demo_main_typed.png"));

  Click(POINT{gk::demo::kPopupRect.left + 10, gk::demo::kPopupRect.top + 12});
  EXPECT_TRUE(LogHasInOrder({"popup WM_LBUTTONDOWN 10,12"}));
}

// The screen's presenter hands typed text over as text: the key gives no second WM_CHAR,
// while keys without text still give their control characters.
TEST_F(DemoTest, KeysGiveNoSecondCharacterWhenTheDesktopComposesText) {
  // This setting does not belong to the fixture, so it is switched off again before the log is
  // checked.
  gk::user::SetDesktopComposesText(true);
  Click(ChildScreenPoint(5, 5));
  gk::user::InjectKey('H', true);
  gk::user::InjectText("h");
  gk::user::InjectKey('H', false);
  gk::user::InjectKey(VK_RETURN, true);
  gk::user::InjectKey(VK_RETURN, false);
  PumpUntilIdle();
  gk::user::SetDesktopComposesText(false);
  // LogHasInOrder passes over extra lines, so only a count shows a doubled character.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "child WM_CHAR h"), 1);
  EXPECT_TRUE(LogHasInOrder({"child WM_KEYDOWN 72", "child WM_CHAR h", "child WM_KEYDOWN 13", "child WM_CHAR 13"}));
}

TEST_F(DemoTest, TheCaptionsCloseButtonEndsTheProgram) {
  RECT r;
  GetWindowRect(demo_.main, &r);
  gk::user::NonClientLayout nc =
      gk::user::LayoutNonClient(WS_OVERLAPPEDWINDOW, 0, false, r.right - r.left, r.bottom - r.top, false, false);
  Click(POINT{r.left + (nc.closeBox.left + nc.closeBox.right) / 2, r.top + (nc.closeBox.top + nc.closeBox.bottom) / 2});
  EXPECT_TRUE(LogHasInOrder({"main WM_CLOSE", "main WM_DESTROY"}));
  EXPECT_FALSE(IsWindow(demo_.main));
  EXPECT_FALSE(IsWindow(demo_.popup));
  EXPECT_FALSE(presenter_.IsShown(demo_.popup));
  MSG msg;
  // Click has pumped the queue, yet WM_QUIT must still be there to be taken.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 0u);
}

}  // namespace
