// The about box, the save-preset dialog and the batch-run dialog, driven by injected
// input from their owner's idle turns, with a sandboxed program folder and registry,
// recording stand-ins for the desktop's helpers, and their pictures in both looks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/AboutDialog.h"
#include "app/BatchRunDialog.h"
#include "app/SavePresetDialog.h"
#include "batch/commands/webimagecommand.h"
#include "batch/presets.h"
#include "batch/settings.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/button.h"
#include "platform/controls/progress.h"
#include "platform/dialogs/folderdialog.h"
#include "platform/gdi/look.h"
#include "platform/resources/resources.h"
#include "platform/user/dialog.h"
#include "platform/user/surface.h"
#include "tests/batch/model_sandbox.h"
#include "tests/support/golden.h"
#include "tests/support/dialog_script.h"
#include "tests/support/shell_tools.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

// Each test gives its script a list of steps, opens a modal window, and the steps act on that
// window while its loop runs. The first ones here only shorten calls to the script's input
// helpers. The fixtures add a sandboxed model and an owner window, and the batch-run fixture adds
// templates and an output folder. A script must be set before the modal call, because that call
// does not return until a step has closed the window. Results that outlive the window, such as
// files, message boxes and settings, are checked afterwards.
void PressKey(UINT vk) { DialogScript::Key(vk); }
void ClickAt(POINT screen) { DialogScript::Click(screen); }
POINT CentreOf(HWND dialog, int id) { return DialogScript::CentreOfItem(dialog, id); }
void TypeInto(HWND dialog, int id, const char* text) { DialogScript::TypeInto(dialog, id, text); }
std::string TextOf(HWND dialog, int id) { return DialogScript::ItemText(dialog, id); }

// Both looks' pictures of the dialog now on the screen.
void ExpectPictures(HWND dialog, const std::string& name) {
  // Two expectations and not an assertion, so the classic picture is still compared when the flat
  // one differs. The name "about" gives app/about-flat.png and app/about-classic.png.
  EXPECT_TRUE(DialogScript::PictureInLook(dialog, gk::gdi::Look::kFlat, "app/" + name + "-flat.png"));
  EXPECT_TRUE(DialogScript::PictureInLook(dialog, gk::gdi::Look::kClassic, "app/" + name + "-classic.png"));
}

// Tests compare box texts with the program's own string table, so a reworded string needs no
// change here. The buffer starts zeroed and bounds the text to 511 bytes and a terminator.
std::string StringResource(UINT id) {
  char text[512] = {};
  LoadString(nullptr, id, text, sizeof text);
  return text;
}

class AppDialogTest : public gk::test::ModelSandbox {
 protected:
  void SetUp() override {
    ModelSandbox::SetUp();
    // Registers the common control classes, such as the batch dialog's progress bar, before a test
    // creates a dialog that contains them.
    InitCommonControls();
  }
  // The dialogs get the script's window as their parent because a modal loop reports its idle
  // turns to the owner, and those turns run the steps.
  CWnd* Owner() { return CWnd::FromHandle(script_.owner); }
  DialogScript script_;
};

// --- about box ------------------------------------------------------------------------

