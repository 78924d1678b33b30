// The frame page in the option sheet: the frame modes enable their controls, every
// control writes its parameter and rebuilds the preview once, the light angle is the
// shadow's angle too; the texture picker chooses a shipped texture by click and closes
// on a double click or "Готово"; its dialog edits the texture's placement inside the
// parameters' ranges and resets it.
#include <gtest/gtest.h>

#include "app/FramePage.h"
#include "app/TextureDialog.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/shadowflattencommands.h"
#include "platform/files/fileutils.h"
#include "tests/app/option_page_test.h"
#include "tests/support/window_golden.h"

namespace {

constexpr int kArtisticOnly[] = {CFramePage::kTextureGroupId, CFramePage::kStrengthLabelId,
                                 CFramePage::kTextureButtonId, CFramePage::kColorId};
constexpr int kTextured[] = {CFramePage::kStrengthId, CFramePage::kKeepColourId};
constexpr int kGeometry[] = {CFramePage::kWidthId, CFramePage::kRoundnessId, CFramePage::kThicknessId,
                             CFramePage::kLightAngleId, CFramePage::kLightAltitudeId};

class FramePageTest : public gk::test::OptionPageTest {
 protected:
  CParameterList& Frame() { return List("FrameCommand"); }
  std::string TextureName() { return gk::test::TextOf(Frame(), FrameCommand::kTextureName); }

