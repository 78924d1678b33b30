// ShadowCommand puts a soft drop shadow behind the job's picture (the result carries
// transparency); FlattenCommand composites a picture with alpha over a field of the
// background colour.
#pragma once

#include "batch/genericcommand.h"

class ShadowCommand : public GenericCommand {
 public:
  enum Index { kEnableShadow = 0, kScreenAngle = 1, kDistance = 2, kFocus = 3, kIntensity = 4 };

  ShadowCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
  // Active while EnableShadow is set.
  bool IsActive(const CParameterList& parameters) const override;
};

class FlattenCommand : public GenericCommand {
 public:
  enum Index { kBackgroundColor = 0, kTransparent = 1 };

  FlattenCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
  // Active unless the output keeps its transparency.
  bool IsActive(const CParameterList& parameters) const override;
};
