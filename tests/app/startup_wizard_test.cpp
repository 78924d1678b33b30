// The gallery page base's bindings and the start-up wizard, driven by injected input
// from their owner's idle turns, over a sandboxed program folder and registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/GeneratePage.h"
#include "app/StartupWizard.h"
#include "batch/settings.h"
#include "controls/HoverButton.h"
#include "controls/NumericEditCtrl.h"
#include "platform/controls/button.h"
#include "platform/controls/propsheetdefs.h"
#include "templates/GalleryTemplate.h"
#include "tests/app/wizard_script.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

using gk::test::ClickItem;
using gk::test::PageOf;
using gk::test::Press;

// Settings are read and written on the live model, so a value put in with SetSetting is the one
// the wizard finds when it next opens, and Setting afterwards tells what the wizard stored.
class WizardTest : public gk::test::WizardSandbox {
 protected:
  int Setting(int index) { return gk::test::IntOf(model->GetApplicationSettings(), index); }
  void SetSetting(int index, int value) { model->GetApplicationSettings().GetParameter(index)->SetInt(value); }
  CGalleryTemplate& Selected() { return *model->GetSelectedTemplate(); }
  template <class T>
  T& Parameter(const char* name) {
    // The caller must name a parameter that the selected template has, of the type T it asks for.
    // FindParameter gives null for an unknown name and dynamic_cast gives null for another type,
    // and the result is dereferenced without a check.
    return *dynamic_cast<T*>(Selected().FindParameter(name));
  }
};

// --- the page base ------------------------------------------------------------------------

// A page binding one parameter of each kind, and one the templates lack, over the
// edits and a colour button of dialog 210.
class BindingPage : public CGeneratePage {
 public:
  // kMissing is a control of the dialog like the others; only its parameter is absent from the
  // template. That separates "no parameter" from "no control".
  static constexpr int kNumber = 1205, kText = 1207, kColour = 1203, kMissing = 1209;
  BindingPage() : CGeneratePage(210, 1231, 1233, 1235) {}
  // Runs when the page is created and again at each activation, so it has to cope with controls
  // that are already bound. The edit's window is noted each time to let the test see when the page
  // was made anew.
  void LoadControls() override {
    ++loads;
    LoadNumericEditFromParameter(number, kNumber, "NumColumns");
    LoadEditFromParameter(kText, "Title");
    LoadColorButtonFromParameter(colour, kColour, "TextColor");
    LoadNumericEditFromParameter(missing, kMissing, "NoSuchNumber");
    numberWindows.push_back(number.GetSafeHwnd());
  }
  // Mirrors LoadControls binding for binding. The store for the absent parameter is kept on
  // purpose: it must neither fail nor add a parameter to the template.
  void StoreControls() override {
    StoreNumericEditToParameter(number, "NumColumns");
    StoreEditToParameter(kText, "Title");
    StoreColorButtonToParameter(colour, "TextColor");
    StoreNumericEditToParameter(missing, "NoSuchNumber");
  }
  CNumericEditCtrl number, missing;
  CColorButton colour;
  int loads = 0;
  // One entry per load: index 0 from the creation, 1 from the first activation, 2 from the return
  // by Back.
  std::vector<HWND> numberWindows;
};

// Binds nothing. It gives the first page somewhere to go, so that Next makes that page store its
// values and Back makes it load them again.
class OtherPage : public CGeneratePage {
 public:
  OtherPage() : CGeneratePage(203, 1231, 1233, 1235) {}
};

