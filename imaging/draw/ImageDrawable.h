// CImageDrawable: the drawable whose surface is a CRasterImage.
//
// Either attach a picture (the surface then shares its pixels and every painting
// operation writes into them) or give bounds (the surface gets pixels of its own).
// Besides what CDrawable does, it fills rectangles, paints regions and coverage
// pictures with a brush, combines pictures and other drawables with the surface
// through row operations, runs image filters into it, and draws whole pictures into
// destination rectangles by the cheapest way the geometry allows:
//   1. one-to-one row blit when the destination is the source's own size;
//   2. the resize filter over exactly the visible part when the placement is an
//      upright scale and the visible part lies inside the source;
//   3. otherwise an image brush over a rectangle region.
//
// Drawing outside the surface is clipped, never an error.
#pragma once

#include "imaging/draw/Drawable.h"

class CImageDrawable : public CDrawable {
 public:
  // Null when memory is exhausted.
  static CImageDrawable* Create(int pixelFormat);
  ~CImageDrawable() override;

  int GetKind() const override { return 0; }
  bool GetPalette(int* count, const RGBQUAD** colors) override;
  int SetBounds(int left, int top, int right, int bottom, double scale) override;
  void FillRect(const RECT* rect) override;
  bool FillRegion(CCoverageRegion* region) override;
  bool StrokeRegion(CCoverageRegion* region) override;
  bool PaintFillBrush(CRasterImage& coverage, const DoublePoint* point) override;
  bool PaintStrokeBrush(CRasterImage& coverage, const DoublePoint* point) override;
  bool SetupCompatible(CDrawableInterface* other, const RECT* rect, double scale) override;
  bool DrawDrawable(CDrawableInterface* other, const RECT* rect, CRowOperation* operation) override;
  int ApplyFilter(CImageFilter& filter, const RECT* rect, CRasterImage* source) override;
  bool BlitImageWithEdges(CRowOperation& operation, const RECT* destination, CRasterImage& source,
                          const RECT* sourceRect, const SamplingOptions& options, bool reserved) override;
  bool BlitImage(CRowOperation& operation, const RECT* destination, CRasterImage* source,
                 const RECT* sourceRect) override;
  bool DrawImageTransformed(CRowOperation& operation, const RECT* rect, CRasterImage& source, const double* matrix,
                            const SamplingOptions* options) override;
  int DrawImage(CRasterImage& source, const DoubleRect& destination, int resampling, int edgeMode,
                CRowOperation* operation) override;
  int CopyToImage(CRasterImage* out, const RECT* rect) override;
  int CopyFromImage(CRasterImage& source, const RECT* rect) override;
  int AttachImage(CRasterImage& image) override;
  int DetachImage() override;
  CRasterImage* GetImage() override { return &m_surface; }
  bool RenderPathWithBrush(CPathSource* path, int mode, CFillBrush* brush, int fillRule,
                           const double* matrix) override;

  bool PaintCoverageImage(CRasterImage& coverage, const DoubleRect& rect) override;
  bool CanPaintCoverage() override;

  // What a brush is given before painting on this surface.
  CRenderContext BuildRenderContext(const CFillBrush* brush);

 private:
  explicit CImageDrawable(int pixelFormat) : CDrawable(pixelFormat) {}
  bool RenderRegionWithBrush(CFillBrush* brush, CCoverageRegion* region);
  // The logical rectangle in device pixels, cut to the device clip and the surface;
  // false when nothing is left.
  bool VisibleDeviceArea(const RECT& logical, RECT* area) const;
  // Where the source pixel of the area's corner lies, for a blit of `logical`.
  POINT SourceOffset(const RECT& logical, const RECT& area, const RECT* sourceRect) const;
  bool PaintBrushCoverage(CRasterImage& coverage, const DoublePoint* point, CFillBrush* brush);
  // Rows of the surface's device rectangle `area`, each combined with the source
  // row the sampler reads at the pixel centres mapped through `inverse`.
  bool SampleInto(CRowOperation& operation, const RECT& area, CRasterImage& source, const double* inverse,
                  const SamplingOptions& options);
  int DrawImageScaled(CRasterImage& source, const DoubleRect& destination, int w, int h, int resampling,
                      bool* handled);

  CRasterImage m_surface;
};

