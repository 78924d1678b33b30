// CBlurFilter: softens a picture. Radii below 10 pixels blur with a Gaussian of that
// standard deviation through the convolution rows (separable when both radii are
// equal); radii of 10 or more run three box (running-sum) passes of radii r, r and
// 2r / 3, whose cost does not grow with the radius. Beyond the picture the edge pixels
// repeat. Pictures with alpha are blurred premultiplied.
//
// Radii must be finite, not negative and at most kMaxBlurRadius (after the record's
// scale); anything else answers 101. Other codes: 0, 100 cancelled, 102 out of memory,
// 101 for an indexed picture on the Gaussian path.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/ImageFilter.h"
#include "platform/base/wintypes.h"

class CProgressTracker;
class CRasterImage;

// The largest blur radius accepted: keeps the box sums of 255 x (2r + 1)^2 inside 32 bits.
constexpr int kMaxBlurRadius = 1000;

class CBlurFilter : public CImageFilter {
 public:
  // A radiusY below 1e-6 in magnitude takes radiusX.
  CBlurFilter(double radiusX, double radiusY, double tolerance);

  bool GetRequiredSourceRect(double out[4], const double destination[4], double scaleX,
                             double scaleY) const override;
  double EstimateSeconds(int width, int height, double scaleX, double scaleY) const override;
  int GetSourceCount() const override { return 1; }
  int Apply(CFilterParams& params) override;

  double GetRadiusX() const { return m_radiusX; }
  double GetRadiusY() const { return m_radiusY; }

 private:
  double m_radiusX;
  double m_radiusY;
  double m_tolerance;
};

// Half-width of the Gaussian kernel of a radius: ceil(2.5 r).
int GaussianHalfWidth(double radius);

// Gaussian of standard deviations rx, ry (edge mode 1, every channel). Both radii near
// zero copy the source.
int GaussianBlur(CRasterImage& destination, CRasterImage& source, double rx, double ry, double tolerance,
                 const RECT* area, CProgressTracker* progress);
// Three box passes of radii (rx, ry), (rx, ry), (2 rx / 3, 2 ry / 3).
int BoxBlur(CRasterImage& destination, CRasterImage& source, int rx, int ry, int edgeMode, DWORD edgeColor,
            int channels, const RECT* area, CProgressTracker* progress);
// One pass: each output sample is the truncated mean of the (2 rx + 1) x (2 ry + 1)
// block around it.
int BoxBlurPass(CRasterImage& destination, CRasterImage& source, int rx, int ry, int edgeMode, DWORD edgeColor,
                int channels, const RECT* area, CProgressTracker* progress);

// w x h weights, weight(i, j) = exp(-((i - w/2) / sx)^2 / 2 - ((j - h/2) / sy)^2 / 2) for
// column i and row j, normalised to sum to 1.
void BuildGaussianKernel(std::vector<double>* out, int width, int height, double sigmaX, double sigmaY);
// The normalised one-dimensional Gaussian of n taps (the square roots of the diagonal
// of the n x n kernel).
void BuildGaussianTaps(std::vector<double>* out, int count, double sigma);
// out[x] = row[x] + ... + row[x + 2r] for x < count, as a running sum; `row` holds
// count + 2r elements.
void SlidingRowSum(int32_t* out, const int32_t* row, int count, int radius);
