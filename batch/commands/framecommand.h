// FrameCommand puts a decorative border on the job's picture and can cut picture and
// border to the shape of a mask. Modes: 0 only the mask, 1 the artistic frame (a
// textured, lit band around the picture; the result is larger), 2 the bevel frame
// (a relief lit inside the picture's own edges). The option pages store texture and
// mask paths with "{APP_PATH}" for the program folder.
//
// A texture or mask that cannot be loaded never fails the command: the mask's effect
// is dropped and the frame keeps its plain colour. Cancellation while loading either,
// or while the bevel frame is lit, answers command_status::kCancelled; a cancellation
// inside the artistic frame's renderers or lighting is raised as a CMException (100).
// The result is always ARGB, except in mode 0, where only pictures without alpha
// change format (to the format with alpha).
#pragma once

#include <cstdint>

#include "batch/genericcommand.h"
#include "platform/afx/errorresult.h"

class CProgressTracker;
class CRasterImage;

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

// Loads a mask picture into `target` as an 8-bit grey picture of width x height
// (resampled to that size; transparent masks are laid onto black first). With
// `randomize` it first draws two numbers, from `randomState` (advanced; the job's
// sequence of the picture) or, when that is null, from the program's random sequence
// (gk_rand), always both: flip = first mod 2 != 0, turn = second mod 4; turn 1 turns the mask a
// quarter clockwise, 2 a quarter counter-clockwise, 3 mirrors it top to bottom, and
// otherwise a set flip mirrors it left to right. `stretch` is accepted for the option
// page and not used: the mask always fills the size. The progress runs in a tracker
// nested on `parent` (may be null).
// 0; the loader's code when the file cannot be read (201 missing, 202 too short, ...);
// 100 cancelled; 101 a size below 1 x 1; 102 out of memory. On failure `target` is
// empty.
CErrorResult LoadMaskImage(CProgressTracker* parent, CRasterImage& target, int width, int height, const char* path,
                           bool stretch, bool randomize, uint32_t* randomState = nullptr);

// Multiplies the picture's alpha by the mask (8-bit, the picture's size). A picture
// without alpha gets one first: grey becomes grey with alpha, RGB and indexed
// pictures ARGB, premultiplied ARGB plain ARGB. 0, or 101 when the mask does not fit.
CErrorResult ApplyMaskToAlpha(CProgressTracker* parent, CRasterImage& picture, CRasterImage& mask);
