// WebImageCommand writes the large JPEG picture of one gallery picture and records
// its size for the gallery pages: a plain copy or lossless turn when the source is a
// JPEG that needs no resizing, else load, resize, rotate, flatten and save on a
// private job. Always active.
#pragma once

#include "batch/genericcommand.h"

class WebImageCommand : public GenericCommand {
 public:
  enum Index {
    kSrcPath = 0,
    kTargetPath = 1,
    kRotationAngle = 2,
    kTargetWidth = 3,
    kTargetHeight = 4,
    kJpegFormat = 5,
    kJpegQuality = 6,
    kResizeImages = 7,
    kImageInfoData = 8,
  };

  WebImageCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
};
