// The gallery wizard's creation step, driven by injected input from its owner's idle
// turns, over a sandboxed program folder (the shipped templates) and registry, with
// real pictures, the desktop's opener recorded, and the written gallery checked the
// way the gallery library's own tests check it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/GeneratePageDirectories.h"
#include "app/GenerateSheet.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/commands/webimagecommand.h"
#include "batch/settings.h"
#include "gallery/ScriptErrorSink.h"
#include "templates/GalleryTemplate.h"
#include "imaging/core/LibraryTables.h"
#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/progress.h"
#include "platform/controls/trackbar.h"
#include "platform/controls/propsheetdefs.h"
#include "tests/app/wizard_script.h"
#include "tests/support/gallery_check.h"
#include "platform/user/timer.h"
#include "tests/support/shell_tools.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

using gk::test::ClickItem;
using gk::test::ItemText;
using gk::test::PageOf;
using gk::test::Press;

// These tests run the gallery wizard as a modal sheet and then inspect the folder it wrote. Most
// use a small sheet holding only the creation page and a page before it; the last one walks the
// full wizard. Each test puts pictures in the model's list, sets a script and calls DoModal, whose
// idle turns carry out the steps. The web image command reaches the model through a static
// pointer, so the fixture sets it before each test and clears it after. Steps see the running
// window, while files, boxes and status lines are mostly checked once the sheet has closed.
void ExpectPicture(HWND sheet, const std::string& name) { gk::test::ExpectSheetPictures(sheet, name, false); }

