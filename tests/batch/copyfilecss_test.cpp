/*
 * Checks two batch commands against real files in a sandbox folder: one writes a style sheet from
 * a file name, a font family and a font size, the other takes two file names and leaves both files
 * untouched. The style sheet cases go through a helper that builds a fresh command, list and job
 * for each run, then compare the written bytes with an expected text. The failure cases also look
 * at the folder afterwards, since a failed run must leave nothing new behind.
 */
#include "batch/commands/copyfilecsscommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "batch/batchjob.h"
#include "tests/support/registry_sandbox.h"

namespace {

namespace fs = std::filesystem;

class CopyFileCssTest : public gk::test::RegistrySandbox {
 protected:
  std::string Folder() const { return home_; }

  // Binary mode keeps the "\r\n" pairs intact on platforms that translate line ends. A file that
  // cannot be opened reads as an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs the style sheet command with the three texts as its current list.
  int RunCss(const std::string& output, const char* family, const char* size) {
    GenerateCSSCommand command;
    CParameterList list = command.GetParameters();
    list.GetParameter(GenerateCSSCommand::kOutputFileName)->SetString(output.c_str());
    list.GetParameter(GenerateCSSCommand::kFontFamily)->SetString(family);
    list.GetParameter(GenerateCSSCommand::kFontSize)->SetString(size);
    CBatchJob job;
    // The job is handed the list's address, so the list has to stay alive until Execute returns.
    job.SetParameters(&list);
    return command.Execute(&job);
  }
};

// The texts go in unescaped, so an empty family gives "\tfont-family: ;\r\n".
std::string ExpectedSheet(const std::string& family, const std::string& size) {
  return "body {\r\n"
         "\tfont-family: " + family + ";\r\n"
         "\tfont-size: " + size + ";\r\n"
         "\tbackground-color: #505050;\r\n"
         "\tcolor: #FF00FF;\r\n"
         "}\r\n"
         "a {\r\n"
         "\tcolor: #0000FF;\r\n"
         "}\r\n"
         "a:hover {\r\n"
         "\tcolor: #00FF00;\r\n"
         "}\r\n"
         "a:visited {\r\n"
         "\tcolor: #FF0000;\r\n"
         "}\r\n";
}

TEST_F(CopyFileCssTest, StyleSheetHoldsTheFontsAsStoredAndTheFixedColours) {
  const std::string path = Folder() + "/style.css";
  const struct {
    const char* family;
    const char* size;
  } cases[] = {{"Verdana", "10pt"}, {"", ""}, {"\"Times New Roman\", serif", "12px"}};
  // Each case writes to the same path. The second sheet is shorter than the first, so bytes left
  // over from the earlier file would break the comparison.
  for (const auto& c : cases) {
    ASSERT_EQ(RunCss(path, c.family, c.size), 0) << c.family;
    EXPECT_EQ(Read(path), ExpectedSheet(c.family, c.size)) << c.family;
  }
}

TEST_F(CopyFileCssTest, StyleSheetFailuresKeepWhatWasThere) {
  GenerateCSSCommand command;
  EXPECT_EQ(command.Execute(nullptr), command_status::kFailed);
  CBatchJob withoutList;
  EXPECT_EQ(command.Execute(&withoutList), command_status::kFailed);

  EXPECT_EQ(RunCss(Folder() + "/missing/style.css", "Verdana", "10pt"), command_status::kFailed);
  EXPECT_FALSE(fs::exists(Folder() + "/missing"));
  EXPECT_EQ(RunCss("", "Verdana", "10pt"), command_status::kFailed);

  // A folder in the sheet's place cannot be replaced: reported, and left alone.
  fs::create_directories(Folder() + "/busy.css/inner");
  EXPECT_EQ(RunCss(Folder() + "/busy.css", "Verdana", "10pt"), command_status::kFailed);
  EXPECT_TRUE(fs::exists(Folder() + "/busy.css/inner"));
  // A leftover temporary file from the failed runs would show up here by its ".part" name.
  for (const auto& entry : fs::directory_iterator(Folder())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(CopyFileCssTest, CopyFileCarriesItsNamesAndDoesNothing) {
  const std::string source = Folder() + "/a.txt";
  const std::string target = Folder() + "/b.txt";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the command runs.
  std::ofstream(source, std::ios::binary) << "source";
  std::ofstream(target, std::ios::binary) << "target";

  CopyFileCommand command;
  CParameterList list = command.GetParameters();
  list.GetParameter(CopyFileCommand::kSrcFileName)->SetString(source.c_str());
  list.GetParameter(CopyFileCommand::kDestFileName)->SetString(target.c_str());
  EXPECT_TRUE(command.IsActive(list));
  CBatchJob job;
  job.SetParameters(&list);
  EXPECT_EQ(command.Execute(&job), command_status::kOk);
  // Unlike the style sheet command, this one reports success even without a job.
  EXPECT_EQ(command.Execute(nullptr), command_status::kOk);
  EXPECT_EQ(Read(source), "source");
  EXPECT_EQ(Read(target), "target");
  EXPECT_EQ(job.GetPicture(), nullptr);
  EXPECT_EQ(job.GetParameters(), &list);
  CString value;
  list.GetParameter(CopyFileCommand::kDestFileName)->GetString(value);
  EXPECT_EQ(value.str(), target);
}

}  // namespace