TEST_F(WizardTest, PageBindsEachParameterKindBothWaysOverRepeatedActivations) {
  model->SetSelectedTemplateIndex(0);
  BindingPage page;
  OtherPage other;
  page.SetModel(model.get());
  other.SetModel(model.get());
  CPropertySheetEx sheet(1231u, Owner());
  sheet.AddPage(&page);
  sheet.AddPage(&other);
  sheet.m_psh.dwFlags |= PSH_WIZARD97;
  // Taken before the sheet opens, because the script compares against columns + 1 after the
  // parameter itself has changed.
  const int columns = Parameter<CTemplateIntegerParameter>("NumColumns").Value;
  // The steps are handed over before DoModal, which blocks until the sheet closes. Each one runs
  // in a later idle turn, so what a press causes is checked in the step after it, not in the same
  // one.
  script_.Run({[&](HWND s) {
                 HWND p = PageOf(s);
                 EXPECT_EQ(page.loads, 2);  // at its creation and at its activation
                 EXPECT_EQ(page.number.GetPos(), columns);
                 EXPECT_EQ(DialogScript::ItemText(p, BindingPage::kText), Parameter<CTemplateStringParameter>("Title").Value.str());
                 EXPECT_EQ(page.colour.GetColor(), RGB(0x33, 0x33, 0x33));
                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p, BindingPage::kMissing)));
                 page.number.SetPos(columns + 1, false);
                 // Letters outside ASCII and an ampersand, which labels treat as a mnemonic mark,
                 // have to reach the parameter unchanged.
                 DialogScript::TypeInto(p, BindingPage::kText, "Море & горы");
                 page.colour.SetColor(RGB(0x12, 0xAB, 0xEF));
                 Press(s, ID_WIZNEXT);
               },
               [&](HWND s) {
                 EXPECT_EQ(Parameter<CTemplateIntegerParameter>("NumColumns").Value, columns + 1);
                 EXPECT_EQ(Parameter<CTemplateStringParameter>("Title").Value, "Море & горы");
                 // The colour is kept as text with red first: RGB(0x12, 0xAB, 0xEF) is the number
                 // 0xEFAB12, yet "#12ABEF" is stored. Printing the COLORREF directly would swap
                 // red and blue.
                 EXPECT_EQ(Parameter<CTemplateStringParameter>("TextColor").Value, "#12ABEF");
                 // Changed behind the page while it is not shown: shown again on return.
                 Parameter<CTemplateIntegerParameter>("NumColumns").Value = 2;
                 Parameter<CTemplateStringParameter>("Title").Value = "Снова";
                 Press(s, ID_WIZBACK);
               },
               [&](HWND s) {
                 HWND p = PageOf(s);
                 EXPECT_EQ(page.loads, 3);
                 // A failed ASSERT leaves only this step's lambda; here it keeps the indexing
                 // below within the vector.
                 ASSERT_EQ(page.numberWindows.size(), 3u);
                 EXPECT_NE(page.numberWindows[2], page.numberWindows[1]);  // made again
                 // The numeric edit object outlives the page's window, so on return it must be
                 // attached to the new control rather than keep the old handle.
                 EXPECT_EQ(GetDlgItem(p, BindingPage::kNumber), page.number.GetSafeHwnd());
                 EXPECT_EQ(page.number.GetPos(), 2);
                 EXPECT_EQ(DialogScript::ItemText(p, BindingPage::kText), "Снова");
                 // Typed into the new numeric edit, then cancelled: still stored.
                 DialogScript::TypeInto(p, BindingPage::kNumber, "7");
                 // The focus leaves the edit here, before the next step reads its position as 7.
                 DialogScript::Key(VK_TAB);
               },
               [&](HWND s) {
                 EXPECT_EQ(page.number.GetPos(), 7);
                 Press(s, IDCANCEL);
               }});
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(Parameter<CTemplateIntegerParameter>("NumColumns").Value, 7);
  EXPECT_EQ(Parameter<CTemplateStringParameter>("Title").Value, "Снова");
  // Loading and storing a parameter the template lacks has not created it.
  EXPECT_EQ(Selected().FindParameter("NoSuchNumber"), nullptr);

  // Without a selected template every bound control is disabled and nothing is stored.
  model->SetSelectedTemplateIndex(-1);
  // With index -1 there is no selected template, so Selected() and Parameter() can no longer be
  // used. The page answers such questions with false and null instead of failing.
  EXPECT_FALSE(page.HasTemplateParameter("Title", TPT_STRING));
  EXPECT_EQ(page.GetIntegerParameter("NumColumns"), nullptr);
}

// --- the start-up wizard ------------------------------------------------------------------

