// CColorDialog over the common colour dialog: the colour in and out, and the one set
// of custom colours every colour dialog of the program shares.
#include "platform/afx/colordialog.h"

#include <gtest/gtest.h>

#include "tests/support/dialog_script.h"

namespace {

using gk::test::DialogScript;

TEST(CColorDialogTest, ColourComesBackOnOkAndStaysOnCancelWithSharedCustomColours) {
  DialogScript script;
  CColorDialog dialog(RGB(10, 20, 30), CC_FULLOPEN | CC_ANYCOLOR, CWnd::FromHandle(script.owner));
  EXPECT_EQ(dialog.m_cc.lpCustColors, CColorDialog::GetSavedCustomColors());
  EXPECT_EQ(dialog.m_cc.lpCustColors[0], RGB(255, 255, 255));
  script.Run({[](HWND d) {
                 EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorHtml), "#0A141E");
                 EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, gk::dialogs::kColorField)));  // open in full
                 DialogScript::TypeInto(d, gk::dialogs::kColorHtml, "#112233");
               },
               [](HWND d) { DialogScript::Click(DialogScript::CentreOfItem(d, gk::dialogs::kColorAdd)); },
               [](HWND) { DialogScript::Key(VK_RETURN); }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(script.ranOut);
  EXPECT_EQ(dialog.GetColor(), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(CColorDialog::GetSavedCustomColors()[0], RGB(0x11, 0x22, 0x33));

  // The next dialog starts from that set; Cancel keeps its colour.
  CColorDialog next(RGB(1, 2, 3), 0, CWnd::FromHandle(script.owner));
  script.Run({[](HWND) { DialogScript::Key(VK_ESCAPE); }});
  EXPECT_EQ(next.DoModal(), IDCANCEL);
  EXPECT_EQ(next.GetColor(), RGB(1, 2, 3));
  EXPECT_EQ(next.m_cc.lpCustColors[0], RGB(0x11, 0x22, 0x33));
  CColorDialog::GetSavedCustomColors()[0] = RGB(255, 255, 255);
}

}  // namespace
