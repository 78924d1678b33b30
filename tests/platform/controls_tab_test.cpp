/*
 * Drives a tab control by messages, clicks and keys and checks its selection, its notifications,
 * its geometry and its look. A test makes a parent window, puts a control with three tabs in it
 * through MakeTabs, and aims its clicks with CentreOf, which asks the control where a tab lies.
 * The control's questions reach the test through onNotify_, whose answer can refuse a change, and
 * the codes gathered in codes_ are counted afterwards. The window class must be registered before
 * the first control is created, which SetUp sees to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/gdi/look.h"
#include "platform/base/rect.h"
#include "platform/controls/tab.h"
#include "platform/user/paint.h"
#include "platform/user/surface.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/golden.h"

namespace {

class TabTest : public gk::test::ControlParentTest {
 protected:
  void SetUp() override {
    ControlParentTest::SetUp();
    gk::controls::RegisterTabClass();
  }
  // Makes a control with id 42 and three tabs whose lParam is 100 plus the index, values the tests
  // check again later. Each insertion must answer the index it was given. The 280 x 160 control at
  // 10, 10 leaves an even margin in the 300 x 180 parent.
  HWND MakeTabs(HWND parent, DWORD style = 0) {
    HWND tabs = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | style, 10, 10, 280, 160, parent,
                               reinterpret_cast<HMENU>(static_cast<LONG_PTR>(42)), nullptr, nullptr);
    EXPECT_NE(tabs, nullptr);
    const char* names[] = {"Общие", "Вид", "Файлы и папки"};
    for (int i = 0; i < 3; ++i) {
      TCITEMA item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = const_cast<char*>(names[i]);
      item.lParam = 100 + i;
      EXPECT_EQ(SendMessage(tabs, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
    }
    return tabs;
  }
  // The point is in client coordinates, as ClickAt and TCM_HITTEST take it. Asking for the
  // rectangle keeps the tests free of font widths.
  static POINT CentreOf(HWND tabs, int index) {
    RECT r{};
    EXPECT_TRUE(SendMessage(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Counts from the last clearing of codes_, so the numbers in a longer test are running totals.
  int Count(UINT code) const { return static_cast<int>(std::count(codes_.begin(), codes_.end(), code)); }
};

TEST_F(TabTest, ARefusedChangeKeepsThePageAndAnAllowedOneIsReported) {
  HWND parent = MakeParent(100, 100, 300, 180);
  HWND tabs = MakeTabs(parent);
  EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);

  // Captured by reference, so changing it later changes the handler's answer without setting a new
  // one.
  bool refuse = true;
  onNotify_ = [&](NMHDR* header) -> LRESULT {
    EXPECT_EQ(header->hwndFrom, tabs);
    EXPECT_EQ(header->idFrom, 42u);
    return header->code == TCN_SELCHANGING && refuse ? TRUE : FALSE;
  };
  ClickAt(tabs, CentreOf(tabs, 1));
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Count(TCN_SELCHANGING), 1);
  EXPECT_EQ(Count(TCN_SELCHANGE), 0);
  // The refusal concerns the selection only; the click still gives the control the focus.
  EXPECT_EQ(GetFocus(), tabs);

  refuse = false;
  ClickAt(tabs, CentreOf(tabs, 1));
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Count(TCN_SELCHANGE), 1);

  // Arrows while focused ask too; a refusal there also holds.
  Press(VK_RIGHT);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURFOCUS, 0, 0), 2);
  refuse = true;
  Press(VK_LEFT);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 2);
  Press(VK_RIGHT);  // past the last tab: nothing to ask
  // Four questions so far: two clicks, the first right arrow and the refused left arrow. The last
  // key adds none.
  EXPECT_EQ(Count(TCN_SELCHANGING), 4);

  // TCM_SETCURSEL does not ask; TCM_GETITEM answers what was set.
  codes_.clear();
  // The answer is the index selected before, 2, while the selection moves to 0.
  EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 0, 0), 2);
  EXPECT_TRUE(codes_.empty());
  char text[32] = {0};
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ASSERT_TRUE(SendMessage(tabs, TCM_GETITEM, 2, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, "Файлы и папки");
  EXPECT_EQ(item.lParam, 102);
  TCHITTESTINFO hit{CentreOf(tabs, 2), 0};
  EXPECT_EQ(SendMessage(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
  EXPECT_EQ(hit.flags, TCHT_ONITEM);
  // Inside the 280 x 160 control but in the page area below the tabs, so no tab is hit.
  hit.pt = POINT{270, 150};
  EXPECT_EQ(SendMessage(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);

  EXPECT_TRUE(SendMessage(tabs, TCM_DELETEITEM, 0, 0));
  // Deleting the selected tab leaves nothing selected; no neighbour takes its place.
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_TRUE(SendMessage(tabs, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(TabTest, NeverTakingTheFocusStillSelects) {
  HWND parent = MakeParent(100, 100, 300, 180);
  HWND tabs = MakeTabs(parent, TCS_FOCUSNEVER | TCS_BUTTONS);
  // The focus is put on a known window first, so the check after the click can tell whether the
  // control took it.
  SetFocus(parent);
  ClickAt(tabs, CentreOf(tabs, 2));
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_NE(GetFocus(), tabs);
}

// With FALSE the message turns a window rectangle into the display area, with TRUE it goes the
// other way, and one after the other must give back the start. Both one row and two rows of tabs
// are tried, as the height taken off the top depends on the rows.
TEST_F(TabTest, AdjustRectRoundTripsAndTheDisplayAreaLiesBelowEveryRow) {
  HWND parent = MakeParent(100, 100, 300, 180);
  for (DWORD style : {DWORD{0}, TCS_MULTILINE}) {
    HWND tabs = MakeTabs(parent, style);
    if (style & TCS_MULTILINE) MoveWindow(tabs, 10, 10, 120, 160, TRUE);  // too narrow for one row
    RECT window;
    GetClientRect(tabs, &window);
    RECT display = window;
    SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (int i = 0; i < 3; ++i) {
      RECT r{};
      SendMessage(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      EXPECT_LE(r.bottom, display.top) << style;
    }
    EXPECT_LT(display.left, display.right);
    EXPECT_LT(display.top, display.bottom);
    RECT back = display;
    SendMessage(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
    EXPECT_TRUE(EqualRect(&back, &window)) << style;
    EXPECT_EQ(SendMessage(tabs, TCM_GETROWCOUNT, 0, 0), (style & TCS_MULTILINE) ? 2 : 1);
    // The parent serves both rounds, so the old control must go before the next one is made in the
    // same place.
    DestroyWindow(tabs);
  }
}

TEST_F(TabTest, PicturesOfBothLooks) {
  for (const char* look : {"0", "1"}) {
    gk::gdi::SetActiveLook(std::string(look) == "1" ? gk::gdi::Look::kClassic : gk::gdi::Look::kFlat);
    HWND parent = MakeParent(100, 100, 300, 180);
    HWND tabs = MakeTabs(parent);
    SendMessage(tabs, TCM_SETCURSEL, 1, 0);
    // Painting has to be done before the parent's surface is compared.
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(parent),
                                        std::string("controls/tabs-") + (look[0] == '1' ? "classic" : "flat") +
                                            ".png"));
    DestroyWindow(parent);
    // The destroyed parent is the last entry of made_ and must not stay there as a dead handle.
    made_.pop_back();
  }
}

}  // namespace
