// Output naming, unique names, and the batch and gallery image jobs built from the
// main list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/commands/loadsavecommands.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/webimagecommand.h"
#include "batch/settings.h"
#include "imaging/core/JpegSections.h"
#include "platform/resources/resources.h"
#include "platform/user/message.h"
#include "tests/batch/model_sandbox.h"

namespace {

using gk::test::IntOf;
using gk::test::ModelSandbox;
using gk::test::TextOf;
using gk::test::RecordingHooks;

// The buffer is zeroed first, so an id for which nothing is loaded gives an empty string. A test
// that compares a box text with this result should therefore also check that it isn't empty.
std::string StringTable(UINT id) {
  char text[1024] = {};
  LoadStringA(nullptr, id, text, sizeof(text));
  return text;
}

// The helpers change settings and the picture list inside the model, and the Build and Run calls
// read them from there. Within a test, set up first and build afterwards.
class JobBuildingTest : public ModelSandbox {
 protected:
  // The defaults switch every rule off, so a case spells out just what it changes. Designated
  // initialisers must follow this declaration order, so moving a field can stop the cases below
  // from compiling.
  struct Naming {
    bool affix = false;
    int mode = 0;
    const char* text = "";
    bool numbered = false;
    int start = 0;
    int padding = 0;
    bool ignoreName = false;
  };

  // All seven settings are written on each call, including those left at their defaults. That lets
  // one test run many cases on the same model without a prefix or start number carrying over from
  // the case before.
  void SetNaming(const Naming& n) {
    CParameterList& s = model->GetApplicationSettings();
    s.GetParameter(app_settings::kNamePrefixSuffixUsage)->SetInt(n.affix);
    s.GetParameter(app_settings::kNamePrefixSuffixMode)->SetInt(n.mode);
    s.GetParameter(app_settings::kNamePrefixSuffix)->SetString(n.text);
    s.GetParameter(app_settings::kNameAutoincrementUsage)->SetInt(n.numbered);
    s.GetParameter(app_settings::kNameAutoincrementStart)->SetInt(n.start);
    s.GetParameter(app_settings::kNamePaddingZeroes)->SetInt(n.padding);
    s.GetParameter(app_settings::kNameIgnoreFilename)->SetInt(n.ignoreName);
  }

  // This writes into the model's own SaveCommand list, which a job copies when it is built. A call
  // after the build would not reach that job.
  void SetOutputFormat(int format) {
    model->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat)->SetInt(format);
  }

  // Adds a picture to the main list; its display name is the file's name unless given.
  std::string Add(const std::string& name, const char* displayName = "") {
    const std::string path = Put(name);
    model->GetImageList().AddFile(path.c_str(), displayName);
    return path;
  }

  // The trailing slash lets tests append a file name directly. This just forms the path and
  // creates no folder.
  std::string Out() const { return home_ + "/out/"; }

  // These are the bare names the model lists after a build. They include pictures left out because
  // their target exists, so there can be more names than job items. Converting to std::string lets
  // a failed comparison print them.
  std::vector<std::string> TargetNames() {
    std::vector<std::string> names;
    for (const CString& name : model->GetBatchTargetNames()) names.push_back(name.GetString());
    return names;
  }

  // Unlike TargetNames, this reads what the job will really write: one full path per item. Each
  // item must carry its own SaveCommand list, because the result of Find is dereferenced directly.
  static std::vector<std::string> SaveTargets(const CBatchJob& job) {
    std::vector<std::string> targets;
    for (const CBatchItem& item : job.GetItems()) {
      targets.push_back(TextOf(*item.GetStore().Find("SaveCommand"), SaveCommand::kSaveFileName));
    }
    return targets;
  }

  // A null entry becomes "(null)", so a command missing from a pipeline shows up as a failed
  // comparison instead of a crash.
  static std::vector<std::string> Names(const CPipeline& pipeline) {
    std::vector<std::string> names;
    for (GenericCommand* command : pipeline) names.push_back(command != nullptr ? command->GetName() : "(null)");
    return names;
  }

