// The visual styles: which looks answer a theme, the drawing of every part and state
// of the flat look (tests/data/theme/, see the README there), sizes, content
// rectangles and the parent's background under a child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/look.h"
#include "platform/gdi/syscolor.h"
#include "platform/theme/theme.h"
#include "platform/user/controlmsg.h"
#include "platform/user/window.h"
#include "platform/registry/registry.h"
#include "tests/support/golden.h"
#include "tests/support/registry_home.h"
#include "tests/support/memory_sheet.h"

namespace {

using gk::gdi::Look;

// Switches the active look for one scope. The member old is initialised before the constructor
// body runs, so it holds the previous look, which the destructor restores even when an ASSERT
// leaves the test early.
struct LookGuard {
  Look old = gk::gdi::ActiveLook();
  explicit LookGuard(Look look) { gk::gdi::SetActiveLook(look); }
  ~LookGuard() { gk::gdi::SetActiveLook(old); }
};

TEST(Theme, StylesFollowTheLook) {
  {
    // The inner block ends this guard before the classic one starts, so each half of the test
    // begins from the original look.
    LookGuard flat(Look::kFlat);
    EXPECT_TRUE(IsThemeActive());
    EXPECT_TRUE(IsAppThemed());
    HTHEME button = OpenThemeData(nullptr, "BUTTON");
    ASSERT_NE(button, nullptr);
    // Class names match without regard to case, and the same class gives the same handle.
    EXPECT_EQ(OpenThemeData(nullptr, "button"), button);
    // A class list is separated by semicolons, and an unknown name in it is skipped in favour of
    // the next one that has a theme.
    EXPECT_EQ(OpenThemeData(nullptr, "Nothing; Edit"), OpenThemeData(nullptr, "EDIT"));
    EXPECT_NE(OpenThemeData(nullptr, "EDIT"), button);
    EXPECT_EQ(OpenThemeData(nullptr, "LISTVIEW"), nullptr);
    EXPECT_EQ(CloseThemeData(button), S_OK);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), gk::gdi::kFlatAccent);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(243, 243, 243));
  }
  {
    LookGuard classic(Look::kClassic);
    EXPECT_FALSE(IsThemeActive());
    EXPECT_EQ(OpenThemeData(nullptr, "BUTTON"), nullptr);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
    // A theme opened before the change still answers, without a handle it does not.
    RECT r{0, 0, 10, 10};
    // The null theme handle is reported as E_HANDLE although the device context is null as well;
    // with a valid theme a null context gives E_INVALIDARG, as the next test shows.
    EXPECT_EQ(DrawThemeBackground(nullptr, nullptr, 1, 1, &r, nullptr), E_HANDLE);
    EXPECT_EQ(CloseThemeData(nullptr), E_HANDLE);
  }
}

TEST(Theme, SizesAndContent) {
  LookGuard flat(Look::kFlat);
  HTHEME button = OpenThemeData(nullptr, "BUTTON");
  SIZE s{};
  ASSERT_EQ(GetThemePartSize(button, nullptr, BP_CHECKBOX, CBS_CHECKEDNORMAL, nullptr, TS_TRUE, &s), S_OK);
  EXPECT_EQ(s.cx, 13);
  EXPECT_EQ(s.cy, 13);
  RECT r{10, 10, 90, 33};
  // A check box has a fixed size, but a push button takes the size of its rectangle, so without
  // one there is no answer. With one, the drawn width is 90 - 10 = 80.
  EXPECT_EQ(GetThemePartSize(button, nullptr, BP_PUSHBUTTON, PBS_NORMAL, nullptr, TS_TRUE, &s), E_NOTIMPL);
  ASSERT_EQ(GetThemePartSize(button, nullptr, BP_PUSHBUTTON, PBS_NORMAL, &r, TS_DRAW, &s), S_OK);
  EXPECT_EQ(s.cx, 80);
  RECT content{};
  ASSERT_EQ(GetThemeBackgroundContentRect(button, nullptr, BP_PUSHBUTTON, PBS_NORMAL, &r, &content), S_OK);
  // The content lies 3 pixels inside the button's rectangle: left 10 + 3 = 13 and bottom 33 - 3 =
  // 30.
  EXPECT_EQ(content.left, 13);
  EXPECT_EQ(content.bottom, 30);
  EXPECT_TRUE(IsThemeBackgroundPartiallyTransparent(button, BP_PUSHBUTTON, PBS_NORMAL));
  EXPECT_FALSE(IsThemeBackgroundPartiallyTransparent(OpenThemeData(nullptr, "EDIT"), EP_EDITTEXT, ETS_NORMAL));
  EXPECT_EQ(DrawThemeBackground(button, nullptr, BP_PUSHBUTTON, PBS_NORMAL, &r, nullptr), E_INVALIDARG);
  gk::test::MemorySheet sheet(4, 4);
  // State 9 lies beyond the push button's states, so it is refused even with a valid surface to
  // draw on.
  EXPECT_EQ(DrawThemeBackground(button, sheet.dc, BP_PUSHBUTTON, 9, &r, nullptr), E_INVALIDARG);
  // Owner-drawn buttons hand their push-button state on to the drop arrow, 5 included.
  EXPECT_EQ(DrawThemeBackground(OpenThemeData(nullptr, "COMBOBOX"), sheet.dc, CP_DROPDOWNBUTTON, 5, &r, nullptr), S_OK);
}

