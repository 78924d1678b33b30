// The hot-tracking owner-drawn buttons: hover, press, drag off and back, release, the
// check-box kinds, focus loss and disabling, and their pictures with and without
// visual styles.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/HoverButton.h"
#include "controls/VisualStyles.h"
#include "controls/ZoomComboBox.h"
#include "imaging/core/LibraryTables.h"
#include "platform/afx/winapp.h"
#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/look.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/surface.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/golden.h"

namespace {

// A class-library parent that records the commands its buttons send.
class Recorder : public CWnd {
 public:
  // The low word of wParam is the control's id and the high word its notification code. The base
  // class still gets the command, so its normal handling goes on.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back({LOWORD(wParam), HIWORD(wParam)});
    return CWnd::OnCommand(wParam, lParam);
  }
  std::vector<std::pair<WORD, WORD>> commands;  // id, code
};

class HoverButtonTest : public gk::test::ControlParentTest {
 protected:
  // Runs once before the first test of the suite, ahead of the tests that load pictures into
  // CPngButton.
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
  void SetUp() override {
    ControlParentTest::SetUp();
    InitCommonControls();
    parent_ = std::make_unique<Recorder>();
    // A popup without a border has its client area at the window's corner, so a child at (10, 10)
    // lies at (110, 110) on the screen. The brush is a system colour index plus one, the form a
    // window class takes in place of a real brush.
    ASSERT_TRUE(parent_->CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1)), "",
                                  WS_POPUP | WS_VISIBLE, 100, 100, 400, 200, nullptr, nullptr));
  }
  void TearDown() override {
    // The button objects go while their parent window still exists, then the window, then the
    // object that wraps it.
    buttons_.clear();
    parent_->DestroyWindow();
    parent_.reset();
    ControlParentTest::TearDown();
  }
  // A "Button" of `style` made in the parent and subclassed by `button`.
  template <class T>
  T* Make(DWORD style, int x, int y, int w = 90, int h = 26, const char* text = "Кнопка") {
    // Ids count up from 100 with the size of buttons_. Destroying a button's window leaves its
    // object in the vector, so no id comes twice within a test; the picture test makes 48 buttons,
    // ids 100 to 147. SubclassDlgItem and Clicks both find a button by this id.
    const int id = 100 + static_cast<int>(buttons_.size());
    HWND hwnd = CreateWindowEx(0, WC_BUTTON, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h,
                               parent_->m_hWnd, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    auto button = std::make_unique<T>();
    EXPECT_TRUE(button->SubclassDlgItem(static_cast<UINT>(id), parent_.get()));
    // The vector owns the button. The returned pointer stays good until TearDown, because a
    // growing vector moves the unique_ptrs and not the objects they point to.
    T* raw = button.get();
    buttons_.push_back(std::move(button));
    return raw;
  }
  static POINT Screen(CWnd* w, POINT client) {
    ClientToScreen(w->m_hWnd, &client);
    return client;
  }
  static void Move(POINT screen) {
    // Injected input only queues messages. Pumping until idle lets the button handle them before
    // the test looks at its state.
    gk::user::InjectMouseMove(screen);
    gk::user::PumpUntilIdle();
  }
  static void Button(bool down, POINT screen) {
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, down, screen);
    gk::user::PumpUntilIdle();
  }
  int Clicks(int id) const {
    int n = 0;
    // The comparison adds 1 or 0. The count covers the whole test and is never reset, so a release
    // that must not click is checked by the number staying the same.
    for (const auto& [i, code] : parent_->commands) n += i == id && code == BN_CLICKED;
    return n;
  }

  std::unique_ptr<Recorder> parent_;
  std::vector<std::unique_ptr<CWnd>> buttons_;
};

