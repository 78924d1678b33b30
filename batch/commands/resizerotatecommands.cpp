#include "batch/commands/resizerotatecommands.h"

#include <algorithm>
#include <climits>

#include "batch/batchjob.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ConvolutionFilter.h"
#include "imaging/filters/FlipFilter.h"
#include "imaging/filters/KernelPresets.h"
#include "imaging/filters/ResizeFilter.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kResizeParameters[] = {
    {ResizeCommand::kThumbnailWidth, "ThumbnailWidth", Kind::kInteger, 1, 4096, 150, true},
    {ResizeCommand::kThumbnailHeight, "ThumbnailHeight", Kind::kInteger, 1, 4096, 150, true},
    {ResizeCommand::kPercents, "Percents", Kind::kInteger, 1, 1000, 100, true},
    {ResizeCommand::kResizeMode, "ResizeMode", Kind::kInteger, 0, 7, 0, true},
    {ResizeCommand::kEnableResize, "EnableResize", Kind::kBoolean, 0, 0, 1, true},
    {ResizeCommand::kSharpen, "Sharpen", Kind::kBoolean, 0, 0, 0, true},
};

// The angle is per picture (the thumbnail's rotation), so presets leave it out.
constexpr CommandParameterRow kRotateParameters[] = {
    {RotateCommand::kRotationAngle, "RotationAngle", Kind::kInteger, 0, 0, 0, false},
};

// The sharpening kernel's edge handling and channels: repeat the edge, every channel;
// and how far fractional weights may be rounded before the rows fall back to doubles.
constexpr int kSharpenEdgeMode = 1;
constexpr int kSharpenChannels = 6;
constexpr double kSharpenTolerance = 0.05;

// a x b / c, exact, rounded half away from zero.
int64_t ScaleRounded(int64_t a, int64_t b, int64_t c) {
  return RoundHalfAway(static_cast<double>(a * b) / static_cast<double>(c));
}

// A picture side the image library can make; anything else is a bad argument.
int ToSide(int64_t side) {
  if (side < 1 || side > INT_MAX) ThrowError(ME_BAD_ARGUMENT);
  return static_cast<int>(side);
}

}  // namespace

int64_t RoundHalfAway(double x) {
  return x >= 0.0 ? static_cast<int64_t>(x + 0.5) : static_cast<int64_t>(x - 0.5);
}

ResizeTarget ComputeResizeTarget(int64_t sw, int64_t sh, int64_t boxWidth, int64_t boxHeight, int percents,
                                 int mode) {
  ResizeTarget t;
  int64_t w = boxWidth;
  int64_t h = boxHeight;
  // The comparison that decides which side of the box binds; an integer division.
  const int64_t q = sw * h / sh;
  const auto fitInside = [&] {
    if (q > w) {
      h = ScaleRounded(sh, w, sw);
    } else {
      w = ScaleRounded(sw, h, sh);
    }
  };
  // The cropping rules crop to the box as given.
  if (mode >= 5 && mode <= 7) {
    t.crop = true;
    t.cropWidth = w;
    t.cropHeight = h;
  }
  switch (mode) {
    case 0: fitInside(); break;
    case 1:
    case 7: w = ScaleRounded(sw, h, sh); break;
    case 2:
    case 6: h = ScaleRounded(sh, w, sw); break;
    case 3: break;
    case 4:
      w = RoundHalfAway(static_cast<double>(sw) * percents / 100.0);
      h = RoundHalfAway(static_cast<double>(sh) * percents / 100.0);
      break;
    case 5:  // cover: the side that would fall short of the box binds
      if (q > w) {
        w = ScaleRounded(sw, h, sh);
      } else {
        h = ScaleRounded(sh, w, sw);
      }
      break;
    case 8:
      if (sw > w || sh > h) fitInside();
      break;
    default: break;
  }
  t.width = w == 0 ? 1 : w;
  t.height = h == 0 ? 1 : h;
  return t;
}

ResizeCommand::ResizeCommand() { Setup("ResizeCommand", true); }

void ResizeCommand::InitParameters() { AddParameters(kResizeParameters); }

