// The drawing surface of the vector layer.
//
// CDrawableInterface is what code that draws sees: placement, matrices, clip, brushes,
// stroke style, flattening settings, saved states, and the painting operations.
// CDrawable implements everything that needs no pixel storage: it keeps the state,
// prepares paths for filling and stroking and hands the result to RenderPathWithBrush,
// which the concrete drawable (CImageDrawable) implements over its picture.
//
// Coordinates: the caller's logical units. The bounds give the logical area; its
// top-left corner is the origin, and device = (logical - origin) x scale, rounded to
// nearest (a scale within 1e-6 of 1 counts as 1). The device matrix
// S(scale) x T(-origin) x matrix maps path coordinates to device pixels. Set the bounds
// before the matrix: SetBounds does not recompute the matrices.
//
// Draw window: every painting operation counts itself; while the window is enabled,
// operations numbered outside [first, last] succeed without drawing (for finding the
// operation that draws something wrong).
//
// Text: with a font set (the caller supplies one, CGlyphFont), DrawText lays the text
// out from the pen position, on a straight baseline or along the text guide, and
// paints each glyph through this drawable's CPathRenderer (TextLayout.h).
#pragma once

#include "imaging/core/RasterImage.h"
#include "imaging/core/RowOperation.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/FillBrush.h"
#include "imaging/filters/ImageSampler.h"
#include "imaging/draw/StrokeStyle.h"
#include "imaging/draw/TextLayout.h"
#include "imaging/draw/FlattenSettings.h"
#include "imaging/filters/Geometry.h"
#include "imaging/draw/PathSource.h"
#include "platform/base/wintypes.h"

class CImageFilter;

// Request flags of SetDrawWindow; the writes happen before the reads.
constexpr int kDrawWindowSetEnabled = 0x1;
constexpr int kDrawWindowGetEnabled = 0x2;
constexpr int kDrawWindowGetNext = 0x4;
constexpr int kDrawWindowSetCounter = 0x8;
constexpr int kDrawWindowGetRange = 0x10;
constexpr int kDrawWindowSetRange = 0x20;

struct DrawWindowRequest {
  int flags = 0;
  int enabled = 0;
  int next = 0;  // the number the next painting operation gets
  int first = 0;
  int last = 0;
};

// Entry value of SetLineEndKind / SetLineEndSize meaning all four line ends.
constexpr int kAllLineEnds = -2;

// What text layout paints glyphs through.
class CPathRenderer {
 public:
  virtual ~CPathRenderer() = default;
  // Fills, then strokes, the path at the given flattening tolerance with the nonzero
  // rule; true for a null path.
  virtual bool RenderPath(CPathSource* path, const double* matrix, double tolerance) = 0;
  // A grey coverage picture painted with the fill brush at (rint(left), rint(top)).
  virtual bool PaintCoverageImage(CRasterImage& coverage, const DoubleRect& rect) = 0;
  virtual bool CanPaintCoverage() = 0;
};

