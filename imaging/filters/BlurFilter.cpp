/*
 * Blurs a raster picture with a convolution for small radii and with repeated box averages for
 * large ones. CBlurFilter::Apply scales and checks the radii, then gives RunPremultiplied a
 * callback that picks GaussianBlur or BoxBlur. The Gaussian path builds the weights here and
 * leaves the pixel work to the convolution functions. The box path runs BoxBlurPass three times
 * through two temporary pictures. A pass carries column totals from one row to the next, so its
 * rows must be entered in order from the top.
 */
#include "imaging/filters/BlurFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowBuffer.h"
#include "imaging/core/RowKernels.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/ConvolutionFilter.h"
#include "platform/base/rect.h"

namespace {

constexpr double kUnitEpsilon = 1e-6;
// Radii from this size on take the box passes.
constexpr double kBoxBlurRadius = 10.0;
// The Gaussian weights are handed to the convolution in 128ths.
constexpr double kGaussianScale = 128.0;

bool ValidRadius(double radius) { return std::isfinite(radius) && radius >= 0.0 && radius < kMaxBlurRadius; }

// Returns the exponent, not the weight, so a two-dimensional weight needs one exp of a sum. Sigma
// must not be zero, since offset 0 would then give 0 / 0.
double Gauss(int offset, double sigma) {
  const double d = offset / sigma;
  return -d * d / 2.0;
}

}  // namespace

// Radius 2 gives 5, hence 11 taps; radius 1 gives 3, hence 7 taps.
int GaussianHalfWidth(double radius) { return static_cast<int>(std::ceil(2.5 * radius)); }

void BuildGaussianKernel(std::vector<double>* out, int width, int height, double sigmaX, double sigmaY) {
  out->assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0.0);
  double sum = 0.0;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      sum += (*out)[static_cast<size_t>(j) * width + i] =
          std::exp(Gauss(i - width / 2, sigmaX) + Gauss(j - height / 2, sigmaY));
  // An empty kernel leaves the sum at 0 and skips the division.
  if (sum > 0.0)
    for (double& w : *out) w /= sum;
}

void BuildGaussianTaps(std::vector<double>* out, int count, double sigma) {
  // The square root of the diagonal of the normalised n x n kernel, weight(i, i) =
  // g(i)^2 / (sum g)^2, is g(i) / sum g: computed directly.
  out->assign(static_cast<size_t>(std::max(count, 0)), 0.0);
  double sum = 0.0;
  // Three taps with sigma 1 start as 0.607, 1, 0.607 and become about 0.274, 0.452, 0.274 after
  // the division by 2.213.
  for (int i = 0; i < count; ++i) sum += (*out)[i] = std::exp(Gauss(i - count / 2, sigma));
  if (sum > 0.0)
    for (double& w : *out) w /= sum;
}

// Each step adds the element entering on the right and drops the one leaving on the left, so the
// cost per output does not depend on the radius. Row 1 2 3 4 5 with radius 1 and count 3 gives 6,
// 9, 12.
void SlidingRowSum(int32_t* out, const int32_t* row, int count, int radius) {
  if (count <= 0) return;
  const int span = 2 * radius + 1;
  int32_t sum = 0;
  for (int i = 0; i < span; ++i) sum += row[i];
  out[0] = sum;
  for (int x = 1; x < count; ++x) {
    sum += row[x + span - 1] - row[x - 1];
    out[x] = sum;
  }
}

// ---- Gaussian ---------------------------------------------------------------------------

int GaussianBlur(CRasterImage& destination, CRasterImage& source, double rx, double ry, double tolerance,
                 const RECT* area, CProgressTracker* progress) {
  if (!source.IsValid() || source.GetPixelFormat().IsIndexed()) return ME_BAD_ARGUMENT;
  if (!ValidRadius(rx) || !ValidRadius(ry)) return ME_BAD_ARGUMENT;
  // The product is near zero as soon as either radius is, given the upper bound on both. Returning
  // here also keeps a zero sigma out of Gauss.
  if (std::fabs(rx * ry) < kUnitEpsilon) {
    if (&destination == &source) return ME_SUCCESS;
    return destination.Duplicate(source).GetCode();
  }
  const int ex = GaussianHalfWidth(rx);
  const int ey = GaussianHalfWidth(ry);
  if (2 * ex + 1 > kMaxKernelSide || 2 * ey + 1 > kMaxKernelSide) return ME_BAD_ARGUMENT;
  std::vector<double> weights;
  try {
    // Unequal radii need the full two-dimensional kernel, whose cost grows with width times
    // height. Equal radii share one set of taps for both directions.
    if (std::fabs(rx - ry) >= kUnitEpsilon) {
      BuildGaussianKernel(&weights, 2 * ex + 1, 2 * ey + 1, rx, ry);
      for (double& w : weights) w *= kGaussianScale;
      return ConvolveImage(destination, source, weights.data(), 2 * ex + 1, 2 * ey + 1, kGaussianScale, ex, ey, 0.0,
                           tolerance, kWindowRepeat, 0, 6, area, progress);
    }
    BuildGaussianTaps(&weights, 2 * ex + 1, rx);
  } catch (const std::bad_alloc&) {
    return ME_OUT_OF_MEMORY;
  }
  for (double& w : weights) w *= kGaussianScale;
  return ConvolveImageSeparable(destination, source, weights.data(), 2 * ex + 1, kGaussianScale, 0.0, tolerance,
                                kWindowRepeat, 0, 6, area, progress);
}