TEST_F(AppDialogTest, AboutBoxOpensFromTheSystemMenuAndItsLinksReachTheDesktop) {
  // Recording has to be in place before a link is clicked, as the clicks below are checked through
  // the calls it collected.
  gk::test::RecordingTools tools;
  tools.Add("xdg-open");
  int boxes = 0;
  // Stands where the program's main window would handle the command. The count shows later that
  // one command opened one box, and the result says whether the command was taken.
  script_.onSysCommand = [&](WPARAM command) {
    const bool ran = RunAboutBoxForSysCommand(Owner(), static_cast<UINT>(command));
    boxes += ran ? 1 : 0;
    return ran;
  };
  // The centre of the link to `target` on the screen.
  auto link = [](HWND box, const std::string& target) {
    HWND text = GetDlgItem(box, CAboutDialog::kTextPlaceholder);
    auto* html = dynamic_cast<CHtmlStatic*>(CWnd::FromHandlePermanent(text));
    EXPECT_NE(html, nullptr);
    // A target that is not found leaves the point far outside the text, so the click hits no link
    // and the comparison of recorded calls fails as well.
    POINT at{-1000, -1000};
    if (html != nullptr)
      for (const HtmlHotArea& area : html->GetDrawer().GetHotAreas())
        if (std::string(area.target) == target)
          at = POINT{(area.rect.left + area.rect.right) / 2, (area.rect.top + area.rect.bottom) / 2};
    // Hot areas are in the text control's client coordinates, but clicks are injected at screen
    // positions.
    ClientToScreen(text, &at);
    return at;
  };
  // The menu's loop takes the first step and the about box the other three. The script is set
  // before Alt+Space is injected, since dispatching that key is what starts the menu.
  script_.Run({[](HWND) {  // the system menu
                  PressKey(VK_END);
                  PressKey(VK_RETURN);
                },
                [&](HWND box) {
                  char caption[64] = {};
                  GetWindowText(box, caption, sizeof caption);
                  EXPECT_STREQ(caption, "О программе Glimmerkit");
                  ExpectPictures(box, "about");
                  ClickAt(link(box, "https://glimmerkit.example.org/"));
                },
                [&](HWND box) { ClickAt(link(box, "mailto:support@glimmerkit.example.org")); },
                [](HWND) { PressKey(VK_RETURN); }});
  // Alt+Space opens the owner's system menu; its last item, End and Enter, is the box's.
  AppendAboutItem(Owner());
  // Alt stays down around the whole Space press; released earlier, it would leave a plain space
  // that opens no menu.
  gk::user::InjectKey(VK_MENU, true);
  PressKey(VK_SPACE);
  gk::user::InjectKey(VK_MENU, false);
  MSG msg{};  // the program's loop: keys are translated, so Alt+Space becomes the menu's
  // The menu and the box run nested inside DispatchMessage, so this loop goes on only after the
  // box has closed, and it ends once the queue is empty.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(script_.ranOut);
  // Both through the desktop's opener, which hands the mail link to the mail program.
  EXPECT_EQ(tools.CallsOnceThere("xdg-open", 2),
            (std::vector<std::vector<std::string>>{{"https://glimmerkit.example.org/"},
                                                   {"mailto:support@glimmerkit.example.org"}}));
  // Another system command is not the about box's.
  EXPECT_FALSE(RunAboutBoxForSysCommand(Owner(), 32));
}

// --- save-preset dialog -----------------------------------------------------------------

TEST_F(AppDialogTest, SavePresetDialogTakesTheNamesThePresetCodeTakes) {
  struct Case {
    const char* typed;
    const char* fileName;  // null: refused, the dialog stays open
  };
  // Blanks around a name are trimmed and .gkst is added unless it is already there. That test is
  // case-sensitive, so "Autumn.GKST" gets a second ending. Empty names, ".." and names with a
  // slash or backslash are refused.
  const Case cases[] = {
      {"  Summer ", "Summer.gkst"}, {"Зима.gkst", "Зима.gkst"}, {"Autumn.GKST", "Autumn.GKST.gkst"},
      {"", nullptr},                {"../up", nullptr},        {"a\\b", nullptr},
      {"..", nullptr},
  };
  const std::string refusal = StringResource(CSavePresetDialog::kBadNamePrompt);
  // Without this, a missing string resource would make the refusal check below compare against an
  // empty text.
  ASSERT_FALSE(refusal.empty());
  for (const Case& c : cases) {
    // The recorder is shared by all cases, so a refusal box from the case before must not count in
    // this one.
    boxes.Clear();
    CSavePresetDialog dialog(Owner());
    const char* typed = c.typed;
    // One script serves both outcomes. An accepted name closes the dialog at Enter; a refused one
    // raises the box and leaves the dialog open for Escape, which gives IDCANCEL.
    script_.Run({[typed](HWND d) { TypeInto(d, CSavePresetDialog::kNameEdit, typed); },
                  [](HWND) { PressKey(VK_RETURN); }, [](HWND) { PressKey(VK_ESCAPE); }});
    if (c.fileName != nullptr) {
      EXPECT_EQ(dialog.DoModal(), IDOK) << c.typed;
      EXPECT_EQ(dialog.m_fileName, c.fileName);
      EXPECT_TRUE(BoxTexts().empty()) << c.typed;
      // The Escape step was never reached here, so an empty script takes its place.
      script_.Run({});
    } else {
      EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.typed;
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{refusal}) << c.typed;
    }
  }
}

