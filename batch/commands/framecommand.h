// FrameCommand puts a decorative border on the job's picture and can cut picture and
// border to the shape of a mask. Modes: 0 only the mask, 1 the artistic frame (a
// textured, lit band around the picture; the result is larger), 2 the bevel frame
// (a relief lit inside the picture's own edges). The option pages store texture and
// mask paths with "{APP_PATH}" for the program folder.
#pragma once

#include "batch/genericcommand.h"

class FrameCommand : public GenericCommand {
 public:
  enum Index {
    kWidth = 0,
    kRoundness = 1,
    kFrameColor = 2,
    kFrameThickness = 3,
    kLightAngle = 4,
    kLightAltitude = 5,
    kTextureName = 6,
    kKeepTextureColour = 7,
    kTextureAngle = 8,
    kTextureScale = 9,
    kTextureOffsetX = 10,
    kTextureOffsetY = 11,
    kTextureOpacity = 12,
    k3DStrength = 13,
    kMode = 14,
    kEnableMask = 15,
    kMaskPathName = 16,
    kStretch = 17,
    kMaskPosition = 18,  // 0 the mask cuts the picture, 1 the framed result
    kRandomize = 19,
  };

  // Also seeds the program's random sequence from the clock, for Randomize.
  FrameCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
  // Active in modes 1 and 2, and in mode 0 while a mask is enabled and named.
  bool IsActive(const CParameterList& parameters) const override;
};
