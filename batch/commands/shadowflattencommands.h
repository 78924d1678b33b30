// ShadowCommand puts a soft drop shadow behind the job's picture (the result carries
// transparency); FlattenCommand composites a picture with alpha over a field of the
// background colour.
//
// The shadow: the picture's alpha shape, moved by Distance along ScreenAngle (degrees;
// 0 to the right, 90 down, as rows count from the top), weakened to Intensity percent
// and blurred with a radius of Focus / 3, lies in black behind the picture on a canvas
// enlarged by the offset plus half the focus on every side. Grey pictures give grey
// plus alpha, RGB and ARGB pictures give ARGB; other formats are thrown as 101.
#pragma once

#include "batch/genericcommand.h"

class CRasterImage;

// x degrees in radians.
double DegreesToRadians(double x);

// Every byte of every row of an 8-bit picture (or 8-bit channel view) becomes
// (level & 255) x byte / 255, rounded down. Answers 0.
int ScaleGreyValues(CRasterImage& picture, int level);

class ShadowCommand : public GenericCommand {
 public:
  enum Index { kEnableShadow = 0, kScreenAngle = 1, kDistance = 2, kFocus = 3, kIntensity = 4 };

  ShadowCommand();
  void InitParameters() override;
  // 0 when disabled or done; -1 without a picture with pixels or when the blur fails;
  // -6 when cancelled. The picture changes only when the whole shadow is made.
  int Execute(CBatchJob* job) override;
  // Active while EnableShadow is set.
  bool IsActive(const CParameterList& parameters) const override;
};

class FlattenCommand : public GenericCommand {
 public:
  enum Index { kBackgroundColor = 0, kTransparent = 1 };

  FlattenCommand();
  void InitParameters() override;
  // ARGB becomes RGB 24 and grey plus alpha becomes grey, laid onto BackgroundColor;
  // other pictures pass unchanged. -1 without a picture with pixels.
  int Execute(CBatchJob* job) override;
  // Active unless the output keeps its transparency.
  bool IsActive(const CParameterList& parameters) const override;
};
