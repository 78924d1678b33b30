// CBlendOperation: the row operation that blends a source picture into a destination
// picture in one of 26 modes, with an opacity, optional per-pixel conditions and a
// choice to keep the destination's alpha.
//
// Build one with the mode, set the opacity (and any other public field), and run it with
// RunRowOperation (RowPipeline.h); the destination changes in place. Colour rows handle
// RGB and ARGB on both sides, grey rows grey and grey-plus-alpha; every other pair, and a
// colour-only mode on grey pictures, goes through the pipeline's working format. A mode
// that is not in BlendMode leaves the destination unchanged.
//
// All arithmetic is integer: T is the divide-by-255 table, R the 16.16 reciprocal table
// (LibraryTables.h). Rows that need the tables do nothing until InitImageLibrary has
// registered them; mode 0 with an RGB destination over an ARGB source runs table-free
// fast rows (an SSE2 form gives the same bytes), which may differ by one from the
// general row.
//
// Not here: the premultiplied compositing operators (CompositeOperation.h).
#pragma once

#include <cstdint>

#include "imaging/core/RowOperation.h"
#include "imaging/filters/BlendModes.h"
#include "platform/base/wintypes.h"

// Condition tables: value ranges of either picture that weaken the blend. Each table
// maps a byte to a weight (255 full strength). Luminance is (30 red + 59 green +
// 11 blue) / 100. Grey pixels use tables 1 (source) and 6 (destination) only.
enum : int {
  kConditionSourceLuminance = 0,
  kConditionSourceRed = 1,
  kConditionSourceGreen = 2,
  kConditionSourceBlue = 3,
  kConditionUnused = 4,
  kConditionDestinationLuminance = 5,
  kConditionDestinationRed = 6,
  kConditionDestinationGreen = 7,
  kConditionDestinationBlue = 8,
  kConditionTableCount = 9,
};

// Owned by the caller; must outlive the runs. Active when count >= 1.
struct CBlendCondition {
  int32_t count = 0;
  BYTE skipSourceLuminance = 0;
  BYTE skipDestinationLuminance = 0;
  BYTE tables[kConditionTableCount][256] = {};
};

class CBlendOperation : public CRowOperation {
 public:
  CBlendOperation() : CRowOperation(kRowOpBlend) {}
  explicit CBlendOperation(int blendMode) : CRowOperation(kRowOpBlend), mode(blendMode) {}

  CRowOperation* Clone() const override;
  void PrepareRowFunction(CRowPipeline* pipeline, const CRowContext& context, int lookupMode, int flag) override;
  void ReleaseRowFunction(CRowPipeline* pipeline) override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int lookupMode, int flag) const override;

  // Whether the condition record takes part.
  bool HasActiveCondition() const { return condition != nullptr && condition->count >= 1; }
  // The channel function chosen at preparation (null before, and after release).
  BlendChannelFunction GetChannelFunction() const { return m_channelFunction; }

  int mode = -1;
  int opacity = 255;                          // 0..255
  const CBlendCondition* condition = nullptr;
  BYTE keepDestinationAlpha = 0;              // set: rows leave the destination alpha alone
  int16_t dissolveStep = 1;                   // noise columns advanced per pixel
  int dissolveOffsetX = 0;
  int dissolveOffsetY = 0;
  int toneRange = 0;                          // modes 253 and 254: 2 or 3 pick a curve
  int reserved = 0;                           // copied by Clone, read by no row

 private:
  BlendChannelFunction m_channelFunction = nullptr;
};

// The row of the operation's mode for the destination format's class (colour 2 or 3,
// grey 0 or 1); DoNothing when there is none or the tables are not registered.
RowFunction SelectBlendRowFunction(const CBlendOperation& operation, int destinationFormat);

// The special modes' rows: the colour row when both formats are 2 or 3, the grey row
// when both are 0 or 1, else DoNothing (also while the tables are not registered).
RowFunction GetBehindRowFunction(int destinationFormat, int sourceFormat);
RowFunction GetAddWithinAlphaRowFunction(int destinationFormat, int sourceFormat);
RowFunction GetSubtractWithinAlphaRowFunction(int destinationFormat, int sourceFormat);
RowFunction GetToneLightenRowFunction(int destinationFormat, int sourceFormat);
RowFunction GetToneDarkenRowFunction(int destinationFormat, int sourceFormat);

// Mode 0 of an RGB destination (format 2) over an ARGB source (format 3), without
// tables: the opacity-255 row and the row for any opacity (reading the argument's
// opacity). kind 1 is the SSE2 form (the plain form in a build without it).
RowFunction GetNormalRgbOverArgbRow(bool fullOpacity, int kind);
