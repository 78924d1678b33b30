// Gallery generation: the variables a page sees, the package's files and folders,
// the failures and how they reach the user, and the view file of the script-error
// report.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/applicationmodel.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/webimagecommand.h"
#include "batch/progresssink.h"
#include "gallery/GalleryGeneration.h"
#include "gallery/ScriptErrorSink.h"
#include "gallery/TemplateScriptHost.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/kernel/paths.h"
#include "platform/user/messagebox.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gallery_check.h"
#include "tests/support/registry_home.h"
#include "tests/support/percent_text.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using gk::test::ReadText;
using gk::test::WriteText;

namespace {

std::string ResourceString(UINT id) {
  CString text;
  text.LoadString(id);
  return text.str();
}

// What reaches the user while a test runs: message boxes and script-error reports
// are recorded instead of shown. Times are local to UTC, so dates are the same
// everywhere.
struct RecordedUser {
  RecordedUser() : previous(gk::SetMessageBoxHandler(&boxes)) {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~RecordedUser() { gk::SetMessageBoxHandler(previous); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& entry : boxes.Entries()) texts.push_back(entry.text);
    return texts;
  }

  gk::MessageBoxRecorder boxes;
  gk::MessageBoxHandler* previous;
  CScriptErrorRecorder scriptErrors;
};

// A package folder "pkg" and an output folder "out" in a fresh temporary folder;
// message boxes and script-error reports are recorded.
class GenerationTest : public gk::test::TempFolderTest {
 protected:
  GenerationTest() : TempFolderTest("gk-generation") {}

  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(Path("pkg"));
    fs::create_directories(Path("out"));
  }

  // Writes pkg/t.gkt naming `page` as its script (written when not null) with
  // `extra` inside <template>, and loads it into the catalogue.
  void AddPackage(const char* page, const std::string& extra = "") {
    if (page) WriteText(Path("pkg/page.html"), page);
    WriteText(Path("pkg/t.gkt"), "<template><name>t</name><scriptfile>page.html</scriptfile>"
                                 "<defaultbackground>#FFFFFF</defaultbackground>"
                                 "<screenshot>none.png</screenshot>" + extra + "</template>");
    boxes_.Clear();
    ASSERT_EQ(catalogue_.LoadTemplate(Path("pkg/t.gkt").c_str()).GetCode(), 0);
    ASSERT_EQ(catalogue_.Templates.size(), 1u);
    boxes_.Clear();  // the missing screenshot is the reader's business
  }

  int Generate(int index = 0, CProgressSink* progress = nullptr) {
    CGalleryRequest request;
    request.TemplateIndex = index;
    request.OutputFolder = CString(Path("out") + "/");
    return GenerateGalleryPages(catalogue_, lists_, request, progress).GetCode();
  }

  std::vector<std::string> BoxTexts() const { return user_.BoxTexts(); }

  // Three pictures; the first one taken at 13:05 on 5 March 2024.
  void ThreePictures() {
    lists_.ThumbnailNames = {"a.jpg", "b \"q\".jpg", "c.jpg"};
    lists_.ImageNames = {"a.jpg", "b \"q\".jpg", "c.jpg"};
    lists_.ThumbnailWidths = {80, 60, 100};
    lists_.ThumbnailHeights = {60, 80, 75};
    lists_.ImageWidths = {640, 480, 800};
    lists_.ImageHeights = {480, 640, 600};
    lists_.CreationTimes = {CTime(2024, 3, 5, 13, 5, 0), CTime(2023, 12, 25, 0, 30, 0), CTime(0)};
    lists_.ImageFileSizes = {4000000000u, 4000000000u, 7u};
  }

  RecordedUser user_;
  gk::MessageBoxRecorder& boxes_ = user_.boxes;
  CScriptErrorRecorder& scriptErrors_ = user_.scriptErrors;
  CTemplateCatalogue catalogue_;
  GalleryPictureLists lists_;
};

// Prints every gallery variable, one per line, with its array elements.
constexpr const char* kVariablesPage =
    "<?kit\n"
    "print __image_count; \"|\"; __thumb_dir$; \"|\"; __image_dir$; \"|\"; __misc_dir$\n"
    "for i = 1 to __image_count\n"
    "print __thumb_name$(i); \"|\"; __image_name$(i); \"|\"; __image_width(i); \"x\"; __image_height(i); "
    "\"|\"; __thumb_width(i); \"x\"; __thumb_height(i); \"|\"; __creation_date$(i); \"|\"; "
    "__creation_time$(i); \"|\"; str$(__image_filesize(i), \"%.0f\")\n"
    "next i\n"
    "print __max_image_width; \"|\"; __max_image_height; \"|\"; __max_thumb_width; \"|\"; "
    "__max_thumb_height; \"|\"; str$(__gallery_filesize, \"%.0f\")\n"
    "print title$; \"|\"; columns\n"
    "kit?>";

