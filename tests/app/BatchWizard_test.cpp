// The batch wizard walked by injected clicks and keys: 20 pictures of four formats run
// on eight workers through the naming rules into PNG files in a temporary folder,
// checked with ImageMagick and against one worker's run; a second run aborted
// half-way; Cancel during a run; each page's picture.
#include "app/BatchWizard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FailedPictures.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/settings.h"
#include "imaging/core/LibraryTables.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/look.h"
#include "platform/user/input.h"
#include "platform/user/timer.h"
#include "tests/batch/model_sandbox.h"
#include "tests/support/dialog_script.h"
#include "tests/support/full_disk.h"
#include "tests/support/shell_tools.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

std::string Shell(const std::string& command) {
  gk::test::Bytes out;
  EXPECT_TRUE(gk::test::RunShell(command, &out)) << command;
  return std::string(out.begin(), out.end());
}

// Steps run by a thread timer inside the wizard's modal loop (and inside the process
// page's wait): each waits until it is ready, then acts. A script not through in time
// presses Cancel, so a test that went wrong ends.
class Steps {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {
    current_ = this;
    started_ = std::chrono::steady_clock::now();
    timer_ = SetTimer(nullptr, 0, 10, &Steps::Tick);
  }
  ~Steps() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool Through() const { return next_ == steps_.size(); }

 private:
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    Steps* self = current_;
    if (self == nullptr || self->busy_) return;
    self->busy_ = true;  // a step's own waits dispatch this timer again
    if (self->next_ < self->steps_.size()) {
      if (self->steps_[self->next_].ready()) self->steps_[self->next_++].act();
      else if (std::chrono::steady_clock::now() - self->started_ > std::chrono::seconds(60))
        PostMessage(GetActiveWindow(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    }
    self->busy_ = false;
  }
  static inline Steps* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool busy_ = false;
  UINT_PTR timer_ = 0;
  std::chrono::steady_clock::time_point started_;
};

class BatchWizardTest : public gk::test::ModelSandbox {
 protected:
  void SetUp() override {
    ModelSandbox::SetUp();
    ASSERT_EQ(InitImageLibrary(), 0);  // the header pictures are blended with its tables
    InitCommonControls();
    COptionsPage::SetModel(model.get());
    out_ = home_ + "/out";
  }
  void TearDown() override {
    model->GetJobRunner().SetProcessorCount(0);
    COptionsPage::SetModel(nullptr);
    ExitImageLibrary();  // the tests after these find the library as they expect it
    ModelSandbox::TearDown();
  }
  CParameterList& Settings() { return model->GetApplicationSettings(); }
  // Prefix "out_" and a three-digit number from 1 in place of the name.
  void NumberedNames() {
    Settings().GetParameter(app_settings::kNamePrefixSuffixUsage)->SetBool(true, true);
    Settings().GetParameter(app_settings::kNamePrefixSuffixMode)->SetInt(0);
    Settings().GetParameter(app_settings::kNamePrefixSuffix)->SetString("out_");
    Settings().GetParameter(app_settings::kNameAutoincrementUsage)->SetBool(true, true);
    Settings().GetParameter(app_settings::kNameAutoincrementStart)->SetInt(1);
    Settings().GetParameter(app_settings::kNamePaddingZeroes)->SetInt(3);
    Settings().GetParameter(app_settings::kNameIgnoreFilename)->SetBool(true, true);
  }
  static HWND Sheet() { return GetActiveWindow(); }
  static HWND Page() { return reinterpret_cast<HWND>(SendMessage(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0)); }
  static void Press(int id) { DialogScript::Click(DialogScript::CentreOfItem(Sheet(), id)); }
  static void PressOnPage(int id) { DialogScript::Click(DialogScript::CentreOfItem(Page(), id)); }
  static bool PageIs(int id) { return Page() != nullptr && GetDlgItem(Page(), id) != nullptr; }
  // Walks the wizard to its last page, runs every picture into `folder` with
  // "Перезаписывать" and finishes; `atRun` acts just before the run button is pressed,
  // `atEnd` once the run has ended.
  void RunOverwritingInto(const std::string& folder, std::function<void()> atRun = [] {},
                          std::function<void()> atEnd = [] {}) {
    Steps steps({
        {[] { return PageIs(CNamingPage::kAffixUsageId); }, [] { Press(ID_WIZNEXT); }},
        {[] { return PageIs(CBatchPageOutput::kFormatCombo); }, [] { Press(ID_WIZNEXT); }},
        {[] { return PageIs(CBatchPageProcess::kRun); },
         [&] {
           DialogScript::TypeInto(Page(), CBatchPageProcess::kFolderEdit, folder);
           PressOnPage(CBatchPageProcess::kOverwrite);
           atRun();
           PressOnPage(CBatchPageProcess::kRun);
         }},
        {[] { return IsWindowEnabled(GetDlgItem(Sheet(), ID_WIZFINISH)) != FALSE; },
         [&] {
           atEnd();
           Press(ID_WIZFINISH);
         }},
    });
    EXPECT_EQ(RunBatchWizard(0, model.get()), ID_WIZFINISH);
    EXPECT_TRUE(steps.Through());
  }

