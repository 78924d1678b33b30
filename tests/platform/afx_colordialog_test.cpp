// CColorDialog over the common colour dialog: the colour in and out, and the one set
// of custom colours every colour dialog of the program shares.
#include "platform/afx/colordialog.h"

#include <gtest/gtest.h>

#include "tests/support/modal_owner.h"

namespace {

using gk::test::ModalOwner;

TEST(CColorDialogTest, ColourComesBackOnOkAndStaysOnCancelWithSharedCustomColours) {
  ModalOwner owner;
  CColorDialog dialog(RGB(10, 20, 30), CC_FULLOPEN | CC_ANYCOLOR, CWnd::FromHandle(owner.hwnd()));
  EXPECT_EQ(dialog.m_cc.lpCustColors, CColorDialog::GetSavedCustomColors());
  EXPECT_EQ(dialog.m_cc.lpCustColors[0], RGB(255, 255, 255));
  owner.Queue({[](HWND d) {
                 EXPECT_EQ(gk::test::TextOf(d, gk::dialogs::kColorHtml), "#0A141E");
                 EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, gk::dialogs::kColorField)));  // open in full
                 gk::test::TypeInto(d, gk::dialogs::kColorHtml, "#112233");
               },
               [](HWND d) { gk::test::ClickAt(gk::test::CentreOf(d, gk::dialogs::kColorAdd)); },
               [](HWND) { gk::test::PressKey(VK_RETURN); }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(owner.AllStepsRan());
  EXPECT_EQ(dialog.GetColor(), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(CColorDialog::GetSavedCustomColors()[0], RGB(0x11, 0x22, 0x33));

  // The next dialog starts from that set; Cancel keeps its colour.
  CColorDialog next(RGB(1, 2, 3), 0, CWnd::FromHandle(owner.hwnd()));
  owner.Queue({[](HWND) { gk::test::PressKey(VK_ESCAPE); }});
  EXPECT_EQ(next.DoModal(), IDCANCEL);
  EXPECT_EQ(next.GetColor(), RGB(1, 2, 3));
  EXPECT_EQ(next.m_cc.lpCustColors[0], RGB(0x11, 0x22, 0x33));
  CColorDialog::GetSavedCustomColors()[0] = RGB(255, 255, 255);
}

}  // namespace
