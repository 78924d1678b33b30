// The numeric edit: typing and pasting over a table of ranges, the spin, the keys, the
// bar, the slider popup, the guard against nested SetPos calls, the range rules, being
// made again over itself, and its pictures.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/NumericEditCtrl.h"
#include "controls/VisualStyles.h"
#include "platform/afx/winapp.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/edit.h"
#include "platform/gdi/look.h"
#include "platform/kernel/globalmem.h"
#include "platform/user/clipboard.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/surface.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/golden.h"

namespace {

int g_beeps = 0;

// A class-library parent that counts EN_CHANGE per control and may act on it.
class Page : public CWnd {
 public:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == EN_CHANGE) {
      ++changes[LOWORD(wParam)];
      if (onChange) onChange(LOWORD(wParam));
    }
    return CWnd::OnCommand(wParam, lParam);
  }
  std::map<int, int> changes;
  std::function<void(int)> onChange;
};

class NumericEditTest : public gk::test::ControlParentTest {
 protected:
  void SetUp() override {
    ControlParentTest::SetUp();
    InitCommonControls();
    gk::user::SetBeepHandler([](UINT) { ++g_beeps; });
    g_beeps = 0;
    page_ = std::make_unique<Page>();
    ASSERT_TRUE(page_->CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1)), "",
                                WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
  }
  void TearDown() override {
    controls_.clear();
    page_->DestroyWindow();
    page_.reset();
    gk::user::SetBeepHandler(nullptr);
    ControlParentTest::TearDown();
  }
  // A placeholder edit at (x, y) replaced by a numeric edit.
  CNumericEditCtrl* Make(int id, int minimum, int maximum, int position, DWORD style = 0, int x = 10, int y = 10,
                         int w = 100, int h = 22) {
    CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, x, y, w, h, page_->m_hWnd,
                   reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    auto control = std::make_unique<CNumericEditCtrl>();
    EXPECT_TRUE(control->CreateFromDlgItem(static_cast<UINT>(id), page_.get(), minimum, maximum, position, style));
    controls_.push_back(std::move(control));
    return controls_.back().get();
  }
  static std::string Text(CWnd& w) {
    char text[64] = {0};
    w.GetWindowText(text, sizeof text);
    return text;
  }
  static void Type(CNumericEditCtrl* c, const char* text) {
    c->Edit().SetFocus();
    gk::user::InjectText(text);
    gk::user::PumpUntilIdle();
  }
  static void SelectAll(CNumericEditCtrl* c) { c->Edit().SendMessage(EM_SETSEL, 0, -1); }
  static POINT Screen(CWnd& w, POINT client) {
    ClientToScreen(w.m_hWnd, &client);
    return client;
  }
  static void Mouse(bool down, POINT screen) {
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, down, screen);
    gk::user::PumpUntilIdle();
  }
  static void Move(POINT screen) {
    gk::user::InjectMouseMove(screen);
    gk::user::PumpUntilIdle();
  }
  int Changes(int id) { return page_->changes[id]; }
  // Presses on the drop button (and keeps the button held): the slider that opens,
  // which holds the capture; `on` gets the point pressed.
  static CWnd* OpenSlider(CNumericEditCtrl* edit, POINT* on) {
    CRect button;
    edit->DropButton().GetWindowRect(&button);
    *on = button.CenterPoint();
    Move(*on);
    Mouse(true, *on);
    return CWnd::GetCapture();
  }

  std::unique_ptr<Page> page_;
  std::vector<std::unique_ptr<CNumericEditCtrl>> controls_;
};