// ---- box passes -------------------------------------------------------------------------

int BoxBlurPass(CRasterImage& destination, CRasterImage& source, int rx, int ry, int edgeMode, DWORD edgeColor,
                int channels, const RECT* area, CProgressTracker* progress) {
  // At the largest radius the block sum is at most 255 x 2001 x 2001 = 1021020255, which fits
  // int32_t. Source and destination must differ because rows below the current one are still read
  // after it is written.
  if (rx < 0 || ry < 0 || rx > kMaxBlurRadius || ry > kMaxBlurRadius || &destination == &source)
    return ME_BAD_ARGUMENT;
  if (edgeMode < kWindowWrap || edgeMode > kWindowConstant || channels < 0 || channels > 7) return ME_BAD_ARGUMENT;
  RECT a;
  const int code = BeginNeighbourhoodRun(destination, source, area, &a);
  if (code != ME_SUCCESS || IsRectEmpty(&a)) return code;
  const int f = 2 * rx + 1;
  const int g = 2 * ry + 1;
  CRowWindow window(kKernelInt32, f, g, rx, ry, edgeMode, edgeColor);
  if (!window.Attach(source, channels)) return ME_OUT_OF_MEMORY;
  const int width = source.GetWidth();
  const int channelCount = window.GetChannelCount();
  CElementRow columnSums[4];
  CRowRing ring;
  CChannelWriter writer(destination, a);
  if (!ring.Allocate(kKernelInt32, channelCount, g, width) || !writer.Allocate(width)) return ME_OUT_OF_MEMORY;
  // The totals are added to without being cleared first, so they must start at zero. They span the
  // full picture width even when the area is narrower.
  for (int c = 0; c < channelCount; ++c)
    if (!columnSums[c].Allocate(kKernelInt32, width)) return ME_OUT_OF_MEMORY;
  const RowKernelTable& table = *GetIntRowKernels();

  const std::vector<bool> skip = FindConstantChannels(window, writer);
  // Window row k holds source row y - ry + k; the ring keeps each row's horizontal sums
  // under its source row number, the column sums the total over the window's rows.
  auto enter = [&](int k, int y) {
    for (int c = 0; c < channelCount; ++c) {
      if (skip[c]) continue;
      window.SelectChannel(c);
      auto* slot = static_cast<int32_t*>(ring.Row(c, y - ry + k));
      // The slot still holds the sums of the row that leaves the window, so it must be subtracted
      // before SlidingRowSum overwrites it. With ry = 1, entering row 6 at y = 5 removes row 3. At
      // y = 0 nothing has left yet.
      if (y > 0) table.Subtract(columnSums[c].Data(), slot, width);
      SlidingRowSum(slot, static_cast<const int32_t*>(window.GetRowData(0, k)), width, rx);
      table.Add(columnSums[c].Data(), slot, width);
    }
  };
  // Loads all but the last row of the first window; the row callback adds that last one at y = 0,
  // and one further row for each later y.
  for (int k = 0; k < g - 1; ++k) enter(k, 0);

  const int32_t blockSize = f * g;
  return RunWindowRows(
      window, writer, source.GetHeight(), a, skip, progress, [&](int y) { enter(g - 1, y); },
      [&](int c, int) {
        const auto* sums = static_cast<const int32_t*>(columnSums[c].Data());
        BYTE* bytes = writer.Bytes();
        for (int x = a.left; x < a.right; ++x) bytes[x] = static_cast<BYTE>(sums[x] / blockSize);
      });
}

