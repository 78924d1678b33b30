/*
 * These tests drive presets from end to end: saving the model's parameter store to a text file,
 * loading and applying it, deleting it, and listing the styles folder with rendered previews. Each
 * test gets a sandboxed model and changes parameters through the store. It then checks the files
 * on disk as well as what the preset calls return. The current preset is reached through a free
 * function rather than through the model, so the fixture blanks its name and path on both sides of
 * every test. List tests call Refresh first, then LoadItem for the entries they want rendered;
 * only the last test leaves rendering to the background loader.
 */
#include "batch/presets.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/applicationmodel.h"
#include "batch/windowhooks.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/ColorValue.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/user/messagebox.h"
#include "tests/batch/model_sandbox.h"

namespace {

namespace fs = std::filesystem;

// Answers the save-preset dialog with a fixed name, or cancels.
class NameHooks : public CWindowHooks {
 public:
  // On cancel fileName is left untouched. On OK the name is handed over exactly as set, spaces and
  // folder parts included, so SaveAs has to do the trimming and refusing.
  int AskPresetName(CString& fileName) override {
    ++asked;
    if (cancel) return IDCANCEL;
    fileName = name;
    return IDOK;
  }
  CString name;
  bool cancel = false;
  int asked = 0;
};

// Counts the notifications instead of just noting one, so a test can tell a single call from none
// or several.
class CountingListener : public CChangeListener {
 public:
  int OnChanged() override { return ++calls; }
  int calls = 0;
};

// The model, the folder paths and the file and message box helpers come from ModelSandbox; this
// class adds the preset folders and shortcuts to the parameters.
class PresetTest : public gk::test::ModelSandbox {
 protected:
  // The base class must run first: model and program are used right after it.
  void SetUp() override {
    ModelSandbox::SetUp();
    model->GetPresetList().SetModel(model.get());
    styles = program + "/Styles";
    cache = styles + "/Cache";
    // A name or path left by an earlier test would make Delete act on that preset and would hide a
    // save that failed to set the record.
    GetCurrentPreset().SetName("");
    GetCurrentPreset().SetPath("");
  }

  void TearDown() override {
    GetCurrentPreset().SetName("");
    GetCurrentPreset().SetPath("");
    ModelSandbox::TearDown();
  }

  CParameterStore& Store() { return model->GetParameterStore(); }
  // Both names must exist, because the result is a reference. The two checks print which of the
  // names was not found.
  CGenericParameter& Param(const char* list, const char* name) {
    CParameterList* found = Store().Find(list);
    EXPECT_NE(found, nullptr) << list;
    CGenericParameter* parameter = found != nullptr ? found->FindParameter(name) : nullptr;
    EXPECT_NE(parameter, nullptr) << name;
    return *parameter;
  }
  // The odd start value shows up in the failure message when the parameter does not deliver an
  // integer.
  int GetInt(const char* list, const char* name) {
    int value = -12345;
    Param(list, name).GetInt(value);
    return value;
  }

  // A 200 x 100 RGB picture as a BMP file in the pictures folder.
  std::string MakeSample() {
    CRasterImage image;
    EXPECT_EQ(image.Create(200, 100, PF_RGB24).GetCode(), 0);
    for (int y = 0; y < 100; ++y) {
      // Rows are found by stride, which may be larger than the 600 bytes of pixels in a row.
      BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
      // 600 bytes are 200 pixels of 3 bytes. The sum wraps at 256: x = 599 and y = 99 give 698,
      // stored as 186.
      for (int x = 0; x < 600; ++x) row[x] = static_cast<BYTE>(x + y);
    }
    const std::string path = pictures + "/sample.bmp";
    EXPECT_EQ(SaveBmpFile(nullptr, path.c_str(), image, 0, 0).GetCode(), 0);
    return path;
  }