constexpr const char* kParameters =
    "<parameter><type>String</type><name>Title</name><scriptvariable>title$</scriptvariable>"
    "<default>say \"hi\" \\ there</default></parameter>"
    "<parameter><type>Integer</type><name>NumColumns</name><scriptvariable>columns</scriptvariable>"
    "<default>4</default></parameter>"
    "<parameter><type>Color</type><name>Ignored</name><scriptvariable>c$</scriptvariable></parameter>";

}  // namespace

TEST_F(GenerationTest, PageSeesTheGalleryVariablesAndParameters) {
  AddPackage(kVariablesPage, kParameters);
  ThreePictures();
  const std::string localeBefore = setlocale(LC_TIME, nullptr);
  ASSERT_EQ(Generate(), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(Get("out/index.html"),
            "3|Thumbs/|Images/|Misc/\n"
            "a.jpg|a.jpg|640x480|80x60|Mar 05 2024|01:05 PM|2147483647\n"
            "b \"q\".jpg|b \"q\".jpg|480x640|60x80|Dec 25 2023|12:30 AM|2147483647\n"
            "c.jpg|c.jpg|800x600|100x75|Jan 01 1970|12:00 AM|7\n"
            // The total is summed in 64 bits.
            "800|640|100|80|8000000007\n"
            "say \"hi\" \\ there|4\n");
  // Dates come out in English without touching the process's locale.
  EXPECT_EQ(setlocale(LC_TIME, nullptr), localeBefore);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(scriptErrors_.Reports().empty());
}

TEST_F(GenerationTest, GalleryWithoutPicturesRuns) {
  AddPackage(kVariablesPage);
  ASSERT_EQ(Generate(), 0) << ::testing::PrintToString(scriptErrors_.Reports().size());
  // Without parameters the page's own variables are simply unset.
  EXPECT_EQ(Get("out/index.html"), "0|Thumbs/|Images/|Misc/\n0|0|0|0|0\n|0\n");
}

TEST_F(GenerationTest, NothingToGenerateFromIsAFailure) {
  // No template at all: message 1155, and no page a caller could link to.
  EXPECT_EQ(Generate(), ME_MISSING_SOURCE);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{ResourceString(IDS_GALLERY_NO_TEMPLATES)});

  AddPackage(kVariablesPage);
  for (int index : {-1, 1, 1000}) EXPECT_EQ(Generate(index), ME_BAD_ARGUMENT) << index;

  // A script file that cannot be read: message 1157 with its path.
  fs::remove(Path("pkg/page.html"));
  EXPECT_EQ(Generate(), ME_FILE_OPEN);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{ResourceString(IDS_GALLERY_SCRIPT_UNREADABLE) +
                                                 Path("pkg/page.html")});
  EXPECT_FALSE(fs::exists(Path("out/index.html")));
}

TEST_F(GenerationTest, FailingScriptIsReportedWithItsLine) {
  AddPackage("<p>before</p>\n<?kit\nprint \"fine\"\ndim a(2)\nprint a(7)\nkit?>\n<p>after</p>\n", kParameters);
  ThreePictures();
  EXPECT_EQ(Generate(), ME_GALLERY_SCRIPT);
  const auto reports = scriptErrors_.Reports();
  ASSERT_EQ(reports.size(), 1u);
  // The line counts lines of the whole converted program, injected blocks included.
  CString line;
  const int separator = reports[0].message.Find("\nLine number: ");
  ASSERT_NE(separator, -1) << reports[0].message.GetString();
  const int number = atoi(reports[0].message.GetString() + separator + 14);
  ASSERT_TRUE(CTemplateScriptHost::GetScriptLine(number, reports[0].scriptText, line));
  EXPECT_STREQ(line, "print a(7)");
  EXPECT_STREQ(reports[0].failingLine, "print a(7)");
  EXPECT_NE(reports[0].scriptText.Find("__thumb_name$(3)=\"c.jpg\""), -1);
  EXPECT_FALSE(fs::exists(Path("out/index.html")));
}

TEST_F(GenerationTest, OutputThatCannotBeWrittenIsAFailure) {
  AddPackage("one\n<?kit print \"##Output to file: missing/two.html\" kit?>\ntwo\n");
  EXPECT_EQ(Generate(), ME_GALLERY_SCRIPT);
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Executing template error: can't create file:\n" + Path("out/missing/two.html"));
}

