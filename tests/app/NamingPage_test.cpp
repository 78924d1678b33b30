// The naming page: every rule set by injected input, the example compared with the
// name the batch engine gives the same picture under the same rules, the rules kept
// in the registry.
#include "app/NamingPage.h"

#include <gtest/gtest.h>

#include <string>

#include "batch/commands/loadsavecommands.h"
#include "batch/settings.h"
#include "tests/app/page_host.h"
#include "tests/support/window_golden.h"

namespace {

struct Rules {
  bool affix;
  int mode;  // 0 prefix, 1 suffix
  const char* text;
  bool numbered;
  int start, width;
  bool ignore;
  const char* picture;  // the source file's name
  const char* expected;
};

class NamingPageTest : public gk::test::PageTest {
 protected:
  // Sets the rules through the page's controls, starting from what it shows.
  void Apply(CNamingPage& page, const Rules& r) {
    if (Checked(page, CNamingPage::kAffixUsageId) != r.affix) Click(page, CNamingPage::kAffixUsageId);
    if (r.affix) {
      ChooseItem(::GetDlgItem(page.m_hWnd, CNamingPage::kAffixModeId), r.mode);
      Type(::GetDlgItem(page.m_hWnd, CNamingPage::kAffixTextId), r.text);
    }
    if (Checked(page, CNamingPage::kNumberingId) != r.numbered) Click(page, CNamingPage::kNumberingId);
    if (r.numbered) {
      Type(page.StartEdit().Edit().m_hWnd, std::to_string(r.start));
      Type(page.WidthEdit().Edit().m_hWnd, std::to_string(r.width));
      if (Checked(page, CNamingPage::kIgnoreNameId) != r.ignore) Click(page, CNamingPage::kIgnoreNameId);
    }
  }
  static bool Checked(CWnd& page, int id) {
    return ::SendMessage(::GetDlgItem(page.m_hWnd, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static std::string Text(CWnd& page, int id) {
    char text[512] = "";
    ::GetDlgItemText(page.m_hWnd, id, text, sizeof text);
    return text;
  }
  // The name a batch run into "out/" gives the picture when it is the only one.
  std::string EngineName(const std::string& picture) {
    model->GetImageList().RemoveAll();
    model->GetImageList().AddFile(Put(picture).c_str(), picture.c_str());
    model->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
    const CApplicationModel::BuiltJob built = model->BuildBatchJob(nullptr, CString((pictures + "/out/").c_str()), false,
                                                                   true, false);
    EXPECT_EQ(model->GetBatchTargetNames().size(), 1u);
    return model->GetBatchTargetNames().empty() ? "" : model->GetBatchTargetNames()[0].GetString();
  }
  int Setting(int index) { return gk::test::IntOf(model->GetApplicationSettings(), index); }
};

TEST_F(NamingPageTest, TheExampleIsTheNameTheBatchGivesAndTheRulesStayInTheRegistry) {
  const Rules table[] = {
      {true, 0, "trip_", true, 7, 3, false, "image", "trip_image007.jpg"},
      {true, 0, "trip_", true, 7, 3, true, "image", "trip_007.jpg"},
      {true, 1, "_trip", true, 7, 3, true, "image", "007_trip.jpg"},
      {false, 0, "", true, 0, 0, true, "image", "0.jpg"},
      {true, 0, "отпуск 2024. ", false, 0, 0, false, "летний пляж.bmp", "отпуск 2024. летний пляж.jpg"},
      // The first picture of a run gets no number without a width.
      {true, 1, " (копия)", true, 12, 0, false, "IMG_0042.final.bmp", "IMG_0042.final (копия).jpg"},
      {false, 0, "", true, 2048, 5, false, "a b.c d.png", "a b.c d02048.jpg"},
  };
  for (const Rules& r : table) {
    CNamingPage page;
    page.m_strExampleSource = r.picture;
    COptionsSheet sheet;
    sheet.AddPage(&page);
    ShowSheet(sheet, 345, 190);
    Apply(page, r);
    const std::string example = Text(page, CNamingPage::kExampleId);
    EXPECT_EQ(example, r.expected) << r.picture;
    EXPECT_EQ(example, EngineName(r.picture)) << r.picture;
    // Controls that do not apply are grey.
    EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(page.m_hWnd, CNamingPage::kAffixTextId)) != FALSE, r.affix);
    EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(page.m_hWnd, CNamingPage::kIgnoreNameId)) != FALSE, r.numbered);
    EXPECT_EQ(::IsWindowEnabled(page.WidthEdit().m_hWnd) != FALSE, r.numbered);
  }

  // Numbers past the ranges are not written (the last one inside stays); typing the
  // text the page holds writes nothing.
  {
    CNamingPage page;
    COptionsSheet sheet;
    sheet.AddPage(&page);
    ShowSheet(sheet, 345, 190);
    Type(page.StartEdit().Edit().m_hWnd, "3000");
    EXPECT_EQ(Setting(app_settings::kNameAutoincrementStart), 300);
    Type(page.WidthEdit().Edit().m_hWnd, "9");
    EXPECT_EQ(Setting(app_settings::kNamePaddingZeroes), 5);
    Type(page.StartEdit().Edit().m_hWnd, "41");
    gk::test::CountingListener listener;
    model->GetParameterStore().AddListener(&listener);
    Click(page, CNamingPage::kAffixUsageId);
    ChooseItem(::GetDlgItem(page.m_hWnd, CNamingPage::kAffixModeId), 0);
    Type(::GetDlgItem(page.m_hWnd, CNamingPage::kAffixTextId), "Фото ");
    model->GetParameterStore().RemoveListener(&listener);
    EXPECT_EQ(listener.heard, 0);  // the page tells nobody
    EXPECT_EQ(Text(page, CNamingPage::kExampleId), "Фото image00041.jpg");
  }

  // Saved at exit, loaded by the next run's model and shown by a new page.
  DestroyModel();
  model = std::make_unique<CApplicationModel>();
  COptionsPage::SetModel(model.get());
  CNamingPage page;
  COptionsSheet sheet;
  sheet.AddPage(&page);
  ShowSheet(sheet, 345, 190);
  EXPECT_TRUE(Checked(page, CNamingPage::kAffixUsageId));
  EXPECT_EQ(Text(page, CNamingPage::kAffixTextId), "Фото ");
  EXPECT_EQ(::SendMessage(::GetDlgItem(page.m_hWnd, CNamingPage::kAffixModeId), CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(Checked(page, CNamingPage::kNumberingId));
  EXPECT_EQ(page.StartEdit().GetPos(), 41);
  EXPECT_EQ(page.WidthEdit().GetPos(), 5);
  EXPECT_EQ(Text(page, CNamingPage::kExampleId), "Фото image00041.jpg");
  gk::user::InjectMouseMove(POINT{1900, 1070});
  gk::user::PumpUntilIdle();
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/naming-page.png"));
}

}  // namespace
