// Painted statics made in place of placeholders: a picture and an HTML text, their
// alignment, erasing through the parent, and links in the HTML text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/PaintedStatic.h"
#include "controls/StatusPopup.h"
#include "imaging/core/LibraryTables.h"
#include "platform/display/headlesspresenter.h"
#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/resimages.h"
#include "tests/support/shell_tools.h"
#include "tests/support/window_golden.h"

namespace {

using gk::user::PumpUntilIdle;

// Puts plain placeholder windows on a parent, lets the controls under test replace them, then
// drives them with messages and injected input on a headless display. The parent's window
// procedure raises this counter at each background erase, SetUp clears it, and the repaint test
// compares it before and after, so a control that asks its parent for the background can be told
// from one that does not. The status dialog tests at the end use neither the fixture nor the
// counter.
int g_parentErases = 0;

// Placeholders are made from the same class, so their erases count here too. Tests therefore
// compare differences taken after the queue is idle, not totals.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) ++g_parentErases;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class PaintedStatics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "GkStaticParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The result is not checked because the class stays registered from one test to the next. The
    // window creation below shows whether it can be used.
    RegisterClass(&wc);
    parent_ = CreateWindowEx(0, "GkStaticParent", "", WS_POPUP | WS_VISIBLE, 50, 50, 420, 220, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // Cleared after the visible parent is made, so erases during its creation do not count.
    g_parentErases = 0;
  }
  void TearDown() override {
    DestroyWindow(parent_);
    // Parent() may make temporary CWnd wrappers through FromHandle. They are dropped here so that
    // none stays mapped to a dead handle.
    CWnd::DeleteTempMap();
  }
  // A placeholder child of the parent.
  void Placeholder(int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
    // For a child window the menu argument carries the control id, which is how CreateFromDlgItem
    // and GetDlgItem find it.
    CreateWindowEx(0, "GkStaticParent", "", WS_CHILD | style, x, y, w, h, parent_,
                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  CWnd* Parent() { return CWnd::FromHandle(parent_); }

  gk::display::HeadlessPresenter presenter_;
  HWND parent_ = nullptr;
};

TEST_F(PaintedStatics, TakeThePlaceholdersPlaceAndPaintTheirContent) {
  Placeholder(300, 10, 10, 120, 90);
  Placeholder(301, 140, 10, 270, 200);
  HWND oldPicture = GetDlgItem(parent_, 300);
  CPictureStatic picture;
  CHtmlStatic html;
  ASSERT_TRUE(picture.CreateFromDlgItem(300, Parent()));
  ASSERT_TRUE(html.CreateFromDlgItem(301, Parent(), 0, WS_EX_STATICEDGE));
  EXPECT_FALSE(IsWindow(oldPicture));
  EXPECT_EQ(GetDlgItem(parent_, 300), picture.GetSafeHwnd());
  CRect rect;
  picture.GetWindowRect(&rect);
  // The parent's origin (50, 50) plus the placeholder's (10, 10) gives (60, 60), and its size of
  // 120 x 90 gives the far corner (180, 150).
  EXPECT_EQ(rect, CRect(60, 60, 180, 150));
  EXPECT_NE(picture.GetStyle() & WS_VISIBLE, 0u);
  EXPECT_NE(html.GetExStyle() & WS_EX_STATICEDGE, 0u);

  // The about picture (189 x 184) centred in 120 x 90: cut equally on both sides.
  ASSERT_EQ(picture.LoadBitmapResource(186).GetCode(), 0);
  // The picture keeps its own size and is not scaled to the control: 69 columns and 94 rows do not
  // fit, so 47 rows are lost at the top and 47 at the bottom.
  EXPECT_EQ(picture.GetPicture().GetWidth(), 189);
  picture.Invalidate();
  ASSERT_TRUE(html.LoadHtmlResource(1001));
  EXPECT_FALSE(html.LoadHtmlResource(4242));  // the text stays
  html.SetAlignment(CPaintedStatic::kAlignLeftMiddle);
  PumpUntilIdle();
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, parent_, "golden/controls/painted_statics.png"));

