// A dialog of the program's resources made of the real controls, and message boxes,
// as the presenter shows them in both looks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/controls/commctrl.h"
#include "platform/dialogs/messageboxdialog.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/messagebox.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/gdi/drawdefs.h"
#include "tests/support/window_golden.h"

namespace {

using gk::gdi::Look;
using gk::user::PumpUntilIdle;

// Compares a resource dialog and two message boxes with golden pictures, once in each look. The
// fixture makes an owner window whose procedure runs the callback in idle_ when WM_ENTERIDLE
// arrives. That is how a test reaches a message box while Show has not yet returned: the callback
// compares the picture and then injects Escape, which lets Show come back with an answer.
const char* LookName(Look look) { return look == Look::kFlat ? "flat" : "classic"; }

// Points at the running fixture's idle_ from SetUp to TearDown, since a plain window procedure
// cannot reach the fixture.
std::function<void(HWND)>* g_idle = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE && g_idle != nullptr && *g_idle) {
    // Taken out and cleared before the call, so that it runs once even if more WM_ENTERIDLE
    // messages come while it works.
    std::function<void(HWND)> act = std::move(*g_idle);
    *g_idle = nullptr;
    // For WM_ENTERIDLE, lParam is the handle of the dialog that went idle.
    act(reinterpret_cast<HWND>(lp));
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

class DialogLooksTest : public ::testing::TestWithParam<Look> {
 protected:
  void SetUp() override {
    InitCommonControls();
    // The look is shared by the whole program, so the earlier one is kept for TearDown to put
    // back.
    previousLook_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(GetParam());
    gk::user::InjectMouseMove(POINT{1270, 790});  // away from every window
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "LooksOwner";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClass(&wc);
    owner_ = CreateWindowEx(0, "LooksOwner", "Glimmerkit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500, nullptr,
                            nullptr, nullptr, nullptr);
    g_idle = &idle_;
    PumpUntilIdle();
  }
  void TearDown() override {
    // Cleared first, so that nothing sent while the owner is destroyed can run a callback.
    g_idle = nullptr;
    DestroyWindow(owner_);
    PumpUntilIdle();
    UnregisterClass("LooksOwner", nullptr);
    gk::gdi::SetActiveLook(previousLook_);
  }
  // "messagebox-error" in the flat look gives golden/display/messagebox-error-flat.png.
  std::string Golden(const std::string& what) const {
    return "golden/display/" + what + "-" + LookName(GetParam()) + ".png";
  }

  gk::display::HeadlessPresenter presenter_;
  HWND owner_ = nullptr;
  std::function<void(HWND)> idle_;
  Look previousLook_ = Look::kFlat;
};

TEST_P(DialogLooksTest, ScriptErrorDialogOfTheResources) {
  HWND dialog = CreateDialogParam(nullptr, MAKEINTRESOURCE(253), owner_, PlainDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  SetDlgItemText(dialog, 1272, "Ошибка в строке 12 страницы index.html: переменная «Заголовок» не определена.");
  SetDlgItemText(dialog, 1162, "PRINT Заголовок$ + \" — \" + Дата$");
  ShowWindow(dialog, SW_SHOW);
  PumpUntilIdle();
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, dialog, Golden("script-error-dialog")));
  DestroyWindow(dialog);
}

TEST_P(DialogLooksTest, MessageBoxes) {
  struct Box {
    const char* name;
    const char* text;
    UINT type;
  };
  const Box boxes[] = {
      {"messagebox-error", "Не удалось сохранить файл «отпуск.jpg»: диск заполнен.", MB_OK | MB_ICONHAND},
      {"messagebox-question", "Сохранить изменения стиля перед закрытием?", MB_YESNOCANCEL | MB_ICONQUESTION},
  };
  for (const Box& box : boxes) {
    // Stays false if the callback never ran, so a box that closes without being compared fails the
    // test.
    bool compared = false;
    idle_ = [&](HWND shown) {
      compared = true;
      EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, shown, Golden(box.name))) << box.name;
      gk::user::InjectKey(VK_ESCAPE, true);
      gk::user::InjectKey(VK_ESCAPE, false);
    };
    const int answer = gk::dialogs::MessageBoxDialogs().Show(owner_, box.text, "Glimmerkit", box.type);
    EXPECT_TRUE(compared) << box.name;
    // The mask drops the icon bits. A box with only OK answers Escape with IDOK; MB_YESNOCANCEL
    // has a Cancel button and answers IDCANCEL.
    EXPECT_EQ(answer, (box.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL) << box.name;  // Esc
  }
}

INSTANTIATE_TEST_SUITE_P(BothLooks, DialogLooksTest, ::testing::Values(Look::kFlat, Look::kClassic),
                         [](const ::testing::TestParamInfo<Look>& info) { return std::string(LookName(info.param)); });

}  // namespace