int ResizeCommand::Execute(CBatchJob* job) {
  CRasterImage* picture = PictureToWorkOn(job);
  if (picture == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  const CParameterList& list = *job->GetParameters();
  if (ReadInt(list, kEnableResize) == 0) return command_status::kOk;

  const bool sharpen = ReadInt(list, kSharpen) != 0;
  const int sw = picture->GetWidth();
  const int sh = picture->GetHeight();
  const ResizeTarget target = ComputeResizeTarget(sw, sh, ReadInt(list, kThumbnailWidth),
                                                  ReadInt(list, kThumbnailHeight), ReadInt(list, kPercents),
                                                  ReadInt(list, kResizeMode));
  const int w = ToSide(target.width);
  const int h = ToSide(target.height);

  // Compatible rather than a bare format: an indexed picture keeps its palette.
  CRasterImage destination;
  destination.CreateCompatible(w, h, *picture, ACCESS_READ_WRITE).ThrowIfFailed();

  CProgressTracker progress(job->GetTracker());
  if (sharpen) progress.SetStepCount(2);
  const RECT targetRect{0, 0, w, h};
  const double sourceQuad[4] = {0.0, 0.0, static_cast<double>(sw), static_cast<double>(sh)};
  CResizeFilter resize(kResizeAutoBilinear, &targetRect, sourceQuad);
  resize.SetProgress(&progress);
  const CErrorResult resampled = resize.ApplyToImage(destination, *picture);
  if (resampled == ME_CANCELLED) return command_status::kCancelled;
  resampled.ThrowIfFailed();

  if (sharpen) {
    double kernel[25];
    int kw = 0, kh = 0, anchorX = 0, anchorY = 0;
    double bias = 0.0, divisor = 1.0;
    if (!GetConvolutionPreset(kSharpenPreset, kernel, &kw, &kh, &anchorX, &anchorY, &bias, &divisor))
      return command_status::kCancelled;
    CConvolutionFilter convolution(kernel, kw, kh, divisor, anchorX, anchorY, kSharpenEdgeMode, kSharpenChannels,
                                   bias, kSharpenTolerance);
    progress.SetStep(1);
    convolution.SetProgress(&progress);
    CRasterImage sharpened;
    sharpened.CreateLike(destination, ACCESS_READ_WRITE).ThrowIfFailed();
    if (convolution.ApplyToImage(sharpened, destination).GetCode() != 0) return command_status::kCancelled;
    destination.MoveFrom(sharpened);
  }

  if (target.crop && (target.cropWidth < w || target.cropHeight < h)) {
    // The box may be wider (or higher) than the picture on one side; the crop then
    // keeps the whole picture along that side.
    const int cw = static_cast<int>(std::min<int64_t>(std::max<int64_t>(target.cropWidth, 1), w));
    const int ch = static_cast<int>(std::min<int64_t>(std::max<int64_t>(target.cropHeight, 1), h));
    const int left = (w - cw) / 2;
    const int top = (h - ch) / 2;
    CRasterImage view;
    view.CreateView(destination, RECT{left, top, left + cw, top + ch}, false).ThrowIfFailed();
    // A copy of exactly the kept pixels, placed at (0, 0), so the big intermediate goes.
    picture->Reset();
    picture->Duplicate(view).ThrowIfFailed();
    picture->OffsetPlacement(-picture->GetRect().left, -picture->GetRect().top);
  } else {
    picture->MoveFrom(destination);
  }
  return command_status::kOk;
}

bool ResizeCommand::IsActive(const CParameterList& parameters) const {
  return ReadInt(parameters, kEnableResize) != 0;
}

RotateCommand::RotateCommand() { Setup("RotateCommand", true); }

void RotateCommand::InitParameters() { AddParameters(kRotateParameters); }

int RotateCommand::Execute(CBatchJob* job) {
  CRasterImage* picture = PictureToWorkOn(job);
  if (picture == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  // The remainder keeps the angle's sign: -270 and 450 both turn like 90.
  const int angle = ReadInt(*job->GetParameters(), kRotationAngle) % 360;
  if (angle % 90 != 0) return command_status::kFailed;
  if (angle == 0) return command_status::kOk;

  const bool sameShape = angle % 180 == 0;
  const int w = sameShape ? picture->GetWidth() : picture->GetHeight();
  const int h = sameShape ? picture->GetHeight() : picture->GetWidth();
  // Compatible rather than a bare format: an indexed picture keeps its palette.
  CRasterImage destination;
  destination.CreateCompatible(w, h, *picture, ACCESS_READ_WRITE).ThrowIfFailed();

  CFlipRotateFilter turn;
  turn.SetReverseQuarterTurn(angle);
  turn.SetProgress(job->GetTracker());
  const CErrorResult turned = turn.ApplyToImage(destination, *picture);
  if (turned == ME_CANCELLED) return command_status::kCancelled;
  turned.ThrowIfFailed();
  picture->MoveFrom(destination);
  return command_status::kOk;
}

bool RotateCommand::IsActive(const CParameterList& parameters) const {
  // The remainder keeps the angle's sign; any non-zero remainder means a turn.
  return ReadInt(parameters, kRotationAngle) % 360 != 0;
}