// The buttons are made by lambdas, one at a time inside the loop, because they all take the same
// place in the parent. The checks go through the base class, so each derived kind must keep its
// tracking behaviour.
TEST_F(HoverButtonTest, HoverPressDragOffAndBackReleaseInsideForEveryKind) {
  const std::function<CHoverButton*()> kinds[] = {
      [&] { return Make<CHoverButton>(BS_PUSHBUTTON, 10, 10); },
      [&] {
        auto* b = Make<CPngButton>(BS_PUSHBUTTON, 10, 10);
        EXPECT_EQ(b->LoadImage(153).GetCode(), 0);
        return b;
      },
      [&] { return Make<CColorButton>(BS_PUSHBUTTON, 10, 10); },
      [&] { return Make<CDropDownButton>(BS_PUSHBUTTON, 10, 10); },
  };
  int kind = 0;
  for (const auto& make : kinds) {
    SCOPED_TRACE(kind++);
    CHoverButton* b = make();
    const int id = b->GetDlgCtrlID();
    // The button was created with BS_PUSHBUTTON; subclassing has replaced the type bits.
    EXPECT_EQ(b->GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    const POINT inside = Screen(b, {45, 13}), outside = Screen(b, {200, 150});

    // Every press is at the same screen point, so the clock moves on by a second to keep two of
    // them from counting as a double click.
    gk::user::AdvanceTestClock(1000);
    Move(inside);
    EXPECT_TRUE(b->IsHot());
    EXPECT_TRUE(b->HoldsCapture());  // to see the cursor leave
    EXPECT_FALSE(b->IsPressed());
    Move(outside);
    EXPECT_FALSE(b->IsHot());
    EXPECT_FALSE(b->HoldsCapture());

    Move(inside);
    Button(true, inside);
    EXPECT_TRUE(b->IsPressed());
    EXPECT_EQ(GetFocus(), b->m_hWnd);
    Move(outside);  // dragged off: shown released, still tracking
    EXPECT_FALSE(b->IsPressed());
    EXPECT_TRUE(b->HoldsCapture());
    Move(inside);  // and back: pressed again
    EXPECT_TRUE(b->IsPressed());
    Button(false, inside);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(Clicks(id), 1);

    // Released outside: no command.
    gk::user::AdvanceTestClock(1000);
    Button(true, inside);
    Move(outside);
    Button(false, outside);
    EXPECT_EQ(Clicks(id), 1);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_FALSE(b->HoldsCapture());
    // Only the window goes, freeing the place for the next kind. The object stays in buttons_ and
    // keeps the ids counting up.
    b->DestroyWindow();
  }
  EXPECT_EQ(parent_->commands.size(), 4u);  // one click each, nothing else
}

TEST_F(HoverButtonTest, OnlyCheckBoxKindsToggleAndOnlyWhenReleasedInside) {
  struct Case {
    DWORD style;
    bool checkable;
  };
  const Case cases[] = {{BS_PUSHBUTTON, false}, {BS_DEFPUSHBUTTON, false}, {BS_CHECKBOX, true},
                        {BS_AUTOCHECKBOX, true}, {BS_AUTO3STATE, true},   {BS_AUTORADIOBUTTON, false}};
  int x = 10;
  for (const Case& c : cases) {
    CHoverButton* b = Make<CHoverButton>(c.style, x, 10, 50, 24);
    x += 60;
    // The type bits now say owner-drawn for every case, so the button has to remember from before
    // the change whether it was a check box.
    EXPECT_EQ(b->IsCheckable(), c.checkable) << c.style;
    EXPECT_EQ(b->GetStyle() & BS_TYPEMASK, BS_OWNERDRAW) << c.style;
    const POINT inside = Screen(b, {25, 12}), outside = Screen(b, {25, 150});
    gk::user::AdvanceTestClock(1000);
    Move(inside);
    Button(true, inside);
    Button(false, inside);
    EXPECT_EQ(b->IsToggled(), c.checkable) << c.style;
    gk::user::AdvanceTestClock(1000);
    // A check box is on at this point. If the release outside toggled it too, it would be off
    // again and the check below would fail.
    Button(true, inside);
    Move(outside);
    Button(false, outside);  // outside: no toggle
    EXPECT_EQ(b->IsToggled(), c.checkable) << c.style;
    EXPECT_EQ(Clicks(b->GetDlgCtrlID()), 1) << c.style;
    Move(Screen(b, {25, 100}));
  }
  CHoverButton* b = Make<CHoverButton>(BS_AUTOCHECKBOX, 10, 50);
  // Setting the check by message changes the toggled state without a mouse click.
  b->SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_TRUE(b->IsToggled());
  b->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  EXPECT_FALSE(b->IsToggled());
}

TEST_F(HoverButtonTest, FocusLossDisablingAndCancelModeLetGo) {
  CHoverButton* b = Make<CHoverButton>(BS_PUSHBUTTON, 10, 10);
  CHoverButton* other = Make<CHoverButton>(BS_PUSHBUTTON, 10, 60);
  const POINT inside = Screen(b, {45, 13});
  const std::function<void()> breaks[] = {
      [&] { SetFocus(other->m_hWnd); },
      [&] { b->EnableWindow(FALSE); },
      [&] { b->SendMessage(WM_CANCELMODE); },
      [&] { parent_->EnableWindow(FALSE); },  // a modal dialog opens above the window
  };
  int which = 0;
  for (const auto& interrupt : breaks) {
    SCOPED_TRACE(which++);
    // Undoes what the previous round may have left: the second break disables the button and the
    // fourth its parent.
    parent_->EnableWindow(TRUE);
    b->EnableWindow(TRUE);
    gk::user::AdvanceTestClock(1000);
    Move(inside);
    Button(true, inside);
    // Without a button that is really pressed, the checks after the interruption would pass
    // without testing anything.
    ASSERT_TRUE(b->IsPressed());
    interrupt();
    gk::user::PumpUntilIdle();
    EXPECT_FALSE(b->IsPressed());
    EXPECT_FALSE(b->IsHot());
    EXPECT_FALSE(b->HoldsCapture());
    // The user lets go of the mouse after the interruption. This late release must not click, and
    // the count after the loop is 0 over all four rounds.
    Button(false, inside);
    gk::user::ReleaseAllInput();
    gk::user::PumpUntilIdle();
  }
  EXPECT_EQ(Clicks(b->GetDlgCtrlID()), 0);
  // Only hovered, without the focus: a modal dialog above the window takes the hot look.
  parent_->EnableWindow(TRUE);
  b->EnableWindow(TRUE);
  // With the focus elsewhere and no button down, losing the focus cannot be what ends the hot
  // look; only disabling the parent can.
  SetFocus(other->m_hWnd);
  Move(inside);
  ASSERT_TRUE(b->IsHot());
  parent_->EnableWindow(FALSE);
  gk::user::PumpUntilIdle();
  EXPECT_FALSE(b->IsHot());
  EXPECT_FALSE(b->HoldsCapture());
  parent_->EnableWindow(TRUE);
}

TEST_F(HoverButtonTest, PictureAndColourButtons) {
  CPngButton* png = Make<CPngButton>(BS_PUSHBUTTON, 10, 10, 40, 40);
  // The failed load comes first on the same object, to show that a later LoadImage on it still
  // succeeds.
  CErrorResult missing = png->LoadImage(9999);
  EXPECT_NE(missing.GetCode(), 0);  // stays a plain button
  CErrorResult loaded = png->LoadImage(153);
  EXPECT_EQ(loaded.GetCode(), 0);
  png->SetAutoSize(true);
  CRect r;
  png->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), png->GetImage().GetWidth() + 4);
  EXPECT_EQ(r.Height(), png->GetImage().GetHeight() + 4);
  // The parent's left edge at 100 plus the button's x of 10; only the right and bottom edges may
  // move with the size.
  EXPECT_EQ(r.left, 110);  // the corner stays

  CColorButton* colour = Make<CColorButton>(BS_PUSHBUTTON, 60, 10, 60, 24, "Цвет");
  colour->SetColor(RGB(200, 30, 30));
  gk::user::PumpUntilIdle();
  EXPECT_EQ(colour->GetWindowTextLength(), 0);  // never shows a text
  EXPECT_EQ(colour->GetColor(), RGB(200, 30, 30));
  const gk::gdi::Surface s = gk::user::GetWindowSurface(parent_->m_hWnd);
  // The parent's surface holds its children's pixels too, so the button's offset (60, 10) is
  // added. Surface pixels have red in the high byte, 0x00RRGGBB: 200 is C8 and 30 is 1E. A
  // COLORREF has red in the low byte, so RGB(200, 30, 30) cannot be compared directly.
  EXPECT_EQ(s.Pixel32(60 + 12, 10 + 12), 0x00C81E1Eu);  // inside the swatch

  // A click on the picture button reaches the parent too.
  const POINT inside = Screen(png, {5, 5});
  Move(inside);
  Button(true, inside);
  Button(false, inside);
  EXPECT_EQ(Clicks(png->GetDlgCtrlID()), 1);

  CZoomComboBox zoom;
  ASSERT_TRUE(zoom.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(150, 10, 250, 200), parent_.get(), 1188));
  EXPECT_EQ(zoom.AddString("100%"), 0);
  // The combo box is a local and not in buttons_, so its window is destroyed here, before the
  // object goes out of scope.
  zoom.DestroyWindow();
}

