/*
 * Turns or mirrors a picture, either by moving whole pixels through a sub-filter or by resampling
 * it at an arbitrary angle. The setters leave at most one of rotator and sub-filter in place, and
 * Apply picks its route from that. When resampling, the rotator first derives its output size and
 * matrix from the source size, and only then can the output be placed and cut to the wanted area.
 * Each output row is then mapped to source positions, which the sampler turns into pixels.
 */
#include "imaging/filters/RotateFilter.h"

#include <cmath>
#include <new>
#include <vector>

#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/ConvolutionFilter.h"
#include "imaging/filters/ImageSampler.h"
#include "imaging/filters/AffineMatrix.h"
#include "platform/base/rect.h"

namespace {

// Corners of (0, 0, right, bottom).
void BoxCorners(DoublePoint corners[4], double right, double bottom) {
  corners[0] = {0.0, 0.0};
  corners[1] = {right, 0.0};
  corners[2] = {0.0, bottom};
  corners[3] = {right, bottom};
}

}  // namespace

// ---- transforms -------------------------------------------------------------------------

bool CPixelTransform::SetSourceSize(int width, int height) {
  if (width < 0 || height < 0) return false;
  SetOutputWidth(width);
  SetOutputHeight(height);
  return true;
}

// With a placement from 0 to 10 and an output 15 wide, (10 - 15) / 2 gives -2, so the result runs
// from -2 to 13. The odd pixel falls on the right.
void CPixelTransform::CenterRect(const RECT& placement, RECT* out) const {
  if (out == nullptr) return;
  const int64_t width = int64_t(placement.right) - placement.left;
  const int64_t height = int64_t(placement.bottom) - placement.top;
  if (width == GetOutputWidth() && height == GetOutputHeight()) {
    *out = placement;
    return;
  }
  // C++ division truncates toward zero, as the placement arithmetic wants.
  const int64_t left = placement.left + (width - GetOutputWidth()) / 2;
  const int64_t top = placement.top + (height - GetOutputHeight()) / 2;
  SetRect(out, int(left), int(top), int(left + GetOutputWidth()), int(top + GetOutputHeight()));
}

CMatrixTransform::CMatrixTransform() { SetIdentityMatrix(m_matrix); }

void CMatrixTransform::SetMatrix(const double* matrix) { CopyMatrix(m_matrix, matrix ? matrix : kIdentityMatrix); }

// The matrix leads from output to source, so its inverse carries the source corners forward. An
// identity matrix and width 10 give a box from 0 to 9; shrinking it by 1e-6 and adding 1 to the
// right side rounds outward to 10. Without the shrinking, a rounding error just above 9 would add
// a column.
bool CMatrixTransform::SetSourceSize(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  double forward[9];
  if (!InvertMatrix(m_matrix, forward)) return false;
  DoublePoint corners[4];
  BoxCorners(corners, width - 1.0, height - 1.0);
  DoubleRect bounds;
  if (!TransformedPointsBounds(&bounds, corners, 4, forward)) return false;
  InflateDoubleRect(&bounds, -1e-6, -1e-6);
  bounds.right += 1.0;
  bounds.bottom += 1.0;
  RECT rounded;
  RoundRectOutward(&rounded, &bounds);
  SetOutputWidth(rounded.right - rounded.left);
  SetOutputHeight(rounded.bottom - rounded.top);
  return true;
}

// The arguments take y before x, while TransformRowCoordinates wants x first.
void CMatrixTransform::GetRowPositions(SamplePosition* out, int y, int x, int count) const {
  if (out == nullptr || count <= 0) return;
  TransformRowCoordinates(out, count, x, y, m_matrix);
}