  std::string out_;
};

}  // namespace

namespace {

// The first bytes of a file.
std::string Head(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

std::string Numbered(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "out_%03d.png", n);
  return name;
}

TEST_F(BatchWizardTest, RunsTwentyPicturesOfFourFormatsIntoNamedPngFiles) {
  if (!gk::test::HaveTool("convert") || !gk::test::HaveTool("identify")) GTEST_SKIP() << "no ImageMagick";
  const char* formats[] = {"bmp", "png", "jpg", "tif"};
  std::vector<std::string> sizes;
  std::string script;
  for (int i = 0; i < 20; ++i) {
    const std::string size = std::to_string(40 + 3 * i) + "x" + std::to_string(30 + 2 * i);
    const std::string file = pictures + "/p" + std::to_string(i) + "." + formats[i % 4];
    script += "convert -size " + size + " -depth 8 gradient:red-blue '" + file + "' && ";
    sizes.push_back(size);
  }
  ASSERT_TRUE(gk::test::RunShell(script + "true"));
  for (int i = 0; i < 20; ++i)
    model->GetImageList().AddFile((pictures + "/p" + std::to_string(i) + "." + formats[i % 4]).c_str());
  NumberedNames();
  // The pictures keep their sizes.
  model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetBool(false, true);
  gk::test::RecordingHooks hooks;
  for (int i = 0; i < 20; ++i) hooks.selected.insert(i);
  CScopedWindowHooks scoped(&hooks);
  fs::create_directories(out_);
  // The wizard's run on eight processors, whatever this machine has.
  model->GetJobRunner().SetProcessorCount(8);

  auto picture = [](const std::string& name) {
    gk::user::InjectMouseMove(POINT{1900, 1070});  // away from every button
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(DialogScript::PictureInLook(Sheet(), gk::gdi::Look::kFlat, "golden/app/batch-wizard-" + name + ".png"));
  };
  Steps steps({
      {[] { return PageIs(CNamingPage::kAffixUsageId); },
       [&] {
         picture("naming");
         Press(ID_WIZNEXT);
       }},
      {[] { return PageIs(CBatchPageOutput::kFormatCombo); },
       [&] {
         EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page(), CBatchPageOutput::kJpegOptions)) ==
                     (gk::test::IntOf(model->GetCommandParameters("SaveCommand"), SaveCommand::kOutputFormat) == 1));
         SetFocus(GetDlgItem(Page(), CBatchPageOutput::kFormatCombo));
         DialogScript::Key(VK_END);  // PNG
       }},
      {[] { return DialogScript::ItemText(Page(), CBatchPageOutput::kFormatCombo) == "PNG"; },
       [&] {
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(), CBatchPageOutput::kJpegOptions)));
         picture("output");
         Press(ID_WIZNEXT);
       }},
      {[] { return PageIs(CBatchPageProcess::kRun); },
       [&] {
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet(), ID_WIZFINISH)));
         EXPECT_EQ(IsDlgButtonChecked(Page(), CBatchPageProcess::kSelectedOnly), BST_CHECKED);
         SetDlgItemText(Page(), CBatchPageProcess::kFolderEdit, "");
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(), CBatchPageProcess::kRun)));
         SetDlgItemText(Page(), CBatchPageProcess::kFolderEdit, "/home/user/Результаты");
         picture("process");
         DialogScript::TypeInto(Page(), CBatchPageProcess::kFolderEdit, out_);
         PressOnPage(CBatchPageProcess::kRun);
       }},
      {[] { return IsWindowEnabled(GetDlgItem(Sheet(), ID_WIZFINISH)) != FALSE; },
       [] {
         EXPECT_EQ(DialogScript::ItemText(Page(), CBatchPageProcess::kRun), "Обработать");
         Press(ID_WIZFINISH);
       }},
  });
  EXPECT_EQ(RunBatchWizard(20, model.get()), ID_WIZFINISH);
  EXPECT_TRUE(steps.Through());
  EXPECT_EQ(gk::test::TextOf(Settings(), app_settings::kLastOutputDirectory), out_ + "/");
  EXPECT_EQ(gk::test::IntOf(model->GetCommandParameters("SaveCommand"), SaveCommand::kOutputFormat),
            SaveCommand::kFormatPng);
  std::string identified, expected;
  for (int i = 0; i < 20; ++i) {
    identified += Shell("identify -format '%m %wx%h\n' '" + out_ + "/" + Numbered(i + 1) + "'");
    expected += "PNG " + sizes[i] + "\n";
  }
  EXPECT_EQ(identified, expected);
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(out_), fs::directory_iterator())), 20u);
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());

  // The same run on one worker writes the same files, byte for byte.
  const std::string single = home_ + "/single";
  fs::create_directories(single);
  struct : CEventProgressSink {
    void SetPos(int) override {}
  } sink;
  sink.SetRunning();
  ASSERT_EQ(model->RunBatch(&sink, (single + "/").c_str(), true, true, false, 1).GetCode(), 0);
  sink.WaitUntilDone();
  for (int i = 1; i <= 20; ++i)
    EXPECT_TRUE(Head(out_ + "/" + Numbered(i), 1u << 20) == Head(single + "/" + Numbered(i), 1u << 20)) << Numbered(i);
}