class CDrawableInterface {
 public:
  virtual ~CDrawableInterface() = default;
  // 0 the picture drawable; kind 1 keeps open sub-paths open when filling.
  virtual int GetKind() const = 0;
  virtual int SetPixelFormat(int format) = 0;
  virtual int GetPixelFormat() const = 0;
  virtual bool GetPalette(int* count, const RGBQUAD** colors) = 0;
  virtual int SetBounds(int left, int top, int right, int bottom, double scale) = 0;
  virtual RECT GetBounds(bool logical) const = 0;
  virtual bool SetClipRect(const RECT* rect) = 0;
  virtual RECT GetClipRect() const = 0;
  virtual const double* GetMatrix() const = 0;
  virtual void SetMatrix(const double* matrix) = 0;
  virtual void SetBrushMatrix(const double* matrix) = 0;
  virtual void EnableBrushMatrix(int enable) = 0;
  virtual bool SaveState() = 0;
  virtual bool RestoreState() = 0;
  virtual bool RestoreAllStates() = 0;
  virtual CFillBrush* GetFillBrush() const = 0;
  virtual bool SetFillOpacity(BYTE opacity) = 0;
  virtual bool SetFillOperation(const CRowOperation* operation) = 0;
  virtual bool SetFillBrush(CFillBrush* brush) = 0;
  virtual void FillRect(const RECT* rect) = 0;
  virtual CFillBrush* GetStrokeBrush() const = 0;
  virtual bool SetStrokeOpacity(BYTE opacity) = 0;
  virtual bool SetStrokeOperation(const CRowOperation* operation) = 0;
  virtual bool SetStrokeBrush(CFillBrush* brush) = 0;
  virtual double SetPenWidth(double width, BYTE devicePixels) = 0;
  virtual double SetMiterLimit(double limit) = 0;
  virtual int SetLineJoin(int join) = 0;
  virtual int SetLineEndKind(int kind, int entry) = 0;
  // x the length factor, y the width factor.
  virtual DoublePoint SetLineEndSize(double lengthFactor, double widthFactor, int entry) = 0;
  virtual bool SetDashPattern(const double* array, int count, double offset) = 0;
  // The caller owns the region (delete).
  virtual CCoverageRegion* CreateFillRegion(CPathSource* path, bool convert, const double* matrix, bool clip) = 0;
  virtual CCoverageRegion* CreateStrokeRegion(CPathSource* path, bool convert, const double* matrix, bool clip) = 0;
  virtual bool FillRegion(CCoverageRegion* region) = 0;
  virtual bool StrokeRegion(CCoverageRegion* region) = 0;
  virtual void SetClipMask(const CRasterImage* image, const DoubleRect* placement, const SamplingOptions* options) = 0;
  virtual bool PaintFillBrush(CRasterImage& coverage, const DoublePoint* point) = 0;
  virtual bool PaintStrokeBrush(CRasterImage& coverage, const DoublePoint* point) = 0;
  virtual bool StrokePath(CPathSource* path, const double* matrix) = 0;
  virtual bool FillPath(CPathSource* path, const double* matrix) = 0;
  // Releases the old font and takes a reference on the new one (null: none).
  virtual void SetFont(CGlyphFont* font) = 0;
  // Writes the font, without a reference, only when one is set.
  virtual void GetFont(CGlyphFont** font) const = 0;
  virtual DoublePoint GetTextPosition() const = 0;
  virtual void SetTextPosition(double x, double y) = 0;
  // Multiplies every advance.
  virtual void SetTextScale(double scale) = 0;
  // Replaces the guide and the bend object (references taken) and the bend mode.
  // A guide lays text along it; a bend mode or a bend object bends the glyphs onto it.
  virtual void SetTextGuide(CSharedTextGuide* guide, int bendMode, CTextObject* bendObject) = 0;
  // Copies at most maximum glyph records, one per character, their advances times
  // the text scale; the count copied, or -1 without a font or for a character the
  // font has no glyph for.
  virtual int GetGlyphs(GlyphRecord* records, int maximum, CTextString& text) = 0;
  // Draws the text from the pen position and leaves the pen where the text ended.
  // True without a font or without brushes.
  virtual bool DrawText(CTextString& text) = 0;
  virtual CGlyphFont** GetFontSlot() = 0;
  virtual int SetAntialiasLevel(int level) = 0;
  virtual int GetAntialiasLevel() const = 0;
  virtual int SetFilterType(int type) = 0;
  virtual int GetFilterType() const = 0;
  virtual double SetFlatteningTolerance(double tolerance) = 0;
  virtual int SetFillRule(int rule) = 0;
  virtual int GetFillRule() const = 0;
  virtual void GetFlatteningLimits(BYTE* flag, int* limit) const = 0;
  virtual void SetFlatteningLimits(BYTE flag, int limit) = 0;
  virtual const CFlattenSettings& GetFlattenSettings() const = 0;
  virtual bool SetupCompatible(CDrawableInterface* other, const RECT* rect, double scale) = 0;
  virtual bool DrawDrawable(CDrawableInterface* other, const RECT* rect, CRowOperation* operation) = 0;
  virtual int ApplyFilter(CImageFilter& filter, const RECT* rect, CRasterImage* source) = 0;
  virtual bool BlitImageWithEdges(CRowOperation& operation, const RECT* destination, CRasterImage& source,
                                  const RECT* sourceRect, const SamplingOptions& options, bool reserved) = 0;
  virtual bool BlitImage(CRowOperation& operation, const RECT* destination, CRasterImage* source,
                         const RECT* sourceRect) = 0;
  virtual bool DrawImageTransformed(CRowOperation& operation, const RECT* rect, CRasterImage& source,
                                    const double* matrix, const SamplingOptions* options) = 0;
  virtual int DrawImage(CRasterImage& source, const DoubleRect& destination, int resampling, int edgeMode,
                        CRowOperation* operation) = 0;
  virtual int CopyToImage(CRasterImage* out, const RECT* rect) = 0;
  virtual int CopyFromImage(CRasterImage& source, const RECT* rect) = 0;
  virtual int AttachImage(CRasterImage& image) = 0;
  virtual int DetachImage() = 0;
  virtual bool SetDrawWindow(DrawWindowRequest* request) {
    (void)request;
    return false;
  }
  virtual CRasterImage* GetImage() { return nullptr; }
};