// A folder that does not exist counts as empty, where the directory iterator would throw.
size_t FilesIn(const std::string& folder) {
  if (!fs::is_directory(folder)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class GalleryWizardTest : public gk::test::WizardSandbox {
 protected:
  void SetUp() override {
    WizardSandbox::SetUp();
    WebImageCommand::SetModel(model.get());
    out_ = home_ + "/gallery";
  }
  void TearDown() override {
    // Cleared before the sandbox goes, because the command keeps a plain pointer to a model that
    // the fixture owns.
    WebImageCommand::SetModel(nullptr);
    WizardSandbox::TearDown();
  }
  // `count` pictures made by ImageMagick, each of its own size.
  void AddPictures(int count, int width, int height) {
    for (int i = 0; i < count; ++i) {
      const std::string path = pictures + "/p" + std::to_string(i) + ".jpg";
      // Every picture is 8 wider and 4 higher than the one before: from 160x120, picture 2 is
      // 176x128.
      const std::string size = std::to_string(width + 8 * i) + "x" + std::to_string(height + 4 * i);
      // An assertion in a helper only leaves the helper. Tests that must stop when a picture
      // cannot be made wrap the call in ASSERT_NO_FATAL_FAILURE.
      ASSERT_TRUE(gk::test::RunShell("convert -size " + size + " gradient:'#E66100'-'#1A5FB4' '" + path + "'"));
      model->GetImageList().AddFile(path.c_str());
    }
  }
  // The batch settings a gallery run borrows for its thumbnails.
  std::vector<int> BatchSettings() {
    // Taken before and after a run and compared as a whole, so a run that changes one of these
    // five values and does not put it back is noticed.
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

  // Collects the errors that template scripts report, so a test can require that there were none
  // or look at the one it provoked.
  CScriptErrorRecorder scriptErrors_;
  std::string out_;
};

// --- the creation step ----------------------------------------------------------------

// The page with a hand on each status line it shows.
class WatchedDirectoriesPage : public CGeneratePageDirectories {
 public:
  // Called from inside the running job, which lets a test act at an exact stage, such as the
  // moment the pictures start.
  std::function<void(const std::string&)> onStatus;
  std::vector<std::string> statuses;

 protected:
  void ShowStatus(const CString& html) override {
    // The line is recorded first and shown by the base class next. The callback comes last, so it
    // finds the page already in the state that belongs to the status.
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
    // Both pages get the model before the sheet can create or activate them. They are members of
    // the sheet, so they live as long as it does.
    before.SetModel(model);
    page.SetModel(model);
    AddPage(&before);
    AddPage(&page);
    m_psh.dwFlags |= PSH_WIZARD97;
    // Page numbers start at zero, so 1 opens the creation page directly while Back still leads to
    // the page before it.
    m_psh.nStartPage = 1;
  }
  class Before : public CGeneratePage {
   public:
    Before() : CGeneratePage(208, 1231, 1178, 1181) {}
    BOOL OnSetActive() override {
      // Only Next is offered, since there is no page before this one.
      PostWizardButtons(PSWIZB_NEXT);
      return CGeneratePage::OnSetActive();
    }
  } before;
  WatchedDirectoriesPage page;
};

// Runs the creation step once for each of the first two templates and requires the same files,
// status lines and untouched batch settings from both.
TEST_F(GalleryWizardTest, CreationStepMakesAWorkingGalleryWithEachShippedTemplate) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_NO_FATAL_FAILURE(AddPictures(15, 160, 120));
  gk::test::RecordingTools tools;
  tools.Add("xdg-open");
  // Read once before the loop, so the second run is compared with the original settings and not
  // with whatever the first one left.
  const std::vector<int> batch = BatchSettings();
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    model->SetSelectedTemplateIndex(index);
    // Only the second run opens its result, which is why a single opener call is expected after
    // the loop.
    ShowResultAfterCreating(index == 1);
    // Without this the second run would start over the first one's gallery, and the file counts
    // could include old files.
    fs::remove_all(out_);
    StepSheet sheet(Owner(), model.get());
    // An empty folder is the state in which both Create and Finish have to be disabled.
    sheet.page.m_strOutputFolder = "";
    const bool pictures = index == 0;
    script_.Run({[&](HWND s) {
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(PageOf(s), CGeneratePageDirectories::kCreate)));
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                   DialogScript::TypeInto(PageOf(s), CGeneratePageDirectories::kFolderEdit, "/home/user/Галерея");
                 },
                 [&](HWND s) {
                   if (pictures) ExpectPicture(s, "gallery-create-before");
                   // The path typed before serves only the picture. The sandbox folder replaces it
                   // before Create is clicked, so nothing is written outside.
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
                     // The run's own results have been checked above, so the edit and status can
                     // now show a path that is the same in every picture.
                     SetDlgItemText(PageOf(s), CGeneratePageDirectories::kFolderEdit, "/home/user/Галерея");
                     sheet.page.Status().SetText(GalleryResultHtml("/home/user/Галерея/index.html"));
                     ExpectPicture(s, "gallery-create-after");
                   }
                   Press(s, ID_WIZFINISH);
                 }});
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_FALSE(script_.ranOut);
    // Thumbnails, pictures, pages, then an empty line that clears the progress text before the
    // result link appears. The exact list also fixes that order.
    EXPECT_EQ(sheet.page.statuses,
              (std::vector<std::string>{"Создание эскизов изображений...", "Создание изображений...",
                                        "Создание веб страниц...", "",
                                        GalleryResultHtml((out_ + "/index.html").c_str()).str()}));
    // This is the folder of the run, with a slash added, even though the first pass changed the
    // edit box afterwards for its picture.
    EXPECT_EQ(sheet.page.m_strOutputFolder.str(), out_ + "/");
    EXPECT_EQ(FilesIn(out_ + "/Thumbs"), 15u);
    EXPECT_EQ(FilesIn(out_ + "/Images"), 15u);
    const std::set<std::string> pages = gk::test::CheckGallery(out_);
    EXPECT_TRUE(pages.count("index.html"));
    // The run leaves one recorded width per picture in the model for thumbnails and for full
    // pictures alike.
    EXPECT_EQ(model->m_thumbnailWidths.size(), 15u);
    EXPECT_EQ(model->m_pictureWidths.size(), 15u);
    EXPECT_EQ(BatchSettings(), batch);
  }
  EXPECT_TRUE(scriptErrors_.Reports().empty());
  // Only the second run asked for the result: the start page as one argument.
  EXPECT_EQ(tools.CallsOnceThere("xdg-open", 1), (std::vector<std::vector<std::string>>{{out_ + "/index.html"}}));
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// A gallery made in the pictures' own folder, or in the folder above pictures kept
// in an "Images" folder, over an older gallery there: "Yes" to the clean-up takes the
// older gallery's pages, pictures and folders, never a picture of the list; the
// gallery's own pictures never replace one, and it is made of them as they were.
TEST_F(GalleryWizardTest, AGalleryAmongThePicturesKeepsThePictures) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ShowResultAfterCreating(false);
  struct Case {
    const char* sub;  // where the pictures lie in the gallery folder
    size_t images;    // files in Images afterwards
  };
  // With the pictures beside the gallery, Images receives just the 2 written files. With the
  // pictures already in Images, the 2 sources stay and the 2 written files need other names, which
  // makes 4.
  for (const Case& c : {Case{"", 2}, Case{"Images/", 4}}) {
    SCOPED_TRACE(c.sub);
    const std::string gallery = home_ + "/own" + std::to_string(c.images);
    std::vector<std::string> paths, before;
    fs::create_directories(gallery + "/" + c.sub);
    // The model is shared by both cases, so the first case's pictures have to leave the list.
    model->GetImageList().RemoveAll();
    for (int i = 0; i < 2; ++i) {
      paths.push_back(gallery + "/" + c.sub + "p" + std::to_string(i) + ".jpg");
      ASSERT_TRUE(gk::test::RunShell("convert -size " + std::to_string(80 + 8 * i) + "x60 gradient:red-blue '" +
                                     paths.back() + "'"));
      // The bytes are read before the run, so the comparison afterwards finds any rewrite, not
      // only a deletion.
      before.push_back(Read(paths.back()));
      model->GetImageList().AddFile(paths.back().c_str());
    }
    // These three stand for the older gallery: a page, a loose picture and a thumbnail, none of
    // them in the model's list.
    Put(gallery + "/index.html", "older page");
    Put(gallery + "/older.jpg", "older picture");
    Put(gallery + "/Thumbs/older.jpg", "older thumbnail");
    StepSheet sheet(Owner(), model.get());
    sheet.page.m_strOutputFolder = gallery.c_str();
    // Clearing the recorder makes the later count of one box apply to this case alone.
    boxes.Clear();
    // The answer is queued before the run, since the question comes up inside DoModal.
    boxes.QueueAnswer(IDYES);
    script_.Run({[&](HWND s) { ClickItem(s, CGeneratePageDirectories::kCreate); },
                 [&](HWND s) {
                   EXPECT_FALSE(sheet.page.IsRunning());
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                   Press(s, ID_WIZFINISH);
                 }});
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_FALSE(script_.ranOut);
    EXPECT_EQ(BoxTexts().size(), 1u);  // the clean-up question
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Read(paths[i]), before[i]) << paths[i];
    EXPECT_FALSE(fs::exists(gallery + "/older.jpg"));
    EXPECT_FALSE(fs::exists(gallery + "/Thumbs/older.jpg"));
    // The page exists again after the clean-up, so its text is what shows that it was made anew.
    EXPECT_NE(Read(gallery + "/index.html"), "older page");
    // Two thumbnails for two pictures; the older one would have made it three.
    EXPECT_EQ(FilesIn(gallery + "/Thumbs"), 2u);
    EXPECT_EQ(FilesIn(gallery + "/Images"), c.images);
    gk::test::CheckGallery(gallery);
  }
}