// The first half drives the dialog alone over an existing file. The second goes through
// CPreset::SaveAs, which reaches the same dialog by way of the window hooks.
TEST_F(AppDialogTest, SavePresetDialogAsksBeforeReplacingAndSavesThroughThePresetCode) {
  fs::create_directories(program + "/Styles");
  // Typing "Old" yields Old.gkst, so this file is what makes the dialog ask about replacing.
  std::ofstream(program + "/Styles/Old.gkst") << "old";
  // Answers are used in the order queued: the first Enter is declined and keeps the dialog open,
  // the second is confirmed and closes it.
  boxes.QueueAnswer(IDNO);
  boxes.QueueAnswer(IDYES);
  CSavePresetDialog dialog(Owner());
  script_.Run({[](HWND d) { TypeInto(d, CSavePresetDialog::kNameEdit, "Old"); }, [](HWND) { PressKey(VK_RETURN); },
                [](HWND d) {
                  EXPECT_EQ(TextOf(d, CSavePresetDialog::kNameEdit), "Old");  // declined: still open
                  ExpectPictures(d, "save-preset");
                  PressKey(VK_RETURN);
                }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_fileName, "Old.gkst");
  // One question for each Enter, so the "No" did not settle the matter for the second try.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>(2, StringResource(CSavePresetDialog::kReplacePrompt))));

  // The batch engine asks through its window hooks and writes the file.
  struct Hooks : CWindowHooks {
    HWND owner = nullptr;
    HWND GetMainWindow() override { return owner; }
    int AskPresetName(CString& fileName) override { return AskPresetNameWithDialog(fileName); }
  } hooks;
  hooks.owner = script_.owner;
  // Declared after the hooks and therefore destroyed before them, so the installed pointer does
  // not outlive the object it points to.
  CScopedWindowHooks scoped(&hooks);
  script_.Run({[](HWND d) { TypeInto(d, CSavePresetDialog::kNameEdit, " Мой стиль "); },
                [](HWND) { PressKey(VK_RETURN); }});
  CPreset preset;
  EXPECT_EQ(preset.SaveAs(model->GetParameterStore()), preset_status::kOk);
  EXPECT_TRUE(fs::is_regular_file(program + "/Styles/Мой стиль.gkst"));
  // The same call with Escape must give a status of its own, so a caller can tell a user who
  // backed out from a preset that was saved.
  script_.Run({[](HWND) { PressKey(VK_ESCAPE); }});
  EXPECT_EQ(preset.SaveAs(model->GetParameterStore()), preset_status::kCancelled);
}

// --- batch-run dialog ---------------------------------------------------------------------

class BatchRunDialogTest : public AppDialogTest {
 protected:
  void SetUp() override {
    AppDialogTest::SetUp();
    // The shipped templates are copied into the sandboxed program folder first, because
    // LoadTemplates on the next line looks for them there.
    fs::copy(std::string(GK_TEST_DATA) + "/../../dist/Templates", program + "/Templates", fs::copy_options::recursive);
    model->LoadTemplates();
    // Index 0 is selected next and needs a template to exist. A fatal failure in SetUp also keeps
    // the test body from running.
    ASSERT_GT(model->GetTemplates().size(), 0u);
    model->SetSelectedTemplateIndex(0);
    WebImageCommand::SetModel(model.get());
    out_ = home_ + "/gallery";
  }
  void TearDown() override {
    // The command holds a plain pointer to the fixture's model, so it is cleared before the base
    // class tears the sandbox down.
    WebImageCommand::SetModel(nullptr);
    AppDialogTest::TearDown();
  }
  void AddPictures(int count, int width, int height) {
    for (int i = 0; i < count; ++i)
      model->GetImageList().AddFile(Put("p" + std::to_string(i) + ".bmp", SmallBmp(width, height)).c_str());
  }
  static size_t FilesIn(const std::string& folder) {
    // A folder that was never created counts as zero files; the directory iterator would throw on
    // it.
    if (!fs::is_directory(folder)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  bool Overwrite() {
    bool on = false;
    model->GetApplicationSettings().GetParameter(app_settings::kOverwriteExisting)->GetBool(on);
    return on;
  }
  std::string out_;
};

// The dialog with the idle turns of the folder dialog it opens going to the script too.
class ScriptedBatchRunDialog : public CBatchRunDialog {
 public:
  ScriptedBatchRunDialog(CWnd* parent, HWND script) : CBatchRunDialog(parent), script_(script) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The folder dialog is owned by this dialog, so its idle messages arrive here and not at the
    // script's window. Passing them on lets the next step receive the folder dialog.
    if (message == WM_ENTERIDLE) return ::SendMessage(script_, message, wParam, lParam);
    return CBatchRunDialog::WindowProc(message, wParam, lParam);
  }

 private:
  HWND script_;
};

TEST_F(BatchRunDialogTest, RunsTheThumbnailsPicturesAndPagesIntoTheFolder) {
  AddPictures(3, 40, 30);
  fs::create_directories(out_);
  ScriptedBatchRunDialog dialog(Owner(), script_.owner);
  dialog.SetModel(model.get());
  // Set before DoModal, as the dialog is expected to open with its choice of pictures already
  // fixed.
  dialog.m_noChoice = true;
  std::string folderTitle;
  script_.Run({[&](HWND d) {
                 // Opened idle: nothing to run into yet, choices fixed, no progress bar.
                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, CBatchRunDialog::kSelectedOnly)));
                 EXPECT_EQ(IsDlgButtonChecked(d, CBatchRunDialog::kAll), BST_CHECKED);
                 EXPECT_EQ(IsDlgButtonChecked(d, CBatchRunDialog::kKeep), BST_CHECKED);
                 EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, CBatchRunDialog::kProgress)));
                 ClickAt(CentreOf(d, CBatchRunDialog::kBrowse));
               },
               [&](HWND picker) {  // the folder dialog, with its edit box
                 // Kept in a variable because the folder dialog is gone by the time the title is
                 // compared.
                 folderTitle = TextOf(picker, kFolderDialogTitle);
                 TypeInto(picker, kFolderDialogEdit, out_.c_str());
                 PressKey(VK_RETURN);
               },
               [&](HWND d) {
                 EXPECT_EQ(TextOf(d, CBatchRunDialog::kFolderEdit), out_);
                 EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
                 ClickAt(CentreOf(d, CBatchRunDialog::kOverwrite));
               },
               [&](HWND d) {
                 // The picture with a folder that is the same on every machine.
                 SetDlgItemText(d, CBatchRunDialog::kFolderEdit, "/home/user/Галерея");
                 ExpectPictures(d, "batch-run");
                 // The real folder goes back before Enter starts the run; otherwise the gallery
                 // would be written to the path shown for the picture.
                 SetDlgItemText(d, CBatchRunDialog::kFolderEdit, out_.c_str());
                 PressKey(VK_RETURN);
               }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(folderTitle, StringResource(CBatchRunDialog::kBrowseTitle));
  EXPECT_EQ(FilesIn(out_ + "/Thumbs"), 3u);
  EXPECT_EQ(FilesIn(out_ + "/Images"), 3u);
  EXPECT_TRUE(fs::is_regular_file(out_ + "/index.html")) << ::testing::PrintToString(BoxTexts());
  EXPECT_TRUE(Overwrite());
  // The edit box held the folder without a final slash; the dialog's result carries one, ready for
  // file names to be appended.
  EXPECT_EQ(dialog.m_outputFolder, out_ + "/");
}