struct CDrawableState;

class CDrawable : public CDrawableInterface, public CPathRenderer {
 public:
  explicit CDrawable(int pixelFormat);
  ~CDrawable() override;
  CDrawable(const CDrawable&) = delete;
  CDrawable& operator=(const CDrawable&) = delete;

  int SetPixelFormat(int format) override;
  int GetPixelFormat() const override { return m_pixelFormat; }
  int SetBounds(int left, int top, int right, int bottom, double scale) override;
  RECT GetBounds(bool logical) const override { return logical ? m_bounds : m_deviceRect; }
  bool SetClipRect(const RECT* rect) override;
  RECT GetClipRect() const override { return m_clip; }
  const double* GetMatrix() const override { return m_matrix; }
  void SetMatrix(const double* matrix) override;
  void SetBrushMatrix(const double* matrix) override;
  void EnableBrushMatrix(int enable) override { m_brushMatrixEnabled = enable; }
  bool SaveState() override;
  bool RestoreState() override;
  bool RestoreAllStates() override;
  CFillBrush* GetFillBrush() const override { return m_fillBrush; }
  bool SetFillOpacity(BYTE opacity) override;
  bool SetFillOperation(const CRowOperation* operation) override;
  bool SetFillBrush(CFillBrush* brush) override;
  CFillBrush* GetStrokeBrush() const override { return m_strokeBrush; }
  bool SetStrokeOpacity(BYTE opacity) override;
  bool SetStrokeOperation(const CRowOperation* operation) override;
  bool SetStrokeBrush(CFillBrush* brush) override;
  double SetPenWidth(double width, BYTE devicePixels) override;
  double SetMiterLimit(double limit) override;
  int SetLineJoin(int join) override;
  int SetLineEndKind(int kind, int entry) override;
  DoublePoint SetLineEndSize(double lengthFactor, double widthFactor, int entry) override;
  bool SetDashPattern(const double* array, int count, double offset) override;
  CCoverageRegion* CreateFillRegion(CPathSource* path, bool convert, const double* matrix, bool clip) override;
  CCoverageRegion* CreateStrokeRegion(CPathSource* path, bool convert, const double* matrix, bool clip) override;
  void SetClipMask(const CRasterImage* image, const DoubleRect* placement, const SamplingOptions* options) override;
  bool StrokePath(CPathSource* path, const double* matrix) override;
  bool FillPath(CPathSource* path, const double* matrix) override;
  void SetFont(CGlyphFont* font) override;
  void GetFont(CGlyphFont** font) const override;
  DoublePoint GetTextPosition() const override { return m_text.penPosition; }
  void SetTextPosition(double x, double y) override { m_text.penPosition = DoublePoint{x, y}; }
  void SetTextScale(double scale) override { m_text.textScale = scale; }
  void SetTextGuide(CSharedTextGuide* guide, int bendMode, CTextObject* bendObject) override;
  int GetGlyphs(GlyphRecord* records, int maximum, CTextString& text) override;
  bool DrawText(CTextString& text) override;
  CGlyphFont** GetFontSlot() override { return &m_text.font; }
  int SetAntialiasLevel(int level) override;
  int GetAntialiasLevel() const override { return m_flatten.antialiasLevel; }
  int SetFilterType(int type) override;
  int GetFilterType() const override { return m_flatten.filterType; }
  double SetFlatteningTolerance(double tolerance) override;
  int SetFillRule(int rule) override;
  int GetFillRule() const override { return m_flatten.fillRule; }
  void GetFlatteningLimits(BYTE* flag, int* limit) const override;
  void SetFlatteningLimits(BYTE flag, int limit) override;
  const CFlattenSettings& GetFlattenSettings() const override { return m_flatten; }
  bool SetDrawWindow(DrawWindowRequest* request) override;