TEST_F(NumericEditTest, TypedNumbersOverATableOfRanges) {
  struct Step {
    const char* typed;  // "\b" for a backspace
    int position;
    bool outOfRange;
    int changes;  // EN_CHANGE so far
  };
  struct Case {
    int minimum, maximum, start;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {0, 100, 0, {{"2", 2, false, 1}, {"5", 25, false, 2}, {"0", 100, true, 2}, {"\b", 25, false, 3}}},
      {-200, 200, 0, {{"-", 0, false, 0}, {"5", -5, false, 1}, {"0", -50, false, 2}, {"0", -200, true, 2}}},
      {5, 5, 5, {{"7", 5, true, 0}, {"\b", 5, true, 0}, {"5", 5, false, 0}}},          // no width: fixed
      {10, 3, 10, {{"4", 10, true, 0}, {"\b", 10, true, 0}, {"1", 10, true, 0}, {"0", 10, false, 0}}},
      {INT_MIN + 1, INT_MAX, 0, {{"999999999", 999999999, false, 9}, {"9", INT_MAX, true, 9}}},  // past int
      {1, 4096, 1, {{"4096", 4096, false, 4}, {"7", 4096, true, 4}}},
  };
  int id = 1040;
  for (const Case& c : cases) {
    CNumericEditCtrl* edit = Make(id, c.minimum, c.maximum, c.start);
    EXPECT_EQ(edit->GetPos(), c.start);
    SelectAll(edit);
    edit->Edit().SetFocus();
    edit->Edit().SendMessage(EM_SETSEL, 0, -1);
    for (const Step& s : c.steps) {
      if (std::strcmp(s.typed, "\b") == 0) {
        edit->Edit().SetFocus();
        Press(VK_BACK);
      } else {
        Type(edit, s.typed);
      }
      EXPECT_EQ(edit->GetPos(), s.position) << c.minimum << ".." << c.maximum << " " << Text(edit->Edit());
      EXPECT_EQ(edit->Edit().IsOutOfRange(), s.outOfRange) << Text(edit->Edit());
      EXPECT_EQ(Changes(id), s.changes) << Text(edit->Edit());
    }
    ++id;
  }
  // Other characters beep and insert nothing.
  CNumericEditCtrl* edit = Make(1099, 0, 100, 7);
  Type(edit, "a+ ");
  EXPECT_EQ(Text(edit->Edit()), "7");
  EXPECT_EQ(g_beeps, 3);
}

TEST_F(NumericEditTest, PasteSpinKeysAndTheBar) {
  CNumericEditCtrl* edit = Make(1040, -200, 200, 0, NES_DEFAULT | NES_BAR, 10, 10, 120, 26);
  // A pasted number is taken like a typed one.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(block), "42", 3);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  edit->Edit().SetFocus();
  SelectAll(edit);
  gk::user::InjectKey(VK_CONTROL, true);
  Press('V');
  gk::user::InjectKey(VK_CONTROL, false);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(edit->GetPos(), 42);
  EXPECT_EQ(Changes(1040), 1);

  // The keys of the edit step by one, the spin by its arrows.
  edit->SetPos(0, false);
  EXPECT_EQ(Text(edit->Edit()), "0");
  CRect spin;
  edit->Spin().GetClientRect(&spin);
  ClickAt(edit->Spin().m_hWnd, POINT{spin.Width() / 2, spin.Height() - 2});  // the down arrow
  EXPECT_EQ(edit->GetPos(), -1);
  EXPECT_EQ(Text(edit->Edit()), "-1");
  edit->Edit().SetFocus();
  Press(VK_UP);
  Press(VK_UP);
  EXPECT_EQ(edit->GetPos(), 1);
  EXPECT_EQ(Changes(1040), 4);

  // The bar: a press and a drag follow the mouse; without bit 8 the page hears only the end.
  const RECT bar = edit->GetBarRect();
  const int width = bar.right - bar.left;
  Move(Screen(*edit, {bar.left + width / 4, bar.top + 1}));
  Mouse(true, Screen(*edit, {bar.left + width / 4, bar.top + 1}));
  EXPECT_TRUE(edit->IsTracking());
  EXPECT_EQ(edit->GetPos(), -200 + static_cast<int>((width / 4) / (width / 400.0)));  // steps truncated first
  Move(Screen(*edit, {bar.right + 50, bar.top + 1}));  // past the end: the maximum
  EXPECT_EQ(edit->GetPos(), 200);
  EXPECT_EQ(Changes(1040), 4);
  Mouse(false, Screen(*edit, {bar.right + 50, bar.top + 1}));
  EXPECT_FALSE(edit->IsTracking());
  EXPECT_EQ(Changes(1040), 5);
}

TEST_F(NumericEditTest, KeysSpinAndBarStopAtTheLimitsOfEveryRange) {
  struct Case {
    int minimum, maximum, start;
    int afterUp, afterDown;  // one Up from start; then two Downs
    int barLeft, barRight;   // a press at the bar's left and right ends
  };
  const Case cases[] = {
      {0, 100, 100, 100, 98, 0, 100},
      {-200, 200, -199, -198, -200, -200, 200},
      {5, 5, 5, 5, 5, 5, 5},            // no width: fixed
      {10, 3, 10, 10, 10, 10, 10},      // inverted: fixed at the minimum
      {INT_MIN, INT_MAX, INT_MAX - 1, INT_MAX, INT_MAX - 2, INT_MIN, INT_MAX},
  };
  int id = 1040;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum);
    CNumericEditCtrl* edit = Make(id, c.minimum, c.maximum, c.start, NES_DEFAULT | NES_BAR, 10, 10, 120, 26);
    edit->Edit().SetFocus();
    Press(VK_UP);
    EXPECT_EQ(edit->GetPos(), c.afterUp);
    Press(VK_DOWN);
    Press(VK_DOWN);
    EXPECT_EQ(edit->GetPos(), c.afterDown);
    const RECT bar = edit->GetBarRect();
    for (const auto& [x, want] : {std::pair<LONG, int>{bar.left, c.barLeft}, {bar.right - 1 + 30, c.barRight}}) {
      const POINT at = Screen(*edit, {std::min(x, bar.right - 1), bar.top + 1});
      Move(at);
      Mouse(true, at);
      Move(Screen(*edit, {x, bar.top + 1}));
      Mouse(false, Screen(*edit, {x, bar.top + 1}));
      EXPECT_EQ(edit->GetPos(), want);
    }
    edit->DestroyWindow();
    ++id;
    gk::user::AdvanceTestClock(1000);
  }
}

