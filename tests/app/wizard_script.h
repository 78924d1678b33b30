// Driving the program's wizards from a test: a sandboxed model (program folder with
// the shipped templates, registry, message boxes) with the image library's tables, an
// owner whose idle turns run the script, and helpers that press the sheet's buttons,
// click a control of the shown page and compare the sheet with its goldens.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "imaging/core/LibraryTables.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/propsheetdefs.h"
#include "platform/user/timer.h"
#include "tests/batch/model_sandbox.h"
#include "tests/support/dialog_script.h"

namespace gk::test {

inline HWND PageOf(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
inline void Press(HWND sheet, int button) {
  gk::user::AdvanceTestClock(1000);  // never a double click with the press before
  DialogScript::Click(DialogScript::CentreOfItem(sheet, button));
}
inline void ClickItem(HWND sheet, int id) { DialogScript::Click(DialogScript::CentreOfItem(PageOf(sheet), id)); }
inline std::string ItemText(HWND sheet, int id) { return DialogScript::ItemText(PageOf(sheet), id); }

// The sheet drawn anew and compared with "golden/app/<name>.png" in the flat look,
// and with both looks' "<name>-flat.png" and "<name>-classic.png" when `bothLooks`.
inline void ExpectSheetPictures(HWND sheet, const std::string& name, bool bothLooks) {
  const gk::gdi::Look before = gk::gdi::ActiveLook();
  const std::pair<gk::gdi::Look, std::string> looks[] = {{gk::gdi::Look::kFlat, bothLooks ? "-flat" : ""},
                                                         {gk::gdi::Look::kClassic, "-classic"}};
  for (const auto& [look, suffix] : looks) {
    if (look == gk::gdi::Look::kClassic && !bothLooks) break;
    gk::gdi::SetActiveLook(look);
    RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(gk::user::GetWindowSurface(sheet), "golden/app/" + name + suffix + ".png"));
  }
  gk::gdi::SetActiveLook(before);
}

class WizardSandbox : public ModelSandbox {
 protected:
  void SetUp() override {
    ModelSandbox::SetUp();
    ASSERT_EQ(InitImageLibrary(), 0);
    InitCommonControls();
    std::filesystem::copy(std::string(GK_TEST_DATA) + "/../../dist/Templates", program + "/Templates",
                          std::filesystem::copy_options::recursive);
    model->LoadTemplates();
    ASSERT_EQ(model->GetTemplates().size(), 2u);
    model->SetSelectedTemplateIndex(0);
  }
  CWnd* Owner() { return CWnd::FromHandle(script_.owner); }

  DialogScript script_;
};

}  // namespace gk::test