// Every kind in every state, one row per kind and one column per state, with the
// styles on (the flat look) and off (the classic look).
TEST_F(HoverButtonTest, PicturesOfEveryKindAndState) {
  enum State { kNormal, kHot, kPressed, kChecked, kDisabled, kFocused, kStates };
  constexpr int kW = 84, kH = 28, kCell = 4;
  for (bool styles : {true, false}) {
    // Both switches are set before the buttons of this round are made and drawn.
    gk::gdi::SetActiveLook(styles ? gk::gdi::Look::kFlat : gk::gdi::Look::kClassic);
    EnableVisualStyles(styles);
    const int width = kStates * (kW + kCell), height = 4 * (kH + kCell);
    // The sheet is 6 * 88 = 528 pixels wide and 4 * 32 = 128 high. It starts out white, which
    // leaves the 4-pixel gaps between cells the same in both looks.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x00FFFFFF);
    for (int kind = 0; kind < 4; ++kind) {
      for (int state = 0; state < kStates; ++state) {
        // The checked column needs a check-box style, since push buttons are not checkable.
        const DWORD style = state == kChecked ? BS_AUTOCHECKBOX : BS_PUSHBUTTON;
        CHoverButton* b = nullptr;
        switch (kind) {
          case 0: b = Make<CHoverButton>(style, 10, 10, kW, kH, "Применить"); break;
          case 1: {
            auto* p = Make<CPngButton>(style, 10, 10, kW, kH, "");
            p->LoadImage(153);
            b = p;
            break;
          }
          case 2: {
            auto* c = Make<CColorButton>(style, 10, 10, kW, kH, "");
            c->SetColor(RGB(40, 120, 220));
            b = c;
            break;
          }
          default: b = Make<CDropDownButton>(style, 10, 10, kW, kH, "Стиль"); break;
        }
        const POINT inside = Screen(b, {kW / 2, kH / 2});
        gk::user::AdvanceTestClock(1000);
        switch (state) {
          case kHot: Move(inside); break;
          case kPressed:
            Move(inside);
            Button(true, inside);
            break;
          case kChecked: b->SendMessage(BM_SETCHECK, BST_CHECKED); break;
          case kDisabled: b->EnableWindow(FALSE); break;
          case kFocused: b->SetFocus(); break;
          default: break;
        }
        // Draws the button in its new state before its pixels are copied.
        b->RedrawWindow();
        gk::user::PumpUntilIdle();
        const gk::gdi::Surface s = gk::user::GetWindowSurface(parent_->m_hWnd);
        // Each button sits at (10, 10) in the parent and is copied to its own cell. For kind 2,
        // state 3, pixel (5, 1), the row is 2 * 32 + 1 = 65 and the column 3 * 88 + 5 = 269, so
        // the index is 65 * 528 + 269 = 34589.
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x)
            pixels[static_cast<size_t>(kind * (kH + kCell) + y) * width + state * (kW + kCell) + x] =
                s.Pixel32(10 + x, 10 + y);
        // The press was held for the picture. It is let go far below the button, and the cursor
        // then stays away, so the next button made at this place does not start out hot.
        if (state == kPressed) Button(false, Screen(b, {kW / 2, 400}));
        Move(Screen(b, {kW / 2, 400}));
        gk::user::ReleaseAllInput();
        b->DestroyWindow();
        gk::user::PumpUntilIdle();
      }
    }
    gk::test::GoldenPicture picture;
    picture.width = width;
    picture.height = height;
    // The picture only points into pixels, which has to live until MatchesGolden returns. A row is
    // 528 * 4 = 2112 bytes.
    picture.top = reinterpret_cast<const uint8_t*>(pixels.data());
    picture.stride = static_cast<ptrdiff_t>(width) * 4;
    EXPECT_TRUE(gk::test::MatchesGolden(picture, std::string("controls/hoverbuttons-") +
                                                     (styles ? "styles" : "classic") + ".png"));
  }
  // The last round turned the styles off for the whole program, so they are turned on again for
  // the tests that follow.
  EnableVisualStyles(true);
}

}  // namespace