TEST_F(GenerationTest, PackageFilesAndFoldersArrive) {
  WriteText(Path("pkg/style.css"), "body {}\n");
  WriteText(Path("pkg/top.css"), "top {}\n");
  fs::create_directories(Path("pkg/pics/sub"));
  WriteText(Path("pkg/pics/a.png"), "A");
  WriteText(Path("pkg/pics/sub/b.png"), "B");
  AddPackage("page\n",
             "<file><src>style.css</src><dst>Misc\\</dst></file>"
             "<file><src>top.css</src><dst>Misc\\top.css</dst></file>"
             // A destination ending in '/' is the folder the matches go into.
             "<file><src>pics\\*</src><dst>art/</dst></file>"
             "<file><src>gone.css</src></file>"
             "<directory>Extra\\Deeper</directory><directory>Extra</directory><directory>Extra</directory>");
  EXPECT_EQ(Generate(), 0);
  EXPECT_EQ(Get("out/Misc/style.css"), "body {}\n");
  EXPECT_EQ(Get("out/Misc/top.css"), "top {}\n");
  EXPECT_EQ(Get("out/art/a.png"), "A");
  EXPECT_EQ(Get("out/art/sub/b.png"), "B");
  // One level at a time, in package order: "Extra\Deeper" comes before its parent.
  EXPECT_TRUE(fs::is_directory(Path("out/Extra")));
  EXPECT_FALSE(fs::exists(Path("out/Extra/Deeper")));
  CString missing;
  missing.Format(ResourceString(IDS_GALLERY_COPY_UNREADABLE).c_str(), Path("pkg/gone.css").c_str());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{missing.str()});
  EXPECT_EQ(Get("out/index.html"), "page\n");
}

TEST_F(GenerationTest, EntriesReachingOutsideTheGalleryAreSkipped) {
  WriteText(Path("pkg/style.css"), "body {}\n");
  WriteText(Path("pkg/page.html"), "page\n");
  WriteText(Path("pkg/t.gkt"), "<template><scriptfile>page.html</scriptfile>"
                               "<file><src>style.css</src><dst>..\\escaped.css</dst></file>"
                               "<file><src>style.css</src><dst>/tmp/escaped.css</dst></file>"
                               "<directory>../escaped</directory><directory>ok</directory></template>");
  ASSERT_EQ(catalogue_.LoadTemplate(Path("pkg/t.gkt").c_str()).GetCode(), 0);
  // Each one is named in a message of its own.
  int named = 0;
  for (const std::string& text : BoxTexts())
    for (const char* entry : {"..\\escaped.css", "/tmp/escaped.css", "../escaped"})
      if (text.find(entry) != std::string::npos) ++named;
  EXPECT_EQ(named, 3) << ::testing::PrintToString(BoxTexts());
  boxes_.Clear();
  ASSERT_EQ(Generate(), 0);
  EXPECT_FALSE(fs::exists("/tmp/escaped.css"));
  EXPECT_FALSE(fs::exists(Path("escaped.css")));
  EXPECT_FALSE(fs::exists(Path("escaped")));
  EXPECT_TRUE(fs::is_directory(Path("out/ok")));
}

// Links in the package or in the gallery never take a copy, a folder or a page
// outside; each skipped entry is named in a message.
TEST_F(GenerationTest, PackageLinksAndLinkedGalleryFoldersLeadNowhereOutside) {
  fs::create_directories(Path("outside/dir"));
  WriteText(Path("outside/secret.css"), "secret\n");
  WriteText(Path("outside/dir/d.css"), "secret\n");
  fs::create_directories(Path("pkg/pics"));
  WriteText(Path("pkg/pics/a.png"), "A");
  WriteText(Path("pkg/style.css"), "body {}\n");
  fs::create_symlink(Path("outside/secret.css"), Path("pkg/linked.css"));
  fs::create_symlink(Path("outside/secret.css"), Path("pkg/pics/linked.png"));
  fs::create_symlink(Path("outside/dir"), Path("pkg/linkdir"));
  fs::create_symlink(Path("outside"), Path("out/Misc"));
  AddPackage("page\n",
             "<file><src>linked.css</src></file>"
             "<file><src>linkdir\\*</src><dst>d\\</dst></file>"
             "<file><src>linkdir\\d.css</src></file>"
             "<file><src>pics\\*</src><dst>art\\</dst></file>"
             "<file><src>style.css</src><dst>Misc\\</dst></file>"
             "<directory>Misc\\made</directory>");
  // The reader skipped the links it could see; generation the rest.
  EXPECT_EQ(catalogue_.Templates[0]->GetFiles().size(), 2u);
  EXPECT_EQ(Generate(), 0);
  EXPECT_EQ(Get("out/art/pics/a.png"), "A");  // "art\" gets the source appended
  EXPECT_FALSE(fs::exists(Path("out/art/pics/linked.png")));
  EXPECT_FALSE(fs::exists(Path("outside/style.css")));
  EXPECT_FALSE(fs::exists(Path("outside/made")));
  EXPECT_EQ(Get("outside/secret.css"), "secret\n");
  const std::vector<std::string> texts = BoxTexts();
  // The linked picture, the copy into Misc and the folder in Misc.
  EXPECT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
  EXPECT_EQ(Get("out/index.html"), "page\n");
}

