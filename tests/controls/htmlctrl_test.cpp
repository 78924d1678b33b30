// The HTML control of dialogs: the blank page and the text written over it, "app:"
// links that reach the owner, other links that go to the desktop, and the sample page
// of the page-style page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/HTMLCtrl.h"
#include "controls/HtmlResourceText.h"
#include "imaging/core/LibraryTables.h"
#include "platform/controls/commctrl.h"
#include "platform/display/headlesspresenter.h"
#include "platform/user/input.h"
#include "tests/support/shell_tools.h"
#include "tests/support/window_golden.h"

namespace {

using gk::user::PumpUntilIdle;
using Calls = std::vector<std::vector<std::string>>;

class RecordingHtmlCtrl : public CHTMLCtrl {
 public:
  void OnAppLink(LPCTSTR what) override { appLinks.push_back(what); }
  void OnDocumentComplete(LPCTSTR url) override {
    completed.push_back(url);
    CHTMLCtrl::OnDocumentComplete(url);
  }
  std::vector<std::string> appLinks;
  std::vector<std::string> completed;
};

class HtmlCtrl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(InitImageLibrary(), 0);
    InitCommonControls();
  }
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "GkHtmlCtrlParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClass(&wc);
    parent_ = CreateWindowEx(0, "GkHtmlCtrlParent", "", WS_POPUP | WS_VISIBLE, 40, 40, 200, 235, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // The sample area of the page-style page: 118 x 142 dialog units.
    CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 177, 213, parent_,
                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1238)), nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    CWnd::DeleteTempMap();
  }
  // Presses and releases the left button over the middle of the link with `number`.
  static void ClickLink(CHTMLCtrl& ctrl, int number) {
    for (const HtmlHotArea& area : ctrl.GetDrawer().GetHotAreas()) {
      if (area.linkNumber != number) continue;
      POINT point{(area.rect.left + area.rect.right) / 2, (area.rect.top + area.rect.bottom) / 2};
      ctrl.ClientToScreen(&point);
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, point);
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, point);
      PumpUntilIdle();
      return;
    }
    ADD_FAILURE() << "no link " << number;
  }
  CWnd* Parent() { return CWnd::FromHandle(parent_); }

  gk::display::HeadlessPresenter presenter_;
  HWND parent_ = nullptr;
};

TEST_F(HtmlCtrl, ShowsItsTextOnceTheBlankPageCompletesAndAtOnceAfterwards) {
  RecordingHtmlCtrl ctrl;
  EXPECT_FALSE(ctrl.CreateFromDlgItem(4242, Parent()));
  EXPECT_EQ(ctrl.GetSafeHwnd(), nullptr);

  HWND placeholder = GetDlgItem(parent_, 1238);
  ASSERT_TRUE(ctrl.CreateFromDlgItem(1238, Parent()));
  EXPECT_FALSE(IsWindow(placeholder));
  EXPECT_EQ(GetDlgItem(parent_, 1238), ctrl.GetSafeHwnd());
  EXPECT_NE(ctrl.GetStyle() & WS_BORDER, 0u);
  CRect rect;
  ctrl.GetWindowRect(&rect);
  EXPECT_EQ(rect, CRect(50, 50, 227, 263));

  ctrl.SetHTML("<b>первый</b>");
  EXPECT_FALSE(ctrl.IsDocumentComplete());
  EXPECT_TRUE(ctrl.GetHtmlDocument()->GetText().IsEmpty());
  PumpUntilIdle();
  EXPECT_EQ(ctrl.completed, std::vector<std::string>{"About:Blank"});
  EXPECT_TRUE(ctrl.IsDocumentComplete());
  EXPECT_EQ(ctrl.GetHtmlDocument()->GetText(), CString("<b>первый</b>"));

  ctrl.SetHTML("второй");
  EXPECT_EQ(ctrl.GetHtmlDocument()->GetText(), CString("второй"));
  // The accented letters as entities, each occurrence; other letters stay.
  ctrl.SetHTML("à á è é ì í ò ó ù ú àà я", true);
  EXPECT_EQ(ctrl.GetHTML(), CString("&agrave; &aacute; &egrave; &eacute; &igrave; &iacute; &ograve; &oacute; "
                                    "&ugrave; &uacute; &agrave;&agrave; я"));

  // The window goes with its dialog's windows; the object stays for the dialog to free.
  DestroyWindow(parent_);
  parent_ = nullptr;
  EXPECT_EQ(ctrl.GetSafeHwnd(), nullptr);
  EXPECT_EQ(ctrl.GetHtmlDocument(), nullptr);
}