bool CRotationTransform::SetSourceSize(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const double theta = m_angle * 3.141592653589793 * 0.005555555555555556;
  double rotation[9];
  SetIdentityMatrix(rotation);
  PreRotateMatrix(rotation, theta);

  DoublePoint corners[4];
  DoubleRect bounds;
  BoxCorners(corners, width, height);
  if (!TransformedPointsBounds(&bounds, corners, 4, rotation)) return false;
  // The size comes from the full pixel box, not from the centres: 100 x 50 at 30 degrees spans
  // 111.6 x 93.3, so the output is 112 x 94.
  const double outW = std::ceil(bounds.right - bounds.left);
  const double outH = std::ceil(bounds.bottom - bounds.top);
  // Written as a negated test so that NaN fails too; the upper limits keep the later conversions
  // to int in range.
  if (!(outW >= 1.0 && outH >= 1.0 && outW <= 2147483647.0 && outH <= 2147483647.0)) return false;

  // The turned box of pixel centres is stretched to span exactly outW - 1 by outH - 1.
  // A one-pixel-wide or -high source has a box without width or height on some axis;
  // that axis keeps scale 1, so the source centre still maps onto the output.
  BoxCorners(corners, width - 1.0, height - 1.0);
  if (!TransformedPointsBounds(&bounds, corners, 4, rotation)) return false;
  const double bw = bounds.right - bounds.left;
  const double bh = bounds.bottom - bounds.top;
  double m[9];
  SetIdentityMatrix(m);
  // For 100 x 50 at 30 degrees the centre box is about 110.24 wide, so the horizontal scale is 111
  // / 110.24, or about 1.007.
  PreScaleMatrix(m, bw > kGeomEpsilon ? (outW - 1.0) / bw : 1.0, bh > kGeomEpsilon ? (outH - 1.0) / bh : 1.0);
  MultiplyMatrices(m, m, rotation);
  if (!TransformedPointsBounds(&bounds, corners, 4, m)) return false;
  double dx = -bounds.left, dy = -bounds.top;
  // A 1 x 1 source at 45 degrees gets an output of 2 x 2, and this puts its only centre at 0.5,
  // midway between the two output columns.
  if (bw <= kGeomEpsilon) dx += (outW - 1.0) / 2.0;
  if (bh <= kGeomEpsilon) dy += (outH - 1.0) / 2.0;
  PreTranslateMatrix(m, dx, dy);

  // So far m leads from source to output, but GetRowPositions needs the way back. The members
  // change only after the inversion succeeds, so a failed call leaves the earlier matrix and size
  // in place.
  double inverse[9];
  if (!InvertMatrix(m, inverse)) return false;
  CopyMatrix(m_matrix, inverse);
  SetOutputWidth(int(outW));
  SetOutputHeight(int(outH));
  return true;
}

CRotationTransform* CreateRotationTransform(double degrees) { return new (std::nothrow) CRotationTransform(degrees); }

// ---- the filter ---------------------------------------------------------------------------

CRotateFilter::CRotateFilter() : CImageFilter(kFilterRotate) { m_costPerPixel = 120.0; }

CRotateFilter::~CRotateFilter() = default;

void CRotateFilter::Drop() {
  m_rotator.reset();
  m_subFilter.reset();
}

// Starts from a fresh sub-filter, so settings do not add up: a vertical flip followed by a
// horizontal one leaves only the horizontal. On failure neither worker is set.
bool CRotateFilter::KeepSubFilter() {
  Drop();
  m_subFilter.reset(new (std::nothrow) CFlipRotateFilter());
  return m_subFilter != nullptr;
}

bool CRotateFilter::SetAngle(double degrees) {
  Drop();
  if (std::fabs(std::fmod(degrees, 90.0)) < 1e-6) {
    if (!KeepSubFilter()) return false;
    // 450 degrees rounds to 5 quarter turns, and the remainder by 4 leaves 1, passed on as 90; -90
    // stays -90. Taking the remainder before the conversion keeps large angles within int.
    m_subFilter->SetReverseQuarterTurn(int(std::fmod(std::round(degrees / 90.0), 4.0)) * 90);
    return true;
  }
  m_rotator.reset(CreateRotationTransform(degrees));
  return m_rotator != nullptr;
}

bool CRotateFilter::SetFlipVertical() {
  if (!KeepSubFilter()) return false;
  m_subFilter->SetFlipVertical();
  return true;
}

bool CRotateFilter::SetFlipHorizontal() {
  if (!KeepSubFilter()) return false;
  m_subFilter->SetFlipHorizontal();
  return true;
}

bool CRotateFilter::SetRotator(CRotationTransform* rotator) {
  m_subFilter.reset();
  m_rotator.reset(rotator);
  return m_rotator != nullptr;
}

int CRotateFilter::Apply(CFilterParams& params) {
  // Whole-pixel turns and mirrors report no progress of their own.
  if (m_subFilter) return m_subFilter->Run(params).GetCode();
  if (params.source == nullptr || params.destination == nullptr || !m_rotator) return ME_BAD_ARGUMENT;
  const int prepared = params.Prepare(params, 1, -1, -1, -1, false);
  if (prepared != ME_SUCCESS) return prepared;
  int code = ME_SUCCESS;
  // Once Prepare has succeeded, RestoreFormats must run on every way out, so an exception is held
  // just long enough for that.
  try {
    code = Resample(params, *params.destination, *params.source);
  } catch (...) {
    params.RestoreFormats(code);
    throw;
  }
  return params.RestoreFormats(code);
}