  // A new text: the parent erases under the control once more and it measures again.
  const int erases = g_parentErases;
  html.SetText("<b>Другой</b> текст");
  // UpdateWindow paints at once, so the erase has been counted before the next line compares.
  html.UpdateWindow();
  EXPECT_EQ(g_parentErases, erases + 1);
  // Without the erase flag the control repaints and leaves the parent alone, so the count stays
  // where it was.
  html.Invalidate(FALSE);
  html.UpdateWindow();
  EXPECT_EQ(g_parentErases, erases + 1);
  // The control objects are locals that end before TearDown destroys the parent, so their windows
  // have to go first.
  picture.DestroyWindow();
  html.DestroyWindow();
}

TEST_F(PaintedStatics, TallTextsStartAboveTheTopAndLinksAnswerTheMouse) {
  Placeholder(302, 10, 10, 200, 20);
  CHtmlStatic html;
  ASSERT_TRUE(html.CreateFromDlgItem(302, Parent()));
  html.SetAlignment(CPaintedStatic::kAlignLeftMiddle);
  html.SetText("<a href=\"https://example.org/x y\">ссылка</a><br>вторая строка");
  html.UpdateWindow();
  // The link areas are read after the paint above and are in the control's client coordinates.
  ASSERT_FALSE(html.GetDrawer().GetHotAreas().empty());
  const RECT link = html.GetDrawer().GetHotAreas()[0].rect;
  // With middle alignment a text of, say, 30 pixels in this 20 pixel control would start at (20 -
  // 30) / 2 = -5.
  EXPECT_LT(link.top, 0);  // centred on a control lower than the text

  gk::test::RecordingTools tools;
  // Set up before the click, so that opening the link is recorded under this name.
  tools.Add("xdg-open");
  // The top line shows from y 0: the link's lower part is inside the control.
  const POINT inside{60 + link.left + 2, 60 + link.bottom - 2};
  gk::user::InjectMouseMove(inside);
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), html.GetDrawer().GetLinkCursor());
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, inside);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, inside);
  PumpUntilIdle();
  // One call with one argument: the space in the address must not split it in two.
  EXPECT_EQ(tools.Calls("xdg-open"), (std::vector<std::vector<std::string>>{{"https://example.org/x y"}}));
  // Still inside the 200 x 20 control but to the right of the link, so the arrow has to come back.
  gk::user::InjectMouseMove(POINT{60 + 190, 60 + 8});
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
  html.DestroyWindow();
}

}  // namespace

namespace {

gk::res::DialogTemplate StatusTemplate() {
  gk::res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.caption = "Состояние";
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  t.cx = 120, t.cy = 40;
  gk::res::DialogItem cancel;
  cancel.className = "Button";
  cancel.text = "Отмена";
  // The test looks the button up by this id.
  cancel.id = IDCANCEL;
  cancel.style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
  cancel.x = 60, cancel.y = 20, cancel.cx = 50, cancel.cy = 14;
  t.items = {cancel};
  return t;
}

TEST(StatusPopup, CloseRequestsACancelUnlessForbiddenAndKeepsTheDialog) {
  InitCommonControls();
  const gk::res::DialogTemplate t = StatusTemplate();
  // The window survives WM_CLOSE and the button ends up disabled in both rounds. What differs is
  // whether a cancel is recorded: yes when allowed, no when forbidden.
  for (bool forbidden : {false, true}) {
    CStatusPopup popup;
    popup.SetCancelForbidden(forbidden);
    ASSERT_TRUE(popup.CreateIndirect(&t));
    EXPECT_TRUE(popup.IsKindOf(RUNTIME_CLASS(CStatusPopup)));
    popup.SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(popup.GetSafeHwnd()));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(popup.GetSafeHwnd(), IDCANCEL)));
    EXPECT_EQ(popup.IsCancelRequested(), !forbidden);
    // The window goes before the popup object, which ends with this round of the loop.
    popup.DestroyWindow();
  }
}

}  // namespace
