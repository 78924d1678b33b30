// The page bases: a page with a header picture sized to it, option pages that follow
// their parameter list through the change notifier, and the option sheet over a
// placeholder of a dialog gaining and losing pages while one is shown.
#include <gtest/gtest.h>

#include "app/OptionsPage.h"
#include "app/OptionsSheet.h"
#include "app/PropertyPagePlus.h"
#include "batch/commands/resizerotatecommands.h"
#include "platform/afx/dc.h"
#include "platform/user/surface.h"
#include "tests/app/page_host.h"
#include "tests/support/window_golden.h"

namespace {

using gk::test::CountingListener;

// The naming page's template (it has the picture control) with or without a picture.
class HeaderPage : public CPropertyPagePlus {
 public:
  explicit HeaderPage(int pictureId) : CPropertyPagePlus(109, 0, 0, 0), pictureId_(pictureId) {}
  int GetHeaderPictureID() override { return pictureId_; }

 protected:
  afx_msg void OnPaint() { PaintHeaderPicture(); }
  DECLARE_MESSAGE_MAP()

 private:
  int pictureId_;
};

BEGIN_MESSAGE_MAP(HeaderPage, CPropertyPagePlus)
  ON_WM_PAINT()
END_MESSAGE_MAP()

// An option page over the resize template that edits Sharpen (check box 1116) and
// counts its refreshes.
class SharpenPage : public COptionsPage {
 public:
  SharpenPage() : COptionsPage(107, "ResizeCommand") {}

  BOOL OnInitDialog() override {
    COptionsPage::OnInitDialog();
    OnChanged();
    return TRUE;
  }
  int OnChanged() override {
    ++refreshes;
    bool sharpen = false;
    GetParameterList().GetParameter(ResizeCommand::kSharpen)->GetBool(sharpen);
    CheckDlgButton(1116, sharpen ? BST_CHECKED : BST_UNCHECKED);
    return 0;
  }
  int refreshes = 0;

 protected:
  afx_msg void OnSharpen() {
    GetParameterList().GetParameter(ResizeCommand::kSharpen)->SetInt(IsDlgButtonChecked(1116) == BST_CHECKED);
    Notify(this);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SharpenPage, COptionsPage)
  ON_BN_CLICKED(1116, OnSharpen)
END_MESSAGE_MAP()

class PageBasesTest : public gk::test::PageTest {
 protected:
  bool Sharpen() {
    bool on = false;
    model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kSharpen)->GetBool(on);
    return on;
  }
};

TEST_F(PageBasesTest, AHeaderPictureSetsThePageHeightAndIsBlendedOverTheButtonFace) {
  HeaderPage pictured(228), plain(0);
  COptionsSheet sheet;
  sheet.AddPage(&plain);
  sheet.AddPage(&pictured);
  ShowSheet(sheet, 345, 250);

  // Without a picture the page keeps the size the sheet gives it, and its picture
  // control stays where the template put it.
  RECT expected{7, 7, 7 + 118, 7 + 142};
  ::MapDialogRect(plain.m_hWnd, &expected);
  RECT kept{};
  HWND plainControl = ::GetDlgItem(plain.m_hWnd, CPropertyPagePlus::kHeaderPictureControlId);
  ::GetWindowRect(plainControl, &kept);
  ::MapWindowPoints(nullptr, plain.m_hWnd, reinterpret_cast<POINT*>(&kept), 2);
  EXPECT_EQ(kept.left, expected.left);
  EXPECT_EQ(kept.bottom, expected.bottom);
  EXPECT_TRUE(::IsWindowVisible(plainControl));
  RECT area{};
  ::GetWindowRect(sheet.GetTabControl()->m_hWnd, &area);
  ::SendMessage(sheet.GetTabControl()->m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  const RECT client = ClientRectOf(plain.m_hWnd);
  EXPECT_EQ(client.right, area.right - area.left);
  EXPECT_EQ(client.bottom, area.bottom - area.top);
  ASSERT_TRUE(sheet.SetActivePage(&pictured));
  gk::user::PumpUntilIdle();

  // The picture control marks the 177 x 352 picture's place at (5, 5); the page is
  // as high (higher than its template).
  HWND control = ::GetDlgItem(pictured.m_hWnd, CPropertyPagePlus::kHeaderPictureControlId);
  RECT place{};
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, pictured.m_hWnd, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, 5);
  EXPECT_EQ(place.top, 5);
  EXPECT_EQ(place.right - place.left, 177);
  EXPECT_EQ(place.bottom - place.top, 352);
  EXPECT_EQ(ClientRectOf(pictured.m_hWnd).bottom, 352 + CPropertyPagePlus::kHeaderPictureMargin);
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/header-picture-page.png"));

  // The picture's transparent corner shows the button face, not black.
  const gk::gdi::Surface surface = gk::user::GetWindowSurface(host_->m_hWnd);
  POINT corner{place.left, place.top};
  ::MapWindowPoints(pictured.m_hWnd, host_->m_hWnd, &corner, 1);
  RECT frame{};
  ::GetWindowRect(host_->m_hWnd, &frame);
  POINT origin{0, 0};
  ::ClientToScreen(host_->m_hWnd, &origin);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const uint32_t pixel = surface.Pixel32(corner.x + origin.x - frame.left, corner.y + origin.y - frame.top);
  EXPECT_EQ(pixel & 0xFFFFFF, (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face));
}

TEST_F(PageBasesTest, AnEditReachesTheOtherListenersOnceAndAnOutsideChangeRefreshesTheOpenPages) {
  SharpenPage first, second, unseen;
  COptionsSheet sheet;
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.AddPage(&unseen);
  CountingListener preview;
  model->GetParameterStore().AddListener(&preview);
  ShowSheet(sheet);
  ASSERT_TRUE(sheet.SetActivePage(&second));
  ASSERT_TRUE(sheet.SetActivePage(&first));
  gk::user::PumpUntilIdle();
  EXPECT_EQ(first.refreshes, 1);
  EXPECT_EQ(second.refreshes, 1);
  EXPECT_EQ(unseen.m_hWnd, nullptr);

  // An edit in the first page: the preview hears it once, the second page refreshes,
  // the first does not hear its own edit, and nobody writes back.
  const bool before = Sharpen();
  Click(first, 1116);
  EXPECT_EQ(Sharpen(), !before);
  EXPECT_EQ(preview.heard, 1);
  EXPECT_EQ(first.refreshes, 1);
  EXPECT_EQ(second.refreshes, 2);
  EXPECT_EQ(second.IsDlgButtonChecked(1116) == BST_CHECKED, !before);
  EXPECT_EQ(unseen.refreshes, 0);

  // A change from outside (a preset): every open page shows it.
  model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kSharpen)->SetInt(before);
  model->GetParameterStore().NotifyListeners(nullptr);
  EXPECT_EQ(preview.heard, 2);
  EXPECT_EQ(first.refreshes, 2);
  EXPECT_EQ(second.refreshes, 3);
  EXPECT_EQ(first.IsDlgButtonChecked(1116) == BST_CHECKED, before);
  EXPECT_EQ(Sharpen(), before);