  // Handles this thread's messages until the runner is idle (the relay lives here).
  bool WaitForRunner() {
    CJobRunner& runner = model->GetJobRunner();
    // The steady clock is unaffected by changes to the system time. On timeout the function
    // returns false without joining, so a stuck runner fails the test instead of blocking it here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (runner.IsRunning()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      gk::user::PumpWaitingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Join comes after the loop because this thread must keep handling messages while the runner
    // works. The last pump picks up messages posted between the loop's final pump and the end of
    // the run.
    runner.Join();
    gk::user::PumpWaitingMessages();
    return true;
  }
};

// The last argument of MakeOutputName is the picture's position, to which the start number is
// added. With start 5 and padding 3, position 1 gives 5 + 1 = 6, written "006", hence
// "b_s006.png". With start 0 and no padding, position 0 gives 0 and "a.jpg" stays without a
// number, yet padding 2 writes that same 0 as "00".
TEST_F(JobBuildingTest, OutputNamesFollowTheNamingRules) {
  struct Case {
    const char* what;
    Naming naming;
    const char* extension;
    std::vector<const char*> sources;
    std::vector<const char*> expected;
  };
  const std::vector<Case> cases = {
      {"plain names take the target extension", {}, ".png", {"a.jpg", "b.bmp"}, {"a.png", "b.png"}},
      {"the source's spelling of the same extension stays", {}, ".jpg", {"IMG_1.JPG"}, {"IMG_1.JPG"}},
      {"JPEG and TIFF spellings stay", {}, ".jpg", {"a.jpeg", "b.JIF", "c.jpe", "d.tiff"},
       {"a.jpeg", "b.JIF", "c.jpe", "d.jpg"}},
      {"a .tiff source saved as TIFF", {}, ".tif", {"d.tiff", "e.TIF"}, {"d.tiff", "e.TIF"}},
      {"prefix", {.affix = true, .mode = 0, .text = "web_"}, ".jpg", {"IMG_1.JPG"}, {"web_IMG_1.JPG"}},
      {"suffix with a padded running number from 5", {.affix = true, .mode = 1, .text = "_s", .numbered = true,
                                                       .start = 5, .padding = 3},
       ".png", {"a.png", "b.png", "c.png"}, {"a_s005.png", "b_s006.png", "c_s007.png"}},
      {"running number without padding skips the first picture", {.numbered = true}, ".jpg",
       {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b1.jpg", "c2.jpg"}},
      {"name ignored with a prefix", {.affix = true, .mode = 0, .text = "img", .numbered = true, .ignoreName = true},
       ".jpg", {"x.jpg", "y.jpg"}, {"img.jpg", "img1.jpg"}},
      {"name ignored without text numbers the first picture too", {.numbered = true, .ignoreName = true}, ".jpg",
       {"x.jpg", "y.jpg"}, {"0.jpg", "1.jpg"}},
      {"name ignored in suffix mode puts the number first",
       {.affix = true, .mode = 1, .text = "_t", .numbered = true, .padding = 2, .ignoreName = true}, ".jpg",
       {"x.jpg", "y.jpg"}, {"00_t.jpg", "01_t.jpg"}},
      {"name kept when ignoring without a running number", {.ignoreName = true}, ".jpg", {"x.jpg"}, {"x.jpg"}},
      {"another mode adds no text", {.affix = true, .mode = 2, .text = "zz"}, ".jpg", {"x.jpg"}, {"x.jpg"}},
      {"the folder part stays in front", {.affix = true, .mode = 0, .text = "p_"}, ".png",
       {"sub/pic.bmp", "a\\b\\c.bmp"}, {"sub/p_pic.png", "a\\b\\p_c.png"}},
      {"no dot in the file part: no source extension", {}, ".jpg", {"noext", "my.folder/pic"},
       {"noext.jpg", "my.folder/pic.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetNaming(c.naming);
    // The position starts again at 0 for each case. The sources and expected names are matched by
    // index, so both lists of a case need the same length.
    for (size_t i = 0; i < c.sources.size(); ++i) {
      EXPECT_EQ(std::string(model->MakeOutputName(c.sources[i], c.extension, static_cast<int>(i)).GetString()),
                c.expected[i]);
    }
  }
}

TEST_F(JobBuildingTest, UniqueNamesCountUpInParentheses) {
  // With "a.jpg" and "a(1).jpg" taken, the first free number is 2. "A.jpg" stays because the
  // comparison respects case. In "dir.x/c" the dot belongs to the folder, so the number goes at
  // the very end and not before ".x".
  CApplicationModel::NameSet used{"a.jpg", "a(1).jpg", "b", "dir.x/c"};
  struct Case {
    const char* name;
    const char* expected;
    bool changed;
  };
  const Case cases[] = {
      {"a.jpg", "a(2).jpg", true},  {"A.jpg", "A.jpg", false},    {"new.jpg", "new.jpg", false},
      {"b", "b(1)", true},          {"dir.x/c", "dir.x/c(1)", true},
  };
  for (const Case& c : cases) {
    // MakeUniqueName rewrites its argument in place and returns whether it did, so each case
    // starts from a fresh string.
    CString name = c.name;
    EXPECT_EQ(CApplicationModel::MakeUniqueName(used, name), c.changed) << c.name;
    EXPECT_EQ(std::string(name.GetString()), c.expected);
  }
}

TEST_F(JobBuildingTest, PipelinesListTheCommandsInOrder) {
  const std::vector<std::string> preview = {"LoadCommand",  "RotateCommand", "ResizeCommand", "MarkerCommand",
                                            "FrameCommand", "ShadowCommand", "FlattenCommand"};
  EXPECT_EQ(Names(model->GetPreviewPipeline()), preview);
  EXPECT_EQ(Names(model->GetStylePreviewPipeline()), preview);
  // The batch list is derived from the preview list, which pins down the rule that the two differ
  // by the final save alone. A step added to just one of the pipelines fails here.
  std::vector<std::string> batch = preview;
  batch.push_back("SaveCommand");
  EXPECT_EQ(Names(model->GetBatchPipeline()), batch);
}

TEST_F(JobBuildingTest, BatchItemsCarrySourceRotationAndTarget) {
  // Format and quality are changed before the build, since the checks below expect the job to
  // carry these values and not the defaults.
  SetOutputFormat(SaveCommand::kFormatPng);
  model->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputJPEGQuality)->SetInt(42);
  // The third picture gets its own size, 5 x 3, so that it is the largest: 15 pixels.
  const std::string a = Add("a.bmp"), b = Add("sub/b.PNG"), c = Put("c.jpg", SmallBmp(5, 3));
  model->GetImageList().AddFile(c.c_str());
  model->GetImageList().SetRotation(2, 90);
  // The time is cut to whole seconds because the value it is compared with below, a time_t, holds
  // no fractions. Fifty hours back keeps it clearly apart from the moment the file was created.
  const std::filesystem::file_time_type written =
      std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
  std::filesystem::last_write_time(a, written);
  // The second picture was taken at the time its Exif record gives.
  static ExifRecord record{};
  std::snprintf(record.dateTaken, sizeof(record.dateTaken), "%s", "2021:03:04 05:06:07");
  // The record has to be attached before the build, which is when the creation times are
  // collected.
  model->GetImageList().GetEntry(1)->m_info.sections = new CJpegSectionList(&record);

  // Judging by the tests below, the three flags are: selected pictures only, overwrite existing
  // targets, and JPEG naming. An optional sixth argument sets the worker count.
  auto built = model->BuildBatchJob(nullptr, Out().c_str(), false, false, false);
  ASSERT_TRUE(built.job);
  EXPECT_FALSE(built.renamed);
  // "b.PNG" keeps its capitals because its extension already means PNG, while the other two are
  // replaced by ".png".
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"a.png", "b.PNG", "c.png"}));
  EXPECT_EQ(SaveTargets(*built.job), (std::vector<std::string>{Out() + "a.png", Out() + "b.PNG", Out() + "c.png"}));

  const std::vector<CBatchItem>& items = built.job->GetItems();
  const std::string sources[] = {a, b, c};
  const int rotations[] = {0, 0, 90};
  for (size_t k = 0; k < items.size(); ++k) {
    const CParameterStore& store = items[k].GetStore();
    // Items start without a picture, so building a long job does not hold all the pictures in
    // memory. LoadCommand reads each one from the path checked next.
    EXPECT_EQ(items[k].GetPicture(), nullptr);
    EXPECT_EQ(TextOf(*store.Find("LoadCommand"), LoadCommand::kLoadFileName), sources[k]);
    EXPECT_EQ(IntOf(*store.Find("RotateCommand"), RotateCommand::kRotationAngle), rotations[k]);
    // The save list is the user's current one, not the one the command started with.
    EXPECT_EQ(IntOf(*store.Find("SaveCommand"), SaveCommand::kOutputJPEGQuality), 42);
  }
  // The job-wide store is a copy of the model's.
  EXPECT_EQ(IntOf(*built.job->GetStore().Find("SaveCommand"), SaveCommand::kOutputFormat), SaveCommand::kFormatPng);
  EXPECT_FALSE(built.job->KeepsSnapshots());
  // A batch runs on every processor the pictures allow; the largest of them comes
  // from its file's header (5 x 3).
  EXPECT_EQ(built.job->GetWorkerCount(), CBatchJob::kAllProcessors);
  EXPECT_EQ(built.job->GetLargestPicturePixels(), 15u);
  EXPECT_EQ(model->BuildBatchJob(nullptr, Out().c_str(), false, false, false, 1).job->GetWorkerCount(), 1);

  // There is one time per listed picture, in list order. The first comes from the file's write
  // time, converted to the system clock because the file clock may count from another epoch. The
  // second comes from the Exif date.
  ASSERT_EQ(model->m_creationTimes.size(), 3u);
  EXPECT_EQ(model->m_creationTimes[0].GetTime(),
            std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written)));
  EXPECT_EQ(model->m_creationTimes[1], CTime(2021, 3, 4, 5, 6, 7));
}

