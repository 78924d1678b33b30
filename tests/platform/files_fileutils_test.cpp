/*
 * Checks file helpers on real files below home_: copying, also inside fixed roots, deleting,
 * preparing an output folder, and the handling of names, dates and paths. A test on disk builds
 * its input with Write, calls the function with absolute paths and reads the result back, so the
 * answer and what is left on disk are both pinned. In the copy tests 0 means done, 101 the same
 * file or an unusable argument, 200 a target that cannot be made, 201 a source that cannot be
 * opened as a file, 202 a read error and 203 a write error.
 */
#include "platform/files/fileutils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/user/messagebox.h"
#include "tests/support/registry_home.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder (home_) for the files of one test; the trash lives in it too.
class FileUtilsTest : public gk::test::RegistryHomeTest {
 protected:
  FileUtilsTest() : RegistryHomeTest("gk-files") {}
  void SetUp() override {
    RegistryHomeTest::SetUp();
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    // The recorder is shared by the whole process. Entries and unused answers of an earlier test
    // would spoil the comparisons, so it is cleared on both sides of a test.
    Boxes().Clear();
  }
  void TearDown() override {
    Boxes().Clear();
    unsetenv("XDG_DATA_HOME");
    RegistryHomeTest::TearDown();
  }

  static gk::MessageBoxRecorder& Boxes() { return gk::DefaultMessageBoxRecorder(); }

  std::string Path(const std::string& relative) const { return home_ + "/" + relative; }

  // Makes the missing parent folders and replaces an existing file. The stream is a temporary that
  // closes at the end of its statement, so the bytes are there for the next open.
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }

  // A missing file reads as an empty string, so a comparison with non-empty text also proves that
  // the file exists; for an empty file that needs Listing or Exists.
  std::string Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Exists(const std::string& relative) const { return fs::exists(fs::symlink_status(Path(relative))); }

  // Names of the folder's entries, hidden ones included, sorted.
  std::vector<std::string> Listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Path(relative))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : Boxes().Entries()) texts.push_back(e.text);
    return texts;
  }
};

int CopyCode(const std::string& from, const std::string& to) { return CopyOneFile(from.c_str(), to.c_str()).GetCode(); }

TEST_F(FileUtilsTest, CopyOneFileCopiesOrAnswersItsCode) {
  // The explicit length keeps what follows the inner NUL: 2 + 6 + 1 + 9 = 18 written characters
  // and the literal's own terminator make 19.
  Write("src/a.jpg", std::string("\xFF\xD8 bytes\0 and more", 19));
  Write("src/empty", "");
  fs::create_directories(Path("out"));
  fs::create_directories(Path("out/taken"));
  struct Case {
    const char* from;
    const char* to;
    int code;
  } cases[] = {
      {"src/a.jpg", "out/a.jpg", 0},
      {"src/a.jpg", "new/a.jpg", 0},        // one missing level is made
      {"src/a.jpg", "new2/sub/a.jpg", 200},  // two are not
      {"src/empty", "out/empty", 0},
      {"src/missing", "out/m", 201},
      {"src", "out/folder", 201},
      {"src/a.jpg", "out/taken", 200},      // a folder stands in the way
      {"src/a.jpg", "src/a.jpg", 101},      // the same path
      {"src/a.jpg", "src/../src/a.jpg", 101},  // the same file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyCode(Path(c.from), Path(c.to)), c.code) << c.from << " -> " << c.to;
    if (c.code == 0) {
      EXPECT_EQ(Read(c.to), Read(c.from)) << c.to;
    }
  }
  EXPECT_FALSE(Exists("new2"));
  // The two self-copies come last in the table; a copy that opened its target for writing before
  // comparing the files would have emptied the source.
  EXPECT_EQ(Read("src/a.jpg"), std::string("\xFF\xD8 bytes\0 and more", 19));
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"a.jpg", "empty", "taken"}));  // no part files left
}

TEST_F(FileUtilsTest, CopyOntoAHardLinkOfTheSourceIsRefused) {
  Write("a.txt", "original");
  fs::create_hard_link(Path("a.txt"), Path("b.txt"));
  // The paths differ but name one file, so comparing strings is not enough: opening b.txt for
  // writing would cut a.txt to nothing as well.
  EXPECT_EQ(CopyCode(Path("a.txt"), Path("b.txt")), 101);
  EXPECT_EQ(Read("a.txt"), "original");
}

