// The mask, shadow and background pages in the option sheet: the mask popup chooses
// each shipped mask and the page previews it, the inner/outer choice follows the frame
// mode; the shadow's angle is the frame's light angle both ways; the background colour
// goes through the colour popup. Every control writes its parameter, and the preview
// (a counting listener) follows where it should.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/FramePage.h"
#include "app/MainOptionPages.h"
#include "app/MaskPage.h"
#include "app/ShadowPage.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/shadowflattencommands.h"
#include "controls/ThumbnailPopup.h"
#include "controls/ZoomImageView.h"
#include "platform/files/fileutils.h"
#include "tests/app/option_page_test.h"
#include "tests/support/window_golden.h"

namespace {

class MaskShadowBackgroundTest : public gk::test::OptionPageTest {
 protected:
  CParameterList& Frame() { return List("FrameCommand"); }
  CParameterList& Shadow() { return List("ShadowCommand"); }
  CParameterList& Flatten() { return List("FlattenCommand"); }
  std::string MaskName() { return gk::test::TextOf(Frame(), FrameCommand::kMaskPathName); }
  bool HasMask(CMaskPage& page) { return page.Preview()->GetImage() != nullptr; }

  // Opens the mask popup from "Загрузить"; the popup has the focus.
  CThumbnailPopup* OpenMasks(CMaskPage& page) {
    Click(page, CMaskPage::kLoadId);
    auto* popup = dynamic_cast<CThumbnailPopup*>(CWnd::FromHandlePermanent(::GetFocus()));
    EXPECT_NE(popup, nullptr);
    if (popup != nullptr) WaitForLoader(model->GetMaskList());
    return popup;
  }
};

TEST_F(MaskShadowBackgroundTest, MaskPopupChoosesEachShippedMaskAndThePagePreviewsIt) {
  const std::string masks = ShipFolder("Masks");
  Set(Frame(), FrameCommand::kMode, 1);
  Set(Frame(), FrameCommand::kEnableMask, 0);
  Frame().GetParameter(FrameCommand::kMaskPathName)->SetString("");
  CMaskPage page;
  COptionsSheet sheet;
  sheet.AddPage(&page);
  ShowSheet(sheet);
  ASSERT_NE(page.Preview(), nullptr);
  EXPECT_FALSE(Enabled(page, CMaskPage::kLoadId));

  // Checked without a mask: nothing to rebuild, and no inner/outer choice yet.
  int heard = preview.heard;
  Click(page, CMaskPage::kEnableId);
  EXPECT_EQ(Int(Frame(), FrameCommand::kEnableMask), 1);
  EXPECT_EQ(preview.heard, heard);
  EXPECT_TRUE(Enabled(page, CMaskPage::kLoadId));
  EXPECT_FALSE(Enabled(page, CMaskPage::kInnerId));
  EXPECT_FALSE(HasMask(page));

  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    CThumbnailPopup* popup = OpenMasks(page);
    ASSERT_NE(popup, nullptr);
    CFolderImageList& list = model->GetMaskList();
    ASSERT_EQ(list.GetCount(), 6);
    const std::string path = CompactAppPath(model->GetProgramFolder(), list.GetPath(i)).GetString();
    if (i == 3) {
      // The mask chosen last is selected when the popup opens again.
      EXPECT_TRUE(popup->IsSelected(2));
      EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, popup->GetHost().m_hWnd, "golden/app/mask-popup.png"));
    }
    heard = preview.heard;
    ClickItem(*popup, i);
    EXPECT_EQ(MaskName(), path);
    EXPECT_EQ(path.rfind("{APP_PATH}/Masks/", 0), 0u) << path;
    EXPECT_EQ(preview.heard, heard + 1);
    EXPECT_TRUE(HasMask(page));
    EXPECT_TRUE(Enabled(page, CMaskPage::kInnerId));
    EXPECT_TRUE(Enabled(page, CMaskPage::kOuterId));
  }
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/mask-page.png"));

  // Esc, and a mask file gone since the popup opened, leave the mask as it was.
  const std::string kept = MaskName();
  ASSERT_NE(OpenMasks(page), nullptr);
  Key(VK_ESCAPE);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(MaskName(), kept);
  CThumbnailPopup* popup = OpenMasks(page);
  ASSERT_NE(popup, nullptr);
  std::filesystem::remove(std::string(model->GetMaskList().GetPath(0).GetString()));
  heard = preview.heard;
  ClickItem(*popup, 0);
  EXPECT_EQ(MaskName(), kept);
  EXPECT_EQ(preview.heard, heard);

  // Outer and inner frame; the random choice is stored without a rebuild.
  heard = preview.heard;
  Click(page, CMaskPage::kOuterId);
  EXPECT_EQ(Int(Frame(), FrameCommand::kMaskPosition), 1);
  Click(page, CMaskPage::kInnerId);
  EXPECT_EQ(Int(Frame(), FrameCommand::kMaskPosition), 0);
  EXPECT_EQ(preview.heard, heard + 2);
  const int random = Int(Frame(), FrameCommand::kRandomize);
  Click(page, CMaskPage::kRandomId);
  EXPECT_EQ(Int(Frame(), FrameCommand::kRandomize), !random);
  EXPECT_EQ(preview.heard, heard + 2);

  // Unchecked: the preview empties and the picture is rebuilt; checked again: back.
  Click(page, CMaskPage::kEnableId);
  EXPECT_EQ(Int(Frame(), FrameCommand::kEnableMask), 0);
  EXPECT_FALSE(HasMask(page));
  EXPECT_EQ(preview.heard, heard + 3);
  EXPECT_FALSE(Enabled(page, CMaskPage::kInnerId));
  Click(page, CMaskPage::kEnableId);
  EXPECT_TRUE(HasMask(page));
  EXPECT_EQ(preview.heard, heard + 4);
  EXPECT_TRUE(Enabled(page, CMaskPage::kInnerId));

  // A frame mode other than artistic turns the inner/outer choice off.
  Set(Frame(), FrameCommand::kMode, 2);
  model->GetParameterStore().NotifyListeners(nullptr);
  EXPECT_FALSE(Enabled(page, CMaskPage::kInnerId));
  EXPECT_FALSE(Enabled(page, CMaskPage::kOuterId));
  EXPECT_TRUE(Enabled(page, CMaskPage::kLoadId));
}

