/*
 * Two parameter-driven commands that hand a small table of string parameters to the base class
 * through InitParameters. Only the style sheet command does work when run: Execute takes the
 * output name and font values from the job's current parameter list, has MakeStyleSheet build the
 * whole text in memory, and writes it in a single call. The enum indexes in the tables are the
 * ones used to read the values back.
 */
#include "batch/commands/copyfilecsscommands.h"

#include <string>

#include "batch/batchjob.h"
#include "platform/files/fileutils.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kCopyFileParameters[] = {
    {CopyFileCommand::kSrcFileName, "SrcFileName", Kind::kString, 0, 0, 0, true},
    {CopyFileCommand::kDestFileName, "DestFileName", Kind::kString, 0, 0, 0, true},
};

constexpr CommandParameterRow kGenerateCSSParameters[] = {
    {GenerateCSSCommand::kOutputFileName, "OutputFileName", Kind::kString, 0, 0, 0, true},
    {GenerateCSSCommand::kFontFamily, "FontFamily", Kind::kString, 0, 0, 0, true},
    {GenerateCSSCommand::kFontSize, "FontSize", Kind::kString, 0, 0, 0, true},
};

}  // namespace

CopyFileCommand::CopyFileCommand() { Setup("CopyFileCommand", true); }

void CopyFileCommand::InitParameters() { AddParameters(kCopyFileParameters); }

// The command only carries its two names; the copying itself is done by whoever
// reads them.
int CopyFileCommand::Execute(CBatchJob*) { return command_status::kOk; }

GenerateCSSCommand::GenerateCSSCommand() { Setup("GenerateCSSCommand", true); }

void GenerateCSSCommand::InitParameters() { AddParameters(kGenerateCSSParameters); }

std::string GenerateCSSCommand::MakeStyleSheet(const char* fontFamily, const char* fontSize) {
  // A null pointer is turned into an empty string first, since building a std::string from null is
  // undefined; the sheet then simply has an empty value, as in "font-family: ;".
  const std::string family = fontFamily != nullptr ? fontFamily : "";
  const std::string size = fontSize != nullptr ? fontSize : "";
  const std::string lines[] = {
      "body {",
      "\tfont-family: " + family + ";",
      "\tfont-size: " + size + ";",
      std::string("\tbackground-color: ") + kBackgroundColor + ";",
      std::string("\tcolor: ") + kTextColor + ";",
      "}",
      "a {",
      std::string("\tcolor: ") + kLinkColor + ";",
      "}",
      "a:hover {",
      std::string("\tcolor: ") + kHoverColor + ";",
      "}",
      "a:visited {",
      std::string("\tcolor: ") + kVisitedColor + ";",
      "}",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

int GenerateCSSCommand::Execute(CBatchJob* job) {
  if (job == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  const CParameterList& parameters = *job->GetParameters();
  const CString output = ReadString(parameters, kOutputFileName);
  // An empty output name fails here, before any text is built or a file is touched.
  if (output.IsEmpty()) return command_status::kFailed;
  // Temporaries made by ReadString live until this statement ends, and MakeStyleSheet copies both
  // values, so no pointer outlasts its string.
  const std::string text = MakeStyleSheet(ReadString(parameters, kFontFamily), ReadString(parameters, kFontSize));
  // Written beside the target and renamed into place: a sheet that cannot be written
  // completely is reported and leaves an older one as it was.
  return ReplaceFileContents(output.str(), text) == ME_SUCCESS ? command_status::kOk : command_status::kFailed;
}