// Aborted half-way, a run leaves the files it finished and the older files it had
// not reached, and nothing in between; Cancel during a run closes the wizard only once
// the runner has stopped, and the folder is not remembered. The pictures are big
// enough that even a loaded machine aborts the run before its end.
TEST_F(BatchWizardTest, AbortKeepsWholeFilesAndCancelWaitsForTheRunner) {
  constexpr int kCount = 45;
  for (int i = 0; i < kCount; ++i)
    model->GetImageList().AddFile(Put("big" + std::to_string(i) + ".bmp", SmallBmp(1024, 768)).c_str());
  NumberedNames();
  model->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatPng);
  gk::test::RecordingHooks hooks;
  CScopedWindowHooks scoped(&hooks);  // nothing selected: every picture, no choice
  fs::create_directories(out_);
  for (int i = 1; i <= kCount; ++i) std::ofstream(out_ + "/" + Numbered(i)) << "old";
  Settings().GetParameter(app_settings::kLastOutputDirectory)->SetString(out_.c_str());

  auto written = [&] {
    int count = 0;
    for (int i = 1; i <= kCount; ++i) count += Head(out_ + "/" + Numbered(i), 8) == kPngSignature;
    return count;
  };
  // Every target is the older file or a whole new picture, and nothing else is there.
  auto expectWholeFiles = [&] {
    int old = 0, whole = 0;
    for (int i = 1; i <= kCount; ++i) {
      const std::string file = out_ + "/" + Numbered(i);
      if (Head(file, 8) == "old") {
        ++old;
      } else if (!gk::test::HaveTool("identify") || Shell("identify -format '%m' '" + file + "'") == "PNG") {
        ++whole;
      }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(whole, 0);
    EXPECT_EQ(old + whole, kCount);
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), kCount);
  };
  Steps steps({
      {[] { return PageIs(CNamingPage::kAffixUsageId); }, [] { Press(ID_WIZNEXT); }},
      {[] { return PageIs(CBatchPageOutput::kFormatCombo); }, [] { Press(ID_WIZNEXT); }},
      {[] { return PageIs(CBatchPageProcess::kRun); },
       [] {
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(), CBatchPageProcess::kSelectedOnly)));
         EXPECT_EQ(IsDlgButtonChecked(Page(), CBatchPageProcess::kAll), BST_CHECKED);
         PressOnPage(CBatchPageProcess::kOverwrite);
         PressOnPage(CBatchPageProcess::kRun);
       }},
      {[&] { return written() >= 1; },
       [] {
         EXPECT_EQ(DialogScript::ItemText(Page(), CBatchPageProcess::kRun), "Прервать");
         PressOnPage(CBatchPageProcess::kRun);  // abort
       }},
      {[] { return DialogScript::ItemText(Page(), CBatchPageProcess::kRun) == "Обработать"; },
       [&] {
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet(), ID_WIZFINISH)));
         expectWholeFiles();
         PressOnPage(CBatchPageProcess::kRun);  // again, then Cancel during it
       }},
      {[&] { return DialogScript::ItemText(Page(), CBatchPageProcess::kRun) == "Прервать"; },
       [] { Press(IDCANCEL); }},
  });
  EXPECT_EQ(RunBatchWizard(0, model.get()), IDCANCEL);
  EXPECT_TRUE(steps.Through());
  EXPECT_FALSE(model->GetJobRunner().IsRunning());
  EXPECT_EQ(gk::test::TextOf(Settings(), app_settings::kLastOutputDirectory), out_);
  expectWholeFiles();
  // The pictures the aborted runs never reached are no failures.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>());
}