TEST_F(GenerationTest, WildcardsDeepDuplicatesAndFifos) {
  fs::create_directories(Path("pkg/sub/inner"));
  WriteText(Path("pkg/sub/x.css"), "x");
  WriteText(Path("pkg/sub/inner/y.css"), "y");
  WriteText(Path("pkg/style.css"), "s");
  ASSERT_EQ(mkfifo(Path("pkg/pipe.css").c_str(), 0600), 0);
  AddPackage("page\n",
             "<file><src>sub\\*</src><dst>w\\</dst></file>"
             "<file><src>style.css</src><dst>a\\</dst></file>"
             "<file><src>style.css</src><dst>b\\</dst></file>"
             "<file><src>pipe.css</src></file>");
  EXPECT_EQ(Generate(), 0);
  EXPECT_EQ(Get("out/w/sub/x.css"), "x");
  EXPECT_EQ(Get("out/w/sub/inner/y.css"), "y");
  EXPECT_EQ(Get("out/a/style.css"), "s");
  EXPECT_EQ(Get("out/b/style.css"), "s");
  CString unreadable;
  unreadable.Format(ResourceString(IDS_GALLERY_COPY_UNREADABLE).c_str(), Path("pkg/pipe.css").c_str());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{unreadable.str()});
}

// A page that never ends is stopped through the generation's progress, reports its
// script error with its line, and the next generation runs as usual.
TEST_F(GenerationTest, EndlessPageIsStoppedThroughTheProgress) {
  struct Cancelled : CProgressSink {
    void OnStart() override {}
    void SetPos(int) override {}
    bool IsAbortRequested() override { return true; }
    void OnDone() override {}
  } cancelled;
  AddPackage("<?kit\nprint \"a\"\nlabel top : goto top\nkit?>\n");
  EXPECT_EQ(Generate(0, &cancelled), ME_GALLERY_SCRIPT);
  const auto reports = scriptErrors_.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].message.Find("Program stopped by the user"), -1) << reports[0].message.GetString();
  EXPECT_STREQ(reports[0].failingLine, "label top : goto top");
  EXPECT_FALSE(fs::exists(Path("out/index.html")));
  catalogue_.Clear();
  AddPackage("done\n");
  EXPECT_EQ(Generate(), ME_SUCCESS);
  EXPECT_EQ(Get("out/index.html"), "done\n");
}

TEST(CssChoicesTest, ListsInOrder) {
  std::vector<CString> families{"left over"};
  ASSERT_EQ(GetCssFontFamilies(families).GetCode(), 0);
  ASSERT_EQ(families.size(), 6u);
  EXPECT_STREQ(families[0], "Arial, Helvetica, sans-serif");
  EXPECT_STREQ(families[5], "Geneva, Arial, Helvetica, sans-serif");
  std::vector<CString> sizes{"x"};
  ASSERT_EQ(GetCssFontSizes(sizes).GetCode(), 0);
  ASSERT_EQ(sizes.size(), 7u);
  EXPECT_STREQ(sizes[0], "xx-small");
  EXPECT_STREQ(sizes[3], "medium");
  EXPECT_STREQ(sizes[6], "xx-large");
}

class ScriptViewFileTest : public gk::test::TempFolderTest {
 protected:
  ScriptViewFileTest() : TempFolderTest("gk-scriptview") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    const char* old = getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
    TempFolderTest::TearDown();
  }
  std::string oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(ScriptViewFileTest, EachViewWritesANewTextFile) {
  CString first, second, empty;
  ASSERT_TRUE(WriteScriptViewFile("compile \"0\"\nprint 1\n", first));
  ASSERT_TRUE(WriteScriptViewFile("compile \"0\"\nprint 1\n", second));
  ASSERT_TRUE(WriteScriptViewFile("", empty));
  EXPECT_NE(first, second);
  for (const CString* path : {&first, &second, &empty}) {
    EXPECT_EQ(fs::path(path->str()).parent_path(), fs::path(dir_));
    EXPECT_EQ(fs::path(path->str()).extension(), ".txt");
    EXPECT_EQ(fs::path(path->str()).filename().string().rfind("err", 0), 0u);
  }
  EXPECT_EQ(ReadText(first.str()), "compile \"0\"\nprint 1\n");
  EXPECT_TRUE(fs::exists(empty.str()));
  EXPECT_EQ(fs::file_size(empty.str()), 0u);
  // One file per view and nothing beside it; all of them go when the program ends.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
  RemoveScriptViewFiles();
  EXPECT_TRUE(fs::is_empty(dir_));
}

// ---- The program's own templates ----------------------------------------------------

