/*
 * Builds two pixel results in scratch images and moves them into the job's picture as the last
 * step, so an early return or exception leaves the picture as it was. The shadow path draws the
 * picture on an enlarged canvas, copies that canvas's alpha into a second layer, weakens and blurs
 * it there, and blends the canvas over it. The flatten path blends the picture over a filled
 * opaque image. In both, the blend's destination holds the result, which is why that image is the
 * one moved.
 */
#include "batch/commands/shadowflattencommands.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "batch/batchjob.h"
#include "batch/commands/resizerotatecommands.h"
#include "imaging/core/ColorValue.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/BlurFilter.h"

namespace {

using Kind = CommandParameterRow::Kind;

// Each row gives the index, name, kind, lower and upper bound, default, and whether presets carry
// the value. EnableShadow defaults to 0, so the command does nothing until it is switched on.
constexpr CommandParameterRow kShadowParameters[] = {
    {ShadowCommand::kEnableShadow, "EnableShadow", Kind::kBoolean, 0, 0, 0, true},
    {ShadowCommand::kScreenAngle, "ScreenAngle", Kind::kInteger, 0, 359, 45, true},
    {ShadowCommand::kDistance, "Distance", Kind::kInteger, 0, 500, 8, true},
    {ShadowCommand::kFocus, "Focus", Kind::kInteger, 0, 50, 8, true},
    {ShadowCommand::kIntensity, "Intensity", Kind::kInteger, 0, 100, 75, true},
};

// The background follows the output (gallery, mail), not a style: presets leave it out.
constexpr CommandParameterRow kFlattenParameters[] = {
    {FlattenCommand::kBackgroundColor, "BackgroundColor", Kind::kColor, 0, 0xFFFFFF, 0xFFFFFF, false},
    {FlattenCommand::kTransparent, "Transparent", Kind::kBoolean, 0, 0, 0, false},
};

// Channel selections of CRasterImage::SetChannel.
constexpr int kSelectAlpha = 3;
constexpr int kSelectColour = 5;
constexpr int kSelectWholePixel = 6;

// The shadow's steps: canvas, shadow shape, blur, composite.
constexpr int kShadowSteps = 4;
// How far the blur may round its weights before it computes in doubles.
constexpr double kBlurTolerance = 0.01;

// Completes the tracker's current step; true when it asks to stop.
bool FinishStep(CProgressTracker& progress) {
  progress.SetTotal(100);
  // A nonzero answer from SetPosition is the request to stop.
  return progress.SetPosition(100) != 0;
}

// A side of the shadow canvas the image library can make.
int CanvasSide(int64_t side) {
  if (side < 1 || side > INT_MAX) ThrowError(ME_BAD_ARGUMENT);
  return static_cast<int>(side);
}

}  // namespace

double DegreesToRadians(double x) { return x * 3.141592653589793 / 180.0; }

// The table holds the result for each possible byte, so the division runs 256 times and not once
// per pixel. With level 191, byte 255 becomes 191 and byte 128 becomes 24448 / 255, cut to 95. One
// byte is read per pixel of width, so a multi-channel picture needs a single channel selected
// first. If AccessRow throws midway, the rows above are already scaled.
int ScaleGreyValues(CRasterImage& picture, int level) {
  BYTE table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>((level & 255) * i / 255);
  const int width = picture.GetWidth();
  for (int y = 0; y < picture.GetHeight(); ++y) {
    BYTE* row = nullptr;
    picture.AccessRow(&row, y).ThrowIfFailed();
    for (int x = 0; x < width; ++x) row[x] = table[row[x]];
    picture.CommitRow(y);
  }
  return 0;
}

ShadowCommand::ShadowCommand() { Setup("ShadowCommand", true); }

void ShadowCommand::InitParameters() { AddParameters(kShadowParameters); }