// A picture that can no longer be read is named once the gallery is made of the others.
TEST_F(GalleryWizardTest, APictureThatCannotBeReadIsNamedAfterTheGallery) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ShowResultAfterCreating(false);
  AddPictures(3, 60, 40);
  // Overwritten after it was added, so the list still holds three entries but only two of them can
  // be decoded.
  std::ofstream(pictures + "/p1.jpg", std::ios::trunc) << "no longer a picture";
  StepSheet sheet(Owner(), model.get());
  sheet.page.m_strOutputFolder = out_.c_str();
  script_.Run({[&](HWND s) { ClickItem(s, CGeneratePageDirectories::kCreate); },
               [&](HWND s) {
                 EXPECT_FALSE(sheet.page.IsRunning());
                 Press(s, ID_WIZFINISH);
               }});
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(FilesIn(out_ + "/Images"), 2u);
  EXPECT_TRUE(fs::is_regular_file(out_ + "/index.html"));
  // One box for the whole run, giving the count of failures, the total and the file name.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Не удалось записать изображений: 1 из 3:\n\np1.jpg"});
}

TEST_F(GalleryWizardTest, AbortAtThePicturesWritesNoPagesLeavesWholeFilesAndAStepThatCreatesAgain) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // Bigger pictures than in the other tests give the abort click time to be handled while the
  // picture job is still working.
  ASSERT_NO_FATAL_FAILURE(AddPictures(4, 800, 600));
  ShowResultAfterCreating(false);
  const std::vector<int> batch = BatchSettings();
  StepSheet sheet(Owner(), model.get());
  sheet.page.m_strOutputFolder = out_.c_str();
  // The status callback receives only text, so the first step stores the sheet's window for it.
  HWND sheetWindow = nullptr;
  // Limits the abort to the first run. The step that creates again turns it off, otherwise the
  // second run would be stopped at the same status line.
  bool aborting = true;
  sheet.page.onStatus = [&](const std::string& status) {
    if (aborting && status == "Создание изображений...") {
      // The abort button, pressed as the pictures start: the page's wait takes it.
      EXPECT_EQ(ItemText(sheetWindow, CGeneratePageDirectories::kCreate), "Прервать");
      // While a run is on, Cancel is disabled and the Create button, now captioned as abort, is
      // the way to stop.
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
                 // The borrowed settings must be back after an abort too, not only after a run
                 // that finished.
                 EXPECT_EQ(BatchSettings(), batch);
                 aborting = false;
                 // The second run starts in the same sheet and folder, which shows that the abort
                 // left nothing behind that blocks a new one.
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
  // Closing with Cancel gives IDCANCEL even though the second run did write a complete gallery.
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(BatchSettings(), batch);
}


TEST_F(GalleryWizardTest, AbortStopsAPageThatRunsOnAndTheSheetStays) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_NO_FATAL_FAILURE(AddPictures(2, 80, 60));
  ShowResultAfterCreating(false);
  fs::create_directories(program + "/Templates/Endless");
  gk::test::WriteText(program + "/Templates/Endless/endless.gkt",
                      "<template><name>Endless</name><scriptfile>endless.html</scriptfile>"
                      "<defaultbackground>#FFFFFF</defaultbackground><screenshot>none.png</screenshot></template>");
  // The script jumps back to its own label for ever, so the run can end only through the abort.
  gk::test::WriteText(program + "/Templates/Endless/endless.html", "<?kit\nlabel top : goto top\nkit?>\n");
  // The templates were loaded before this one was written, so they are read again to bring it into
  // the list.
  model->LoadTemplates();
  // The new template is found by name because its position in the list is not fixed. If it is
  // missing, the index stays -1 and the assertion stops the test.
  int endless = -1;
  for (size_t i = 0; i < model->GetTemplates().size(); ++i)
    if (model->GetTemplate(static_cast<int>(i))->GetName() == "Endless") endless = static_cast<int>(i);
  ASSERT_GE(endless, 0);
  model->SetSelectedTemplateIndex(endless);
  StepSheet sheet(Owner(), model.get());
  sheet.page.m_strOutputFolder = out_.c_str();
  // The click is posted and not sent, because this callback runs inside the job itself. The
  // command waits in the queue until the page handles messages.
  sheet.page.onStatus = [&](const std::string& status) {
    // The user gives up on the pages: the abort button, taken by the page's own
    // message handling while its script runs.
    if (status == "Создание веб страниц...")
      PostMessage(sheet.page.m_hWnd, WM_COMMAND, MAKEWPARAM(CGeneratePageDirectories::kCreate, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(sheet.page.m_hWnd, CGeneratePageDirectories::kCreate)));
  };
  script_.Run({[&](HWND s) { ClickItem(s, CGeneratePageDirectories::kCreate); },
               [&](HWND s) {
                 EXPECT_FALSE(sheet.page.IsRunning());
                 EXPECT_EQ(ItemText(s, CGeneratePageDirectories::kCreate), "Создать");
                 EXPECT_EQ(sheet.page.GetStatusText(), "");
                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                 // The script never finished, so no page was written, not even a partial one under
                 // the final name.
                 EXPECT_FALSE(fs::exists(out_ + "/index.html"));
                 Press(s, IDCANCEL);
               }});
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_FALSE(script_.ranOut);
  const auto reports = scriptErrors_.Reports();
  // Fatal on purpose, as the next line reads the first report.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].message.Find("Program stopped by the user"), -1) << reports[0].message.GetString();
}