// Into the pictures' own folder with "Перезаписывать": a name that belongs to another
// picture of the run is numbered instead (the run could write over that picture
// before reading it), a picture's own name is replaced by its result, nothing else
// in the folder changes.
TEST_F(BatchWizardTest, IntoTheSourceFolderNoPictureIsWrittenOverByAnother) {
  // Numbered as out_001.bmp, out_002.bmp, out_003.bmp in this order.
  const std::vector<std::string> sources = {"out_002.bmp", "out_001.bmp", "out_003.bmp"};
  std::vector<std::string> bytes;
  for (size_t i = 0; i < sources.size(); ++i) {
    bytes.push_back(SmallBmp(static_cast<int>(i) + 1, 5));
    model->GetImageList().AddFile(Put(sources[i], bytes.back()).c_str());
  }
  Put("other.txt", "not a picture");
  NumberedNames();
  model->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatBmp);
  model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetBool(false, true);
  gk::test::RecordingHooks hooks;
  CScopedWindowHooks scoped(&hooks);
  RunOverwritingInto(pictures);
  std::vector<std::string> names;
  for (const CString& name : model->GetBatchTargetNames()) names.push_back(name.GetString());
  EXPECT_EQ(names, (std::vector<std::string>{"out_001(1).bmp", "out_002(1).bmp", "out_003.bmp"}));
  EXPECT_EQ(BoxTexts().size(), 1u);  // some names were numbered
  // The first two pictures as they were, each result beside them.
  EXPECT_EQ(Read(pictures + "/out_002.bmp"), bytes[0]);
  EXPECT_EQ(Read(pictures + "/out_001.bmp"), bytes[1]);
  if (gk::test::HaveTool("identify")) {
    EXPECT_EQ(Shell("identify -format '%wx%h' '" + pictures + "/out_001(1).bmp'"), "1x5");
    EXPECT_EQ(Shell("identify -format '%wx%h' '" + pictures + "/out_002(1).bmp'"), "2x5");
    EXPECT_EQ(Shell("identify -format '%wx%h' '" + pictures + "/out_003.bmp'"), "3x5");
  }
  EXPECT_EQ(Read(pictures + "/other.txt"), "not a picture");
  EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 6);
}

