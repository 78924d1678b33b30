// ResizeCommand scales the job's picture to a target box by one of the sizing rules,
// optionally cropping and sharpening; RotateCommand turns it by a multiple of 90
// degrees (the job builders set the angle per picture).
//
// Sizing rules (ResizeMode), W x H the box, P the percentage, sw x sh the picture:
//   0 fit inside the box        4 P percent of the picture's size
//   1 height H, width follows   5 cover the box, then crop to it (centred)
//   2 width W, height follows   6 width W, then crop to the box (centred)
//   3 exactly W x H             7 height H, then crop to the box (centred)
//   8 fit inside when larger than the box, else exactly W x H (web pictures)
// A side that rounds to 0 becomes 1. Sizes are worked out in 64 bits; a size that does
// not fit an int cannot be made and is thrown as CMException 101.
#pragma once

#include <cstdint>

#include "batch/genericcommand.h"

// The nearest integer to x, halves rounded away from zero (2.5 -> 3, -2.5 -> -3).
int64_t RoundHalfAway(double x);

// The size ResizeCommand gives an sw x sh picture (both at least 1) by `mode`, and the
// crop box (cropWidth x cropHeight, meaningful only when `crop` comes back true).
struct ResizeTarget {
  int64_t width = 0;
  int64_t height = 0;
  bool crop = false;
  int64_t cropWidth = 0;
  int64_t cropHeight = 0;
};
ResizeTarget ComputeResizeTarget(int64_t sw, int64_t sh, int64_t boxWidth, int64_t boxHeight, int percents,
                                 int mode);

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
  // -1 without a picture with pixels or without a parameter list; 0 when disabled or
  // done; -6 when resampling is cancelled or sharpening fails (picture unchanged).
  int Execute(CBatchJob* job) override;
  // Active while EnableResize is set.
  bool IsActive(const CParameterList& parameters) const override;
};

class RotateCommand : public GenericCommand {
 public:
  enum Index { kRotationAngle = 0 };

  RotateCommand();
  void InitParameters() override;
  // Turns clockwise by RotationAngle (any multiple of 90, negative ones too). -1 for
  // another angle or without a picture with pixels; -6 when cancelled (unchanged).
  int Execute(CBatchJob* job) override;
  // Active unless the angle is a whole number of turns (720, -360, 0).
  bool IsActive(const CParameterList& parameters) const override;
};