TEST_F(FileUtilsTest, CopyReplacesAnExistingTargetButNotAReadOnlyOne) {
  Write("a.txt", "new contents");
  Write("old.txt", "old");
  EXPECT_EQ(CopyCode(Path("a.txt"), Path("old.txt")), 0);
  EXPECT_EQ(Read("old.txt"), "new contents");

  Write("locked.txt", "keep me");
  fs::permissions(Path("locked.txt"), fs::perms::owner_read | fs::perms::group_read);
  // Renaming a finished copy over the target asks for write permission on the folder alone, so
  // such a copy has to look at the target's own mode to answer 200 here.
  EXPECT_EQ(CopyCode(Path("a.txt"), Path("locked.txt")), 200);
  EXPECT_EQ(Read("locked.txt"), "keep me");
}

TEST_F(FileUtilsTest, ReadErrorIsReportedAndTheTargetKept) {
  // Reading this process's memory file from offset 0 fails with an I/O error.
  Write("target.bin", "precious");
  // The file opens without trouble and fails at the first read, which is why the code is 202 and
  // not 201.
  EXPECT_EQ(CopyCode("/proc/self/mem", Path("target.bin")), 202);
  EXPECT_EQ(Read("target.bin"), "precious");
  EXPECT_EQ(Listing(""), (std::vector<std::string>{"target.bin"}));
}

TEST_F(FileUtilsTest, WriteErrorIsReportedAndTheTargetKept) {
  Write("big.bin", std::string(20000, 'x'));
  Write("target.bin", "precious");
  // A file size limit makes the write fail part way.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Lowering just the soft limit lets the test raise it again. Of the 20000 bytes 4096 can be
  // written; with the signal ignored the write beyond them returns an error instead of ending the
  // process.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = CopyCode(Path("big.bin"), Path("target.bin"));
  // The limit holds for whatever file the process writes, a test report included, so it is lifted
  // before the next expectation.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(code, 203);
  EXPECT_EQ(Read("target.bin"), "precious");
  EXPECT_EQ(Listing(""), (std::vector<std::string>{"big.bin", "target.bin"}));
}

TEST_F(FileUtilsTest, CopyFolderCopiesTheTreeWithoutLinks) {
  Write("outside/secret.txt", "not part of the tree");
  Write("src/a.txt", "a");
  Write("src/b.JPG", "b");
  Write("src/sub/deep/d.txt", "d");  // a sub-folder whose first entry is a folder
  Write("src/sub/c.txt", "c");
  Write("src/only/deeper/e.txt", "e");  // a sub-folder that holds no file of its own
  fs::create_directory_symlink(Path("outside"), Path("src/linked"));
  fs::create_symlink(Path("outside/secret.txt"), Path("src/secret.txt"));
  fs::create_directories(Path("dst"));

  ASSERT_EQ(CopyFolder(Path("src/*").c_str(), Path("dst/*").c_str()).GetCode(), 0);
  EXPECT_EQ(Listing("dst"), (std::vector<std::string>{"a.txt", "b.JPG", "only", "sub"}));
  EXPECT_EQ(Read("dst/only/deeper/e.txt"), "e");
  EXPECT_EQ(Read("dst/sub/c.txt"), "c");
  EXPECT_EQ(Read("dst/sub/deep/d.txt"), "d");
}

TEST_F(FileUtilsTest, CopyFolderPatternsAndArguments) {
  Write("src/a.jpg", "a");
  Write("src/b.png", "b");
  Write("src/photos.jpg/inner.txt", "folder that matches");
  struct Case {
    std::string from, to;
    // An argument without a folder part answers 101, be it the source "*.jpg" or the target "t6";
    // a pattern that finds nothing is still a success.
    int code;
    std::vector<std::string> copied;  // the target folder afterwards
  } cases[] = {
      {Path("src/*.JPG"), Path("t1/*"), 0, {"a.jpg", "photos.jpg"}},  // extensions without regard to case
      {Path("src/b.png"), Path("t2/b.png"), 0, {"b.png"}},             // no pattern: one file
      {Path("src/*.gif"), Path("t3/*"), 0, {}},                          // nothing matches
      {Path("gone/*"), Path("t4/*"), 0, {}},                             // no source folder
      {"*.jpg", Path("t5/*"), 101, {}},
      {Path("src/*"), "t6", 101, {}},
  };
  int n = 1;
  for (const Case& c : cases) {
    // The folder name follows the position in the table, t1 for the first case, so a case added in
    // the middle shifts the names written in those after it. Each folder is made beforehand
    // because Listing would throw on a missing one.
    const std::string folder = "t" + std::to_string(n++);
    fs::create_directories(Path(folder));
    EXPECT_EQ(CopyFolder(c.from.c_str(), c.to.c_str()).GetCode(), c.code) << c.from;
    EXPECT_EQ(Listing(folder), c.copied) << c.from;
  }
  // The pattern picks entries of the source folder itself; a folder it picks comes whole, so
  // inner.txt is copied though it does not match *.JPG.
  EXPECT_EQ(Read("t1/photos.jpg/inner.txt"), "folder that matches");
}