// The sources lie in different folders, but all targets go into one, so the three names collide.
TEST_F(JobBuildingTest, DuplicateNamesAreNumberedAndReported) {
  Add("a.jpg");
  Add("x/a.jpg");
  Add("y/a.jpg");
  // Overwriting is on, so targets on disk leave no item out. RunBatch returns once the job is
  // started, and the box is read only after the wait, when the messages have been handled.
  ASSERT_EQ(model->RunBatch(nullptr, Out().c_str(), false, true, false).GetCode(), 0);
  ASSERT_TRUE(WaitForRunner());
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"a.jpg", "a(1).jpg", "a(2).jpg"}));
  // Without this check, a missing string resource could let an empty box text pass the comparison.
  // One box is expected although two names were changed.
  ASSERT_FALSE(StringTable(1090).empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{StringTable(1090)});

  // JPEG naming makes the names unique too, but says nothing.
  boxes.Clear();
  // The second run gives "a(1).jpg" again and not "a(3).jpg": the set of used names starts afresh
  // with each build. The wait above also makes sure that the first run is over.
  ASSERT_EQ(model->RunBatch(nullptr, Out().c_str(), false, true, true).GetCode(), 0);
  ASSERT_TRUE(WaitForRunner());
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"a.jpg", "a(1).jpg", "a(2).jpg"}));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(JobBuildingTest, ExistingTargetsAreLeftOutWithoutOverwrite) {
  Add("a.bmp");
  Add("b.bmp");
  // The source is a .bmp, but the default output format is JPEG, so this file occupies the target
  // of a.bmp. Its text shows at the end whether anything wrote over it.
  Put(Out() + "a.jpg", "older");

  auto built = model->BuildBatchJob(nullptr, Out().c_str(), false, false, false);
  ASSERT_TRUE(built.job);
  EXPECT_EQ(SaveTargets(*built.job), std::vector<std::string>{Out() + "b.jpg"});
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));  // the names stay listed
  // Times stay in step with the names, not with the job's items: two of each here for a job of one
  // item. An item's position in the job is therefore no index into either list.
  EXPECT_EQ(model->m_creationTimes.size(), 2u);

  built = model->BuildBatchJob(nullptr, Out().c_str(), false, true, false);
  EXPECT_EQ(built.job->GetItemCount(), 2u);

  // Every target present: the message, 22000, no job.
  Put(Out() + "b.jpg", "older");
  EXPECT_EQ(model->RunBatch(nullptr, Out().c_str(), false, false, false).GetCode(), ME_JOB_EMPTY);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{StringTable(1093)});
  // The search compares bytes, so this source file must be stored in the same encoding that
  // LoadStringA returns.
  EXPECT_NE(StringTable(1093).find("\"Оставлять без изменений\""), std::string::npos);
  EXPECT_FALSE(model->GetJobRunner().IsRunning());
  EXPECT_EQ(Read(Out() + "a.jpg"), "older");
}