namespace {

using gk::test::CheckGallery;
using gk::test::FindBrowser;
using gk::test::HtmlDecoded;
using gk::test::RunBrowser;
using gk::test::kBrowserCheck;

// The shipped packages' names.
constexpr const char* kGridName = "Сетка эскизов";
constexpr const char* kSingleName = "Одна страница";

std::string SourceTemplates() { return std::string(GK_TEST_DATA) + "/../../dist/Templates"; }

// The shipped templates copied into a program folder of the test's own.
class ShippedTemplatesTest : public GenerationTest {
 protected:
  void SetUp() override {
    GenerationTest::SetUp();
    fs::create_directories(Path("prog"));
    fs::copy(SourceTemplates(), Path("prog/Templates"), fs::copy_options::recursive);
    gk::SetProgramFolder(Path("prog"));
  }
  void TearDown() override {
    gk::SetProgramFolder("");
    GenerationTest::TearDown();
  }

  int TemplateIndex(const char* name) const {
    for (size_t i = 0; i < catalogue_.Templates.size(); ++i)
      if (catalogue_.Templates[i]->GetName() == name) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace

TEST_F(ShippedTemplatesTest, PackagesLoadCleanly) {
  ASSERT_EQ(catalogue_.ScanFolder((gk::ProgramFolder() + "/Templates/").c_str(), true).GetCode(), 0);
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
  ASSERT_EQ(catalogue_.Templates.size(), 2u);
  for (const char* name : {kGridName, kSingleName}) {
    SCOPED_TRACE(name);
    const int index = TemplateIndex(name);
    ASSERT_GE(index, 0);
    const CGalleryTemplate& gallery = *catalogue_.Templates[static_cast<size_t>(index)];
    EXPECT_GT(gallery.GetScreenshot().GetWidth(), 0);
    EXPECT_FALSE(gallery.GetDescription().IsEmpty());
    // The wizard's pages bind these by name.
    for (const char* parameter : {"Title", "Description", "Copyright Message", "Home URL", "NumColumns", "FontFamily",
                                  "FontSize", "BackgroundColor", "TextColor", "LinkColor", "VisitedLinkColor",
                                  "ActiveLinkColor"})
      EXPECT_NE(gallery.FindParameter(parameter), nullptr) << parameter;
  }
}

namespace {

// Thumbs/ and Images/ of `count` pictures in the output folder as the gallery jobs
// leave them, with the lists that describe them; names that need escaping included.
void MakeJobOutput(const std::string& out, int count, GalleryPictureLists& lists) {
  fs::create_directories(out + "/Thumbs");
  fs::create_directories(out + "/Images");
  for (int i = 0; i < count; ++i) {
    const std::string name = i == 1 ? "b & \"q\" #1.jpg" : "pic" + std::to_string(i) + ".jpg";
    const int w = 300 + 40 * i, h = 200 + 10 * i;
    const int tw = 100, th = 100 * h / w;
    ASSERT_TRUE(gk::test::RunShell("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                   " gradient:red-blue '" + out + "/Images/" + name + "'"));
    ASSERT_TRUE(gk::test::RunShell("convert -size " + std::to_string(tw) + "x" + std::to_string(th) +
                                   " gradient:red-blue '" + out + "/Thumbs/" + name + "'"));
    lists.ThumbnailNames.push_back(CString(name));
    lists.ImageNames.push_back(CString(name));
    lists.ImageWidths.push_back(w);
    lists.ImageHeights.push_back(h);
    lists.ThumbnailWidths.push_back(tw);
    lists.ThumbnailHeights.push_back(th);
    lists.CreationTimes.push_back(CTime(2024, 3, 5 + i, 13, 5, 0));
    lists.ImageFileSizes.push_back(static_cast<uint32_t>(fs::file_size(out + "/Images/" + name)));
  }
}

}  // namespace

TEST_F(ShippedTemplatesTest, EveryTemplateWritesAWorkingGallery) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_EQ(catalogue_.ScanFolder((gk::ProgramFolder() + "/Templates/").c_str(), true).GetCode(), 0);
  ASSERT_EQ(catalogue_.Templates.size(), 2u);
  MakeJobOutput(Path("out"), 7, lists_);
  const GalleryPictureLists seven = lists_;
  // Row and column counts as the wizard may pass them, inside their ranges or not;
  // one row makes the grid need more than one index page.
  struct Counts { int rows, columns; };
  for (const Counts counts : {Counts{1, 4}, Counts{0, 0}, Counts{-3, -7}, Counts{1000, 1000}})
  for (int count : {7, 0}) {
    lists_ = count == 7 ? seven : GalleryPictureLists();
    for (const auto& gallery : catalogue_.Templates) {
      if (auto* rows = dynamic_cast<CTemplateIntegerParameter*>(gallery->FindParameter("NumRows"))) rows->Value = counts.rows;
      if (auto* columns = dynamic_cast<CTemplateIntegerParameter*>(gallery->FindParameter("NumColumns")))
        columns->Value = counts.columns;
    }
    for (const char* name : {kGridName, kSingleName}) {
      SCOPED_TRACE(std::string(name) + " with " + std::to_string(count) + " pictures, " + std::to_string(counts.rows) +
                   " x " + std::to_string(counts.columns));
      for (const auto& entry : fs::directory_iterator(Path("out")))
        if (entry.path().extension() == ".html") fs::remove(entry.path());
      const int code = Generate(TemplateIndex(name));
      const auto reports = scriptErrors_.Reports();
      ASSERT_TRUE(reports.empty()) << reports[0].message.GetString() << "\n" << reports[0].failingLine.GetString();
      ASSERT_EQ(code, 0) << ::testing::PrintToString(BoxTexts());
      EXPECT_TRUE(fs::is_regular_file(Path("out/Misc/style.css")));
      const std::set<std::string> pages = CheckGallery(Path("out"));
      EXPECT_TRUE(pages.count("index.html"));
      if (std::string(name) == kGridName) {
        for (int i = 1; i <= count; ++i) EXPECT_TRUE(pages.count("picture" + std::to_string(i) + ".html")) << i;
        if (count == 7 && counts.rows * counts.columns < 7) { EXPECT_TRUE(pages.count("index2.html")); }
      } else {
        EXPECT_EQ(pages.size(), 1u);
      }
    }
  }
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// ---- From pictures to pages through the model's gallery jobs -----------------------

namespace {

// The progress bar of the Create step, without a window.
class QuietSink : public CEventProgressSink {
 public:
  void SetPos(int) override {}
};

class ModelGalleryTest : public gk::test::RegistryHomeTest {
 protected:
  ModelGalleryTest() : RegistryHomeTest("gk-modelgallery") {}

  void SetUp() override {
    RegistryHomeTest::SetUp();
    fs::create_directories(home_ + "/prog");
    fs::copy(SourceTemplates(), home_ + "/prog/Templates", fs::copy_options::recursive);
    gk::SetProgramFolder(home_ + "/prog");
    fs::create_directories(home_ + "/pictures");
    out_ = home_ + "/gallery/";
    fs::create_directories(out_ + "Thumbs");
    fs::create_directories(out_ + "Images");
    model_ = std::make_unique<CApplicationModel>();
    WebImageCommand::SetModel(model_.get());
  }
  void TearDown() override {
    WebImageCommand::SetModel(nullptr);
    model_.reset();
    gk::SetProgramFolder("");
    RegistryHomeTest::TearDown();
  }

  // What the wizard's Create step does between the jobs: run one, wait for it and
  // hand back the sizes of what it wrote.
  void RunAndCollect(bool thumbnails, std::vector<int>& widths, std::vector<int>& heights) {
    QuietSink sink;
    sink.SetRunning();
    CErrorResult started = thumbnails ? model_->RunGalleryThumbnails(&sink, CString(out_ + "Thumbs/"), false)
                                      : model_->RunGalleryImages(&sink, CString(out_ + "Images/"), false);
    ASSERT_EQ(started.GetCode(), 0);
    sink.WaitUntilDone();
    sink.ClearRunning();
    widths.clear();
    heights.clear();
    for (int i = 0; i < model_->GetSavedSizeCount(); ++i) {
      widths.push_back(model_->GetSavedSize(i).cx);
      heights.push_back(model_->GetSavedSize(i).cy);
    }
  }

  std::vector<std::string> BoxTexts() const { return user_.BoxTexts(); }

  // The pages of template `index` in the gallery folder, in place of any before.
  void GeneratePages(int index) {
    for (const auto& entry : fs::directory_iterator(out_))
      if (entry.path().extension() == ".html") fs::remove(entry.path());
    CGalleryRequest request;
    request.TemplateIndex = index;
    request.OutputFolder = CString(out_);
    ASSERT_EQ(GenerateGallery(*model_, request).GetCode(), 0) << ::testing::PrintToString(BoxTexts());
  }

  RecordedUser user_;
  CScriptErrorRecorder& scriptErrors_ = user_.scriptErrors;
  std::string out_;
  std::unique_ptr<CApplicationModel> model_;
};

}  // namespace

TEST_F(ModelGalleryTest, PicturesOfEveryFormatBecomeAGallery) {
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // Two sources share a name, so the jobs make one of them unique.
  const std::vector<std::string> sources = {"one.jpg", "two.png", "three.bmp", "four.tif", "five.gif",
                                            "two.jpg"};
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string path = home_ + "/pictures/" + sources[i];
    const std::string size = std::to_string(160 + 20 * i) + "x" + std::to_string(120 + 10 * i);
    ASSERT_TRUE(gk::test::RunShell("convert -size " + size + " gradient:orange-navy -depth 8 '" + path + "'")) << path;
    model_->GetImageList().AddFile(path.c_str(), sources[i].c_str());
  }
  if (CGenericParameter* format = model_->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat))
    format->SetInt(SaveCommand::kFormatJpeg);
  RunAndCollect(true, model_->m_thumbnailWidths, model_->m_thumbnailHeights);
  RunAndCollect(false, model_->m_pictureWidths, model_->m_pictureHeights);
  ASSERT_EQ(model_->m_thumbnailWidths.size(), sources.size());
  ASSERT_EQ(model_->m_pictureWidths.size(), sources.size());

  model_->LoadTemplates();
  ASSERT_EQ(model_->GetTemplates().size(), 2u) << ::testing::PrintToString(BoxTexts());
  for (int index = 0; index < 2; ++index) {
    const std::string name = model_->GetTemplate(index)->GetName().str();
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(GeneratePages(index));
    const std::set<std::string> pages = CheckGallery(out_.substr(0, out_.size() - 1));
    EXPECT_TRUE(pages.count("index.html"));
    if (name == kGridName) {
      for (size_t i = 1; i <= sources.size(); ++i) EXPECT_TRUE(pages.count("picture" + std::to_string(i) + ".html"));
    }
    // The unique name of the second "two" reached the pages.
    EXPECT_NE(ReadText(out_ + "index.html").find("two(1).jpg"), std::string::npos);
  }
  EXPECT_TRUE(scriptErrors_.Reports().empty());

  // A template whose script fails reports 217 with its line through the error report.
  fs::create_directories(home_ + "/prog/Templates/Broken");
  WriteText(home_ + "/prog/Templates/Broken/broken.gkt",
            "<template><name>Broken</name><scriptfile>broken.html</scriptfile>"
            "<defaultbackground>#000000</defaultbackground><screenshot>none.png</screenshot></template>");
  WriteText(home_ + "/prog/Templates/Broken/broken.html", "<html>\n<?kit\nprint __image_count\nprint (\nkit?>\n");
  model_->LoadTemplates();
  CGalleryRequest request;
  request.OutputFolder = CString(out_);
  request.TemplateIndex = -1;
  for (size_t i = 0; i < model_->GetTemplates().size(); ++i)
    if (model_->GetTemplate(static_cast<int>(i))->GetName() == "Broken") request.TemplateIndex = static_cast<int>(i);
  ASSERT_GE(request.TemplateIndex, 0);
  fs::remove(out_ + "index.html");
  EXPECT_EQ(GenerateGallery(*model_, request).GetCode(), ME_GALLERY_SCRIPT);
  const auto reports = scriptErrors_.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_STREQ(reports[0].failingLine, "print (");
  CString line;
  const int at = reports[0].message.Find("\nLine number: ");
  ASSERT_NE(at, -1);
  ASSERT_TRUE(CTemplateScriptHost::GetScriptLine(atoi(reports[0].message.GetString() + at + 14), reports[0].scriptText, line));
  EXPECT_STREQ(line, "print (");
  EXPECT_FALSE(fs::exists(out_ + "index.html"));
}

// ---- The galleries in a real browser ----------------------------------------------

namespace {

// Test pictures as a phone, a camera and a drawing program leave them. The phone
// pictures are stored turned, with the orientation that turns them upright.
void MakeTestPictures(const std::string& folder, std::vector<std::string>& names) {
  const std::string upright = "-size 120x80 xc:'#E01B24' -size 120x80 xc:'#1C71D8' -append";
  const struct {
    const char* name;
    std::string convert;
    int orientation;
  } pictures[] = {
      {"portrait.jpg", "-size 300x450 gradient:orange-navy", 0},
      {"landscape.jpg", "-size 640x400 gradient:'#2EC27E'-'#613583'", 0},
      {"phone6.jpg", upright + " -rotate -90", 6},
      {"phone8.jpg", upright + " -rotate 90", 8},
      {"panorama.jpg", "-size 2400x300 gradient:'#F6D32D'-'#1A5FB4' -rotate 90 -rotate -90", 0},
      {"clear.png", "-size 200x150 xc:none -fill '#C01C28' -draw 'circle 100,75 100,20' -define png:color-type=6", 0},
      {"dot.png", "-size 1x1 xc:'#26A269'", 0},
  };
  for (const auto& picture : pictures) {
    const std::string path = folder + "/" + picture.name;
    ASSERT_TRUE(gk::test::RunShell("convert " + picture.convert + " -depth 8 '" + path + "'")) << picture.name;
    if (picture.orientation != 0)
      ASSERT_TRUE(gk::test::RunShell("exiftool -q -overwrite_original -n -Orientation=" +
                                     std::to_string(picture.orientation) + " '" + path + "'"));
    names.push_back(picture.name);
  }
}

}  // namespace

TEST_F(ModelGalleryTest, GalleriesHoldInARealBrowserAtDesktopAndPhoneWidths) {
  const std::string browser = FindBrowser();
  if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it): no browser check";
  if (!gk::test::HaveTool("convert") || !gk::test::HaveTool("exiftool"))
    GTEST_SKIP() << "ImageMagick or exiftool is not installed";
  std::vector<std::string> names;
  MakeTestPictures(home_ + "/pictures", names);
  for (const std::string& name : names)
    model_->GetImageList().AddFile((home_ + "/pictures/" + name).c_str(), name.c_str());
  if (CGenericParameter* format = model_->GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat))
    format->SetInt(SaveCommand::kFormatJpeg);
  RunAndCollect(true, model_->m_thumbnailWidths, model_->m_thumbnailHeights);
  RunAndCollect(false, model_->m_pictureWidths, model_->m_pictureHeights);
  ASSERT_EQ(model_->m_pictureWidths.size(), names.size());
  // The phone pictures are recorded upright.
  for (size_t i : {2u, 3u}) {
    EXPECT_LT(model_->m_thumbnailWidths[i], model_->m_thumbnailHeights[i]) << names[i];
    EXPECT_LT(model_->m_pictureWidths[i], model_->m_pictureHeights[i]) << names[i];
  }