// One row of the sheet: a part in each of its states.
struct Row {
  const char* cls;
  int part;
  // States are numbered from 1 up to and including this value.
  int states;
  int w, h;  // the part's rectangle
};

TEST(Theme, EveryPartAndState) {
  LookGuard flat(Look::kFlat);
  // The position in this list is the row in the stored picture, so inserting or reordering entries
  // moves everything below and the picture no longer matches.
  const std::vector<Row> rows = {
      {"BUTTON", BP_PUSHBUTTON, 5, 44, 22},     {"BUTTON", BP_RADIOBUTTON, 8, 13, 13},
      {"BUTTON", BP_CHECKBOX, 12, 13, 13},      {"BUTTON", BP_GROUPBOX, 2, 44, 22},
      {"EDIT", EP_EDITTEXT, 6, 44, 22},         {"COMBOBOX", CP_DROPDOWNBUTTON, 4, 17, 20},
      {"COMBOBOX", CP_BORDER, 4, 44, 22},       {"SCROLLBAR", SBP_ARROWBTN, 16, 17, 17},
      {"SCROLLBAR", SBP_THUMBBTNHORZ, 4, 40, 17}, {"SCROLLBAR", SBP_THUMBBTNVERT, 4, 17, 22},
      {"SCROLLBAR", SBP_LOWERTRACKHORZ, 4, 40, 17}, {"SCROLLBAR", SBP_SIZEBOX, 1, 17, 17},
      {"SPIN", SPNP_UP, 4, 15, 10},             {"SPIN", SPNP_DOWN, 4, 15, 10},
      {"SPIN", SPNP_UPHORZ, 4, 10, 15},         {"SPIN", SPNP_DOWNHORZ, 4, 10, 15},
      {"TRACKBAR", TKP_TRACK, 1, 44, 4},        {"TRACKBAR", TKP_THUMB, 5, 11, 21},
      {"TRACKBAR", TKP_TICS, 1, 1, 6},          {"PROGRESS", PP_BAR, 1, 44, 16},
      {"PROGRESS", PP_FILL, 1, 30, 12},         {"TAB", TABP_TABITEM, 5, 40, 20},
      {"TAB", TABP_PANE, 1, 44, 22},            {"TOOLTIP", TTP_STANDARD, 1, 44, 22},
      {"MENU", MENU_BARITEM, 4, 40, 20},        {"MENU", MENU_POPUPITEM, 4, 44, 20},
      {"MENU", MENU_POPUPCHECK, 4, 16, 16},     {"MENU", MENU_POPUPCHECKBACKGROUND, 2, 18, 18},
      {"MENU", MENU_POPUPSEPARATOR, 1, 44, 7},  {"MENU", MENU_POPUPSUBMENU, 2, 9, 16},
      {"MENU", MENU_POPUPBORDERS, 1, 44, 22},   {"WINDOW", WP_CAPTION, 3, 44, 22},
      {"WINDOW", WP_FRAMELEFT, 2, 4, 22},       {"WINDOW", WP_FRAMEBOTTOM, 2, 44, 4},
      {"WINDOW", WP_MINBUTTON, 4, 28, 22},      {"WINDOW", WP_MAXBUTTON, 4, 28, 22},
      {"WINDOW", WP_RESTOREBUTTON, 4, 28, 22},  {"WINDOW", WP_CLOSEBUTTON, 4, 28, 22},
  };
  // Each cell is larger than the biggest part, so neighbours do not touch, and 16 columns fit the
  // scroll bar arrows, which have the most states.
  constexpr int kCellW = 50, kCellH = 28, kColumns = 16;
  // The background is the flat look's button face colour, so transparent parts show what they
  // would look like on a dialog.
  gk::test::MemorySheet sheet(kCellW * kColumns, kCellH * static_cast<int>(rows.size()), RGB(243, 243, 243));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    HTHEME theme = OpenThemeData(nullptr, row.cls);
    ASSERT_NE(theme, nullptr) << row.cls;
    for (int state = 1; state <= row.states; ++state) {
      // Centres the part in its cell. For the push button in state 2 that gives x = 50 + (50 - 44)
      // / 2 = 53 and y = 0 + (28 - 22) / 2 = 3.
      const int x = (state - 1) * kCellW + (kCellW - row.w) / 2;
      const int y = static_cast<int>(i) * kCellH + (kCellH - row.h) / 2;
      RECT r{x, y, x + row.w, y + row.h};
      // A failure is reported with its part and state and the loop goes on, so one run lists every
      // combination that does not draw.
      EXPECT_EQ(DrawThemeBackground(theme, sheet.dc, row.part, state, &r, nullptr), S_OK)
          << row.cls << " part " << row.part << " state " << state;
    }
  }
  EXPECT_TRUE(gk::test::MatchesGolden(sheet.surface(), "theme/parts.png"));
}