  // Opens the picker from "Параметры..." and waits for its thumbnails.
  CThumbnailPickerWnd* OpenPicker(CFramePage& page) {
    Click(page, CFramePage::kTextureButtonId);
    CThumbnailPickerWnd* picker = page.Picker();
    EXPECT_NE(picker, nullptr);
    if (picker == nullptr) return nullptr;
    EXPECT_TRUE(::IsWindowVisible(picker->m_hWnd));
    WaitForLoader(model->GetTextureList());
    return picker;
  }
};

TEST_F(FramePageTest, ModesEnableTheirControlsAndEveryControlWritesItsParameter) {
  Set(Frame(), FrameCommand::kMode, 0);
  Frame().GetParameter(FrameCommand::kTextureName)->SetString("");
  CFramePage page;
  COptionsSheet sheet;
  sheet.AddPage(&page);
  ShowSheet(sheet);

  struct Row {
    int button, mode;
    bool artistic, geometry;
  };
  for (const Row& row : {Row{CFramePage::kArtisticId, 1, true, true}, Row{CFramePage::kBevelId, 2, false, true},
                         Row{CFramePage::kNoneId, 0, false, false}, Row{CFramePage::kArtisticId, 1, true, true}}) {
    SCOPED_TRACE(row.mode);
    const int heard = preview.heard;
    Click(page, row.button);
    EXPECT_EQ(Int(Frame(), FrameCommand::kMode), row.mode);
    EXPECT_EQ(preview.heard, heard + 1);
    for (int id : kArtisticOnly) EXPECT_EQ(Enabled(page, id), row.artistic) << id;
    for (int id : kGeometry) EXPECT_EQ(Enabled(page, id), row.geometry) << id;
    for (int id : kTextured) EXPECT_EQ(Enabled(page, id), row.artistic) << id;
  }
  // Without a texture a refresh turns its relief and colour choice off.
  model->GetParameterStore().NotifyListeners(nullptr);
  for (int id : kTextured) EXPECT_FALSE(Enabled(page, id)) << id;
  EXPECT_TRUE(Enabled(page, CFramePage::kTextureButtonId));

  // Each edit writes its parameter, and the light angle the shadow's angle too.
  struct Typed {
    int edit, index;
    const char* text;
    int value;
  };
  for (const Typed& t : {Typed{0, FrameCommand::kWidth, "35", 35}, Typed{1, FrameCommand::kRoundness, "40", 40},
                         Typed{2, FrameCommand::kFrameThickness, "12", 12},
                         Typed{3, FrameCommand::kLightAngle, "210", 210},
                         Typed{4, FrameCommand::kLightAltitude, "60", 60}}) {
    const int heard = preview.heard;
    Type(page.Edit(t.edit).Edit().m_hWnd, t.text);
    EXPECT_EQ(Int(Frame(), t.index), t.value) << t.text;
    EXPECT_GT(preview.heard, heard) << t.text;
  }
  EXPECT_EQ(Int(List("ShadowCommand"), ShadowCommand::kScreenAngle), 210);
  // Out of range: tinted, the parameter keeps the last number inside the range.
  Type(page.Edit(4).Edit().m_hWnd, "90");
  EXPECT_EQ(Int(Frame(), FrameCommand::kLightAltitude), 9);
  EXPECT_TRUE(page.Edit(4).Edit().IsOutOfRange());

  // The colour through the colour popup: one rebuild; a cancelled popup changes nothing.
  int heard = preview.heard;
  Click(page, CFramePage::kColorId);
  ASSERT_NE(OpenColorPopup(), nullptr);
  ChooseColorCell(26);
  COLORREF colour = 0;
  Frame().GetParameter(FrameCommand::kFrameColor)->GetColor(colour);
  EXPECT_EQ(colour, RGB(255, 255, 0));
  EXPECT_EQ(page.ColorButton().GetColor(), RGB(255, 255, 0));
  EXPECT_EQ(preview.heard, heard + 1);
  Click(page, CFramePage::kColorId);
  ASSERT_NE(OpenColorPopup(), nullptr);
  Key(VK_ESCAPE);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(OpenColorPopup(), nullptr);
  EXPECT_EQ(preview.heard, heard + 1);

  // A change from outside (a preset) shows in the open page.
  Set(Frame(), FrameCommand::kMode, 2);
  Set(Frame(), FrameCommand::kWidth, 77);
  model->GetParameterStore().NotifyListeners(nullptr);
  EXPECT_TRUE(Checked(page, CFramePage::kBevelId));
  EXPECT_FALSE(Checked(page, CFramePage::kArtisticId));
  EXPECT_EQ(page.Edit(0).GetPos(), 77);
  EXPECT_FALSE(Enabled(page, CFramePage::kColorId));
}

TEST_F(FramePageTest, TexturePickerChoosesAShippedTextureAndItsDialogEditsThePlacement) {
  ShipFolder("Textures");
  Set(Frame(), FrameCommand::kMode, 1);
  Frame().GetParameter(FrameCommand::kTextureName)->SetString("");
  CFramePage page;
  COptionsSheet sheet;
  sheet.AddPage(&page);
  ShowSheet(sheet);

  CThumbnailPickerWnd* picker = OpenPicker(page);
  ASSERT_NE(picker, nullptr);
  CThumbnailView& view = *picker->GetView();
  CTextureImageList& textures = model->GetTextureList();
  ASSERT_EQ(textures.GetCount(), 7);  // "no texture" and the six shipped ones
  EXPECT_FALSE(view.HasSelection());
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, picker->m_hWnd, "golden/app/texture-picker.png"));

  // A click chooses while the picker stays open; the preview follows.
  int heard = preview.heard;
  ClickItem(view, 4);
  const std::string chosen = CompactAppPath(model->GetProgramFolder(), textures.GetPath(4)).GetString();
  EXPECT_EQ(chosen.rfind("{APP_PATH}/Textures/", 0), 0u) << chosen;
  EXPECT_EQ(TextureName(), chosen);
  EXPECT_EQ(preview.heard, heard + 1);
  ASSERT_TRUE(::IsWindow(picker->m_hWnd));

  // The dialog's edits, each inside its parameter's range.
  auto* dialog = static_cast<CTextureDialog*>(picker->m_pDialog);
  ASSERT_NE(dialog, nullptr);
  struct Typed {
    int edit, index;
    const char* text;
    int value;
  };
  for (const Typed& t : {Typed{0, FrameCommand::kTextureAngle, "45", 45},
                         Typed{1, FrameCommand::kTextureScale, "250", 250},
                         Typed{2, FrameCommand::kTextureOffsetX, "-120", -120},
                         Typed{3, FrameCommand::kTextureOffsetY, "80", 80},
                         Typed{4, FrameCommand::kTextureOpacity, "30", 30},
                         Typed{1, FrameCommand::kTextureScale, "900", 90},
                         Typed{2, FrameCommand::kTextureOffsetX, "-300", -30}}) {
    heard = preview.heard;
    Type(dialog->Edit(t.edit).Edit().m_hWnd, t.text);
    EXPECT_EQ(Int(Frame(), t.index), t.value) << t.text;
    EXPECT_GT(preview.heard, heard) << t.text;
  }
  EXPECT_TRUE(dialog->Edit(2).Edit().IsOutOfRange());
  heard = preview.heard;
  Click(*dialog, CTextureDialog::kResetId);
  EXPECT_EQ(preview.heard, heard + 1);
  EXPECT_EQ(Int(Frame(), FrameCommand::kTextureAngle), 0);
  EXPECT_EQ(Int(Frame(), FrameCommand::kTextureScale), 100);
  EXPECT_EQ(Int(Frame(), FrameCommand::kTextureOffsetX), 0);
  EXPECT_EQ(Int(Frame(), FrameCommand::kTextureOffsetY), 0);
  EXPECT_EQ(Int(Frame(), FrameCommand::kTextureOpacity), 100);
  EXPECT_EQ(dialog->Edit(1).GetPos(), 100);

  // A double click closes the picker; the textured controls come on.
  ClickItem(view, 2, true);
  EXPECT_EQ(TextureName(), CompactAppPath(model->GetProgramFolder(), textures.GetPath(2)).GetString());
  EXPECT_EQ(picker->m_hWnd, nullptr);
  for (int id : kTextured) EXPECT_TRUE(Enabled(page, id)) << id;
  heard = preview.heard;
  const bool keep = gk::test::IntOf(Frame(), FrameCommand::kKeepTextureColour) != 0;
  Click(page, CFramePage::kKeepColourId);
  EXPECT_EQ(Int(Frame(), FrameCommand::kKeepTextureColour) != 0, !keep);
  EXPECT_EQ(preview.heard, heard + 1);
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/frame-page.png"));

  // Opened again it shows the chosen texture; "no texture" and "Готово" turn them off.
  picker = OpenPicker(page);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->GetView()->IsSelected(2));
  ClickItem(*picker->GetView(), 0);
  EXPECT_EQ(TextureName(), "");
  Click(*picker->m_pDialog, CTextureDialog::kDoneId);
  EXPECT_EQ(picker->m_hWnd, nullptr);
  for (int id : kTextured) EXPECT_FALSE(Enabled(page, id)) << id;

  // A texture no longer in the folder leaves the picker without a selection.
  Frame().GetParameter(FrameCommand::kTextureName)->SetString("{APP_PATH}/Textures/gone.jpg");
  picker = OpenPicker(page);
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->GetView()->HasSelection());
}

}  // namespace