  model_->LoadTemplates();
  ASSERT_EQ(model_->GetTemplates().size(), 2u) << ::testing::PrintToString(BoxTexts());
  std::string frames;
  for (int index = 0; index < 2; ++index) {
    CGalleryTemplate& gallery = *model_->GetTemplate(index);
    const std::string set = gallery.GetName() == kGridName ? "grid" : "single";
    // Four to an index page, so the grid has two of them; a title that needs escaping.
    if (auto* rows = dynamic_cast<CTemplateIntegerParameter*>(gallery.FindParameter("NumRows"))) rows->Value = 1;
    if (auto* title = dynamic_cast<CTemplateStringParameter*>(gallery.FindParameter("Title")))
      title->Value = "Лето & море";
    ASSERT_NO_FATAL_FAILURE(GeneratePages(index));
    ASSERT_TRUE(scriptErrors_.Reports().empty());
    fs::copy(out_, home_ + "/" + set, fs::copy_options::recursive);
    // Every page in a frame of each width.
    for (const std::string& page : CheckGallery(home_ + "/" + set))
      for (const char* width : {"1280px", "390px"})
        frames += "<iframe src=\"" + set + "/" + page + "\" style=\"width: " + width + "; height: 900px\"></iframe>\n";
  }
  EXPECT_NE(ReadText(home_ + "/grid/index2.html").find("<title>Лето &amp; море — страница 2 из 2</title>"),
            std::string::npos);
  EXPECT_NE(ReadText(home_ + "/grid/index2.html").find("<link rel=\"prev\" href=\"index.html\">"), std::string::npos);