int ShadowCommand::Execute(CBatchJob* job) {
  CRasterImage* picture = PictureToWorkOn(job);
  if (picture == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  const CParameterList& list = *job->GetParameters();
  // Checked before the pixel format, so with the shadow off even an indexed picture passes without
  // an exception.
  if (ReadInt(list, kEnableShadow) == 0) return command_status::kOk;
  const int angle = ReadInt(list, kScreenAngle);
  const int distance = ReadInt(list, kDistance);
  const int focus = ReadInt(list, kFocus);
  const int intensity = ReadInt(list, kIntensity);

  // Rows count from the top, so a positive dy moves the shadow down.
  const double a = DegreesToRadians(angle);
  // With angle 45 and distance 8, both offsets are 5.66, rounded to 6.
  const int64_t dy = RoundHalfAway(std::sin(a) * distance);
  const int64_t dx = RoundHalfAway(std::cos(a) * distance);
  // The margin is the same on opposite sides, whichever way the shadow falls. Offset 6 and focus 8
  // give 6 + 4 = 10, so a 100 x 50 picture gets a 120 x 70 canvas.
  const int64_t mx = std::llabs(dx) + focus / 2;
  const int64_t my = std::llabs(dy) + focus / 2;
  const int w = picture->GetWidth();
  const int h = picture->GetHeight();
  // The margins are 64-bit, so the sum is done in 64 bits and CanvasSide sees the true size before
  // it is narrowed to int.
  const int canvasWidth = CanvasSide(w + 2 * mx);
  const int canvasHeight = CanvasSide(h + 2 * my);

  const CPixelFormat format = picture->GetPixelFormat();
  int canvasFormat = PF_NONE;
  if (format == PF_GREY8 || format == PF_GREY_ALPHA) canvasFormat = PF_GREY_ALPHA;
  if (format == PF_RGB24 || format == PF_ARGB32) canvasFormat = PF_ARGB32;
  if (canvasFormat == PF_NONE) ThrowError(ME_BAD_ARGUMENT);  // premultiplied and indexed pictures
  const bool hasAlpha = format.HasAlpha();

  CProgressTracker progress(job->GetTracker());
  progress.SetStepCount(kShadowSteps);

  // The canvas starts transparent black; the picture goes into its middle, made opaque
  // there when it has no alpha of its own.
  CRasterImage canvas;
  canvas.Create(canvasWidth, canvasHeight, canvasFormat).ThrowIfFailed();
  // Right and bottom are exclusive: the 100 x 50 picture with margin 10 occupies 10, 10, 110, 60.
  const RECT inner{static_cast<LONG>(mx), static_cast<LONG>(my), static_cast<LONG>(mx + w), static_cast<LONG>(my + h)};
  CRasterImage middle;
  middle.CreateView(canvas, inner, false).ThrowIfFailed();
  // A picture without alpha is copied into the colour channels alone; its alpha is filled
  // separately below.
  if (!hasAlpha) middle.SetChannel(kSelectColour, ACCESS_READ_WRITE).ThrowIfFailed();
  CopyImagePixels(middle, *picture).ThrowIfFailed();
  if (!hasAlpha) {
    // Without this fill the alpha would stay 0, and the picture would neither show in the blend
    // nor cast a shadow, as the shape is taken from this alpha.
    middle.SetChannel(kSelectAlpha, ACCESS_READ_WRITE).ThrowIfFailed();
    middle.Fill(CColorValue(255, 255, 255, 255)).ThrowIfFailed();
  }
  if (FinishStep(progress)) return command_status::kCancelled;
  progress.SetStep(1);

  // The shadow layer: the picture's alpha, moved by the offset and weakened.
  CRasterImage shadow;
  shadow.Create(canvasWidth, canvasHeight, canvasFormat).ThrowIfFailed();
  {
    // Offset 6 moves the example to 16, 16, 116, 66, which leaves half the focus, 4, free at the
    // right and bottom. The margin includes the offset, so the rectangle stays inside the layer
    // for negative offsets too.
    const RECT moved{static_cast<LONG>(inner.left + dx), static_cast<LONG>(inner.top + dy),
                     static_cast<LONG>(inner.right + dx), static_cast<LONG>(inner.bottom + dy)};
    CRasterImage shape;
    shape.CreateView(shadow, moved, false).ThrowIfFailed();
    shape.SetChannel(kSelectAlpha, ACCESS_WRITE).ThrowIfFailed();
    middle.SetChannel(kSelectAlpha, ACCESS_READ).ThrowIfFailed();
    CopyImagePixels(shape, middle).ThrowIfFailed();
    // Scaling reads each byte before writing it, so write access is no longer enough.
    shape.SetChannel(kSelectAlpha, ACCESS_READ_WRITE).ThrowIfFailed();
    // Intensity 75 gives level 191. The range 0 to 100 maps to 0 to 255, so the mask in
    // ScaleGreyValues changes nothing.
    ScaleGreyValues(shape, intensity * 255 / 100);
  }
  middle.Reset();
  if (FinishStep(progress)) return command_status::kCancelled;
  progress.SetStep(2);

  // With focus 0 the shadow keeps its hard edge, and the layer still has its whole pixels selected
  // for the blend.
  if (focus != 0) {
    CBlurFilter blur(focus / 3.0, 0.0, kBlurTolerance);
    blur.SetProgress(&progress);
    shadow.SetChannel(kSelectAlpha, ACCESS_READ).ThrowIfFailed();
    CRasterImage blurred;
    // The blur reads the layer's alpha and writes to a separate grey image, which is then copied
    // back into that alpha. The layer's colour stays black throughout.
    blurred.CreateGrey(canvasWidth, canvasHeight).ThrowIfFailed();
    const CErrorResult result = blur.ApplyToImage(blurred, shadow);
    // Blur errors come back as a status, whereas the other image calls here throw.
    if (result == ME_CANCELLED) return command_status::kCancelled;
    if (result != 0) return command_status::kFailed;
    shadow.SetChannel(kSelectAlpha, ACCESS_WRITE).ThrowIfFailed();
    CopyImagePixels(shadow, blurred).ThrowIfFailed();
    // The blend needs colour and alpha together, so the alpha-only selection must be undone first.
    shadow.SetChannel(kSelectWholePixel, ACCESS_READ_WRITE).ThrowIfFailed();
  }

  progress.SetStep(3);
  CBlendOperation over(kBlendNormal);
  over.opacity = 255;
  // The shadow layer is the destination and the canvas lies on top, so the shadow shows only where
  // the picture is not opaque.
  RunRowOperation(over, shadow, canvas, nullptr, nullptr, nullptr);
  if (FinishStep(progress)) return command_status::kCancelled;

  picture->MoveFrom(shadow);
  return command_status::kOk;
}

bool ShadowCommand::IsActive(const CParameterList& parameters) const {
  return ReadInt(parameters, kEnableShadow) != 0;
}

FlattenCommand::FlattenCommand() { Setup("FlattenCommand", true); }

void FlattenCommand::InitParameters() { AddParameters(kFlattenParameters); }

int FlattenCommand::Execute(CBatchJob* job) {
  CRasterImage* picture = PictureToWorkOn(job);
  if (picture == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  const CParameterList& list = *job->GetParameters();
  if (ReadBool(list, kTransparent)) return command_status::kOk;
  COLORREF background = 0xFFFFFF;
  // White stays in place when the list has no such parameter.
  if (const CGenericParameter* parameter = list.GetParameter(kBackgroundColor)) parameter->GetColor(background);

  const int format = picture->GetPixelFormat();
  if (format != PF_ARGB32 && format != PF_GREY_ALPHA) return command_status::kOk;
  // Grey with alpha ends as plain grey, so a coloured background loses its hue. WebImageCommand
  // avoids this by switching such a picture to ARGB access first.
  const int flatFormat = format == PF_ARGB32 ? PF_RGB24 : PF_GREY8;

  // A COLORREF keeps red in the lowest byte: 0x0000FF gives 255, 0, 0.
  const CColorValue field(static_cast<int>(background & 0xFF), static_cast<int>((background >> 8) & 0xFF),
                          static_cast<int>((background >> 16) & 0xFF), 255);
  CRasterImage flat;
  flat.Create(picture->GetWidth(), picture->GetHeight(), flatFormat, &field).ThrowIfFailed();
  CBlendOperation over(kBlendNormal);
  over.opacity = 255;
  RunRowOperation(over, flat, *picture, nullptr, nullptr, nullptr);
  picture->MoveFrom(flat);
  return command_status::kOk;
}

bool FlattenCommand::IsActive(const CParameterList& parameters) const {
  return !ReadBool(parameters, kTransparent);
}