  // Paints the path (mode kRegion*) with the brush under device matrix x matrix.
  virtual bool RenderPathWithBrush(CPathSource* path, int mode, CFillBrush* brush, int fillRule,
                                   const double* matrix) = 0;

  bool RenderPath(CPathSource* path, const double* matrix, double tolerance) override;

  const CStrokeStyle& GetStrokeStyle() const { return m_style; }
  const double* GetDeviceMatrix() const { return m_deviceMatrix; }
  RECT GetDeviceClip() const { return m_deviceClip; }
  BYTE GetFillOpacity() const { return m_fillOpacity; }
  BYTE GetStrokeOpacity() const { return m_strokeOpacity; }

  void LogicalToDevice(RECT* rect) const;
  void DeviceToLogical(RECT* rect) const;

 protected:
  // Counts a painting operation; false when the draw window skips it.
  bool PassDrawWindow();
  // The path as a stroke outline in the current frame (see StrokePath); mode out.
  // Null when nothing is to be stroked or a stage cannot be made.
  CPathSource* BuildStrokeOutline(CPathSource* path, int* mode) const;
  // Calls paint with the device matrix as identity and the path mapped into device
  // pixels, for pens measured in device pixels.
  template <typename Paint>
  bool InDevicePixels(CPathSource* path, const double* matrix, Paint paint);

  CRasterImage m_maskImage;
  int m_pixelFormat = -1;
  RECT m_deviceRect{0, 0, 0, 0};
  RECT m_bounds{0, 0, 0, 0};
  BYTE m_fillOpacity = 255;
  BYTE m_strokeOpacity = 255;
  CRowOperation* m_fillOperation = nullptr;
  CRowOperation* m_strokeOperation = nullptr;
  RECT m_deviceClip{0, 0, 0, 0};
  RECT m_clip{0, 0, 0, 0};
  double m_scale = 1.0;
  DoubleRect m_maskPlacement{0, 0, 0, 0};
  SamplingOptions m_maskOptions{1, 1, 0, 0};
  double m_matrix[9];
  double m_deviceMatrix[9];
  double m_placementInverse[9];
  double m_brushMatrix[9];
  int m_brushMatrixEnabled = 0;
  CFillBrush* m_fillBrush = nullptr;
  CFillBrush* m_strokeBrush = nullptr;
  CStrokeStyle m_style;
  CFlattenSettings m_flatten;
  CTextSettings m_text;
  CDrawableState* m_states = nullptr;
  int m_windowEnabled = 0;
  int m_windowCounter = 0;
  int m_windowFirst = 0;
  int m_windowLast = 0;
};

// The region fill rule of a drawable's rule word: 0 nonzero, anything else even-odd.
inline int RegionFillRule(int rule) { return rule == 0 ? kFillNonZero : kFillEvenOdd; }