TEST_F(FileUtilsTest, CopyFolderThrowsTheFirstFailingCopy) {
  Write("src/a.txt", "a");
  fs::create_directories(Path("dst/a.txt"));  // a folder where the file should go
  try {
    CopyFolder(Path("src/*").c_str(), Path("dst/*").c_str()).GetCode();
    FAIL() << "no exception";
  } catch (const CMException& e) {
    EXPECT_EQ(e.GetCode(), 200);
  }
}

TEST_F(FileUtilsTest, CopyFolderNeverCopiesATreeIntoItself) {
  Write("t/a.txt", "a");
  Write("t/sub/b.txt", "b");
  // Into the same folder: every file would be its own target and is passed over.
  EXPECT_EQ(CopyFolder(Path("t/*").c_str(), Path("t/*").c_str()).GetCode(), 0);
  EXPECT_EQ(Listing("t"), (std::vector<std::string>{"a.txt", "sub"}));
  // Into a sub-folder of its own: that sub-folder is not descended into.
  EXPECT_EQ(CopyFolder(Path("t/*").c_str(), Path("t/sub/*").c_str()).GetCode(), 0);
  // a.txt has arrived, but there is no sub inside sub: copying it would put new files into the
  // folder being read.
  EXPECT_EQ(Listing("t/sub"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Copies kept inside their roots, by openat2 and by the component walk alike: links
// that lead out are reported and passed over, FIFOs are no files, every missing
// target level is made, and a tree never goes into itself.
TEST_F(FileUtilsTest, CopyInsideRootsStaysInside) {
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "component walk" : "openat2");
    gk::inside::UseComponentWalkForTests(walk);
    // Both rounds need a fresh tree: create_symlink throws and mkfifo fails when the name is still
    // there from the round before.
    fs::remove_all(Path("pkg"));
    fs::remove_all(Path("out"));
    Write("outside/secret.txt", "secret");
    Write("pkg/sub/a.txt", "a");
    Write("pkg/sub/deep/b.txt", "b");
    Write("pkg/one.txt", "1");
    fs::create_symlink(Path("outside/secret.txt"), Path("pkg/sub/link.txt"));
    fs::create_symlink(Path("outside"), Path("pkg/linked"));
    ASSERT_EQ(mkfifo(Path("pkg/sub/pipe").c_str(), 0600), 0);
    fs::create_directories(Path("out"));
    fs::create_symlink(Path("outside"), Path("out/away"));

    std::vector<std::string> outside;
    auto note = [&](const std::string& path) { outside.push_back(path); };
    std::string failed;
    // link.txt is reported, the FIFO left out without an error, and both w and sub are made, where
    // CopyOneFile makes one level.
    EXPECT_EQ(gk::inside::CopyFolder(Path("pkg"), "sub/*", Path("out"), "w/sub/*", note, &failed), 0) << failed;
    EXPECT_EQ(Listing("out/w/sub"), (std::vector<std::string>{"a.txt", "deep"}));
    EXPECT_EQ(Read("out/w/sub/deep/b.txt"), "b");
    EXPECT_EQ(gk::inside::CopyFolder(Path("pkg"), "linked/secret.txt", Path("out"), "s.txt", note, &failed), 0);
    EXPECT_EQ(gk::inside::CopyFolder(Path("pkg"), "one.txt", Path("out"), "away/one.txt", note, &failed), 0);
    // One report from each call so far: sub/link.txt, the source linked/secret.txt and the target
    // away/one.txt. All three calls answer 0, since a path that leads out is passed over and is no
    // failure.
    EXPECT_EQ(outside.size(), 3u) << ::testing::PrintToString(outside);
    EXPECT_FALSE(Exists("out/s.txt"));
    EXPECT_FALSE(Exists("outside/one.txt"));
    // Asked for by name, the FIFO is an error, and failed names it. Opening one for reading in the
    // ordinary way would wait for a writer.
    EXPECT_EQ(gk::inside::CopyFolder(Path("pkg"), "sub/pipe", Path("out"), "pipe", note, &failed), 201);
    EXPECT_EQ(failed, Path("pkg") + "/sub/pipe");
    // The package as its own gallery: the folder that holds the target is passed over.
    EXPECT_EQ(gk::inside::CopyFolder(Path("pkg"), "*", Path("pkg"), "sub/copy/*", note, &failed), 0) << failed;
    EXPECT_EQ(Read("pkg/sub/copy/one.txt"), "1");
    EXPECT_FALSE(Exists("pkg/sub/copy/sub"));
  }
  gk::inside::UseComponentWalkForTests(false);
}

TEST_F(FileUtilsTest, SplitMultiStringAppendsEveryName) {
  // Each name ends with a NUL and an empty name ends the list, so "ignored" is not reached. Three
  // names join the one already there, which makes four.
  const char buffer[] = "/home/u/pics\0a.jpg\0b c.png\0\0ignored\0";
  std::vector<CString> names{"kept"};
  EXPECT_TRUE(SplitMultiString(buffer, names));
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1], "/home/u/pics");
  EXPECT_EQ(names[3], "b c.png");
  EXPECT_TRUE(SplitMultiString(nullptr, names));
  EXPECT_TRUE(SplitMultiString("", names));
  EXPECT_EQ(names.size(), 4u);
}

