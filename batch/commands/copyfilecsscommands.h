// Two commands that touch no picture and are in no pipeline: CopyFileCommand carries a
// source and a target name and does nothing when run; GenerateCSSCommand writes a
// small style sheet with the font family and size from its parameters. Both always
// active.
#pragma once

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

  GenerateCSSCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
};