// Over the pictures themselves ("Перезаписывать", their own names) onto a disk that
// fills up (a file size limit stands in for it, binding root too): every picture
// stays as it was, and nothing half-written is left beside them.
TEST_F(BatchWizardTest, OverThePicturesOntoAFullDiskKeepsThemWhole) {
  std::vector<std::string> bytes;
  for (int i = 0; i < 3; ++i) {
    bytes.push_back(SmallBmp(40 + i, 30));
    model->GetImageList().AddFile(Put("p" + std::to_string(i) + ".bmp", bytes.back()).c_str());
  }
  model->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatBmp);
  model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetBool(false, true);
  Settings().GetParameter(app_settings::kNamePrefixSuffixUsage)->SetBool(false, true);
  Settings().GetParameter(app_settings::kNameAutoincrementUsage)->SetBool(false, true);
  gk::test::RecordingHooks hooks;
  CScopedWindowHooks scoped(&hooks);
  std::unique_ptr<gk::test::FullDisk> full;
  RunOverwritingInto(
      pictures, [&] { full = std::make_unique<gk::test::FullDisk>(64); }, [&] { full.reset(); });
  full.reset();
  std::vector<std::string> names;
  for (const CString& name : model->GetBatchTargetNames()) names.push_back(name.GetString());
  EXPECT_EQ(names, (std::vector<std::string>{"p0.bmp", "p1.bmp", "p2.bmp"}));  // their own names
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(pictures + "/p" + std::to_string(i) + ".bmp"), bytes[i]) << i;
  EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 3);
  // The user is told that none of them was written.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Не удалось записать изображений: 3 из 3:\n\np0.bmp\np1.bmp\np2.bmp"});
  ASSERT_EQ(boxes.Entries().size(), 1u);
  EXPECT_EQ(boxes.Entries()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
}

// Sources that can no longer be read when the run comes to them: the run ends, and the
// message names the first ten of them and counts the rest; the one good picture is written.
TEST_F(BatchWizardTest, SourcesGoneBeforeTheRunAreNamedInOneMessage) {
  std::vector<std::string> sources;
  for (int i = 0; i < 13; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%02d.bmp", i);
    sources.push_back(Put(name, SmallBmp(8, 6)));
    model->GetImageList().AddFile(sources.back().c_str());
  }
  model->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatBmp);
  Settings().GetParameter(app_settings::kNamePrefixSuffixUsage)->SetBool(false, true);
  Settings().GetParameter(app_settings::kNameAutoincrementUsage)->SetBool(false, true);
  gk::test::RecordingHooks hooks;
  CScopedWindowHooks scoped(&hooks);
  fs::create_directories(out_);
  RunOverwritingInto(out_, [&] {
    for (int i = 1; i < 13; ++i) fs::remove(sources[i]);  // every one but the first
  });
  EXPECT_TRUE(fs::is_regular_file(out_ + "/s00.bmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
  std::string names;
  for (int i = 1; i <= 10; ++i) names += "\n" + fs::path(sources[i]).filename().string();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Не удалось записать изображений: 12 из 13:\n" + names + "\nи ещё 2"});
}

}  // namespace
