// Controls painted by the window system (WM_PAINT into the window's surface) in a
// small dialog-like window, in both looks (tests/data/controls/, see the README
// there), and repainted after an injected click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/progress.h"
#include "platform/controls/static.h"
#include "platform/gdi/look.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/surface.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/support/golden.h"

namespace {

// Building one creates the window with its controls and paints it, so its surface can be read
// straight after. Destroying the top window takes the controls with it.
struct Dialog {
  HWND top = nullptr;
  HWND check = nullptr;

  Dialog() {
    // The progress bar's class has to exist before the bar is created below.
    InitCommonControls();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "ControlsPaintedDialog";
    // The result is not looked at: the class outlives the dialog, and the second look finds it
    // registered already.
    RegisterClass(&wc);
    top = CreateWindowEx(0, "ControlsPaintedDialog", "Параметры", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                         200, 150, 320, 190, nullptr, nullptr, nullptr, nullptr);
    auto add = [this](const char* cls, const char* text, DWORD style, int x, int y, int w, int h) {
      return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top, nullptr, nullptr, nullptr);
    };
    add(WC_BUTTON, "Выбор", BS_GROUPBOX, 8, 6, 156, 64);
    // WS_GROUP opens the radio group, which runs until the next control with that style, the check
    // box.
    HWND first = add(WC_BUTTON, "Обработать выбранное", BS_AUTORADIOBUTTON | WS_GROUP, 16, 24, 144, 18);
    add(WC_BUTTON, "Обработать всё", BS_AUTORADIOBUTTON, 16, 44, 144, 18);
    SendMessage(first, BM_SETCHECK, BST_CHECKED, 0);
    check = add(WC_BUTTON, "Показать результат", BS_AUTOCHECKBOX | WS_GROUP, 172, 14, 134, 18);
    add(WC_STATIC, "Создание веб страниц...", SS_LEFT, 172, 40, 134, 28);
    HWND bar = add(PROGRESS_CLASS, "", 0, 8, 80, 298, 14);
    SendMessage(bar, PBM_SETPOS, 60, 0);
    add(WC_BUTTON, "ОК", BS_DEFPUSHBUTTON, 146, 104, 75, 23);
    add(WC_BUTTON, "Отмена", BS_PUSHBUTTON, 231, 104, 75, 23);
    SetActiveWindow(top);  // whatever windows earlier tests left behind
    gk::user::PumpUntilIdle();
  }
  ~Dialog() { DestroyWindow(top); }
};

class ControlsPainted : public ::testing::TestWithParam<gk::gdi::Look> {
 protected:
  // The look is set before the test body builds its Dialog, and that Dialog is gone again before
  // TearDown puts the old look back.
  void SetUp() override {
    before_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(GetParam());
  }
  void TearDown() override { gk::gdi::SetActiveLook(before_); }
  gk::gdi::Look before_{};
};

TEST_P(ControlsPainted, ADialogAndAClick) {
  Dialog dialog;
  const std::string look = GetParam() == gk::gdi::Look::kFlat ? "flat" : "classic";
  EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(dialog.top), "controls/dialog-" + look + ".png"));
  // The check box's mark: where it is in the window's surface.
  RECT mark{};
  GetWindowRect(dialog.check, &mark);
  RECT window{};
  GetWindowRect(dialog.top, &window);
  // The surface starts at the window's outer corner, caption included, so screen positions are
  // taken relative to the window. The mark is 13 high in a control of 18, and (18 - 13) / 2 gives
  // the 2.
  const int x = mark.left - window.left, y = mark.top - window.top + 2;
  // The surface is fetched anew on each call, so the second call sees what was painted after the
  // click.
  auto box = [&] {
    std::vector<DWORD> px;
    const gk::gdi::Surface s = gk::user::GetWindowSurface(dialog.top);
    for (int j = 0; j < 13; ++j)
      for (int i = 0; i < 13; ++i) px.push_back(s.Pixel32(x + i, y + j));
    return px;
  };
  const std::vector<DWORD> unchecked = box();
  // The point is in screen coordinates and lies on the label, 40 pixels from the control's left
  // edge, so this also shows that the text takes clicks.
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, POINT{mark.left + 40, mark.top + 8});
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, POINT{mark.left + 40, mark.top + 8});
  gk::user::PumpUntilIdle();
  EXPECT_EQ(SendMessage(dialog.check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_NE(box(), unchecked);  // painted again, checked
  gk::user::ReleaseAllInput();
  gk::user::PumpUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(BothLooks, ControlsPainted, ::testing::Values(gk::gdi::Look::kFlat, gk::gdi::Look::kClassic));

}  // namespace
