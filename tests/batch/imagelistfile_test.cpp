// The image list file: writing the main list, reading it back, refusing damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/batch/model_sandbox.h"
#include "tests/support/full_disk.h"

namespace {

using gk::test::ModelSandbox;
using gk::test::RecordingHooks;

constexpr const char* kHeader = "Glimmerkit listing file.\r\n";

class ImageListFileTest : public ModelSandbox {
 protected:
  std::string ListPath() const { return home_ + "/list.gklst"; }
};

TEST_F(ImageListFileTest, RoundTripKeepsOrderAndResetsNamesAndRotation) {
  const std::string a = Put("b.jpg"), b = Put("sub/a.png"), c = Put("c d.tif");
  CImageFileList& list = model->GetImageList();
  list.AddFile(a.c_str(), "shown as B");
  list.AddFile(b.c_str());
  list.AddFile(c.c_str());
  list.SetRotation(0, 90);

  ASSERT_EQ(model->SaveImageList(ListPath().c_str()).GetCode(), 0);
  EXPECT_EQ(Read(ListPath()), std::string(kHeader) + a + "\r\n" + b + "\r\n" + c + "\r\n");
  // Nothing is left beside the list.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);

  list.RemoveAll();
  list.AddFile(Put("other.jpg").c_str());
  RecordingHooks hooks;
  CScopedWindowHooks scope(&hooks);
  ASSERT_EQ(model->LoadImageList(ListPath().c_str()).GetCode(), 0);
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(list.GetDisplayName(0), "b.jpg");
  EXPECT_EQ(list.GetRotation(0), 0);
  // The view is laid out again for its whole client area, then a selection made.
  ASSERT_EQ(hooks.layouts.size(), 1u);
  EXPECT_EQ(hooks.layouts[0].left, -1);
  EXPECT_EQ(hooks.layouts[0].top, -1);
  EXPECT_EQ(hooks.layouts[0].right, -1);
  EXPECT_EQ(hooks.layouts[0].bottom, -1);
  EXPECT_EQ(hooks.ensureSelections, 1);
}

TEST_F(ImageListFileTest, ReadingTakesWholeLinesOfAnyHeaderAndLineEnd) {
  const std::string a = Put("a.jpg"), b = Put("b.jpg"), gone = Put("gone.jpg");
  std::filesystem::remove(gone);
  // A path far beyond 2047 bytes arrives whole. Its part from byte 2047 on is the
  // path of another picture, which a reader that split long lines would add too.
  std::string deep = pictures;
  while (deep.size() + 1 + 200 < 2040) deep += "/" + std::string(200, 'd');
  deep += "/" + std::string(2047 - deep.size() - 2, 'e') + "/";
  ASSERT_EQ(deep.size(), 2047u);
  const std::string longPath = Put(deep + a);
  ASSERT_EQ(longPath.substr(2047), a);

  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"any first line", "not the header\n" + a + "\n" + b + "\n", {a, b}},
      {"LF and CR LF mixed", std::string(kHeader) + a + "\n" + b + "\r\n", {a, b}},
      {"last line without a line end", std::string(kHeader) + a + "\r\n" + b, {a, b}},
      {"twice listed, deleted, folder, blank", std::string(kHeader) + a + "\n\n" + a + "\n" + gone + "\n" +
                                                   pictures + "\n" + b + "\n",
       {a, b}},
      {"header only", std::string(kHeader), {}},
      {"empty file", "", {}},
      {"long path", std::string(kHeader) + longPath + "\n", {longPath}},
  };
  // The thumbnail loader started by the read would take out the long path (the
  // picture streams refuse names over 512 bytes), so the list is looked at when the
  // reading asks the view to lay it out, before the loader starts.
  struct LayoutSnapshot : RecordingHooks {
    std::function<void()> onLayout;
    void RecalcLayout(const RECT& area) override {
      RecordingHooks::RecalcLayout(area);
      onLayout();
    }
  } hooks;
  std::vector<std::string> read;
  hooks.onLayout = [&] { read = ListedPaths(); };
  CScopedWindowHooks scope(&hooks);
  CImageFileList& list = model->GetImageList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(ListPath(), c.text);
    list.StopLoading();  // the earlier case's loader
    list.AddFile(Put("before.jpg").c_str());  // reading empties the list first
    read = {"not laid out"};
    ASSERT_EQ(model->LoadImageList(ListPath().c_str()).GetCode(), 0);
    EXPECT_EQ(read, c.expected);
  }
}