  // Saves the model's settings as a preset whose only change resizes to fit 60 x 60.
  void SaveResizePreset(const char* fileName) {
    // The edits below go to a local store copied from the model's, so a test must set any other
    // parameter it wants in the preset before calling this.
    CParameterStore store = Store();
    CParameterList& resize = store["ResizeCommand"];
    resize.FindParameter("EnableResize")->SetBool(true, false);
    resize.FindParameter("ThumbnailWidth")->SetInt(60);
    resize.FindParameter("ThumbnailHeight")->SetInt(60);
    // With this mode the proportions are kept: 200 x 100 into 60 x 60 scales by 0.3, the smaller
    // of 60/200 and 60/100, and gives the 60 x 30 that the rendering tests expect.
    resize.FindParameter("ResizeMode")->SetInt(0);
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(GetCurrentPreset().SaveNamed(store, fileName), 0);
  }

  // Filled in SetUp, because program has its value only after the base class has run.
  std::string styles;
  std::string cache;
};

TEST_F(PresetTest, FileNamesStayInsideTheStylesFolder) {
  // An empty file name means the typed one is refused. Outer spaces are trimmed, and the extension
  // is added unless the name already ends in exactly that lower-case text, so "Soft.GKST" gets a
  // second one. Separators of either kind, the dot names and a line break are refused.
  const struct {
    const char* typed;
    const char* file;
  } cases[] = {
      {"Soft", "Soft.gkst"},        {"Soft.gkst", "Soft.gkst"}, {"Soft.GKST", "Soft.GKST.gkst"},
      {"  Soft  ", "Soft.gkst"},    {"a.b", "a.b.gkst"},        {"", ""},
      {"   ", ""},                  {"..", ""},                 {".", ""},
      {"../Soft", ""},              {"sub/Soft", ""},           {"sub\\Soft", ""},
      {"line\nbreak", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(MakePresetFileName(c.typed), c.file) << c.typed;

  // A name that would leave the folder is refused before anything is written.
  for (const char* bad : {"../escaped.gkst", "..", "sub/x.gkst", ""}) {
    // SaveNamed takes a finished file name and makes its own check, so a caller that skips
    // MakePresetFileName is still held to the folder.
    EXPECT_EQ(GetCurrentPreset().SaveNamed(Store(), bad), preset_status::kCannotCreate) << bad;
  }
  // Seen from the styles folder, "../escaped.gkst" would land in the program folder.
  EXPECT_FALSE(fs::exists(program + "/escaped.gkst"));
  EXPECT_TRUE(GetCurrentPreset().GetPath().IsEmpty());
}

TEST_F(PresetTest, SaveWritesEveryListInNameOrderAndLoadReadsItBack) {
  Param("ResizeCommand", "ThumbnailWidth").SetInt(321);
  Param("SaveCommand", "OutputJPEGQuality").SetInt(55);  // not a preset parameter
  // Naming a list that does not exist creates it without parameters; the file then holds just its
  // heading line.
  Store()["EmptyEntry"];

  ASSERT_EQ(GetCurrentPreset().SaveNamed(Store(), "Soft.gkst"), 0);
  const std::string path = styles + "/Soft.gkst";
  EXPECT_STREQ(GetCurrentPreset().GetName(), "Soft.gkst");
  EXPECT_EQ(GetCurrentPreset().GetPath().str(), path);

  const std::string text = Read(path);
  // The line break in front and behind makes this match a whole line, tab included, and not part
  // of a longer one.
  EXPECT_NE(text.find("\r\n\tThumbnailWidth : 321\r\n"), std::string::npos);
  EXPECT_EQ(text.find("OutputJPEGQuality"), std::string::npos);
  EXPECT_NE(text.find("EmptyEntry\r\n"), std::string::npos);
  // Each line feed needs a carriage return before it. The test for at > 0 comes first, so a file
  // starting with a line feed fails here instead of being read before its start.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a line without CR at " << at;
  }
  const size_t flatten = text.find("FlattenCommand\r\n");
  const size_t resize = text.find("ResizeCommand\r\n");
  ASSERT_NE(flatten, std::string::npos);
  ASSERT_NE(resize, std::string::npos);
  EXPECT_LT(flatten, resize);
  EXPECT_NE(text.find("\tFrameColor : Red 255 Green 255 Blue 255\r\n"), std::string::npos);
  EXPECT_EQ(text.find("BackgroundColor"), std::string::npos);  // kept out of presets

  // Both values are moved away from the saved ones: 17 must turn back into 321, while 56 must
  // survive the load.
  Param("ResizeCommand", "ThumbnailWidth").SetInt(17);
  Param("SaveCommand", "OutputJPEGQuality").SetInt(56);
  ASSERT_EQ(CPreset::Load(path.c_str(), Store()), 0);
  EXPECT_EQ(GetInt("ResizeCommand", "ThumbnailWidth"), 321);
  EXPECT_EQ(GetInt("SaveCommand", "OutputJPEGQuality"), 56);  // not reset, not read
}

TEST_F(PresetTest, SaveAsAsksForTheNameAndKeepsAnOlderFileOnFailure) {
  NameHooks hooks;
  // Declared after hooks, so it is destroyed first and the hooks object outlives its registration.
  CScopedWindowHooks scope(&hooks);
  hooks.cancel = true;
  EXPECT_EQ(GetCurrentPreset().SaveAs(Store()), preset_status::kCancelled);
  EXPECT_FALSE(fs::exists(styles + "/Soft.gkst"));

  hooks.cancel = false;
  hooks.name = " Soft ";
  EXPECT_EQ(GetCurrentPreset().SaveAs(Store()), 0);
  EXPECT_TRUE(fs::is_regular_file(styles + "/Soft.gkst"));
  EXPECT_STREQ(GetCurrentPreset().GetName(), "Soft.gkst");

  hooks.name = "../../outside";
  EXPECT_EQ(GetCurrentPreset().SaveAs(Store()), preset_status::kCannotCreate);
  // A refused save leaves the record on the last preset that was saved.
  EXPECT_STREQ(GetCurrentPreset().GetName(), "Soft.gkst");

  // A target that cannot be replaced (a folder in its place) stays as it was, and no
  // partial file is left beside it.
  fs::create_directories(styles + "/Busy.gkst/inner");
  // "Busy" becomes "Busy.gkst", which is a folder with something in it, so a file cannot take its
  // place.
  hooks.name = "Busy";
  EXPECT_EQ(GetCurrentPreset().SaveAs(Store()), preset_status::kCannotCreate);
  EXPECT_TRUE(fs::exists(styles + "/Busy.gkst/inner"));
  for (const auto& entry : fs::directory_iterator(styles)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(PresetTest, ReadingSkipsUnknownNamesAndToleratesLayout) {
  // Taken before the load, to show afterwards that unknown names did not add lists.
  const size_t lists = Store().GetCount();
  const int defaultHeight = GetInt("ResizeCommand", "ThumbnailHeight");
  // 999 must vanish in two ways: the width through the reset that precedes reading, Percents
  // through the value in the file.
  Param("ResizeCommand", "ThumbnailWidth").SetInt(999);
  Param("ResizeCommand", "Percents").SetInt(999);
  // Traced through the reader: the unknown command's width of 5 is dropped, and the blank line is
  // passed over. The heading with trailing spaces still opens ResizeCommand, the empty width
  // changes nothing, and Percents loses its spaces and tabs to give 42. NoSuchParameter then
  // closes the section, so 77 is not taken, and FlattenCommand opens the next one.
  const std::string path = Put("odd.gkst",
                               "\r\n"
                               "NoSuchCommand\n"
                               "\tThumbnailWidth : 5\n"
                               "  \t  \n"
                               "ResizeCommand   \r\n"
                               "\tThumbnailWidth :    \r\n"
                               "  Percents\t:\t 42 \t\r\n"
                               "\tNoSuchParameter : 1\n"
                               "\tThumbnailHeight : 77\n"
                               "FlattenCommand\n"
                               "\tBackgroundColor : Red 1 Green 2 Blue 3\n");
  ASSERT_EQ(CPreset::Load(path.c_str(), Store()), 0);

  // Nothing new in the store, so nothing new in the registry either.
  EXPECT_EQ(Store().GetCount(), lists);
  EXPECT_EQ(Store().Find("NoSuchCommand"), nullptr);
  EXPECT_EQ(Store().Find("NoSuchParameter"), nullptr);
  // An empty value keeps the default the reset gave.
  CParameterList& resize = Store()["ResizeCommand"];
  CGenericParameter* width = resize.FindParameter("ThumbnailWidth");
  // The expected default comes from a clone that is reset, so the test holds no fixed number and
  // the store's own parameter is not touched.
  std::unique_ptr<CGenericParameter> fresh = width->Clone();
  fresh->ResetToDefault();
  int widthValue = 0, defaultWidth = 0;
  width->GetInt(widthValue);
  fresh->GetInt(defaultWidth);
  EXPECT_EQ(widthValue, defaultWidth);
  EXPECT_EQ(GetInt("ResizeCommand", "Percents"), 42);
  // An unknown parameter ends its section, as it always did.
  EXPECT_EQ(GetInt("ResizeCommand", "ThumbnailHeight"), defaultHeight);
  COLORREF color = 0;
  // Saving leaves this parameter out of the file, yet a file that does contain it is obeyed.
  Param("FlattenCommand", "BackgroundColor").GetColor(color);
  EXPECT_EQ(color, RGB(1, 2, 3));
}

TEST_F(PresetTest, AMissingFileLeavesTheStoreAlone) {
  Param("ResizeCommand", "ThumbnailWidth").SetInt(333);
  // The file has to be opened before the store is reset; in the other order 333 would be lost
  // along with the failed load.
  EXPECT_EQ(CPreset::Load((styles + "/gone.gkst").c_str(), Store()), preset_status::kNotOpened);
  EXPECT_EQ(GetInt("ResizeCommand", "ThumbnailWidth"), 333);

  CountingListener listener;
  Store().AddListener(&listener);
  EXPECT_EQ(ApplyPreset(*model, (styles + "/gone.gkst").c_str()), preset_status::kNotOpened);
  EXPECT_EQ(listener.calls, 0);
  // The listener lives on this test's stack and the store outlasts it, so it must be taken off
  // before the test returns.
  Store().RemoveListener(&listener);
}

TEST_F(PresetTest, ApplyingAPresetNotifiesTheListeners) {
  Param("ResizeCommand", "ThumbnailWidth").SetInt(444);
  ASSERT_EQ(GetCurrentPreset().SaveNamed(Store(), "Wide.gkst"), 0);
  // The save above already filled the record, so it is blanked, and the width changed, to make
  // ApplyPreset the only source of what is checked below.
  GetCurrentPreset().SetName("");
  GetCurrentPreset().SetPath("");
  Param("ResizeCommand", "ThumbnailWidth").SetInt(1);

  CountingListener first, second;
  Store().AddListener(&first);
  Store().AddListener(&second);
  const std::string path = styles + "/Wide.gkst";
  EXPECT_EQ(ApplyPreset(*model, path.c_str()), 0);
  // One notification for the whole preset, not one for each parameter it sets.
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(GetInt("ResizeCommand", "ThumbnailWidth"), 444);
  EXPECT_STREQ(GetCurrentPreset().GetName(), "Wide.gkst");
  EXPECT_EQ(GetCurrentPreset().GetPath().str(), path);
  Store().RemoveListener(&first);
  Store().RemoveListener(&second);

  // The lists were saved: a fresh list of the command reads the preset's value.
  CParameterList reread = model->FindCommand("ResizeCommand")->GetParameters();
  // The 2 makes sure that the 444 found below was read from the registry and was not already in
  // the list.
  reread.FindParameter("ThumbnailWidth")->SetInt(2);
  ASSERT_EQ(reread.LoadFromRegistry(), 0);
  int stored = 0;
  reread.FindParameter("ThumbnailWidth")->GetInt(stored);
  EXPECT_EQ(stored, 444);
}

TEST_F(PresetTest, DeleteRemovesTheFileAndClearsTheRecord) {
  EXPECT_FALSE(GetCurrentPreset().Delete(false));  // no preset in use

  ASSERT_EQ(GetCurrentPreset().SaveNamed(Store(), "Gone.gkst"), 0);
  EXPECT_TRUE(GetCurrentPreset().Delete(false));
  EXPECT_FALSE(fs::exists(styles + "/Gone.gkst"));
  EXPECT_TRUE(GetCurrentPreset().GetName().IsEmpty());
  EXPECT_TRUE(GetCurrentPreset().GetPath().IsEmpty());

  // Into the trash: the file can be restored from there.
  const std::string trashHome = home_ + "/data";
  const char* previous = ::getenv("XDG_DATA_HOME");
  // The text is copied because setenv may invalidate the pointer from getenv; after that, previous
  // only tells whether the variable was set.
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("XDG_DATA_HOME", trashHome.c_str(), 1);
  ASSERT_EQ(GetCurrentPreset().SaveNamed(Store(), "Recycled.gkst"), 0);
  // The result is kept and checked after the environment has been put back.
  const bool deleted = GetCurrentPreset().Delete(true);
  if (previous != nullptr) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(fs::exists(styles + "/Recycled.gkst"));
  // The freedesktop layout: trashed files go to Trash/files under the data folder.
  EXPECT_TRUE(fs::exists(trashHome + "/Trash/files/Recycled.gkst"));

  // A file that cannot be deleted: the message, and the record stays.
  boxes.Clear();
  GetCurrentPreset().SetName("Missing.gkst");
  GetCurrentPreset().SetPath((styles + "/Missing.gkst").c_str());
  EXPECT_FALSE(GetCurrentPreset().Delete(false));
  // Comparing the whole list also shows that exactly one message box came up.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can not delete preset"});
  EXPECT_STREQ(GetCurrentPreset().GetName(), "Missing.gkst");
}

TEST_F(PresetTest, RefreshFollowsTheStylesFolder) {
  CPresetList& list = model->GetPresetList();
  // Captures the list by reference, so each call shows the contents at that moment.
  auto names = [&list] {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetDisplayName(i).str());
    return out;
  };
  fs::create_directories(styles + "/folder.gkst");
  for (const char* name : {"c.gkst", "a.gkst", "B.GKST", "notes.txt"}) Put(styles + "/" + name);

  // The sample need not exist, since nothing is rendered here; the last argument leaves the
  // background loader off.
  list.Refresh("/sample.bmp", 0, false);
  // Order is by character code, so the capital B precedes a. The extension matches in either case,
  // while the text file and the folder with a matching name are left out.
  EXPECT_EQ(names(), (std::vector<std::string>{"B.GKST", "a.gkst", "c.gkst"}));
  EXPECT_EQ(list.GetPath(1).str(), styles + "/a.gkst");
  EXPECT_FALSE(list.IsEditable());
  EXPECT_EQ(list.GetThumbnailSize(), CSize(120, 120));

  // New presets go to the end, sorted among themselves; deleted ones disappear.
  fs::remove(styles + "/a.gkst");
  Put(styles + "/z.gkst");
  Put(styles + "/b.gkst");
  list.Refresh("/sample.bmp", 0, false);
  // B.GKST and c.gkst keep their places, so b.gkst stands behind c.gkst although it sorts before
  // it.
  EXPECT_EQ(names(), (std::vector<std::string>{"B.GKST", "c.gkst", "b.gkst", "z.gkst"}));

  // Another sample renders everything again: the list is rebuilt in order.
  list.Refresh("/sample.bmp", 90, false);
  // The path is the same, but the rotation went from 0 to 90, and that alone counts as another
  // sample.
  EXPECT_EQ(names(), (std::vector<std::string>{"B.GKST", "b.gkst", "c.gkst", "z.gkst"}));
  EXPECT_EQ(list.GetSampleRotation(), 90);
}

TEST_F(PresetTest, RenderingFillsTheEntryAndWritesTheCache) {
  const std::string sample = MakeSample();
  SaveResizePreset("Small.gkst");
  CPresetList& list = model->GetPresetList();
  list.Refresh(sample.c_str(), 0, false);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(list.GetTooltipText(0), "Small.gkst");
  EXPECT_EQ(list.GetPreviewImage(0), nullptr);  // no cache yet

  ASSERT_EQ(list.LoadItem(0), 0);
  // This is the size of the full result, not of the thumbnail, which only has to fit in 120 x 120.
  EXPECT_EQ(list.GetImageSize(0), CSize(60, 30));
  CRasterImage* thumbnail = list.GetThumbnail(0);
  ASSERT_NE(thumbnail, nullptr);
  ASSERT_TRUE(thumbnail->IsValid());
  EXPECT_LE(thumbnail->GetWidth(), 120);
  EXPECT_LE(thumbnail->GetHeight(), 120);
  EXPECT_EQ(thumbnail->GetWidth(), 2 * thumbnail->GetHeight());
  // The size line appears only after rendering; before it, and with a cached preview, the tooltip
  // is the bare name.
  EXPECT_STREQ(list.GetTooltipText(0), "<b>Small.gkst</b>\nОбщий размер: 60x30");

  // The cache: the preview as a BMP file and the full size as two little-endian words.
  CRasterImage cached;
  ASSERT_EQ(LoadBmpFile(nullptr, (cache + "/Small.gkst.cache").c_str(), &cached).GetCode(), 0);
  EXPECT_EQ(cached.GetSize(), thumbnail->GetSize());
  // 0x3c is 60 and 0x1e is 30. The length of 8 is given because the string would otherwise end at
  // the first zero byte.
  EXPECT_EQ(Read(cache + "/Small.gkst.data"), std::string("\x3c\0\0\0\x1e\0\0\0", 8));

  // The next opening shows the cached preview until the preset is rendered again.
  list.RemoveAll();
  list.Refresh(sample.c_str(), 0, false);
  ASSERT_EQ(list.GetCount(), 1);
  CRasterImage* preview = list.GetPreviewImage(0);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetSize(), cached.GetSize());
  EXPECT_EQ(list.GetImageSize(0), CSize(60, 30));
  EXPECT_STREQ(list.GetTooltipText(0), "Small.gkst");
  ASSERT_EQ(list.LoadItem(0), 0);
  EXPECT_EQ(list.GetPreviewImage(0), nullptr);  // the rendered one replaces it
}

TEST_F(PresetTest, TransparentResultsAreShownOverTheCheckerboard) {
  CRasterImage clear;
  const CColorValue transparent(10, 20, 30, 0);
  ASSERT_EQ(clear.CreateArgb(200, 100, &transparent).GetCode(), 0);
  const std::string sample = pictures + "/clear.png";
  ASSERT_EQ(SavePngFile(nullptr, sample.c_str(), &clear, false).GetCode(), 0);
  // Must come before SaveResizePreset, which copies the store as it is at that moment.
  Param("FlattenCommand", "Transparent").SetBool(true, false);  // keep the alpha
  SaveResizePreset("Clear.gkst");

  CPresetList& list = model->GetPresetList();
  list.Refresh(sample.c_str(), 0, false);
  ASSERT_EQ(list.LoadItem(0), 0);
  CRasterImage* thumbnail = list.GetThumbnail(0);
  ASSERT_NE(thumbnail, nullptr);
  ASSERT_EQ(thumbnail->GetPixelFormat(), PF_RGB24);
  // Guards the read of pixel 10 below, which takes bytes 30 to 32 of the row.
  ASSERT_GT(thumbnail->GetWidth(), 10);
  const BYTE* row = thumbnail->GetBits();
  EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{255, 255, 255}));
  // With alpha 0 nothing of 10, 20, 30 may show through: pixel 0 lies in a white square and pixel
  // 10 in a darker one.
  EXPECT_EQ(std::vector<int>(row + 30, row + 33), (std::vector<int>{195, 205, 208}));
}