TEST_F(NumericEditTest, TheSliderPopupReportsOnceWhenItCloses) {
  CNumericEditCtrl* edit = Make(1040, 0, 100, 50, NES_DEFAULT);
  CRect button;
  edit->DropButton().GetWindowRect(&button);
  // The drop button lights up under the mouse and never becomes a default button.
  Move(button.CenterPoint());
  EXPECT_TRUE(edit->DropButton().IsHot());
  Move(POINT{button.right + 60, button.bottom + 60});
  EXPECT_FALSE(edit->DropButton().IsHot());
  edit->DropButton().SetButtonStyle(BS_DEFPUSHBUTTON);
  EXPECT_EQ(edit->DropButton().GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  POINT on{};
  CWnd* popup = OpenSlider(edit, &on);
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(popup->m_hWnd, edit->DropButton().m_hWnd);
  const HWND popupWindow = popup->m_hWnd;
  EXPECT_TRUE(edit->IsTracking());
  EXPECT_TRUE(GetWindowLongPtr(popupWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
  CRect placed;
  popup->GetWindowRect(&placed);
  EXPECT_EQ(placed.top, button.bottom + 4);
  EXPECT_EQ(placed.Width(), 200);
  // Moved left so that the position lies under the cursor.
  EXPECT_EQ(on.x - placed.left, static_cast<int>(50 * (placed.Width() - 4) / 100.0 + 0.5));
  // Letting go closes it: one EN_CHANGE, though the value did not change.
  Mouse(false, on);
  EXPECT_FALSE(IsWindow(popupWindow));
  EXPECT_FALSE(edit->IsTracking());
  EXPECT_EQ(edit->GetPos(), 50);
  EXPECT_EQ(GetFocus(), edit->Edit().m_hWnd);
  EXPECT_EQ(Changes(1040), 1);
}

TEST_F(NumericEditTest, DraggingInThePopupMovesThePosition) {
  for (DWORD extra : {DWORD{0}, NES_TRACKNOTIFY}) {
    const int id = 1040 + static_cast<int>(extra);
    CNumericEditCtrl* edit = Make(id, 0, 100, 50, NES_DEFAULT | extra, 10, extra ? 60 : 10);
    POINT on{};
    CWnd* popup = OpenSlider(edit, &on);
    ASSERT_NE(popup, nullptr);
    CRect placed;
    popup->GetWindowRect(&placed);
    Move(POINT{placed.left + 49, on.y});  // 49 / 1.96 + 0.5
    EXPECT_EQ(edit->GetPos(), 25);
    EXPECT_EQ(Text(edit->Edit()), "25");
    Move(POINT{placed.left - 40, on.y});  // left of the popup: the minimum
    EXPECT_EQ(edit->GetPos(), 0);
    Move(POINT{placed.right + 40, on.y});
    EXPECT_EQ(edit->GetPos(), 100);
    // Without bit 8 nothing while tracking; with it every step.
    EXPECT_EQ(Changes(id), extra ? 3 : 0) << extra;
    Mouse(false, POINT{placed.right + 40, on.y});
    EXPECT_EQ(Changes(id), extra ? 4 : 1) << extra;
  }
}

TEST_F(NumericEditTest, NestedSetPosIsIgnoredAndRangesFollowTheirRules) {
  CNumericEditCtrl* a = Make(1040, 0, 100, 0, NES_DEFAULT, 10, 10);
  CNumericEditCtrl* b = Make(1041, 0, 100, 0, NES_DEFAULT, 10, 50);
  page_->onChange = [&](int id) {
    if (id == 1040) b->SetPos(a->GetPos(), true);
  };
  a->SetPos(30, true);
  EXPECT_EQ(a->GetPos(), 30);
  EXPECT_EQ(b->GetPos(), 0);  // ignored inside a's notification
  EXPECT_EQ(Changes(1040), 1);
  EXPECT_EQ(Changes(1041), 0);
  page_->onChange = nullptr;
  b->SetPos(40, true);
  EXPECT_EQ(b->GetPos(), 40);

  a->SetPos(5, false);
  a->SetRange(10, 20);
  EXPECT_EQ(a->GetPos(), 10);
  EXPECT_EQ(Text(a->Edit()), "10");
  EXPECT_FALSE(a->Edit().IsOutOfRange());
  b->SetRange(0, 100);  // unchanged: nothing
  b->SetPos(50, false);
  b->SetRange(10, 20);
  EXPECT_EQ(b->GetPos(), 50);  // stays, shown as out of range
  EXPECT_EQ(Text(b->Edit()), "50");
  EXPECT_TRUE(b->Edit().IsOutOfRange());
  int lo = 0, hi = 0;
  b->SendMessage(NEM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 20);
  EXPECT_EQ(b->SendMessage(NEM_GETPOS), 50);
  b->SendMessage(NEM_SETREADONLY, TRUE);
  EXPECT_EQ(b->SendMessage(NEM_GETREADONLY), 1);
  EXPECT_EQ(Changes(1040), 1);  // range changes never notify
}

TEST_F(NumericEditTest, MadeAgainOverItselfItKeepsWorking) {
  CNumericEditCtrl* edit = Make(1040, 0, 100, 0);
  edit->SetPos(60, false);
  const HWND first = edit->m_hWnd;
  HWND before = GetWindow(first, GW_HWNDPREV);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(edit->CreateFromDlgItem(1040, page_.get(), 0, 100, 60));
    EXPECT_FALSE(IsWindow(first) && first != edit->m_hWnd);
    EXPECT_EQ(GetDlgItem(page_->m_hWnd, 1040), edit->m_hWnd);
    EXPECT_EQ(GetWindow(edit->m_hWnd, GW_HWNDPREV), before);  // same place in the tab order
    EXPECT_EQ(Text(edit->Edit()), "60");
    EXPECT_EQ(edit->GetPos(), 60);
  }
  SelectAll(edit);
  Type(edit, "77");
  EXPECT_EQ(edit->GetPos(), 77);
  EXPECT_EQ(Changes(1040), 2);
  // Made again while its slider is open: the slider goes with the old window.
  POINT on{};
  CWnd* popup = OpenSlider(edit, &on);
  ASSERT_NE(popup, nullptr);
  const HWND popupWindow = popup->m_hWnd;
  ASSERT_TRUE(edit->CreateFromDlgItem(1040, page_.get(), 0, 100, 77));
  EXPECT_FALSE(IsWindow(popupWindow));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_FALSE(edit->IsTracking());
  gk::user::ReleaseAllInput();
  gk::user::PumpUntilIdle();
  SelectAll(edit);
  Type(edit, "8");
  EXPECT_EQ(edit->GetPos(), 8);
  EXPECT_FALSE(edit->CreateFromDlgItem(4242, page_.get(), 0, 1, 0));
}

TEST_F(NumericEditTest, PicturesOfBothLooks) {
  for (bool styles : {true, false}) {
    gk::gdi::SetActiveLook(styles ? gk::gdi::Look::kFlat : gk::gdi::Look::kClassic);
    CNumericEditCtrl* plain = Make(1040, 0, 100, 37, NES_DEFAULT, 10, 10);
    CNumericEditCtrl* bar = Make(1041, -50, 50, 25, NES_DEFAULT | NES_BAR, 10, 40, 100, 26);
    CNumericEditCtrl* out = Make(1042, 0, 100, 0, NES_DEFAULT, 10, 76);
    SelectAll(out);
    Type(out, "250");
    CNumericEditCtrl* off = Make(1043, 0, 100, 12, NES_DEFAULT, 10, 106);
    off->EnableWindow(FALSE);
    SetFocus(page_->m_hWnd);
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(page_->m_hWnd),
                                        std::string("controls/numericedit-") + (styles ? "flat" : "classic") + ".png"));
    // The open slider, shown over the page.
    POINT on{};
    CWnd* popup = OpenSlider(plain, &on);
    ASSERT_NE(popup, nullptr);
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(popup->m_hWnd),
                                        std::string("controls/numericedit-slider-") + (styles ? "flat" : "classic") +
                                            ".png"));
    Mouse(false, on);
    gk::user::ReleaseAllInput();
    gk::user::PumpUntilIdle();
    controls_.clear();
  }
}

}  // namespace
