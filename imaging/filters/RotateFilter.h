// Turning pictures by any angle.
//
// CPixelTransform and its derivations map the pixels of an output picture back into a
// source picture: SetSourceSize fixes the output size, GetRowPositions gives the source
// positions (24.8 fixed point) of a run of output pixels. CRotationTransform is the
// arbitrary-angle rotator: its output is the bounding box of the turned source with
// each side rounded up, and the turned box of pixel centres is stretched to span it
// exactly, so corner pixels of the source land on corner pixels of the output.
//
// CRotateFilter (filter type 6) hands multiples of 90 degrees and plain mirrors to the
// flip and quarter-turn filter (whole pixels), and resamples every other angle through
// the rotator and CImageSampler. Pictures with alpha are sampled premultiplied.
#pragma once

#include <memory>

#include "imaging/core/ImageFilter.h"
#include "imaging/filters/FlipFilter.h"
#include "imaging/filters/PixelSampling.h"
#include "platform/base/wintypes.h"

class CPixelTransform {
 public:
  virtual ~CPixelTransform() = default;
  // The identity: the output has the source's size. False for a negative size.
  virtual bool SetSourceSize(int width, int height);
  virtual void GetRowPositions(SamplePosition* out, int y, int x, int count) const = 0;
  virtual void SetOutputWidth(int width) { m_outputWidth = width; }
  virtual int GetOutputWidth() const { return m_outputWidth; }
  virtual void SetOutputHeight(int height) { m_outputHeight = height; }
  virtual int GetOutputHeight() const { return m_outputHeight; }
  // The output size centred in `placement` (the placement itself when it has exactly
  // that size); offsets truncate toward zero.
  virtual void CenterRect(const RECT& placement, RECT* out) const;

 protected:
  int m_outputWidth = 0;
  int m_outputHeight = 0;
};

// A transform given by a 3 x 3 matrix from output positions to source positions.
class CMatrixTransform : public CPixelTransform {
 public:
  CMatrixTransform();
  // Output size: the source's pixel-centre box mapped into the output, rounded outward.
  bool SetSourceSize(int width, int height) override;
  void GetRowPositions(SamplePosition* out, int y, int x, int count) const override;
  const double* GetMatrix() const { return m_matrix; }
  void SetMatrix(const double* matrix);

 protected:
  double m_matrix[9];
};

class CRotationTransform : public CMatrixTransform {
 public:
  explicit CRotationTransform(double degrees) : m_angle(degrees) {}
  // False for an empty or negative size, or a mapping that cannot be inverted.
  bool SetSourceSize(int width, int height) override;
  double GetAngle() const { return m_angle; }

 private:
  double m_angle;
};

// Null when memory runs out.
CRotationTransform* CreateRotationTransform(double degrees);

class CRotateFilter : public CImageFilter {
 public:
  CRotateFilter();
  ~CRotateFilter() override;

  // Multiples of 90 (within 1e-6) become a clockwise quarter turn by whole pixels;
  // others a rotator. False, with nothing set, when memory runs out.
  bool SetAngle(double degrees);
  // Each replaces whatever the previous setter set.
  bool SetFlipVertical();
  bool SetFlipHorizontal();
  // Takes ownership; drops any sub-filter. True when a rotator is now set.
  bool SetRotator(CRotationTransform* rotator);

  void SetEdgeMode(int mode) { m_edgeMode = mode; }
  int GetEdgeMode() const { return m_edgeMode; }
  void SetInterpolation(int interpolation) { m_interpolation = interpolation; }
  int GetInterpolation() const { return m_interpolation; }
  void SetBackground(DWORD color) { m_background = color; }
  DWORD GetBackground() const { return m_background; }

  const CRotationTransform* GetRotator() const { return m_rotator.get(); }
  const CFlipRotateFilter* GetSubFilter() const { return m_subFilter.get(); }

  int GetSourceCount() const override { return 1; }
  // 0, 100 cancelled, 101 (nothing set, missing images, an area that misses the turned
  // picture), 102, or the code of preparing or creating images.
  int Apply(CFilterParams& params) override;

 private:
  void Drop();
  bool KeepSubFilter();
  int Resample(CFilterParams& params, CRasterImage& destination, CRasterImage& source);

  int m_edgeMode = kSampleBackground;
  int m_interpolation = 1;
  DWORD m_background = 0;
  std::unique_ptr<CRotationTransform> m_rotator;
  std::unique_ptr<CFlipRotateFilter> m_subFilter;
};