TEST_F(PresetTest, DamagedCacheSizesFallBackToThePreview) {
  CRasterImage small;
  ASSERT_EQ(small.Create(40, 20, PF_RGB24).GetCode(), 0);
  fs::create_directories(cache);
  ASSERT_EQ(SaveBmpFile(nullptr, (cache + "/a.gkst.cache").c_str(), small, 0, 0).GetCode(), 0);
  ASSERT_EQ(SaveBmpFile(nullptr, (cache + "/b.gkst.cache").c_str(), small, 0, 0).GetCode(), 0);
  ASSERT_EQ(SaveBmpFile(nullptr, (cache + "/c.gkst.cache").c_str(), small, 0, 0).GetCode(), 0);
  // The size file should hold 8 bytes. Here a.gkst has none at all, b.gkst has 3 bytes, and c.gkst
  // holds a width of -1 and a height of 1.
  Put(cache + "/b.gkst.data", std::string("\x10\0\0", 3));                 // short
  Put(cache + "/c.gkst.data", std::string("\xff\xff\xff\xff\x01\0\0\0", 8));  // negative
  Put(cache + "/d.gkst.cache", "not a bitmap");
  for (const char* name : {"a.gkst", "b.gkst", "c.gkst", "d.gkst"}) Put(styles + "/" + name);

  CPresetList& list = model->GetPresetList();
  list.Refresh("/sample.bmp", 0, false);
  ASSERT_EQ(list.GetCount(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(list.GetPreviewImage(i), nullptr) << i;
    // All three fall back to the dimensions of the cached bitmap itself.
    EXPECT_EQ(list.GetImageSize(i), CSize(40, 20)) << i;
  }
  EXPECT_EQ(list.GetPreviewImage(3), nullptr);
  // Without a readable bitmap there is nothing to take a size from, so it stays zero.
  EXPECT_EQ(list.GetImageSize(3), CSize(0, 0));
}

TEST_F(PresetTest, AnUnreadablePresetFailsAndAnUnwritableCacheIsPassedOver) {
  const std::string sample = MakeSample();
  SaveResizePreset("Small.gkst");
  CPresetList& list = model->GetPresetList();
  list.Refresh(sample.c_str(), 0, false);
  fs::remove(styles + "/Small.gkst");
  // The list still has the entry, as no Refresh followed the removal; the missing file is noticed
  // only when rendering.
  EXPECT_EQ(list.LoadItem(0), preset_status::kRenderFailed);
  EXPECT_EQ(list.LoadItem(5), CImageFileList::kBadIndex);

  // A file where the cache folder should be: the preview still renders.
  SaveResizePreset("Small.gkst");
  // This works because no render has succeeded yet; one would have created the cache folder under
  // this name.
  Put(cache, "in the way");
  list.RemoveAll();
  list.Refresh(sample.c_str(), 0, false);
  ASSERT_EQ(list.LoadItem(0), 0);
  EXPECT_NE(list.GetThumbnail(0), nullptr);
  EXPECT_TRUE(fs::is_regular_file(cache));
}

TEST_F(PresetTest, TheLoaderRendersEveryPresetInTheBackground) {
  const std::string sample = MakeSample();
  SaveResizePreset("One.gkst");
  SaveResizePreset("Two.gkst");
  CPresetList& list = model->GetPresetList();
  list.Refresh(sample.c_str(), 0, true);
  // A generous limit on a steady clock: a stuck loader fails the test instead of hanging it, and
  // clock changes do not matter.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto rendered = [&list] {
    // The loader changes entries from its own thread, so the count and the thumbnails are read
    // under one lock. The function has a single exit, which keeps Lock and Unlock paired.
    list.Lock();
    bool all = list.GetCount() == 2;
    // A wrong count skips the loop, and each pointer is tested for null before it is used.
    for (int i = 0; all && i < 2; ++i) all = list.GetThumbnail(i) != nullptr && list.GetThumbnail(i)->IsValid();
    list.Unlock();
    return all;
  };
  while (!rendered() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stopped first, so that the reads below need no lock.
  list.StopLoading();
  // Asked once more, because the loop also ends when the time runs out.
  ASSERT_TRUE(rendered());
  EXPECT_EQ(list.GetImageSize(1), CSize(60, 30));
  EXPECT_TRUE(fs::exists(cache + "/One.gkst.cache"));
  EXPECT_TRUE(fs::exists(cache + "/Two.gkst.data"));
}

}  // namespace