TEST_F(JobBuildingTest, SelectedOnlyAsksTheViewAndNeedsOne) {
  Add("a.bmp");
  Add("b.bmp");
  Add("c.bmp");
  // No window installed: nothing counts as selected.
  EXPECT_EQ(model->RunBatch(nullptr, Out().c_str(), true, true, false).GetCode(), ME_JOB_EMPTY);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{StringTable(1093)});
  EXPECT_EQ(model->RunGalleryImages(nullptr, Out().c_str(), true).GetCode(), ME_JOB_EMPTY);
  // The count is still the one box from the batch attempt above.
  EXPECT_EQ(BoxTexts().size(), 1u);  // the gallery job says nothing

  RecordingHooks hooks;
  // The hooks object is declared before the scope, so it is destroyed after it and stays valid for
  // as long as it is installed.
  CScopedWindowHooks scope(&hooks);
  hooks.hasView = false;
  EXPECT_FALSE(model->BuildBatchJob(nullptr, Out().c_str(), true, true, false).job);
  hooks.hasView = true;
  EXPECT_FALSE(model->BuildBatchJob(nullptr, Out().c_str(), true, true, false).job);  // empty selection

  // Start 7 gives 7 for the first picture taken and 8 for the second. Had the list position
  // counted, the picture at index 2 would have become "c9.jpg".
  SetNaming({.numbered = true, .start = 7, .padding = 1});
  hooks.selected = {0, 2};
  auto built = model->BuildBatchJob(nullptr, Out().c_str(), true, true, false);
  ASSERT_TRUE(built.job);
  // Only the pictures taken count for the running number.
  EXPECT_EQ(SaveTargets(*built.job), (std::vector<std::string>{Out() + "a7.jpg", Out() + "c8.jpg"}));
  auto gallery = model->BuildGalleryImageJob(nullptr, Out().c_str(), true);
  ASSERT_TRUE(gallery.job);
  EXPECT_EQ(gallery.job->GetItemCount(), 2u);
}

