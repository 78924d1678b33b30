/*
 * Writes small XML packages into a temporary folder, loads them with CGalleryTemplate and checks
 * the result code, the fields read and the exact list of message boxes shown. TemplateTest holds
 * the shared state, and Message() builds an expected text from path_, so path_ must name the
 * loaded package before an expectation is formed. Recorded boxes pile up over a test, so a test
 * that loads again calls boxes_.Clear() first. A stub screenshot loader stands in for picture
 * decoding, which lets packages name pictures that do not exist. The last test calls the
 * content-based loader directly instead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "templates/GalleryTemplate.h"
#include "templates/ScreenshotLoader.h"
#include "tests/templates/PackageFolder.h"

namespace {

using gk::testing::PackageFolder;
using gk::testing::RecordedBoxes;
using Texts = std::vector<std::string>;

// These texts are compared whole, behind the prefix that Message() adds, so a change of wording or
// punctuation in the loader has to be repeated here.
const std::string kNoBackground = "Шаблон HTML не имеет <defaultbackground> поле. Используется белое.";
const std::string kBadBackground =
    "у <defaultbackground> поля - плохой формат. Используйте формат HTML, например #FFFFFF.";
const std::string kNoScreenshot = "поле <screenshot> отсутствует.";
const std::string kNoScript = "Шаблон HTML не имеет <scriptfile> поля.";

// The body goes in as raw XML, so a test that needs "<" or "&" as plain text has to escape it. A
// package that needs something before the root element cannot be built here.
std::string Package(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<template>\r\n" + body + "</template>\r\n";
}

// Screenshot loaders the tests install.
CErrorResult LoadNothing(const char*, CRasterImage*) { return CErrorResult(); }
// A loader can fail in two ways, by returning an error code or by throwing. These two stubs cover
// one each, and the reading code must treat them alike.
CErrorResult RefuseToLoad(const char*, CRasterImage*) { return CErrorResult(ME_FILE_OPEN); }
CErrorResult ThrowOnLoad(const char*, CRasterImage*) { throw CMException(ME_FILE_READ); }

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder, no
// recorded boxes and an unused template. Members are destroyed in reverse order once the
// destructor body has run: the loader is put back first, and folder_ deletes its files last, after
// the template and the recorder are gone.
class TemplateTest : public ::testing::Test {
 protected:
  // The setter hands back the loader it replaces. Keeping that one lets the destructor undo the
  // change even when a test installs a further loader of its own.
  TemplateTest() : previousLoader_(gk::templates::SetScreenshotLoader(&LoadNothing)) {}
  ~TemplateTest() override { gk::templates::SetScreenshotLoader(previousLoader_); }

  // Writes the package as t/pkg.gkt, loads it and answers the result code.
  int Load(const std::string& body) {
    // path_ is set before loading, so Message() called afterwards names this package. A second
    // call overwrites the same file.
    path_ = folder_.Write("t/pkg.gkt", Package(body));
    CErrorResult result = template_.Load(path_.c_str());
    return result.GetCode();
  }
  // Uses path_ as it is at the moment of the call, so expectations built before path_ changes keep
  // the old path.
  std::string Message(const std::string& text) const { return "Ошибка в файле шаблона: " + path_ + "\n" + text; }
  // Ends in a slash, so a file name can be appended directly. It fits packages in t/ only; tests
  // that write elsewhere use folder_.Path().
  std::string Folder() const { return folder_.Path("t/"); }

  PackageFolder folder_;
  RecordedBoxes boxes_;
  CGalleryTemplate template_;
  // Path of the package loaded last. Tests that load into a template of their own assign it by
  // hand, because only Load() sets it for them.
  std::string path_;
  gk::templates::ScreenshotLoader previousLoader_;
};

// One package uses every kind of entry at once, with variants of file, directory and parameter
// entries that each show one rule of reading.
TEST_F(TemplateTest, FullPackageGivesEveryField) {
  ASSERT_EQ(0, Load("<name>Blue</name><description>Plain pages</description>"
                    "<screenshot>shot.png</screenshot><scriptfile>page.bas</scriptfile>"
                    "<contentversion>2.5</contentversion><defaultbackground>#ff8000</defaultbackground>"
                    "<file><src>style.css</src><dst>css\\</dst></file>"
                    "<file><src>logo.png</src></file>"
                    "<file><src>a.png</src><dst>pics/</dst></file>"
                    "<directory> \\images\\ </directory><directory>//</directory><directory>a/b</directory>"
                    "<parameter><type>integer</type><name>Columns</name><scriptvariable>cols</scriptvariable>"
                    "<min>1</min><max>9</max><default>-4</default></parameter>"
                    "<parameter><type>STRING</type><name>Title</name><scriptvariable>title$</scriptvariable>"
                    "<default>\"My pictures\"</default></parameter>"
                    "<parameter><type>String</type><name>Half</name><scriptvariable>half$</scriptvariable>"
                    "<default>\"open</default></parameter>"
                    "<parameter><type>Color</type><name>Ink</name><scriptvariable>ink</scriptvariable></parameter>"));
  // The Color parameter is dropped further down, yet no box is expected: a type without a class is
  // skipped silently.
  EXPECT_EQ(Texts{}, boxes_.Texts());
  EXPECT_STREQ(path_.c_str(), template_.GetPath());
  EXPECT_STREQ("Blue", template_.GetName());
  EXPECT_STREQ("Plain pages", template_.GetDescription());
  EXPECT_EQ(Folder() + "shot.png", std::string(template_.GetScreenshotPath()));
  EXPECT_EQ(Folder() + "page.bas", std::string(template_.GetScriptFile()));
  EXPECT_DOUBLE_EQ(2.5, template_.GetContentVersion());
  // COLORREF keeps red in the lowest byte, the reverse of the HTML order: #ff8000 has red FF,
  // green 80 and blue 00, which gives 0x0080FF.
  EXPECT_EQ(0x0080FFu, template_.GetDefaultBackground());

  // A destination ending in a backslash is a folder and gets the source name appended, so "css\"
  // becomes "css\style.css". Without a destination the source name is used alone. A forward slash
  // at the end does not count as a folder mark, so "pics/" stays as written.
  const CGalleryTemplate::FileMap expectedFiles = {{CString((Folder() + "style.css").c_str()), "css\\style.css"},
                                                   {CString((Folder() + "logo.png").c_str()), "logo.png"},
                                                   {CString((Folder() + "a.png").c_str()), "pics/"}};
  EXPECT_EQ(expectedFiles, template_.GetFiles());
  EXPECT_EQ((std::vector<CString>{"images", "", "a/b"}), template_.GetDirectories());

  ASSERT_EQ(3u, template_.GetParameters().size());  // the colour entry has no class
  // The cast checks that the type text chose the right class. Type names match in any letter case,
  // as "integer", "STRING" and "String" in this package show.
  auto* columns = dynamic_cast<CTemplateIntegerParameter*>(template_.FindParameter("Columns"));
  ASSERT_NE(nullptr, columns);
  EXPECT_EQ(TPT_INTEGER, columns->Type);
  EXPECT_STREQ("cols", columns->ScriptVariable);
  EXPECT_EQ(1, columns->Min);
  EXPECT_EQ(9, columns->Max);
  // The default is stored as written and is not pulled into the range: -4 stays although the
  // minimum is 1.
  EXPECT_EQ(-4, columns->Value);
  EXPECT_STREQ("-4", columns->GetValueText());
  auto* title = dynamic_cast<CTemplateStringParameter*>(template_.FindParameter("Title"));
  ASSERT_NE(nullptr, title);
  // Quotes are removed only as a pair. The default of Half opens a quote without closing it, so
  // its quote mark remains part of the value.
  EXPECT_STREQ("My pictures", title->GetValueText());
  EXPECT_STREQ("\"open", template_.FindParameter("Half")->GetValueText());
  EXPECT_EQ(nullptr, template_.FindParameter("Ink"));
}

// Only the script file is required. A missing background becomes white and a missing version 1.0,
// but only the background and the screenshot are reported, in that order.
TEST_F(TemplateTest, OnlyScriptFileGivesDefaultsAndTwoMessages) {
  ASSERT_EQ(0, Load("<scriptfile>page.bas</scriptfile>"));
  EXPECT_EQ((Texts{Message(kNoBackground), Message(kNoScreenshot)}), boxes_.Texts());
  EXPECT_EQ(0xFFFFFFu, template_.GetDefaultBackground());
  EXPECT_DOUBLE_EQ(1.0, template_.GetContentVersion());
  EXPECT_TRUE(template_.GetName().IsEmpty());
  EXPECT_TRUE(template_.GetFiles().empty());
  EXPECT_TRUE(template_.GetDirectories().empty());
  EXPECT_TRUE(template_.GetParameters().empty());
}

// The check for a script divides the read in two. Name and screenshot are already stored when it
// fails, while the background stays white instead of the given black and the directory is never
// added.
TEST_F(TemplateTest, MissingScriptFileStopsTheRead) {
  EXPECT_EQ(ME_TEMPLATE_NO_SCRIPT,
            Load("<name>N</name><screenshot>s.png</screenshot><defaultbackground>#000000</defaultbackground>"
                 "<directory>d</directory>"));
  EXPECT_EQ(Texts{Message(kNoScript)}, boxes_.Texts());
  EXPECT_STREQ("N", template_.GetName());
  EXPECT_EQ(Folder() + "s.png", std::string(template_.GetScreenshotPath()));
  EXPECT_EQ(0xFFFFFFu, template_.GetDefaultBackground());
  EXPECT_TRUE(template_.GetDirectories().empty());
}

// A path that does not exist, a file of zero bytes and a directory all end in the same parse code.
// Each uses a new template, so no state from one failure can hide the next.
TEST_F(TemplateTest, UnreadableOrEmptyFileFailsWithoutMessage) {
  CGalleryTemplate missing;
  EXPECT_EQ(ME_TEMPLATE_PARSE, missing.Load(folder_.Path("none.gkt").c_str()).GetCode());
  CGalleryTemplate empty;
  EXPECT_EQ(ME_TEMPLATE_PARSE, empty.Load(folder_.Write("empty.gkt", "").c_str()).GetCode());
  CGalleryTemplate folder;
  EXPECT_EQ(ME_TEMPLATE_PARSE, folder.Load(folder_.Root().c_str()).GetCode());
  EXPECT_EQ(Texts{}, boxes_.Texts());
}

// A good colour is "#" and exactly six hexadecimal digits in either case. Text that is too short,
// too long, without "#" or with other letters gives white and one message, but the package still
// loads with code 0. For the good case, #00ff7F has green FF and blue 7F, hence 0x7FFF00.
TEST_F(TemplateTest, BackgroundTextIsCheckedStrictly) {
  const struct {
    const char* text;
    COLORREF color;
    bool good;
  } kCases[] = {{"#00ff7F", 0x7FFF00, true}, {"#FFF", 0xFFFFFF, false}, {"ff8000", 0xFFFFFF, false},
                {"#GG0000", 0xFFFFFF, false}, {"#12345678", 0xFFFFFF, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CGalleryTemplate fresh;
    const std::string path = folder_.Write("bg/pkg.gkt", Package(std::string("<scriptfile>p</scriptfile>"
                                                                             "<screenshot>s</screenshot>"
                                                                             "<defaultbackground>") +
                                                                 c.text + "</defaultbackground>"));
    path_ = path;
    // Drops the box of the previous case; otherwise the comparison below would see both.
    boxes_.Clear();
    EXPECT_EQ(0, fresh.Load(path.c_str()).GetCode());
    EXPECT_EQ(c.color, fresh.GetDefaultBackground());
    EXPECT_EQ(c.good ? Texts{} : Texts{Message(kBadBackground)}, boxes_.Texts());
  }
}

// A bad file or parameter entry costs only itself: the load succeeds and the good entries after it
// are still read.
TEST_F(TemplateTest, BadEntriesAreSkippedWithOneMessageEach) {
  ASSERT_EQ(0, Load("<scriptfile>p</scriptfile><screenshot>s</screenshot><defaultbackground>#000000</defaultbackground>"
                    "<file><dst>x</dst></file>"
                    "<parameter><scriptvariable>v</scriptvariable></parameter>"
                    "<parameter><name>NoVar</name></parameter>"
                    "<parameter><type>string</type><name>Text</name><scriptvariable>text</scriptvariable></parameter>"
                    "<parameter><name>Twice</name><scriptvariable>first</scriptvariable></parameter>"
                    "<parameter><name>Twice</name><scriptvariable>second$</scriptvariable><min>5</min></parameter>"));
  // The two parameters named Twice cause no message, since a repeated name is not an error. The
  // boxes come in the order of the entries in the package.
  EXPECT_EQ((Texts{Message("<file> не имеет вход <src> поля, пропущен."),
                   Message("Параметр без имени, найденный в файле шаблона, пропущен."),
                   Message("Параметр <NoVar> не имеет <scriptvariable> поля, пропущен."),
                   Message("Параметр <Text> строки не имеет символа '$' в конце переменной сценария, пропущен.")}),
            boxes_.Texts());
  EXPECT_TRUE(template_.GetFiles().empty());
  // The later entry of the same name replaces the earlier one, so one parameter is left with the
  // second variable and minimum. Neither entry states a type, which makes them integers.
  ASSERT_EQ(1u, template_.GetParameters().size());
  auto* twice = dynamic_cast<CTemplateIntegerParameter*>(template_.FindParameter("Twice"));
  ASSERT_NE(nullptr, twice);
  EXPECT_STREQ("second$", twice->ScriptVariable);  // an integer variable keeps its "$"
  EXPECT_EQ(5, twice->Min);
  // Without a default the value is 0, even below the minimum of 5.
  EXPECT_EQ(0, twice->Value);
}

TEST_F(TemplateTest, EntriesReachingOutsideTheirFolderAreSkipped) {
  // Both slash kinds separate path parts, and ".." counts only as a whole part, so "a..b.css" and
  // "x/..y" are kept. The check sees the final path: "css\..\..\" is shown with "a.css" already
  // appended. Directories lose one slash at each end beforehand, so "/images/" becomes the
  // relative "images", while "//etc" still starts with a slash and is refused.
  const struct {
    const char* entry;
    const char* shown;  // the path the message names; null when the entry is kept
  } kCases[] = {
      {"<file><src>../secret.txt</src></file>", "../secret.txt"},
      {"<file><src>/etc/passwd</src><dst>p</dst></file>", "/etc/passwd"},
      {"<file><src>a.css</src><dst>..\\..\\a.css</dst></file>", "..\\..\\a.css"},
      {"<file><src>a.css</src><dst>css\\..\\..\\</dst></file>", "css\\..\\..\\a.css"},
      {"<file><src>a.css</src><dst>C:\\a.css</dst></file>", "C:\\a.css"},
      {"<directory>up/../../x</directory>", "up/../../x"},
      {"<directory>//etc</directory>", "/etc"},
      {"<directory>..</directory>", ".."},
      {"<file><src>a..b.css</src><dst>x/..y</dst></file>", nullptr},
      {"<directory>/images/</directory>", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.entry);
    CGalleryTemplate fresh;
    path_ = folder_.Write("out/pkg.gkt", Package(std::string("<scriptfile>p</scriptfile><screenshot>s</screenshot>"
                                                             "<defaultbackground>#000000</defaultbackground>") +
                                                 c.entry));
    boxes_.Clear();
    EXPECT_EQ(0, fresh.Load(path_.c_str()).GetCode());
    // Each case adds a single entry, either a file or a directory, so the sum is 1 when it is kept
    // and 0 when it is skipped.
    const size_t kept = fresh.GetFiles().size() + fresh.GetDirectories().size();
    if (c.shown == nullptr) {
      EXPECT_EQ(1u, kept);
      EXPECT_EQ(Texts{}, boxes_.Texts());
    } else {
      EXPECT_EQ(0u, kept);
      EXPECT_EQ(Texts{Message(std::string("Путь ") + c.shown +
                              " выходит за пределы папки шаблона или папки галереи, пропущен.")},
                boxes_.Texts());
    }
  }
}

TEST_F(TemplateTest, ScriptAndScreenshotOutsideThePackageAreRefused) {
  const std::string outside = " выходит за пределы папки шаблона или папки галереи, пропущен.";
  // A script outside the package is never read: the package has no script.
  EXPECT_EQ(ME_TEMPLATE_NO_SCRIPT, Load("<scriptfile>../../.ssh/id_rsa</scriptfile>"));
  // The refused path is the only message. The text for a missing script does not follow, although
  // the result code is the same as for one.
  EXPECT_EQ(Texts{Message("Путь ../../.ssh/id_rsa" + outside)}, boxes_.Texts());
  EXPECT_TRUE(template_.GetScriptFile().IsEmpty());

  // A screenshot outside it is left out; the package still loads.
  CGalleryTemplate fresh;
  // Replaces the package of the first half in the same file, so a new template is needed to start
  // without its state.
  path_ = folder_.Write("t/pkg.gkt", Package("<scriptfile>p</scriptfile><screenshot>/etc/shadow</screenshot>"
                                             "<defaultbackground>#000000</defaultbackground>"));
  boxes_.Clear();
  EXPECT_EQ(0, fresh.Load(path_.c_str()).GetCode());
  EXPECT_TRUE(fresh.GetScreenshotPath().IsEmpty());
  // Unlike the script, a refused screenshot is reported twice: once for its path, then as missing,
  // because it is treated as if the package had none.
  EXPECT_EQ((Texts{Message("Путь /etc/shadow" + outside), Message(kNoScreenshot)}), boxes_.Texts());
}

// Links inside the package that lead out of it count as paths outside it; a
// package file that is no regular file, or that declares entities, is refused.
TEST_F(TemplateTest, LinksOutFifosAndEntitiesAreRefusedWithTheirMessage) {
  const std::string outside = " выходит за пределы папки шаблона или папки галереи, пропущен.";
  // The folder "elsewhere" lies beside t/, so it is outside the package while still inside the
  // temporary folder that is removed afterwards.
  folder_.Write("elsewhere/page.bas", "secret");
  folder_.Write("t/style.css", "body {}");
  std::filesystem::create_directories(folder_.Path("t"));
  // The names "page.bas" and "linked" look harmless as text; only following the links shows that
  // they lead out of t/.
  std::filesystem::create_symlink(folder_.Path("elsewhere/page.bas"), folder_.Path("t/page.bas"));
  std::filesystem::create_symlink(folder_.Path("elsewhere"), folder_.Path("t/linked"));
  EXPECT_EQ(ME_TEMPLATE_NO_SCRIPT, Load("<scriptfile>page.bas</scriptfile>"));
  EXPECT_EQ(Texts{Message("Путь page.bas" + outside)}, boxes_.Texts());

  CGalleryTemplate files;
  // A link in the middle of a path is enough for refusal, also before a wildcard, and x.css need
  // not exist. Nor does own.bas, because loading stores the script path without requiring the
  // file.
  path_ = folder_.Write("t/pkg.gkt", Package("<scriptfile>own.bas</scriptfile><defaultbackground>#000000</defaultbackground>"
                                             "<screenshot>s</screenshot><file><src>linked\\x.css</src></file>"
                                             "<file><src>linked\\*</src></file>"
                                             "<file><src>style.css</src><dst>a\\</dst></file>"
                                             "<file><src>style.css</src><dst>b\\</dst></file>"));
  boxes_.Clear();
  EXPECT_EQ(0, files.Load(path_.c_str()).GetCode());
  EXPECT_EQ((Texts{Message("Путь linked\\x.css" + outside), Message("Путь linked\\*" + outside)}), boxes_.Texts());
  // Both entries of one source stay, in package order.
  const CGalleryTemplate::FileMap expected = {{CString((Folder() + "style.css").c_str()), "a\\style.css"},
                                              {CString((Folder() + "style.css").c_str()), "b\\style.css"}};
  EXPECT_EQ(expected, files.GetFiles());

  CGalleryTemplate fifo;
  // Nothing ever opens the other end of this pipe, so a plain blocking open for reading would hang
  // the test instead of failing it.
  ASSERT_EQ(mkfifo(folder_.Path("t/pipe.gkt").c_str(), 0600), 0);
  boxes_.Clear();
  EXPECT_EQ(ME_TEMPLATE_PARSE, fifo.Load(folder_.Path("t/pipe.gkt").c_str()).GetCode());
  EXPECT_EQ(Texts{}, boxes_.Texts());

  CGalleryTemplate entities;
  // Written without Package(), because the document type has to stand before the root element.
  path_ = folder_.Write("t/pkg.gkt", "<?xml version=\"1.0\"?>\n<!DOCTYPE template [<!ENTITY s \"own.bas\">]>\n"
                                     "<template><scriptfile>&s;</scriptfile></template>\n");
  boxes_.Clear();
  EXPECT_EQ(ME_TEMPLATE_PARSE, entities.Load(path_.c_str()).GetCode());
  // Must stop the test on failure, since the next line reads the first box.
  ASSERT_EQ(boxes_.Texts().size(), 1u);
  // Looks only for the marker, which leaves the rest of the message free to change.
  EXPECT_NE(boxes_.Texts()[0].find("<!ENTITY"), std::string::npos) << boxes_.Texts()[0];
}

TEST_F(TemplateTest, ScreenshotThatFailsToLoadIsReported) {
  // Runs the same package against both stubs, so a returned code and an exception must give the
  // same box, the same success code and an empty picture.
  for (auto loader : {&RefuseToLoad, &ThrowOnLoad}) {
    // The returned loader can be ignored here: the fixture destructor restores the one that was
    // active before the test.
    gk::templates::SetScreenshotLoader(loader);
    CGalleryTemplate fresh;
    path_ = folder_.Write("s/pkg.gkt", Package("<scriptfile>p</scriptfile><screenshot>shot.gif</screenshot>"
                                               "<defaultbackground>#000000</defaultbackground>"));
    boxes_.Clear();
    EXPECT_EQ(0, fresh.Load(path_.c_str()).GetCode());
    EXPECT_EQ(Texts{Message("Не могу загрузить скриншот файла: " + folder_.Path("s/shot.gif"))}, boxes_.Texts());
    EXPECT_EQ(0, fresh.GetScreenshot().GetWidth());
  }
}

// A 2 x 1 picture, 24 bits per pixel, bottom-up rows padded to four bytes.
std::string TinyBmp() {
  // The headers take 14 + 40 = 54 bytes, which is also the stated offset of the pixels. Two pixels
  // of 3 bytes make 6, padded to 8, so the file has 62 bytes. Pixels are stored blue first, so 0,
  // 0, 255 is red.
  const unsigned char bytes[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,          // file header
                                 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,        // info header
                                 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 255, 255, 255, 255, 0, 0};                          // red, white
  // The length is passed explicitly because the data contains zero bytes; read as a C string it
  // would end after three bytes.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The file names contradict the contents on purpose: a bitmap called shot.bin loads, and plain
// text called shot.png fails.
TEST_F(TemplateTest, DefaultLoaderChoosesTheCodecByContent) {
  CRasterImage image;
  const std::string bmp = folder_.Write("shot.bin", TinyBmp());
  EXPECT_EQ(0, gk::templates::LoadScreenshotByContent(bmp.c_str(), &image).GetCode());
  EXPECT_EQ(2, image.GetWidth());
  EXPECT_EQ(1, image.GetHeight());

  CRasterImage other;
  const std::string text = folder_.Write("shot.png", "not a picture");
  EXPECT_NE(0, gk::templates::LoadScreenshotByContent(text.c_str(), &other).GetCode());
  EXPECT_NE(0, gk::templates::LoadScreenshotByContent(folder_.Path("none").c_str(), &other).GetCode());
  // A FIFO is refused at once instead of waiting for a writer.
  ASSERT_EQ(mkfifo(folder_.Path("shot.fifo").c_str(), 0600), 0);
  // The exact code matters here, unlike above: the pipe has to be turned down when opening, not
  // when its content is examined.
  EXPECT_EQ(ME_FILE_OPEN, gk::templates::LoadScreenshotByContent(folder_.Path("shot.fifo").c_str(), &other).GetCode());
}

}  // namespace
