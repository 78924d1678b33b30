// The resize and marker pages in the option sheet: every control writes its parameter
// and rebuilds the preview (a counting listener stands for it), the numeric edits
// refuse what lies outside their ranges, the resize modes enable their edits, an
// outside change shows in an open page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/MarkerPage.h"
#include "app/ResizePage.h"
#include "batch/commands/markercommand.h"
#include "batch/commands/resizerotatecommands.h"
#include "tests/app/page_host.h"
#include "tests/support/window_golden.h"

namespace {

using gk::test::CountingListener;

class OptionPagesTest : public gk::test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    model->GetParameterStore().AddListener(&preview);
  }
  void TearDown() override {
    model->GetParameterStore().RemoveListener(&preview);
    PageTest::TearDown();
  }
  CParameterList& Resize() { return model->GetCommandParameters("ResizeCommand"); }
  CParameterList& Marker() { return model->GetCommandParameters("MarkerCommand"); }
  static int Int(CParameterList& list, int index) { return gk::test::IntOf(list, index); }
  static void Set(CParameterList& list, int index, int value) { list.GetParameter(index)->SetInt(value); }
  static bool Enabled(CWnd& page, int id) { return ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, id)) != FALSE; }
  static bool Checked(CWnd& page, int id) {
    return ::SendMessage(::GetDlgItem(page.m_hWnd, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  CountingListener preview;
};

// A marker page whose "..." answers with a set path instead of the file dialog.
class ChosenMarkerPage : public CMarkerPage {
 public:
  CString chosen;
  int asked = 0;

 protected:
  bool ChooseMarkerFile(CString& path) override {
    ++asked;
    path = chosen;
    return !chosen.IsEmpty();
  }
};

TEST_F(OptionPagesTest, ResizeModesEnableTheirEditsAndEveryControlWritesItsParameter) {
  Set(Resize(), ResizeCommand::kEnableResize, 1);
  Set(Resize(), ResizeCommand::kResizeMode, 0);
  CResizePage page;
  COptionsSheet sheet;
  sheet.AddPage(&page);
  ShowSheet(sheet);
  HWND combo = ::GetDlgItem(page.m_hWnd, CResizePage::kModeId);

  struct Row {
    int mode;
    bool width, height, percents;
  };
  const Row rows[] = {{4, false, false, true}, {1, false, true, false}, {2, true, false, false},
                      {3, true, true, false},  {5, true, true, false},  {6, true, true, false},
                      {7, true, true, false},  {0, true, true, false}};
  for (const Row& row : rows) {
    const int heard = preview.heard;
    ChooseItem(combo, row.mode);
    EXPECT_EQ(Int(Resize(), ResizeCommand::kResizeMode), row.mode);
    EXPECT_GT(preview.heard, heard) << row.mode;
    EXPECT_EQ(::IsWindowEnabled(page.WidthEdit().m_hWnd) != FALSE, row.width) << row.mode;
    EXPECT_EQ(::IsWindowEnabled(page.HeightEdit().m_hWnd) != FALSE, row.height) << row.mode;
    EXPECT_EQ(::IsWindowEnabled(page.PercentsEdit().m_hWnd) != FALSE, row.percents) << row.mode;
  }

  // The three numbers, typed; one above its range is shown tinted and not written
  // (the last number inside the range stays).
  auto typeInto = [&](CNumericEditCtrl& edit, int index, const char* text, int stored) {
    const int heard = preview.heard;
    Type(edit.Edit().m_hWnd, text);
    EXPECT_EQ(Int(Resize(), index), stored) << text;
    EXPECT_GT(preview.heard, heard) << text;
  };
  ChooseItem(combo, 4);
  typeInto(page.PercentsEdit(), ResizeCommand::kPercents, "250", 250);
  ChooseItem(combo, 0);
  typeInto(page.WidthEdit(), ResizeCommand::kThumbnailWidth, "640", 640);
  typeInto(page.HeightEdit(), ResizeCommand::kThumbnailHeight, "480", 480);
  typeInto(page.WidthEdit(), ResizeCommand::kThumbnailWidth, "5000", 500);
  EXPECT_TRUE(page.WidthEdit().Edit().IsOutOfRange());

  // Sharpen, then resizing off: everything but the box goes grey, values stay.
  const int sharpen = Int(Resize(), ResizeCommand::kSharpen);
  int heard = preview.heard;
  Click(page, CResizePage::kSharpenId);
  EXPECT_EQ(Int(Resize(), ResizeCommand::kSharpen), !sharpen);
  EXPECT_EQ(preview.heard, heard + 1);
  heard = preview.heard;
  Click(page, CResizePage::kEnableId);
  EXPECT_EQ(Int(Resize(), ResizeCommand::kEnableResize), 0);
  EXPECT_EQ(preview.heard, heard + 1);
  for (HWND control : {page.WidthEdit().m_hWnd, page.HeightEdit().m_hWnd, page.PercentsEdit().m_hWnd, combo,
                       ::GetDlgItem(page.m_hWnd, CResizePage::kSharpenId)})
    EXPECT_FALSE(::IsWindowEnabled(control));
  EXPECT_TRUE(Enabled(page, CResizePage::kEnableId));
  EXPECT_EQ(Int(Resize(), ResizeCommand::kThumbnailHeight), 480);

  // A preset changing the mode and sharpening shows in the open page.
  Set(Resize(), ResizeCommand::kEnableResize, 1);
  Set(Resize(), ResizeCommand::kResizeMode, 4);
  Set(Resize(), ResizeCommand::kSharpen, sharpen);
  model->GetParameterStore().NotifyListeners(nullptr);
  EXPECT_EQ(::SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
  EXPECT_EQ(Checked(page, CResizePage::kSharpenId), sharpen != 0);
  EXPECT_TRUE(Checked(page, CResizePage::kEnableId));
  EXPECT_TRUE(::IsWindowEnabled(page.PercentsEdit().m_hWnd));
  EXPECT_FALSE(::IsWindowEnabled(page.WidthEdit().m_hWnd));
  EXPECT_EQ(page.PercentsEdit().GetPos(), 250);
  Set(Resize(), ResizeCommand::kResizeMode, 0);
  model->GetParameterStore().NotifyListeners(nullptr);
  gk::user::InjectMouseMove(POINT{1900, 1070});
  gk::user::PumpUntilIdle();
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/resize-page.png"));
}

TEST_F(OptionPagesTest, MarkerPageControlsWriteTheirParametersAndTheFileRebuildsOnlyWhenItExists) {
  Set(Marker(), MarkerCommand::kEnableMarker, 1);
  Set(Marker(), MarkerCommand::kMarkerPlacement, 8);
  ChosenMarkerPage page;
  COptionsSheet sheet;
  sheet.AddPage(&page);
  ShowSheet(sheet);
  EXPECT_EQ(page.PlacementButton(8).IsToggled(), true);

  // Each placement button; the one already checked stays checked.
  for (int n : {0, 4, 3, 3}) {
    const int heard = preview.heard;
    Click(page.PlacementButton(n).m_hWnd);
    EXPECT_EQ(Int(Marker(), MarkerCommand::kMarkerPlacement), n);
    EXPECT_EQ(preview.heard, heard + 1);
    for (int k = 0; k < CMarkerPage::kPlacementCount; ++k)
      EXPECT_EQ(page.PlacementButton(k).IsToggled(), k == n) << n << " " << k;
  }

  // The four numbers; an offset beyond 200 is not written though the command takes it.
  struct Typed {
    CNumericEditCtrl& edit;
    int index;
    const char* text;
    int stored;
  } typed[] = {{page.OffsetXEdit(), MarkerCommand::kMarkerHorizontalOffset, "-35", -35},
               {page.OffsetYEdit(), MarkerCommand::kMarkerVerticalOffset, "120", 120},
               {page.OpacityEdit(), MarkerCommand::kMarkerOpacity, "60", 60},
               {page.SizeEdit(), MarkerCommand::kMarkerSize, "250", 250},
               {page.OffsetYEdit(), MarkerCommand::kMarkerVerticalOffset, "250", 25}};
  for (Typed& t : typed) {
    const int heard = preview.heard;
    Type(t.edit.Edit().m_hWnd, t.text);
    EXPECT_EQ(Int(Marker(), t.index), t.stored) << t.text;
    EXPECT_GT(preview.heard, heard) << t.text;
  }

  // A path that does not exist is stored without a rebuild; one inside the program
  // folder is stored with the placeholder and shown expanded.
  HWND file = ::GetDlgItem(page.m_hWnd, CMarkerPage::kFileId);
  const std::string logo = program + "/Logos/logo.png";
  std::filesystem::create_directories(program + "/Logos");
  int heard = preview.heard;
  Type(file, pictures + "/none.png");
  EXPECT_EQ(gk::test::TextOf(Marker(), MarkerCommand::kMarkerFilePath), pictures + "/none.png");
  EXPECT_EQ(preview.heard, heard);
  Put(logo);
  Type(file, logo);
  EXPECT_EQ(gk::test::TextOf(Marker(), MarkerCommand::kMarkerFilePath), "{APP_PATH}/Logos/logo.png");
  EXPECT_EQ(preview.heard, heard + 1);
  char shown[512] = "";
  ::GetWindowText(file, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), logo);

  // "...": the chosen file is stored and rebuilds the preview; a cancel changes nothing.
  page.chosen = CString(Put("other.png").c_str());
  heard = preview.heard;
  Click(page, CMarkerPage::kBrowseId);
  EXPECT_EQ(page.asked, 1);
  EXPECT_EQ(gk::test::TextOf(Marker(), MarkerCommand::kMarkerFilePath), pictures + "/other.png");
  ::GetWindowText(file, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), pictures + "/other.png");
  EXPECT_GT(preview.heard, heard);
  page.chosen = "";
  heard = preview.heard;
  Click(page, CMarkerPage::kBrowseId);
  EXPECT_EQ(preview.heard, heard);
  EXPECT_EQ(gk::test::TextOf(Marker(), MarkerCommand::kMarkerFilePath), pictures + "/other.png");

  // The picture with a path that does not depend on the test's folders.
  Marker().GetParameter(MarkerCommand::kMarkerFilePath)->SetString("{APP_PATH}/Logos/logo.png");
  gk::SetProgramFolder("/opt/glimmerkit");
  model->GetParameterStore().NotifyListeners(nullptr);
  gk::SetProgramFolder(program);
  gk::user::InjectMouseMove(POINT{1900, 1070});
  gk::user::PumpUntilIdle();
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, host_->m_hWnd, "golden/app/marker-page.png"));

  // Off: every other control goes grey and the preview follows.
  heard = preview.heard;
  Click(page, CMarkerPage::kEnableId);
  EXPECT_EQ(Int(Marker(), MarkerCommand::kEnableMarker), 0);
  EXPECT_EQ(preview.heard, heard + 1);
  for (int id : {CMarkerPage::kHorizontalOffsetId, CMarkerPage::kVerticalOffsetId, CMarkerPage::kOpacityId,
                 CMarkerPage::kSizeId, CMarkerPage::kFileId, CMarkerPage::kBrowseId})
    EXPECT_FALSE(Enabled(page, id)) << id;
  for (int k = 0; k < CMarkerPage::kPlacementCount; ++k) EXPECT_FALSE(::IsWindowEnabled(page.PlacementButton(k).m_hWnd));
}

}  // namespace