TEST_F(JobBuildingTest, GalleryItemsCarryTheWebSettings) {
  // Width, height and quality get different values, so a mix-up between them in the built lists
  // cannot go unnoticed.
  CParameterList& web = model->GetWebGallerySettings();
  web.GetParameter(web_settings::kWebResizeImages)->SetBool(true, true);
  web.GetParameter(web_settings::kWebLargeImageWidth)->SetInt(640);
  web.GetParameter(web_settings::kWebLargeImageHeight)->SetInt(480);
  web.GetParameter(web_settings::kWebLargeJPEGQuality)->SetInt(77);
  // Gallery pictures become JPEG whatever the source is, so "a.png" and "x/a.bmp" both want
  // "a.jpg" and the second is numbered. A name without an extension gains one.
  const std::string a = Add("a.png"), b = Add("x/a.bmp"), c = Add("noext");
  model->GetImageList().SetRotation(1, 270);

  auto built = model->BuildGalleryImageJob(nullptr, Out().c_str(), false);
  ASSERT_TRUE(built.job);
  EXPECT_EQ(built.job->GetWorkerCount(), CBatchJob::kAllProcessors);
  EXPECT_EQ(built.job->GetLargestPicturePixels(), 4u);
  // The job-wide store is empty because each item brings its complete WebImageCommand list.
  EXPECT_EQ(built.job->GetStore().GetCount(), 0u);
  std::vector<std::string> names;
  for (const CString& name : model->m_galleryPictureNames) names.push_back(name.GetString());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "a(1).jpg", "noext.jpg"}));

  const std::string sources[] = {a, b, c};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const CParameterList& list = *built.job->GetItems()[k].GetStore().Find("WebImageCommand");
    EXPECT_EQ(TextOf(list, WebImageCommand::kSrcPath), sources[k]);
    EXPECT_EQ(TextOf(list, WebImageCommand::kTargetPath), Out() + names[k]);
    EXPECT_EQ(IntOf(list, WebImageCommand::kTargetWidth), 640);
    EXPECT_EQ(IntOf(list, WebImageCommand::kTargetHeight), 480);
    EXPECT_EQ(IntOf(list, WebImageCommand::kRotationAngle), k == 1 ? 270 : 0);
    EXPECT_EQ(IntOf(list, WebImageCommand::kJpegFormat), 0);
    EXPECT_EQ(IntOf(list, WebImageCommand::kJpegQuality), 77);
    EXPECT_EQ(IntOf(list, WebImageCommand::kResizeImages), 1);
    const CImageFileInfo& known = model->GetImageList().GetEntry(static_cast<int>(k))->m_info;
    const auto& carried = built.job->GetItems()[k].GetPictureInfo();
    // An item carries picture information exactly when the list knows the pixel format, with -1
    // meaning unknown. The values are compared only if they are there.
    ASSERT_EQ(carried.has_value(), known.pixelFormat != -1);
    if (carried) {
      EXPECT_EQ(carried->width, known.width);
      EXPECT_EQ(carried->height, known.height);
      EXPECT_EQ(carried->fileFormat, known.fileFormat);
    }
  }
  // No window hooks are installed in this test, so asking for the selection finds nothing.
  EXPECT_EQ(model->RunGalleryImages(nullptr, Out().c_str(), true).GetCode(), ME_JOB_EMPTY);
}