TEST_F(MaskShadowBackgroundTest, ShadowEditsWriteTheirParametersAndShareTheAngleWithTheFrame) {
  Set(Shadow(), ShadowCommand::kEnableShadow, 1);
  Set(Frame(), FrameCommand::kMode, 2);
  Set(Frame(), FrameCommand::kLightAngle, 45);
  Set(Shadow(), ShadowCommand::kScreenAngle, 90);
  CFramePage frame;
  CShadowPage shadow;
  COptionsSheet sheet;
  sheet.AddPage(&frame);
  sheet.AddPage(&shadow);
  ShowSheet(sheet);

  // Shown, the shadow page takes the frame's angle.
  sheet.SetActivePage(&shadow);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(shadow.Edit(0).GetPos(), 45);
  EXPECT_EQ(Int(Shadow(), ShadowCommand::kScreenAngle), 45);

  struct Typed {
    int edit, index;
    const char* text;
    int value;
  };
  for (const Typed& t : {Typed{0, ShadowCommand::kScreenAngle, "300", 300},
                         Typed{1, ShadowCommand::kDistance, "25", 25}, Typed{2, ShadowCommand::kFocus, "7", 7},
                         Typed{3, ShadowCommand::kIntensity, "65", 65}, Typed{2, ShadowCommand::kFocus, "60", 6}}) {
    const int heard = preview.heard;
    Type(shadow.Edit(t.edit).Edit().m_hWnd, t.text);
    EXPECT_EQ(Int(Shadow(), t.index), t.value) << t.text;
    EXPECT_GT(preview.heard, heard) << t.text;
  }
  EXPECT_EQ(Int(Frame(), FrameCommand::kLightAngle), 300);
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/shadow-page.png"));

  // Off: the edits go grey and keep their values.
  int heard = preview.heard;
  Click(shadow, CShadowPage::kEnableId);
  EXPECT_EQ(Int(Shadow(), ShadowCommand::kEnableShadow), 0);
  EXPECT_EQ(preview.heard, heard + 1);
  for (int i = 0; i < CShadowPage::kEditCount; ++i) EXPECT_FALSE(::IsWindowEnabled(shadow.Edit(i).m_hWnd)) << i;
  EXPECT_EQ(Int(Shadow(), ShadowCommand::kDistance), 25);

  // The frame page shows the angle set here, and its own edit of it comes back.
  sheet.SetActivePage(&frame);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(frame.Edit(3).GetPos(), 300);
  Type(frame.Edit(3).Edit().m_hWnd, "120");
  EXPECT_EQ(Int(Shadow(), ShadowCommand::kScreenAngle), 120);
  sheet.SetActivePage(&shadow);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(shadow.Edit(0).GetPos(), 120);
}

