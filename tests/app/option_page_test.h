// What the tests of the frame, mask, shadow and background pages share: the page
// fixture with a counting listener standing for the main window's preview, the
// shipped textures and masks in the sandbox's program folder, and choosing in the
// colour popup and in thumbnail grids by injected clicks.
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "batch/imagefilelist.h"
#include "controls/ColorPopup.h"
#include "controls/ThumbnailView.h"
#include "controls/VisualStyles.h"
#include "tests/app/page_host.h"
#include "tests/support/list_loader_wait.h"

namespace gk::test {

class OptionPageTest : public PageTest {
 protected:
  void SetUp() override {
    stylesInUse_ = VisualStylesInUse();
    PageTest::SetUp();
    model->GetParameterStore().AddListener(&preview);
  }
  void TearDown() override {
    model->GetParameterStore().RemoveListener(&preview);
    PageTest::TearDown();
    // The numeric edits turn the visual styles on for the whole process; later tests
    // find them as they were.
    EnableVisualStyles(stylesInUse_);
  }

  CParameterList& List(const char* command) { return model->GetCommandParameters(command); }
  static int Int(CParameterList& list, int index) { return IntOf(list, index); }
  static void Set(CParameterList& list, int index, int value) { list.GetParameter(index)->SetInt(value); }
  static bool Enabled(CWnd& page, int id) { return ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, id)) != FALSE; }
  static bool Checked(CWnd& page, int id) {
    return ::SendMessage(::GetDlgItem(page.m_hWnd, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  // The shipped folder ("Textures", "Masks") copied into the program folder; answers
  // the copy's path.
  std::string ShipFolder(const char* name) {
    const std::string target = program + "/" + name;
    std::filesystem::copy(std::string(GK_TEST_DATA) + "/../../dist/" + name, target,
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(target + "/README.md");
    return target;
  }

  // The open colour popup (it holds the mouse); null when none is open.
  static CColorPopup* OpenColorPopup() {
    return dynamic_cast<CColorPopup*>(CWnd::FromHandlePermanent(::GetCapture()));
  }
  // Clicks cell `cell` of the open colour popup.
  static void ChooseColorCell(int cell) {
    CColorPopup* popup = OpenColorPopup();
    ASSERT_NE(popup, nullptr);
    RECT r = popup->GetCellRect(cell);
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(popup->m_hWnd, &at);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
    gk::user::PumpUntilIdle();
  }

  // Clicks item `index` of a thumbnail view (never a double click unless `twice`).
  static void ClickItem(CThumbnailView& view, int index, bool twice = false) {
    const CRect cell = view.GetItemRect(index);
    POINT at = cell.CenterPoint();
    ::ClientToScreen(view.m_hWnd, &at);
    gk::user::AdvanceTestClock(1000);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
    }
    gk::user::PumpUntilIdle();
  }

  // Pumps until the list's loader has been through every entry.
  static void WaitForLoader(CImageFileList& list) { WaitForListLoader(list, [] { gk::user::PumpUntilIdle(); }); }

  CountingListener preview;

 private:
  bool stylesInUse_ = false;
};

}  // namespace gk::test