TEST_F(HtmlCtrl, AppLinksReachTheOwnerAndOtherLinksTheDesktop) {
  gk::test::RecordingTools tools;
  tools.Add("xdg-open");
  RecordingHtmlCtrl ctrl;
  ASSERT_TRUE(ctrl.CreateFromDlgItem(1238, Parent()));
  const CString page =
      "<a href=\"APP:close\">закрыть</a><br><a href=\"https://example.org/Page?a=1\">сайт</a><br>"
      "<a href=\"mailto:me@example.org\">почта</a><br><a href=\"page2.html\">дальше</a>";
  ctrl.SetHTML(page);
  PumpUntilIdle();
  ASSERT_EQ(ctrl.GetDrawer().GetHotAreas().size(), 4u);

  ClickLink(ctrl, 0);
  EXPECT_EQ(ctrl.appLinks, std::vector<std::string>{"close"});
  EXPECT_EQ(ctrl.completed.size(), 1u);  // cancelled: no navigation
  EXPECT_TRUE(tools.Calls("xdg-open").empty());

  // An ordinary address opens on the desktop; the page that completes gets the text again.
  ClickLink(ctrl, 1);
  EXPECT_EQ(tools.CallsOnceThere("xdg-open", 1), (Calls{{"https://example.org/Page?a=1"}}));
  EXPECT_EQ(ctrl.completed.back(), "https://example.org/Page?a=1");
  EXPECT_EQ(ctrl.GetHtmlDocument()->GetText(), page);
  ClickLink(ctrl, 2);
  EXPECT_EQ(tools.CallsOnceThere("xdg-open", 2).back(), std::vector<std::string>{"mailto:me@example.org"});

  // A relative address has nothing to be relative to: nothing is opened.
  ClickLink(ctrl, 3);
  EXPECT_EQ(ctrl.completed.back(), "page2.html");
  EXPECT_EQ(tools.Calls("xdg-open").size(), 2u);
  EXPECT_EQ(ctrl.appLinks.size(), 1u);

  // Press on one link and release on another: nothing.
  const RECT first = ctrl.GetDrawer().GetHotAreas()[0].rect;
  const RECT second = ctrl.GetDrawer().GetHotAreas()[1].rect;
  POINT down{first.left + 2, first.top + 2}, up{second.left + 2, second.top + 2};
  ctrl.ClientToScreen(&down);
  ctrl.ClientToScreen(&up);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, down);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, up);
  PumpUntilIdle();
  EXPECT_EQ(ctrl.appLinks.size(), 1u);
  EXPECT_EQ(tools.Calls("xdg-open").size(), 2u);
}

TEST_F(HtmlCtrl, ShowsTheSamplePageOfThePageStylePage) {
  CString sample = "kept";
  EXPECT_TRUE(LoadHtmlResourceText(219, &sample, true));
  EXPECT_EQ(sample, CString("kept"));
  EXPECT_FALSE(LoadHtmlResourceText(4242, &sample));
  ASSERT_TRUE(LoadHtmlResourceText(219, &sample));

  RecordingHtmlCtrl ctrl;
  ASSERT_TRUE(ctrl.CreateFromDlgItem(1238, Parent()));
  ctrl.SetHTML(sample);
  PumpUntilIdle();
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, parent_, "golden/controls/html_ctrl_sample.png"));
  ClickLink(ctrl, 1);
  EXPECT_EQ(ctrl.appLinks, std::vector<std::string>{"notvisited"});
}

}  // namespace