// --- the whole wizard ---------------------------------------------------------------------

// The size of a written picture; (0, 0) when it does not load.
std::pair<int, int> PictureSize(const std::string& path) {
  CRasterImage image;
  if (LoadImageFile(nullptr, path.c_str(), &image, nullptr, 0, 0xFFFFFF) != 0) return {0, 0};
  return {image.GetWidth(), image.GetHeight()};
}

// Walks all pages twice, once per template, giving each its own values, then looks for those
// values in the pages, pictures and settings. A browser check follows over both galleries.
TEST_F(GalleryWizardTest, WizardWalkedByHandMakesTheGalleryItWasToldAndABrowserShowsIt) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_NO_FATAL_FAILURE(AddPictures(6, 320, 240));
  ShowResultAfterCreating(false);
  model->GetWebGallerySettings().GetParameter(web_settings::kWebResizeImages)->SetBool(false, false);
  // The position in this array is also the template's index. The name goes into the folder, the
  // title and the screenshots.
  const std::string names[] = {"grid", "single"};
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(names[index]);
    // Each run starts from the packages' own values, as the main dialog reloads them.
    model->LoadTemplates();
    // The first pass ticks the resize box, so the setting is turned off again for the second,
    // whose images page is expected to open unticked.
    model->GetWebGallerySettings().GetParameter(web_settings::kWebResizeImages)->SetBool(false, false);
    const bool pictures = index == 0;
    // Separate folders keep both galleries on disk for the browser check after the loop.
    const std::string folder = home_ + "/" + names[index];
    CGenerateSheet sheet(CGenerateSheet::kCaption, Owner());
    sheet.SetModel(model.get());
    sheet.m_directoriesPage.m_strOutputFolder = folder.c_str();
    // Taken after the reload above, so that it refers to a template from the current list.
    const CGalleryTemplate& chosen = *model->GetTemplate(index);
    script_.Run({[&](HWND s) {
                   HWND combo = GetDlgItem(PageOf(s), CGeneratePageTemplate::kTemplates);
                   EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
                   // Keys go to the focused control. Index 0 sends no key and keeps the first
                   // template; index 1 sends one Down.
                   SetFocus(combo);
                   for (int i = 0; i < index; ++i) DialogScript::Key(VK_DOWN);
                 },
                 [&](HWND s) {
                   EXPECT_EQ(model->GetSelectedTemplateIndex(), index);
                   EXPECT_EQ(ItemText(s, CGeneratePageTemplate::kDescription), chosen.GetDescription().str());
                   EXPECT_TRUE(sheet.m_templatePage.Screenshot().GetPicture().IsValid());
                   if (pictures) ExpectPicture(s, "gallery-wizard-template");
                   Press(s, ID_WIZNEXT);
                 },
                 [&](HWND s) {
                   // The ampersand and angle brackets are there to show that the written page
                   // escapes them.
                   DialogScript::TypeInto(PageOf(s), CContentPage::kTitle, "Лето & море <" + names[index] + ">");
                 },
                 [&](HWND s) {
                   // One edit a turn: typed keys go where the focus is when they are handled.
                   DialogScript::TypeInto(PageOf(s), CContentPage::kDescription, "Две недели у моря.");
                 },
                 [&](HWND s) {
                   if (pictures) ExpectPicture(s, "gallery-wizard-content");
                   Press(s, ID_WIZNEXT);
                 },
                 [&](HWND s) {
                   HWND p = PageOf(s);
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p, CGeneratePageThumbnails::kPerPage)));  // no such parameter
                   // Only the first template lets the user set the number of rows; for the second
                   // the edit stays disabled and the later step leaves it alone.
                   EXPECT_EQ(IsWindowEnabled(GetDlgItem(p, CGeneratePageThumbnails::kRows)) != FALSE, pictures);
                   DialogScript::TypeInto(p, CGeneratePageThumbnails::kColumns, pictures ? "3" : "2");
                 },
                 [&](HWND s) {
                   // One row of three columns gives three pictures to a page, so six pictures fill
                   // two pages and index2.html must appear.
                   if (pictures) DialogScript::TypeInto(PageOf(s), CGeneratePageThumbnails::kRows, "1");
                 },
                 [&](HWND s) {
                   if (pictures) ExpectPicture(s, "gallery-wizard-thumbnails");
                   Press(s, ID_WIZNEXT);
                 },
                 [&](HWND s) {
                   HWND p = PageOf(s);
                   // Off as the settings start: the size edits wait for the check box.
                   EXPECT_EQ(IsDlgButtonChecked(p, CGeneratePageImages::kResize), BST_UNCHECKED);
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p, CGeneratePageImages::kWidth)));
                   if (pictures) ExpectPicture(s, "gallery-wizard-images");
                   ClickItem(s, CGeneratePageImages::kResize);
                 },
                 [&](HWND s) {
                   HWND p = PageOf(s);
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p, CGeneratePageImages::kWidth)));
                   DialogScript::TypeInto(p, CGeneratePageImages::kWidth, "200");
                 },
                 [&](HWND s) { DialogScript::TypeInto(PageOf(s), CGeneratePageImages::kHeight, "180"); },
                 [&](HWND s) { DialogScript::TypeInto(PageOf(s), CGeneratePageImages::kQuality, "70"); },
                 [&](HWND s) {
                 },
                 [&](HWND s) {
                   // The empty step before this one gives the typed quality a turn to be handled.
                   // The slider must then have followed the edit box to 70.
                   EXPECT_EQ(SendDlgItemMessage(PageOf(s), CGeneratePageImages::kQualityBar, TBM_GETPOS, 0, 0), 70);
                   Press(s, ID_WIZNEXT);
                 },
                 [&](HWND s) {
                   if (pictures) {  // with a folder that is the same on every machine
                     SetDlgItemText(PageOf(s), CGeneratePageDirectories::kFolderEdit, "/home/user/Галерея");
                     ExpectPicture(s, "gallery-wizard-directories");
                     // The real folder has to be back before Create is clicked, as the shown path
                     // served only the picture.
                     SetDlgItemText(PageOf(s), CGeneratePageDirectories::kFolderEdit, folder.c_str());
                   }
                   ClickItem(s, CGeneratePageDirectories::kCreate);
                 },
                 [&](HWND s) {
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(s, ID_WIZFINISH)));
                   Press(s, ID_WIZFINISH);
                 }});
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_FALSE(script_.ranOut);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());

    // The pages say what the wizard was told.
    const std::set<std::string> pages = gk::test::CheckGallery(folder);
    const std::string index_html = gk::test::ReadText(folder + "/index.html");
    // The title as typed must appear with its ampersand and brackets turned into entities,
    // otherwise the browser would read them as markup.
    EXPECT_NE(index_html.find("Лето &amp; море &lt;" + names[index] + "&gt;"), std::string::npos);
    EXPECT_NE(index_html.find("Две недели у моря."), std::string::npos);
    // The column count typed in the wizard has to reach the style of the page: 3 for the first
    // template, 2 for the second.
    EXPECT_NE(index_html.find(pictures ? "grid-template-columns: repeat(3," : "grid-template-columns: repeat(2,"),
              std::string::npos);
    if (pictures) EXPECT_TRUE(pages.count("index2.html"));  // three to a page
    EXPECT_EQ(gk::test::IntOf(model->GetWebGallerySettings(), web_settings::kWebLargeJPEGQuality), 70);
    // The pictures are no larger than told, in their own proportions (320 x 240 and up).
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(folder + "/Images")) {
      const auto [w, h] = PictureSize(entry.path().string());
      EXPECT_LE(w, 200) << entry.path();
      EXPECT_LE(h, 180) << entry.path();
      // Width is the tighter limit for each source. 320x240 scales by 200/320 to 200x150, and the
      // largest, 360x260, to about 200x144, so every width is exactly 200 and no height comes near
      // 180.
      EXPECT_EQ(w, 200) << entry.path();
      ++written;
    }
    // Guards the loop above, which would pass without checking anything if the folder were empty.
    EXPECT_EQ(written, 6u);
  }
  EXPECT_TRUE(scriptErrors_.Reports().empty());

  // Both galleries in a real browser at a desktop's and a phone's width.
  const std::string browser = gk::test::FindBrowser();
  // The checks on the written files have already run at this point; the skip leaves out only the
  // browser part.
  if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it): no browser check";
  std::vector<std::string> frames;
  size_t shown = 0;
  for (const std::string& set : names)
    for (const std::string& page : gk::test::CheckGallery(home_ + "/" + set)) {
      // Page paths are relative to the sandbox home, which is handed to the browser check as the
      // root of both galleries.
      frames.push_back(set + "/" + page);
      // Adds up the images the browser should report, doubled for the two widths. A page whose
      // name starts with "picture" adds 2, another page of the grid set 2 * 3 = 6, and another
      // page of the single set 2 * 12 = 24.
      shown += 2 * (page.rfind("picture", 0) == 0 ? 1 : (set == "grid" ? 3 : 6 + 6));
    }
  const std::string result = gk::test::BrowserCheckResult(browser, home_, frames);
  EXPECT_EQ(result, "DONE " + std::to_string(shown));
  // The start pages as the browser shows them, kept beside the test's build.
  const std::string artefacts = fs::current_path().string() + "/test-artefacts";
  fs::create_directories(artefacts);
  for (const std::string& set : names)
    for (const char* size : {"1280,800", "390,800"}) {
      // The part of the size before the comma goes into the name, so "1280,800" for the first set
      // gives gallery-wizard-grid-1280.png.
      const std::string shot = artefacts + "/gallery-wizard-" + set + "-" + std::string(size).substr(0, std::string(size).find(',')) + ".png";
      // The browser profile is kept in the sandbox home, away from the user's own. The virtual
      // time budget lets the page's pending work run before the picture is taken.
      EXPECT_TRUE(gk::test::RunBrowser(browser, home_ + "/profile",
                                       "--virtual-time-budget=3000 --window-size=" + std::string(size) +
                                           " --screenshot='" + shot + "'",
                                       "file://" + home_ + "/" + set + "/index.html", nullptr));
      EXPECT_TRUE(fs::is_regular_file(shot)) << shot;
    }
}

}  // namespace