TEST_F(ImageListFileTest, DamagedOrMissingFileKeepsTheCurrentList) {
  const std::string kept = Put("kept.jpg"), a = Put("a.jpg");
  model->GetImageList().AddFile(kept.c_str());
  RecordingHooks hooks;
  CScopedWindowHooks scope(&hooks);

  EXPECT_EQ(model->LoadImageList((home_ + "/missing.gklst").c_str()).GetCode(), ME_FILE_OPEN);
  EXPECT_EQ(model->LoadImageList(pictures.c_str()).GetCode(), ME_FILE_OPEN);
  Put(ListPath(), std::string(kHeader) + a + "\n" + std::string("x\0y", 3) + "\n");
  EXPECT_EQ(model->LoadImageList(ListPath().c_str()).GetCode(), ME_FILE_READ);

  EXPECT_EQ(ListedPaths(), std::vector<std::string>{kept});
  EXPECT_TRUE(hooks.layouts.empty());
  EXPECT_EQ(hooks.ensureSelections, 0);
}

TEST_F(ImageListFileTest, WithoutAViewNothingIsLaidOut) {
  Put(ListPath(), std::string(kHeader) + Put("a.jpg") + "\n");
  RecordingHooks hooks;
  hooks.hasView = false;
  CScopedWindowHooks scope(&hooks);
  ASSERT_EQ(model->LoadImageList(ListPath().c_str()).GetCode(), 0);
  EXPECT_TRUE(hooks.layouts.empty());
  EXPECT_EQ(hooks.ensureSelections, 1);
}

TEST_F(ImageListFileTest, WriteRefusesMissingFoldersAndLineBreaks) {
  model->GetImageList().AddFile(Put("a.jpg").c_str());
  EXPECT_EQ(model->SaveImageList((home_ + "/no/such/folder/list.gklst").c_str()).GetCode(), ME_FILE_CREATE);

  // A path with a line break could not be read back as itself: it is not written.
  model->GetImageList().AddFile(Put("line\nbreak.jpg").c_str());
  ASSERT_EQ(model->SaveImageList(ListPath().c_str()).GetCode(), 0);
  EXPECT_EQ(Read(ListPath()), std::string(kHeader) + pictures + "/a.jpg\r\n");

  // A write that cannot be put in place leaves neither a half file nor its temporary.
  const std::string folder = home_ + "/taken";
  Put(folder + "/inside", "kept");
  EXPECT_EQ(model->SaveImageList(folder.c_str()).GetCode(), ME_FILE_WRITE);
  EXPECT_EQ(Read(folder + "/inside"), "kept");
  for (const auto& entry : std::filesystem::directory_iterator(home_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(ImageListFileTest, UnwritableFolderKeepsTheOlderFile) {
  model->GetImageList().AddFile(Put("a.jpg").c_str());
  ASSERT_EQ(model->SaveImageList(ListPath().c_str()).GetCode(), 0);
  model->GetImageList().AddFile(Put("b.jpg").c_str());
  if (::geteuid() == 0) GTEST_SKIP() << "the folder's rights do not bind root";
  const std::string before = Read(ListPath());
  std::filesystem::permissions(home_, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  EXPECT_EQ(model->SaveImageList(ListPath().c_str()).GetCode(), ME_FILE_CREATE);
  std::filesystem::permissions(home_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(Read(ListPath()), before);
}

TEST_F(ImageListFileTest, ExitWritesTheLastListOnlyWhenThereArePictures) {
  const std::string last = program + "/LastOpened.gklst";
  Put(last, "older");
  DestroyModel();  // an empty list writes nothing and keeps the older file
  EXPECT_EQ(Read(last), "older");

  model = std::make_unique<CApplicationModel>();
  const std::string a = Put("a.jpg"), b = Put("b.jpg");
  model->GetImageList().AddFile(a.c_str());
  model->GetImageList().AddFile(b.c_str());
  DestroyModel();
  EXPECT_EQ(Read(last), std::string(kHeader) + a + "\r\n" + b + "\r\n");

  model = std::make_unique<CApplicationModel>();
  ASSERT_EQ(model->LoadImageList(model->GetLastListPath()).GetCode(), 0);
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{a, b}));
}

// A disk that fills up while the list is written at exit (a file size limit stands in
// for it, binding root too): the older list stays as it was, with nothing beside it.
TEST_F(ImageListFileTest, ExitOnAFullDiskKeepsTheOlderList) {
  const std::string last = program + "/LastOpened.gklst";
  Put(last, "older");
  model->GetImageList().AddFile(Put("a.jpg").c_str());
  {
    gk::test::FullDisk full;
    DestroyModel();
  }
  EXPECT_EQ(Read(last), "older");
  for (const auto& entry : std::filesystem::directory_iterator(program))
    EXPECT_EQ(entry.path().filename().string().rfind(".LastOpened", 0), std::string::npos) << entry.path();
}

}  // namespace