int BoxBlur(CRasterImage& destination, CRasterImage& source, int rx, int ry, int edgeMode, DWORD edgeColor,
            int channels, const RECT* area, CProgressTracker* progress) {
  if (!source.IsValid() || rx < 0 || ry < 0 || rx > kMaxBlurRadius || ry > kMaxBlurRadius) return ME_BAD_ARGUMENT;
  // Integer division: radius 10 gives 6 for the last pass, and radius 1 gives 0, which averages a
  // single pixel along that axis.
  const int lastX = 2 * rx / 3;
  const int lastY = 2 * ry / 3;
  // The earlier passes cover the area widened by what the later passes read around it,
  // so a partial area blurs exactly like the same part of a whole picture.
  RECT wanted, last, middle, first;
  GetImageRectOrDefault(&wanted, source, area);
  ClipRectToImage(&last, source, &wanted);
  auto widen = [&](RECT* out, int dx, int dy) {
    RECT r = last;
    InflateRect(&r, dx, dy);
    ClipRectToImage(out, source, &r);
  };
  // With rx = 10 and a wanted span of 100 to 200, the last pass reads 94 to 206, so the middle
  // pass must fill that, and the first pass 84 to 216, all clipped to the picture.
  widen(&middle, lastX, lastY);
  widen(&first, rx + lastX, ry + lastY);

  CProgressTracker steps(progress);
  steps.SetStepCount(3);
  CRasterImage once, twice;
  int code = BoxBlurPass(once, source, rx, ry, edgeMode, edgeColor, channels, &first, &steps);
  if (code == ME_SUCCESS) code = BoxBlurPass(twice, once, rx, ry, edgeMode, edgeColor, channels, &middle, &steps);
  if (code == ME_SUCCESS) {
    // The first intermediate is no longer read, so its pixels are released before the last pass.
    // That pass reads the second one, so destination may be the same object as source without
    // tripping BoxBlurPass's check.
    once.Clear();
    code = BoxBlurPass(destination, twice, lastX, lastY, edgeMode, edgeColor, channels, &last, &steps);
  }
  return code;
}

// ---- the filter ---------------------------------------------------------------------------

CBlurFilter::CBlurFilter(double radiusX, double radiusY, double tolerance)
    : CImageFilter(kFilterBlur),
      m_radiusX(radiusX),
      m_radiusY(std::fabs(radiusY) < kUnitEpsilon ? radiusX : radiusY),
      m_tolerance(tolerance) {}

// Widens the rectangle by the kernel half-width plus one pixel, scaled. Radius 4 at scale 1
// reaches 11, so 50 to 60 becomes 39 to 71.
bool CBlurFilter::GetRequiredSourceRect(double out[4], const double destination[4], double scaleX,
                                        double scaleY) const {
  const double reachX = (GaussianHalfWidth(m_radiusX) + 1) * scaleX;
  const double reachY = (GaussianHalfWidth(m_radiusY) + 1) * scaleY;
  out[0] = destination[0] - reachX;
  out[1] = destination[1] - reachY;
  out[2] = destination[2] + reachX;
  out[3] = destination[3] + reachY;
  return true;
}

// Unequal radii are charged by their product, equal ones by a single radius, matching the two
// kernel shapes. A 640 x 480 picture with radius 2 counts 122880000 cycles, about 0.12 seconds at
// 1000 MHz.
double CBlurFilter::EstimateSeconds(int width, int height, double scaleX, double scaleY) const {
  const double dx = m_radiusX * scaleX;
  const double dy = m_radiusY * scaleY;
  const double pixels = double(width) * height * 5.0;
  const double cycles = std::fabs(dx - dy) >= kUnitEpsilon ? pixels * dx * dy * 70.0 : pixels * dx * 40.0;
  return cycles / (double(GetCpuClockMhz()) * 1e6);
}

// Once Prepare has succeeded, each exit goes through RestoreFormats, which also carries the result
// code; a new early return must do the same.
int CBlurFilter::Apply(CFilterParams& params) {
  const int prepared = params.Prepare(params, 1, -1, -1, -1, false);
  if (prepared != ME_SUCCESS) return prepared;
  struct Context {
    double rx, ry, tolerance;
    const RECT* area;
    CProgressTracker* progress;
  } context{m_radiusX * params.scale, m_radiusY * params.scale, m_tolerance, &params.areaRect, m_progress};
  // The check is on the scaled radii, since the scale can push an acceptable radius out of range.
  if (!ValidRadius(context.rx) || !ValidRadius(context.ry)) return params.RestoreFormats(ME_BAD_ARGUMENT);
  // The callback captures nothing and gets its values through the opaque pointer, so context has
  // to stay alive until RunPremultiplied returns.
  auto run = [](void* opaque, CRasterImage& destination, CRasterImage& source) {
    const Context& c = *static_cast<const Context*>(opaque);
    // One large radius is enough to send both axes through the box passes. Radii become whole
    // pixels there: 12.3 + 0.5 rounds to 13.
    if (c.rx >= kBoxBlurRadius || c.ry >= kBoxBlurRadius)
      return BoxBlur(destination, source, static_cast<int>(std::nearbyint(c.rx + 0.5)),
                     static_cast<int>(std::nearbyint(c.ry + 0.5)), kWindowRepeat, 0, 6, c.area, c.progress);
    return GaussianBlur(destination, source, c.rx, c.ry, c.tolerance, c.area, c.progress);
  };
  const int code = RunPremultiplied(*params.destination, *params.source, run, &context);
  return params.RestoreFormats(code);
}
