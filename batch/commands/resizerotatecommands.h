// ResizeCommand scales the job's picture to a target box by one of the sizing rules,
// optionally cropping and sharpening; RotateCommand turns it by a multiple of 90
// degrees (the job builders set the angle per picture).
#pragma once

#include "batch/genericcommand.h"

class ResizeCommand : public GenericCommand {
 public:
  enum Index {
    kThumbnailWidth = 0,
    kThumbnailHeight = 1,
    kPercents = 2,
    kResizeMode = 3,
    kEnableResize = 4,
    kSharpen = 5,
  };

  ResizeCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
  // Active while EnableResize is set.
  bool IsActive(const CParameterList& parameters) const override;
};

class RotateCommand : public GenericCommand {
 public:
  enum Index { kRotationAngle = 0 };

  RotateCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
  // Active unless the angle is a whole number of turns (720, -360, 0).
  bool IsActive(const CParameterList& parameters) const override;
};