  // Dates and times in the Russian form, not as the program passes them ("Dec 27 2026, 07:29 AM").
  for (const char* page : {"/grid/index.html", "/grid/picture1.html", "/single/index.html"})
    EXPECT_TRUE(std::regex_search(ReadText(home_ + page), std::regex("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}(, [0-9]{2}:[0-9]{2} &middot;|</figcaption>)")))
        << page;

  // One browser start for every page of both galleries at both widths.
  WriteText(home_ + "/check.html", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                   "<pre id=\"result\">not run</pre>\n" + frames + "<script>" + kBrowserCheck +
                                   "</script></body></html>");
  std::string dom;
  ASSERT_TRUE(RunBrowser(browser, home_ + "/profile", "--allow-file-access-from-files --dump-dom",
                         "file://" + home_ + "/check.html", &dom));
  const size_t from = dom.find("<pre id=\"result\">");
  const size_t to = dom.find("</pre>", from);
  ASSERT_NE(from, std::string::npos) << dom;
  const std::string result = HtmlDecoded(dom.substr(from + 17, to - from - 17));
  // Seven pictures, each on its page and as a thumbnail on the grid's index pages and
  // on the single page, seen at two widths.
  EXPECT_EQ(result, "DONE " + std::to_string(2 * 4 * names.size()));

  // Pictures of the pages for the packages, on request:
  // GK_GALLERY_SCREENSHOTS=<folder> build/test/gallery_tests --gtest_filter=*RealBrowser*
  if (const char* shots = getenv("GK_GALLERY_SCREENSHOTS")) {
    for (const char* set : {"grid", "single"})
      for (const char* size : {"1280,800", "390,800"}) {
        std::string name = std::string(shots) + "/" + set + "-" + std::string(size).substr(0, std::string(size).find(',')) + ".png";
        EXPECT_TRUE(RunBrowser(browser, home_ + "/profile", "--virtual-time-budget=5000 --window-size=" + std::string(size) +
                                                                " --screenshot='" + name + "'",
                               "file://" + home_ + "/" + set + "/index.html", nullptr));
      }
  }
}
