// The gallery wizard's creation step, driven by injected input from its owner's idle
// turns, over a sandboxed program folder (the shipped templates) and registry, with
// real pictures, the desktop's opener recorded, and the written gallery checked the
// way the gallery library's own tests check it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/GeneratePageDirectories.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/commands/webimagecommand.h"
#include "batch/settings.h"
#include "gallery/ScriptErrorSink.h"
#include "imaging/core/LibraryTables.h"
#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/progress.h"
#include "platform/controls/propsheetdefs.h"
#include "tests/batch/model_sandbox.h"
#include "tests/support/dialog_script.h"
#include "tests/support/gallery_check.h"
#include "platform/user/timer.h"
#include "tests/support/shell_tools.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

HWND PageOf(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
void Press(HWND sheet, int button) {
  gk::user::AdvanceTestClock(1000);  // never a double click with the press before
  DialogScript::Click(DialogScript::CentreOfItem(sheet, button));
}
void ClickItem(HWND sheet, int id) { DialogScript::Click(DialogScript::CentreOfItem(PageOf(sheet), id)); }
std::string ItemText(HWND sheet, int id) { return DialogScript::ItemText(PageOf(sheet), id); }

// The sheet drawn anew in the flat look and compared with its golden.
void ExpectPicture(HWND sheet, const std::string& name) {
  const gk::gdi::Look before = gk::gdi::ActiveLook();
  gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
  RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  gk::user::PumpUntilIdle();
  EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(sheet), "golden/app/" + name + ".png"));
  gk::gdi::SetActiveLook(before);
}

size_t FilesIn(const std::string& folder) {
  if (!fs::is_directory(folder)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class GalleryWizardTest : public gk::test::ModelSandbox {
 protected:
  void SetUp() override {
    ModelSandbox::SetUp();
    ASSERT_EQ(InitImageLibrary(), 0);
    InitCommonControls();
    fs::copy(std::string(GK_TEST_DATA) + "/../../dist/Templates", program + "/Templates", fs::copy_options::recursive);
    model->LoadTemplates();
    ASSERT_EQ(model->GetTemplates().size(), 2u);
    model->SetSelectedTemplateIndex(0);
    WebImageCommand::SetModel(model.get());
    out_ = home_ + "/gallery";
  }
  void TearDown() override {
    WebImageCommand::SetModel(nullptr);
    ModelSandbox::TearDown();
  }
  CWnd* Owner() { return CWnd::FromHandle(script_.owner); }
  // `count` pictures made by ImageMagick, each of its own size.
  void AddPictures(int count, int width, int height) {
    for (int i = 0; i < count; ++i) {
      const std::string path = pictures + "/p" + std::to_string(i) + ".jpg";
      const std::string size = std::to_string(width + 8 * i) + "x" + std::to_string(height + 4 * i);
      ASSERT_TRUE(gk::test::RunShell("convert -size " + size + " gradient:'#E66100'-'#1A5FB4' '" + path + "'"));
      model->GetImageList().AddFile(path.c_str());
    }
  }
  // The batch settings a gallery run borrows for its thumbnails.
  std::vector<int> BatchSettings() {
    CParameterList& flatten = model->GetCommandParameters("FlattenCommand");
    CParameterList& save = model->GetCommandParameters("SaveCommand");
    COLORREF background = 0;
    bool transparent = false;
    flatten.GetParameter(FlattenCommand::kBackgroundColor)->GetColor(background);
    flatten.GetParameter(FlattenCommand::kTransparent)->GetBool(transparent);
    return {static_cast<int>(background), transparent ? 1 : 0, gk::test::IntOf(save, SaveCommand::kOutputFormat),
            gk::test::IntOf(save, SaveCommand::kOutputJPEGQuality), gk::test::IntOf(save, SaveCommand::kJPEGFormat)};
  }
  void ShowResultAfterCreating(bool on) {
    model->GetWebGallerySettings().GetParameter(web_settings::kShowGalleryAfterGenerate)->SetBool(on, false);
  }

  DialogScript script_;
  CScriptErrorRecorder scriptErrors_;
  std::string out_;
};

// --- the creation step ----------------------------------------------------------------

// The page with a hand on each status line it shows.
class WatchedDirectoriesPage : public CGeneratePageDirectories {
 public:
  std::function<void(const std::string&)> onStatus;
  std::vector<std::string> statuses;

 protected:
  void ShowStatus(const CString& html) override {
    statuses.push_back(html.str());
    CGeneratePageDirectories::ShowStatus(html);
    if (onStatus) onStatus(html.str());
  }
};

// The step in a Wizard97 sheet after a page to go back to, one of the template page's
// size (the wizard's tallest, which its header pictures fill).
class StepSheet : public CPropertySheetEx {
 public:
  StepSheet(CWnd* owner, CApplicationModel* model) : CPropertySheetEx(1231u, owner) {
    before.SetModel(model);
    page.SetModel(model);
    AddPage(&before);
    AddPage(&page);
    m_psh.dwFlags |= PSH_WIZARD97;
    m_psh.nStartPage = 1;
  }
  class Before : public CGeneratePage {
   public:
    Before() : CGeneratePage(208, 1231, 1178, 1181) {}
    BOOL OnSetActive() override {
      PostWizardButtons(PSWIZB_NEXT);
      return CGeneratePage::OnSetActive();
    }
  } before;
  WatchedDirectoriesPage page;
};

TEST_F(GalleryWizardTest, CreationStepMakesAWorkingGalleryWithEachShippedTemplate) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_NO_FATAL_FAILURE(AddPictures(15, 160, 120));
  gk::test::RecordingTools tools;
  tools.Add("xdg-open");
  const std::vector<int> batch = BatchSettings();
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    model->SetSelectedTemplateIndex(index);
    ShowResultAfterCreating(index == 1);
    fs::remove_all(out_);
    StepSheet sheet(Owner(), model.get());
    sheet.page.m_strOutputFolder = "";
    const bool pictures = index == 0;
    script_.Run({[&](HWND s) {
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(PageOf(s), CGeneratePageDirectories::kCreate)));
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                   DialogScript::TypeInto(PageOf(s), CGeneratePageDirectories::kFolderEdit, "/home/user/Галерея");
                 },
                 [&](HWND s) {
                   if (pictures) ExpectPicture(s, "gallery-create-before");
                   SetDlgItemText(PageOf(s), CGeneratePageDirectories::kFolderEdit, out_.c_str());
                   ClickItem(s, CGeneratePageDirectories::kCreate);
                 },
                 [&](HWND s) {
                   EXPECT_FALSE(sheet.page.IsRunning());
                   EXPECT_EQ(ItemText(s, CGeneratePageDirectories::kCreate), "Создать");
                   EXPECT_EQ(sheet.page.GetStatusText().str(), GalleryResultHtml((out_ + "/index.html").c_str()).str());
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(s, IDCANCEL)));
                   if (pictures) {
                     SetDlgItemText(PageOf(s), CGeneratePageDirectories::kFolderEdit, "/home/user/Галерея");
                     sheet.page.Status().SetText(GalleryResultHtml("/home/user/Галерея/index.html"));
                     ExpectPicture(s, "gallery-create-after");
                   }
                   Press(s, ID_WIZFINISH);
                 }});
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_FALSE(script_.ranOut);
    EXPECT_EQ(sheet.page.statuses,
              (std::vector<std::string>{"Создание эскизов изображений...", "Создание изображений...",
                                        "Создание веб страниц...", "",
                                        GalleryResultHtml((out_ + "/index.html").c_str()).str()}));
    EXPECT_EQ(sheet.page.m_strOutputFolder.str(), out_ + "/");
    EXPECT_EQ(FilesIn(out_ + "/Thumbs"), 15u);
    EXPECT_EQ(FilesIn(out_ + "/Images"), 15u);
    const std::set<std::string> pages = gk::test::CheckGallery(out_);
    EXPECT_TRUE(pages.count("index.html"));
    EXPECT_EQ(model->m_thumbnailWidths.size(), 15u);
    EXPECT_EQ(model->m_pictureWidths.size(), 15u);
    EXPECT_EQ(BatchSettings(), batch);
  }
  EXPECT_TRUE(scriptErrors_.Reports().empty());
  // Only the second run asked for the result: the start page as one argument.
  EXPECT_EQ(tools.CallsOnceThere("xdg-open", 1), (std::vector<std::vector<std::string>>{{out_ + "/index.html"}}));
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