int CRotateFilter::Resample(CFilterParams& params, CRasterImage& destination, CRasterImage& source) {
  // The destination is cleared before any sampling, so it cannot also be the source.
  if (!source.IsValid() || &source == &destination) return ME_BAD_ARGUMENT;
  // The sampler reads rows straight from memory, so a picture presented through an
  // access format or a window starting inside a byte is copied first. Pictures with
  // alpha are sampled premultiplied, so transparent pixels lend no colour.
  const bool premultiply = source.GetPixelFormat().HasAlpha();
  // Must outlive the sampler, which may read from it until the last row. Premultiplying happens
  // here, so the caller's source keeps its pixels.
  CRasterImage copy;
  CRasterImage* sampling = &source;
  if (premultiply || !source.IsDirect() || source.GetPixelOffset() != 0) {
    const int duplicated = copy.Duplicate(source).GetCode();
    if (duplicated != ME_SUCCESS) return duplicated;
    if (premultiply) {
      CPremultiplyOperation operation;
      RunRowOperationInPlace(operation, copy, nullptr, nullptr);
    }
    sampling = &copy;
  }

  CRotationTransform& rotator = *m_rotator;
  // Stores size and matrix in the filter's own rotator, so one filter can serve only one Apply at
  // a time.
  if (!rotator.SetSourceSize(sampling->GetWidth(), sampling->GetHeight())) return ME_BAD_ARGUMENT;
  const RECT placement = sampling->GetRect();
  RECT turned;
  rotator.CenterRect(placement, &turned);
  RECT area = turned;
  const RECT& wanted = params.areaRect;
  if (wanted.left != 0 || wanted.top != 0 || wanted.right != 0 || wanted.bottom != 0) {
    if (!IntersectRect(&area, &turned, &wanted)) return ME_BAD_ARGUMENT;
  }
  // Offset of the cut area within the whole turned picture. A 100 x 50 source at (0, 0) turned by
  // 30 degrees is placed at (-6, -22); an area starting at (0, 0) then begins at rotator column 6,
  // row 22.
  const int x0 = area.left - turned.left;
  const int y0 = area.top - turned.top;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;

  destination.Clear();
  const int created = destination.CreateCompatible(width, height, *sampling, ACCESS_READ_WRITE).GetCode();
  if (created != ME_SUCCESS) return created;
  destination.OffsetPlacement(area.left - placement.left, area.top - placement.top);

  std::vector<SamplePosition> positions;
  try {
    positions.resize(static_cast<size_t>(width));
  } catch (const std::bad_alloc&) {
    return ME_OUT_OF_MEMORY;
  }

  CImageSampler sampler(DescribeImagePixels(*sampling), m_interpolation, m_edgeMode, m_background, 0);
  const int format = sampling->GetPixelFormat();
  if (sampling->GetPalette() != nullptr)
    sampler.SetPalette(sampling->GetPalette(), sampling->GetPaletteSize());
  else if (format == PF_GREY8 || format == PF_GREY_ALPHA)
    sampler.SetPalette(GetGreyRamp(), 256);
  if (!sampler.CanSample()) return ME_BAD_ARGUMENT;

  CProgressTracker tracker(m_progress);
  tracker.SetTotal(height);
  int code = ME_SUCCESS;
  for (int i = 0; i < height; ++i) {
    if (tracker.SetPosition(i) != 0 || tracker.PollCancel()) {
      code = ME_CANCELLED;
      break;
    }
    rotator.GetRowPositions(positions.data(), i + y0, x0, width);
    BYTE* row = nullptr;
    code = destination.AccessRow(&row, i, 0, width).GetCode();
    if (code != ME_SUCCESS) break;
    code = sampler.SampleAtPositions(row, positions.data(), width);
    // Comes before the check of the code, so a row that was accessed is committed even when
    // sampling it failed.
    destination.CommitRow(i);
    if (code != ME_SUCCESS) break;
  }
  // Also after a cancel, so the rows written read as ordinary colours.
  if (premultiply) {
    CUnpremultiplyOperation operation;
    RunRowOperationInPlace(operation, destination, nullptr, nullptr);
  }
  return code;
}