TEST_F(MaskShadowBackgroundTest, BackgroundColourGoesThroughTheColourPopupAndTransparencyTurnsItOff) {
  Flatten().GetParameter(FlattenCommand::kBackgroundColor)->SetColor(RGB(255, 255, 255), true);
  Flatten().GetParameter(FlattenCommand::kTransparent)->SetBool(false, true);
  CBackgroundPage page;
  COptionsSheet sheet;
  sheet.AddPage(&page);
  ShowSheet(sheet);
  EXPECT_EQ(page.ColorButton().GetColor(), RGB(255, 255, 255));

  int heard = preview.heard;
  Click(page, CBackgroundPage::kColorId);
  ASSERT_NE(OpenColorPopup(), nullptr);
  ChooseColorCell(16);  // red
  // Still owner-drawn once the focus is on it: the dialog never made it its default.
  EXPECT_EQ(page.ColorButton().GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  COLORREF colour = 0;
  Flatten().GetParameter(FlattenCommand::kBackgroundColor)->GetColor(colour);
  EXPECT_EQ(colour, RGB(255, 0, 0));
  EXPECT_EQ(page.ColorButton().GetColor(), RGB(255, 0, 0));
  EXPECT_EQ(preview.heard, heard + 1);
  Click(page, CBackgroundPage::kColorId);
  ASSERT_NE(OpenColorPopup(), nullptr);
  Key(VK_ESCAPE);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(OpenColorPopup(), nullptr);
  EXPECT_EQ(preview.heard, heard + 1);
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/background-page.png"));

  Click(page, CBackgroundPage::kTransparentId);
  EXPECT_EQ(Int(Flatten(), FlattenCommand::kTransparent), 1);
  EXPECT_EQ(preview.heard, heard + 2);
  EXPECT_FALSE(::IsWindowEnabled(page.ColorButton().m_hWnd));
  Click(page, CBackgroundPage::kTransparentId);
  EXPECT_TRUE(::IsWindowEnabled(page.ColorButton().m_hWnd));
  EXPECT_EQ(Int(Flatten(), FlattenCommand::kTransparent), 0);
}

// The main window's sheet with all six pages: the background page leaves in gallery
// mode (the first page comes up when it was shown) and comes back last.
TEST_F(MaskShadowBackgroundTest, MainWindowSheetHoldsTheSixPagesAndTheBackgroundPageComesAndGoes) {
  CMainOptionPages pages;
  host_ = std::make_unique<gk::test::SheetHostDialog>();
  ASSERT_TRUE(host_->Make());
  ASSERT_TRUE(pages.CreateFromDlgItem(host_.get(), gk::test::SheetHostDialog::kPlaceholderId));
  gk::user::PumpUntilIdle();
  COptionsSheet& sheet = pages.Sheet();
  ASSERT_EQ(sheet.GetPageCount(), 6);
  EXPECT_NE(dynamic_cast<CResizePage*>(sheet.GetPage(0)), nullptr);
  EXPECT_NE(dynamic_cast<CFramePage*>(sheet.GetPage(1)), nullptr);
  EXPECT_NE(dynamic_cast<CMaskPage*>(sheet.GetPage(2)), nullptr);
  EXPECT_NE(dynamic_cast<CShadowPage*>(sheet.GetPage(3)), nullptr);
  EXPECT_NE(dynamic_cast<CMarkerPage*>(sheet.GetPage(4)), nullptr);
  EXPECT_NE(dynamic_cast<CBackgroundPage*>(sheet.GetPage(5)), nullptr);
  EXPECT_TRUE(pages.HasBackgroundPage());
  sheet.SetActivePage(5);
  pages.RemoveBackgroundPage();
  EXPECT_FALSE(pages.HasBackgroundPage());
  EXPECT_EQ(sheet.GetPageCount(), 5);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  sheet.SetActivePage(2);
  pages.AddBackgroundPage();
  EXPECT_EQ(sheet.GetPageCount(), 6);
  EXPECT_NE(dynamic_cast<CBackgroundPage*>(sheet.GetPage(5)), nullptr);
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
  host_->DestroyWindow();
}

}  // namespace