TEST(Theme, TextAndClip) {
  LookGuard flat(Look::kFlat);
  HTHEME button = OpenThemeData(nullptr, "BUTTON");
  gk::test::MemorySheet sheet(120, 24, RGB(243, 243, 243));
  RECT r{2, 2, 58, 22};
  // The clip ends at x 30 while the button reaches 58, so its top border must be present at x 20
  // and missing at x 40.
  RECT clip{2, 2, 30, 22};
  ASSERT_EQ(DrawThemeBackground(button, sheet.dc, BP_PUSHBUTTON, PBS_NORMAL, &r, &clip), S_OK);
  EXPECT_EQ(GetPixel(sheet.dc, 40, 2), RGB(243, 243, 243));  // cut off
  EXPECT_EQ(GetPixel(sheet.dc, 20, 2), RGB(204, 204, 204));  // the border
  // A length of -1 means that the text ends at its NUL. The text is not limited by the clip used
  // for the background.
  ASSERT_EQ(DrawThemeText(button, sheet.dc, BP_PUSHBUTTON, PBS_NORMAL, "OK", -1,
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0, &r), S_OK);
  // The grey text goes into the right half, where no button was drawn, so both variants are
  // compared in one picture.
  RECT grey{62, 2, 118, 22};
  ASSERT_EQ(DrawThemeText(button, sheet.dc, BP_PUSHBUTTON, PBS_NORMAL, "OK", -1,
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE, DTT_GRAYED, &grey), S_OK);
  EXPECT_TRUE(gk::test::MatchesGolden(sheet.surface(), "theme/text.png"));
}

