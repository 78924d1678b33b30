// Two commands that touch no picture and are in no pipeline: CopyFileCommand carries a
// source and a target name and does nothing when run (0); GenerateCSSCommand writes a
// small style sheet for gallery pages with the font family and size from its
// parameters, exactly as stored (the size keeps the unit the user typed), and fixed
// colours. Both always active.
#pragma once

#include <string>

#include "batch/genericcommand.h"

class CopyFileCommand : public GenericCommand {
 public:
  enum Index { kSrcFileName = 0, kDestFileName = 1 };

  CopyFileCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
};

class GenerateCSSCommand : public GenericCommand {
 public:
  enum Index { kOutputFileName = 0, kFontFamily = 1, kFontSize = 2 };

  static constexpr const char* kBackgroundColor = "#505050";
  static constexpr const char* kTextColor = "#FF00FF";
  static constexpr const char* kLinkColor = "#0000FF";
  static constexpr const char* kHoverColor = "#00FF00";
  static constexpr const char* kVisitedColor = "#FF0000";

  GenerateCSSCommand();
  void InitParameters() override;
  // Writes the sheet to OutputFileName (replacing an older file): 0, or -1 without a
  // job or a current list, or when the file cannot be written.
  int Execute(CBatchJob* job) override;

  // The fifteen lines of the sheet, each ended by CR LF.
  static std::string MakeStyleSheet(const char* fontFamily, const char* fontSize);
};