TEST_F(GalleryWizardTest, AbortAtThePicturesWritesNoPagesLeavesWholeFilesAndAStepThatCreatesAgain) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_NO_FATAL_FAILURE(AddPictures(4, 800, 600));
  ShowResultAfterCreating(false);
  const std::vector<int> batch = BatchSettings();
  StepSheet sheet(Owner(), model.get());
  sheet.page.m_strOutputFolder = out_.c_str();
  HWND sheetWindow = nullptr;
  bool aborting = true;
  sheet.page.onStatus = [&](const std::string& status) {
    if (aborting && status == "Создание изображений...") {
      // The abort button, pressed as the pictures start: the page's wait takes it.
      EXPECT_EQ(ItemText(sheetWindow, CGeneratePageDirectories::kCreate), "Прервать");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheetWindow, IDCANCEL)));
      ClickItem(sheetWindow, CGeneratePageDirectories::kCreate);
    }
  };
  script_.Run({[&](HWND s) {
                 sheetWindow = s;
                 ClickItem(s, CGeneratePageDirectories::kCreate);
               },
               [&](HWND s) {
                 EXPECT_FALSE(sheet.page.IsRunning());
                 EXPECT_EQ(ItemText(s, CGeneratePageDirectories::kCreate), "Создать");
                 EXPECT_EQ(sheet.page.GetStatusText(), "");
                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                 EXPECT_TRUE(IsWindowEnabled(GetDlgItem(s, IDCANCEL)));
                 EXPECT_FALSE(fs::exists(out_ + "/index.html"));
                 // Whatever the pictures job wrote is whole.
                 for (const auto& entry : fs::directory_iterator(out_ + "/Images")) {
                   CRasterImage image;
                   EXPECT_EQ(LoadImageFile(nullptr, entry.path().c_str(), &image, nullptr, 0, 0xFFFFFF), 0) << entry.path();
                 }
                 EXPECT_EQ(BatchSettings(), batch);
                 aborting = false;
                 ClickItem(s, CGeneratePageDirectories::kCreate);
               },
               [&](HWND s) {
                 EXPECT_TRUE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                 EXPECT_EQ(FilesIn(out_ + "/Images"), 4u);
                 EXPECT_TRUE(fs::exists(out_ + "/index.html"));
                 Press(s, ID_WIZBACK);
               },
               [&](HWND s) {
                 EXPECT_EQ(PageOf(s), sheet.before.m_hWnd);
                 Press(s, ID_WIZNEXT);
               },
               [&](HWND s) {
                 // Back and here again: the result is gone.
                 EXPECT_EQ(sheet.page.GetStatusText(), "");
                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                 Press(s, IDCANCEL);
               }});
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(BatchSettings(), batch);
}

}  // namespace