  // The page never shown heard nothing and shows the current value when it comes up.
  EXPECT_EQ(unseen.refreshes, 0);
  ASSERT_TRUE(sheet.SetActivePage(&unseen));
  EXPECT_EQ(unseen.refreshes, 1);
  EXPECT_EQ(unseen.IsDlgButtonChecked(1116) == BST_CHECKED, before);
  EXPECT_EQ(preview.heard, 2);
  model->GetParameterStore().RemoveListener(&preview);
}

TEST_F(PageBasesTest, TheSheetTakesThePlaceholdersPlaceAndPagesComeAndGoWhileOneIsShown) {
  SharpenPage resize, second, third;
  COptionsSheet sheet;
  sheet.AddPage(&resize);
  sheet.AddPage(&second);
  ShowSheet(sheet);
  HWND dialog = host_->m_hWnd;

  // Id, place and tab order of the placeholder, which is gone.
  EXPECT_EQ(::GetDlgItem(dialog, gk::test::SheetHostDialog::kPlaceholderId), sheet.m_hWnd);
  EXPECT_EQ(::GetParent(sheet.m_hWnd), dialog);
  EXPECT_TRUE(sheet.GetExStyle() & WS_EX_CONTROLPARENT);
  RECT expected{7, 22, 7 + 210, 22 + 150};
  ::MapDialogRect(dialog, &expected);
  RECT at{};
  ::GetWindowRect(sheet.m_hWnd, &at);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
  EXPECT_EQ(at.left, expected.left);
  EXPECT_EQ(at.top, expected.top);
  EXPECT_EQ(at.right, expected.right);
  EXPECT_EQ(at.bottom, expected.bottom);
  EXPECT_EQ(::GetWindow(::GetDlgItem(dialog, gk::test::SheetHostDialog::kBeforeId), GW_HWNDNEXT), sheet.m_hWnd);
  EXPECT_EQ(::GetWindow(sheet.m_hWnd, GW_HWNDNEXT), ::GetDlgItem(dialog, gk::test::SheetHostDialog::kAfterId));

  // The first page fills the tab control's display area, which fills the sheet.
  RECT tab{};
  ::GetWindowRect(sheet.GetTabControl()->m_hWnd, &tab);
  EXPECT_EQ(tab.right - tab.left, at.right - at.left);
  EXPECT_EQ(tab.bottom - tab.top, at.bottom - at.top);
  RECT area = tab;
  ::SendMessage(sheet.GetTabControl()->m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  RECT page{};
  ::GetWindowRect(resize.m_hWnd, &page);
  EXPECT_EQ(page.left, area.left);
  EXPECT_EQ(page.top, area.top);
  EXPECT_EQ(page.right, area.right);
  EXPECT_EQ(page.bottom, area.bottom);
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, dialog, "golden/app/option-sheet.png"));

  // A page added while the first is shown, then the shown page removed: its window
  // goes, so it stops listening, and a neighbour comes up filled.
  sheet.AddPage(&third);
  EXPECT_EQ(sheet.GetTabControl()->SendMessage(TCM_GETITEMCOUNT), 3);
  sheet.RemovePage(&resize);
  EXPECT_EQ(resize.m_hWnd, nullptr);
  ASSERT_NE(sheet.GetActivePage(), nullptr);
  EXPECT_NE(sheet.GetActivePage(), &resize);
  EXPECT_NE(sheet.GetActivePage()->m_hWnd, nullptr);
  const int resizeRefreshes = resize.refreshes;
  model->GetParameterStore().NotifyListeners(nullptr);
  EXPECT_EQ(resize.refreshes, resizeRefreshes);
  EXPECT_EQ(static_cast<SharpenPage*>(sheet.GetActivePage())->refreshes, 2);

  // Put back as the last page and shown again: it is made anew and listens again.
  sheet.AddPage(&resize);
  ASSERT_TRUE(sheet.SetActivePage(&resize));
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
  EXPECT_EQ(resize.refreshes, resizeRefreshes + 1);
  model->GetParameterStore().NotifyListeners(nullptr);
  EXPECT_EQ(resize.refreshes, resizeRefreshes + 2);
}

}  // namespace