TEST_F(FileUtilsTest, SortedNameLists) {
  std::vector<CString> mixed{"beta", "Alpha", "alpha", "Gamma", "ALPHA", "_x", "10", "9"};
  SortCStringsNoCase(mixed);
  // Letters compare as lower case, so '_' sorts before them; equal names keep their order.
  const std::vector<CString> noCase{"10", "9", "_x", "Alpha", "alpha", "ALPHA", "beta", "Gamma"};
  EXPECT_EQ(mixed, noCase);

  std::vector<std::string> plain{"b", "B", "a", "\xC3\xA9t\xC3\xA9", "A", ""};
  SortStdStrings(plain);
  // Plain byte order: capitals before small letters, and the bytes of é, which start at 0xC3,
  // after both. Bytes taken as signed would put that name near the front.
  EXPECT_EQ(plain, (std::vector<std::string>{"", "A", "B", "a", "b", "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(FileUtilsTest, ParseExifDateTime) {
  struct Case {
    const char* text;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {"2004:07:15 13:45:09", 2004, 7, 15, 13, 45, 9},
      {"2004:07:15", 2004, 7, 15, 0, 0, 0},
      {"2010:12:31 23:59", 2010, 12, 31, 23, 59, 0},
  };
  for (const Case& c : cases) {
    CTime t;
    ASSERT_TRUE(ParseExifDateTime(c.text, t)) << c.text;
    EXPECT_EQ(t, CTime(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.text;
    EXPECT_EQ(t.GetDay(), c.d);
    EXPECT_EQ(t.GetHour(), c.h);
  }
  CTime kept(1000);
  // A bare nullptr would give the list elements of two types and would not compile, hence the
  // cast. A text that is refused leaves the time given as it was.
  for (const char* text : {"", "2004-07-15 13.45.09", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(ParseExifDateTime(text, kept));
    EXPECT_EQ(kept.GetTime(), 1000);
  }
  // Numbers too large for an int are clamped rather than overflowing.
  CTime huge;
  EXPECT_TRUE(ParseExifDateTime("99999999999999999999:1:1 0:0:0", huge));
}

TEST_F(FileUtilsTest, CompactAndExpandTheProgramFolder) {
  struct Case {
    const char* folder;
    const char* path;
    const char* compact;
  } cases[] = {
      {"/Prog", "/prog/Masks/m.png", "{APP_PATH}/Masks/m.png"},
      {"/opt/app", "/opt/app", "{APP_PATH}"},
      {"/opt/app", "/opt/app2/m.png", "/opt/app2/m.png"},  // only a whole folder
      {"/opt/app/", "/opt/app/m.png", "{APP_PATH}m.png"},
      {"/opt/app", "/home/m.png", "/home/m.png"},
      {"", "/home/m.png", "/home/m.png"},
      {"/opt/app", "", ""},
  };
  // The folder is compared without regard to case and must end where a path component ends: in
  // /opt/app2/m.png the prefix is followed by 2, so nothing changes. With /opt/app/ the separator
  // belongs to the replaced part, which leaves {APP_PATH}m.png without a slash.
  for (const Case& c : cases) {
    EXPECT_EQ(CompactAppPath(c.folder, c.path), c.compact) << c.path;
  }
  EXPECT_EQ(ExpandAppPath("/Prog", "{APP_PATH}/Masks/m.png"), "/Prog/Masks/m.png");
  EXPECT_EQ(ExpandAppPath("/Prog", "{app_path}/Masks/m.png"), "/Prog/Masks/m.png");
  EXPECT_EQ(ExpandAppPath("/Prog", "/x/{APP_PATH}/m.png"), "/x/{APP_PATH}/m.png");
  EXPECT_EQ(ExpandAppPath("/Prog", "/home/m.png"), "/home/m.png");
  EXPECT_EQ(ExpandAppPath("/Prog", CompactAppPath("/Prog", "/PROG/Textures/t.jpg")), "/Prog/Textures/t.jpg");
}

TEST_F(FileUtilsTest, TrailingSeparators) {
  struct Case {
    const char* path;
    const char* stripped;
    const char* ensured;
  } cases[] = {
      {"/a/b/", "/a/b", "/a/b/"}, {"/a/b", "/a/b", "/a/b/"}, {"/a/b//", "/a/b/", "/a/b//"},
      {"", "", ""},              {"/", "/", "/"},
  };
  for (const Case& c : cases) {
    // One separator is removed at most, so /a/b// keeps one. The root stays "/", and an empty path
    // gets no separator, which would turn it into the root.
    CString s(c.path), e(c.path);
    StripTrailingSeparator(s);
    EnsureTrailingSeparator(e);
    EXPECT_EQ(s, c.stripped) << c.path;
    EXPECT_EQ(e, c.ensured) << c.path;
  }
}

TEST_F(FileUtilsTest, DeleteTreeMatchesOnlyTheLastComponentAndNeverFollowsLinks) {
  Write("outside/e.jpg", "not in the tree");
  Write("g/a.jpg", "a");
  Write("g/b.JPG", "b");
  Write("g/c.png", "c");
  Write("g/sub/d.jpg", "d");
  fs::create_directory_symlink(Path("outside"), Path("g/link.jpg"));
  // b.JPG goes too, as case does not count. link.jpg is removed as a link, with e.jpg behind it
  // untouched, and sub/d.jpg stays because the pattern is applied in g itself and not below it.
  EXPECT_TRUE(DeleteTree(Path("g/*.jpg").c_str()));
  EXPECT_EQ(Listing("g"), (std::vector<std::string>{"c.png", "sub"}));
  EXPECT_TRUE(Exists("g/sub/d.jpg"));
  EXPECT_TRUE(Exists("outside/e.jpg"));

  // With the second argument set the tree goes to the trash, where it keeps its own name.
  EXPECT_TRUE(DeleteTree(Path("g/sub").c_str(), true));
  EXPECT_FALSE(Exists("g/sub"));
  EXPECT_EQ(Read("data/Trash/files/sub/d.jpg"), "d");
  EXPECT_TRUE(DeleteTree(Path("g/nothing*").c_str()));
}

TEST_F(FileUtilsTest, ProbeFolderReportsTheOpenError) {
  fs::create_directories(Path("f"));
  DWORD error = 12345;
  EXPECT_TRUE(ProbeFolder(Path("f").c_str(), error));
  EXPECT_FALSE(ProbeFolder(Path("missing").c_str(), error));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(ProbeFolder(Path("missing/deeper").c_str(), error));
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

constexpr const char* kAskCreate = "Каталог не существует.\nВы хотите его создать?";
constexpr const char* kCannotCreate = "Не могу создать каталог";
constexpr const char* kInvalidName = "Недопустимое имя каталога";

TEST_F(FileUtilsTest, PrepareOutputFolderCreatesOrDeclines) {
  struct Case {
    std::string input;
    bool dontAsk;
    std::vector<int> answers;
    // 0 is a folder ready for use, -1 one that cannot be made, -3 a user who declined; the
    // clean-up test adds -2 for No.
    int result;
    std::string given;  // the folder text afterwards
    std::vector<std::string> boxes;
    bool created;
  } cases[] = {
      {Path("m1/a/b"), true, {}, 0, Path("m1/a/b/"), {}, true},  // with its missing parents
      {Path("m2") + "/  ", false, {IDYES}, 0, Path("m2/"), {kAskCreate}, true},
      {Path("m3/"), false, {IDNO}, -3, Path("m3/"), {kAskCreate}, false},
      {Path("file.txt/sub"), true, {}, -1, Path("file.txt/sub/"), {kCannotCreate}, false},
      {Path(std::string(300, 'n')), true, {}, -1, Path(std::string(300, 'n')) + "/", {kInvalidName}, false},
      {"   ", true, {}, -1, "", {kInvalidName}, false},
  };
  Write("file.txt", "x");
  for (const Case& c : cases) {
    Boxes().Clear();
    for (int a : c.answers) Boxes().QueueAnswer(a);
    CString folder(c.input.c_str());
    EXPECT_EQ(PrepareOutputFolder(folder, c.dontAsk, false, false), c.result) << c.input;
    EXPECT_EQ(folder.str(), c.given);
    EXPECT_EQ(BoxTexts(), c.boxes) << c.input;
    // The overload with an error code does not throw on the 300-letter name, which is longer than
    // common file systems allow.
    std::error_code ec;
    EXPECT_EQ(fs::is_directory(c.given, ec), c.created) << c.input;
  }
}

TEST_F(FileUtilsTest, PrepareOutputFolderAcceptsAnExistingFolderButNotAFile) {
  fs::create_directories(Path("out"));
  Write("out/keep.jpg", "k");
  CString folder(Path("out/ ").c_str());
  EXPECT_EQ(PrepareOutputFolder(folder, false, false, false), 0);
  EXPECT_EQ(folder.str(), Path("out/"));
  EXPECT_TRUE(Exists("out/keep.jpg"));  // no gallery clean-up without the flag

  Write("plain", "a file");
  folder = Path("plain").c_str();
  EXPECT_EQ(PrepareOutputFolder(folder, true, true, true), -1);
  EXPECT_EQ(folder.str(), Path("plain/"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCannotCreate});
  EXPECT_EQ(Read("plain"), "a file");
}

TEST_F(FileUtilsTest, PrepareOutputFolderGalleryCleanUp) {
  const std::vector<std::string> gallery{"index.html", "style.css", "photo.jpg", "Thumbs/t.jpg",
                                         "Images/i.jpg", "Misc/m.gif"};
  // Near misses that must survive: two types outside the three named, and a .jpg in a folder other
  // than Thumbs, Images and Misc.
  const std::vector<std::string> others{"notes.txt", "raw.png", "Other/o.jpg"};
  struct Case {
    std::vector<int> answers;  // empty: the question is not asked
    int result;
    bool cleared;
  } cases[] = {{{IDNO}, -2, false}, {{IDCANCEL}, -3, false}, {{IDYES}, 0, true}, {{}, 0, true}};
  for (const Case& c : cases) {
    fs::remove_all(Path("gal"));
    fs::remove_all(Path("data"));
    for (const auto& f : gallery) Write("gal/" + f, f);
    for (const auto& f : others) Write("gal/" + f, f);
    Boxes().Clear();
    for (int a : c.answers) Boxes().QueueAnswer(a);

    CString folder(Path("gal").c_str());
    // The third argument asks for the clean-up, the fourth skips its question; it is set in the
    // round that has no answer queued.
    EXPECT_EQ(PrepareOutputFolder(folder, true, true, c.answers.empty()), c.result);
    EXPECT_EQ(folder.str(), Path("gal/"));
    const auto boxes = Boxes().Entries();
    if (c.answers.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Каталог " + Path("gal/") +
                                   " уже существует.\nПереместить в корзину страницы (*.html), стили (*.css) и "
                                   "изображения (*.jpg) в нём и папки Thumbs, Images и Misc?");
      EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    }
    for (const auto& f : gallery) EXPECT_EQ(Exists("gal/" + f), !c.cleared) << f;
    for (const auto& f : others) EXPECT_TRUE(Exists("gal/" + f)) << f;
    // What the clean-up removed can be restored from the trash.
    if (c.cleared) {
      EXPECT_EQ(Read("data/Trash/files/photo.jpg"), "photo.jpg");
      // A folder goes to the trash as one entry, so its files keep their place below Thumbs.
      EXPECT_EQ(Read("data/Trash/files/Thumbs/t.jpg"), "Thumbs/t.jpg");
    }
  }
}

}  // namespace