// A parent that paints its client area in stripes, and a child over part of it.
LRESULT CALLBACK StripedParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_PRINTCLIENT carries the target device context in wParam. Painting into that context is what
  // lets the stripes land on another window's surface.
  if (message == WM_PRINTCLIENT) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    // Stripes are 10 pixels wide: x 0, 20, 40 are blue and x 10, 30, 50 are red, so a pixel's
    // colour tells which parent column it came from.
    for (int x = 0; x < 100; x += 10) {
      HBRUSH b = CreateSolidBrush(x % 20 ? RGB(255, 0, 0) : RGB(0, 0, 255));
      RECT r{x, 0, x + 10, 100};
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(Theme, ParentBackgroundUnderAChild) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = StripedParent;
  wc.lpszClassName = "ThemeTestStriped";
  RegisterClass(&wc);
  // A popup without a border or caption has its client area at its window origin, so the child's
  // position of 15, 5 is also its offset within the stripes.
  HWND parent = CreateWindowEx(0, "ThemeTestStriped", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowEx(0, "ThemeTestStriped", "", WS_CHILD, 15, 5, 20, 20, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // Black does not occur in the stripes, so it marks the pixels that nobody painted.
  gk::test::MemorySheet sheet(20, 20, RGB(0, 0, 0));
  RECT part{0, 0, 10, 20};
  ASSERT_EQ(DrawThemeParentBackground(child, sheet.dc, &part), S_OK);
  EXPECT_EQ(GetPixel(sheet.dc, 0, 0), RGB(255, 0, 0));   // parent x 15
  EXPECT_EQ(GetPixel(sheet.dc, 6, 0), RGB(0, 0, 255));   // parent x 21
  EXPECT_EQ(GetPixel(sheet.dc, 12, 0), RGB(0, 0, 0));    // outside the rectangle asked for
  POINT org{};
  // The parent paints in its own coordinates, so the origin has to be shifted by the child's
  // position while it draws. The caller must get the context back with the origin at 0.
  GetViewportOrgEx(sheet.dc, &org);
  EXPECT_EQ(org.x, 0);
  // Destroying the parent also destroys the child, which must happen before the class can be
  // unregistered.
  DestroyWindow(parent);
  UnregisterClass("ThemeTestStriped", nullptr);
}

}  // namespace

namespace {

// Fixture for choosing the look from settings. It clears the environment variable for the test and
// puts back afterwards whatever the process had.
class LookSetting : public gk::test::RegistryHomeTest {
 protected:
  LookSetting() : RegistryHomeTest("gk-look") {}
  void SetUp() override {
    RegistryHomeTest::SetUp();
    // The value is copied into a string, since the pointer from getenv may not survive later
    // changes to the environment. The flag tells a variable that was unset from one that was
    // empty.
    if (const char* env = std::getenv("GK_CLASSIC_LOOK")) saved_ = env, hadEnv_ = true;
    unsetenv("GK_CLASSIC_LOOK");
  }
  void TearDown() override {
    if (hadEnv_) setenv("GK_CLASSIC_LOOK", saved_.c_str(), 1);
    else unsetenv("GK_CLASSIC_LOOK");
    RegistryHomeTest::TearDown();
  }
  // The ASSERT macros leave only this helper when they fail, so the calling test still runs on to
  // its own checks.
  void PutClassic(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Glimmerkit", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_DWORD is stored with the lowest byte first. Only that byte is filled in, which limits
    // the helper to values from 0 to 255.
    const BYTE bytes[4] = {static_cast<BYTE>(value), 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "ClassicLook", 0, REG_DWORD, bytes, 4), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::string saved_;
  bool hadEnv_ = false;
};

TEST_F(LookSetting, RegistryValueAndEnvironment) {
  // With neither a registry value nor the variable set, the flat look is the default.
  EXPECT_EQ(gk::gdi::LookFromSettings(), Look::kFlat);
  PutClassic(1);
  EXPECT_EQ(gk::gdi::LookFromSettings(), Look::kClassic);
  // The variable wins over the registry in both directions: "0" gives the flat look although the
  // stored value is 1, and further down "1" gives the classic look although it is 0.
  setenv("GK_CLASSIC_LOOK", "0", 1);
  EXPECT_EQ(gk::gdi::LookFromSettings(), Look::kFlat);
  unsetenv("GK_CLASSIC_LOOK");
  PutClassic(0);
  EXPECT_EQ(gk::gdi::LookFromSettings(), Look::kFlat);
  setenv("GK_CLASSIC_LOOK", "1", 1);
  EXPECT_EQ(gk::gdi::LookFromSettings(), Look::kClassic);
}

}  // namespace