// A source that can no longer be read: neither its thumbnail nor its picture is
// written, the gallery is made of the others, and the user is told of it once.
TEST_F(BatchRunDialogTest, APictureThatCannotBeReadIsNamedAfterTheRun) {
  AddPictures(3, 40, 30);
  // The file is spoiled after it joined the list, so the run meets an entry that exists but does
  // not decode.
  std::ofstream(pictures + "/p1.bmp", std::ios::trunc) << "no longer a picture";
  fs::create_directories(out_);
  CBatchRunDialog dialog(Owner());
  dialog.SetModel(model.get());
  // A folder given in advance enables OK at once, so a single Enter starts the run.
  dialog.m_outputFolder = out_.c_str();
  script_.Run({[](HWND) { PressKey(VK_RETURN); }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(FilesIn(out_ + "/Thumbs"), 2u);
  EXPECT_EQ(FilesIn(out_ + "/Images"), 2u);
  EXPECT_TRUE(fs::is_regular_file(out_ + "/index.html"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Не удалось записать изображений: 1 из 3:\n\np1.bmp"});
}

TEST_F(BatchRunDialogTest, CancelDuringTheRunAbortsAndLeavesTheDialogOpenAndIdle) {
  // Large pictures keep the run busy long enough for the cancel click to arrive before it ends.
  AddPictures(6, 1600, 1200);
  CBatchRunDialog dialog(Owner());
  dialog.SetModel(model.get());
  dialog.m_outputFolder = out_.c_str();
  int maxPosition = -1;
  script_.Run({[&](HWND d) {
                  // The press is taken while the run waits for its first job.
                  PressKey(VK_RETURN);
                  ClickAt(CentreOf(d, IDCANCEL));
                },
                [&](HWND d) {
                  EXPECT_FALSE(dialog.IsRunning());
                  EXPECT_EQ(TextOf(d, IDOK), "Создать");
                  EXPECT_EQ(TextOf(d, IDCANCEL), "Отмена");
                  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
                  EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, CBatchRunDialog::kProgress)));
                  // The bar is hidden after the run but still keeps its last position, which is
                  // compared after the dialog has closed.
                  maxPosition = static_cast<int>(SendDlgItemMessage(d, CBatchRunDialog::kProgress, PBM_GETPOS, 0, 0));
                  // An empty folder disables OK.
                  SetDlgItemText(d, CBatchRunDialog::kFolderEdit, "");
                },
                [&](HWND d) {
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
                  PressKey(VK_ESCAPE);
                }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Some thumbnails may have been written before the abort, but not all six. Pictures and pages
  // come after the thumbnails, so neither exists.
  EXPECT_LT(FilesIn(out_ + "/Thumbs"), 6u);
  EXPECT_EQ(FilesIn(out_ + "/Images"), 0u);
  EXPECT_FALSE(fs::exists(out_ + "/index.html"));
  EXPECT_EQ(maxPosition, 100);  // the sink drove the bar to the end of the run
}

}  // namespace