TEST_F(WizardTest, StartupWizardRecordsTheAnswers) {
  struct Case {
    const char* name;
    int storedMode, storedImages;
    bool haveList;
    int modeClick;         // 0: none
    int expectChecked[2];  // on page 1 (0 none), then on page 2 before any click
    int imagesClick;       // 0: none
    int endButton;         // ID_WIZFINISH or IDCANCEL
    int mode, images;      // stored afterwards
  };
  const std::string list = program + "/" + CApplicationModel::kLastListFileName;
  // Modes 1 and 2 belong to buttons 1264 and 1265, and 0 checks neither. Image choices 0 to 3
  // belong to 1152, 1154, 1156 and 1158. Without a list a stored 0 shows 1154 instead, while a
  // stored 7, which has no button, shows 1152.
  const Case cases[] = {
      {"no list: the folder stands in for it", 0, 0, false, 1265, {0, 1154}, 1156, ID_WIZFINISH, 2, 2},
      {"the last list", 2, 0, true, 1264, {1265, 1152}, 0, ID_WIZFINISH, 1, 0},
      {"a folder", 1, 2, true, 0, {1264, 1156}, 1154, ID_WIZFINISH, 1, 1},
      {"nothing", 1, 7, false, 0, {1264, 1152}, 1158, ID_WIZFINISH, 1, 3},
      {"cancelled on page 2", 1, 1, false, 1265, {1264, 1154}, 1156, IDCANCEL, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSetting(app_settings::kExecutionMode, c.storedMode);
    SetSetting(app_settings::kStartImageMode, c.storedImages);
    if (c.haveList) {
      // The header line alone makes the list count as present. The temporary stream closes at the
      // end of the statement, so the file is complete before the wizard looks for it.
      std::ofstream(list) << CApplicationModel::kListFileHeader << "\n";
    } else {
      // Clears what an earlier row left behind; removing a file that does not exist is no error.
      fs::remove(list);
    }
    // This compares pointers, not texts, and holds just for the first row, whose longer walk also
    // checks the goldens.
    const bool pictures = c.name == cases[0].name;
    // All rows share one script. The first row goes Next, Back, click, Next and reaches page 2 for
    // good in the fifth step; the others are there after the first step, and steps two to four do
    // nothing for them.
    script_.Run({[&](HWND s) {
                   HWND p = PageOf(s);
                   for (int id : {1264, 1265})
                     EXPECT_EQ(IsDlgButtonChecked(p, id), id == c.expectChecked[0] ? BST_CHECKED : BST_UNCHECKED) << id;
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZBACK)));
                   if (pictures) {
                     // Leaving with no mode stores 0; Back and Next again store the choice.
                     Press(s, ID_WIZNEXT);
                   } else {
                     if (c.modeClick != 0) ClickItem(s, c.modeClick);
                     Press(s, ID_WIZNEXT);
                   }
                 },
                 [&](HWND s) {
                   if (pictures) {
                     EXPECT_EQ(Setting(app_settings::kExecutionMode), 0);
                     Press(s, ID_WIZBACK);
                   }
                 },
                 [&](HWND s) {
                   // Clicking and drawing are separate steps, so the click has been handled before
                   // the sheet is compared.
                   if (pictures) ClickItem(s, c.modeClick);
                 },
                 [&](HWND s) {
                   if (pictures) {
                     gk::test::ExpectSheetPictures(s, "startup-mode", true);
                     Press(s, ID_WIZNEXT);
                   }
                 },
                 [&](HWND s) {
                   HWND p = PageOf(s);
                   // Button 1152 can be chosen only while the last list exists. In the row named
                   // "nothing" it is checked and disabled at once.
                   EXPECT_EQ(IsWindowEnabled(GetDlgItem(p, 1152)) != FALSE, c.haveList);
                   for (int id : {1152, 1154, 1156, 1158})
                     EXPECT_EQ(IsDlgButtonChecked(p, id), id == c.expectChecked[1] ? BST_CHECKED : BST_UNCHECKED) << id;
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(s, ID_WIZBACK)));
                   if (pictures) {
                     gk::test::ExpectSheetPictures(s, "startup-images", true);
                   }
                   if (c.imagesClick != 0) ClickItem(s, c.imagesClick);
                 },
                 [&](HWND s) { Press(s, c.endButton); }});
    // The wizard's return value is true when it was cancelled, not when it succeeded.
    EXPECT_EQ(RunStartupWizard(Owner(), model.get()), c.endButton == IDCANCEL);
    EXPECT_FALSE(script_.ranOut);
    // Leaving page 1 by Next has already stored the mode, and cancelling does not take it back:
    // the last row ends with mode 2. Its click on page 2 is dropped, so images stays 1.
    EXPECT_EQ(Setting(app_settings::kExecutionMode), c.mode);
    EXPECT_EQ(Setting(app_settings::kStartImageMode), c.images);
  }
}

// The two working modes are one group of radio buttons: the arrow keys move between
// them and check the one they reach, past the pictures and texts of the page.
TEST_F(WizardTest, ArrowKeysMoveBetweenTheModes) {
  SetSetting(app_settings::kExecutionMode, 2);
  script_.Run({[&](HWND s) {
                 HWND p = PageOf(s);
                 ClickItem(s, 1265);
                 EXPECT_EQ(GetFocus(), GetDlgItem(p, 1265));
                 // In a group of two, either arrow key leads to the other button, so Down and then
                 // Up ends where it began.
                 DialogScript::Key(VK_DOWN);
               },
               [&](HWND s) {
                 HWND p = PageOf(s);
                 EXPECT_EQ(GetFocus(), GetDlgItem(p, 1264));
                 EXPECT_EQ(IsDlgButtonChecked(p, 1264), BST_CHECKED);
                 DialogScript::Key(VK_UP);
               },
               [&](HWND s) {
                 HWND p = PageOf(s);
                 EXPECT_EQ(GetFocus(), GetDlgItem(p, 1265));
                 EXPECT_EQ(IsDlgButtonChecked(p, 1265), BST_CHECKED);
                 Press(s, IDCANCEL);
               }});
  EXPECT_TRUE(RunStartupWizard(Owner(), model.get()));
  EXPECT_FALSE(script_.ranOut);
}

}  // namespace