TEST_F(JobBuildingTest, BatchRunWritesTheTargetsAndRecordsTheirSizes) {
  SetOutputFormat(SaveCommand::kFormatBmp);
  // With resizing off, the saved sizes must equal the source sizes.
  model->GetCommandParameters("ResizeCommand").GetParameter(ResizeCommand::kEnableResize)->SetInt(0);
  Put("a.bmp", SmallBmp(3, 2));
  model->GetImageList().AddFile((pictures + "/a.bmp").c_str());
  Put("b.bmp", SmallBmp(1, 4));
  model->GetImageList().AddFile((pictures + "/b.bmp").c_str());
  // The folder is made up front, since a save into a missing folder can fail with ME_FILE_CREATE,
  // as loadsave_test.cpp shows.
  std::filesystem::create_directories(Out());
  // These stale entries must be gone after the run. If they were kept, the count below would be 3
  // and the first size 9 x 9.
  model->AddSavedSize(CSize(9, 9));  // from an earlier run
  model->AddFileSize(99);

  ASSERT_EQ(model->RunBatch(nullptr, Out().c_str(), false, true, false).GetCode(), 0);
  ASSERT_TRUE(WaitForRunner());
  EXPECT_EQ(Read(Out() + "a.bmp").substr(0, 2), "BM");
  EXPECT_EQ(Read(Out() + "b.bmp").substr(0, 2), "BM");
  EXPECT_TRUE(model->GetFileSizes().empty());
  ASSERT_EQ(model->GetSavedSizeCount(), 2);
  // The two pictures differ in both width and height, so these checks also prove that sizes are
  // stored in item order, whichever save finishes first.
  EXPECT_EQ(model->GetSavedSize(0).cx, 3);
  EXPECT_EQ(model->GetSavedSize(0).cy, 2);
  EXPECT_EQ(model->GetSavedSize(1).cx, 1);
  EXPECT_EQ(model->GetSavedSize(1).cy, 4);
}

}  // namespace
