// CFillBrush: turns coverage spans into pixels of a target picture.
//
// A brush has a colour source (a solid colour, or a pattern image sampled through a
// matrix), an opacity and optionally a mask image; while painting it also applies the
// drawable's mask. Each span's colour gets its alpha multiplied by coverage, opacity
// and masks, and is combined with the target row by the render context's operation,
// by default alpha compositing. An opaque source at full coverage without masks is
// written straight into the target row in the target's format.
//
// Painting is bracketed: Begin (with the drawable's render context), spans, End. The
// target and mask pictures must outlive the bracket. Brushes are reference counted:
// created with one reference, deleted by the Release that brings the count to 0.
#pragma once

#include <memory>
#include <vector>

#include "imaging/core/ChannelRows.h"
#include "imaging/core/RowOperation.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/draw/RenderState.h"
#include "imaging/draw/SpanSink.h"
#include "platform/base/wintypes.h"

constexpr int kBrushSolid = 1;
constexpr int kBrushImage = 6;

class CFillBrush : public CSpanSink {
 public:
  // Null when memory runs out.
  static CFillBrush* CreateSolid(DWORD color);
  static CFillBrush* CreateFromImage(const CRasterImage& pattern, bool copy, const double* matrix,
                                     const SamplingOptions* options);

  ~CFillBrush() override;
  CFillBrush(const CFillBrush&) = delete;
  CFillBrush& operator=(const CFillBrush&) = delete;

  void AddRef() { ++m_refCount; }
  // Deletes the brush when the count reaches 0; answers the count left.
  int Release();
  int GetRefCount() const { return m_refCount; }

  // False (paint nothing, do not call End) when the row buffer or the colour source
  // cannot be set up.
  virtual bool Begin(const CRenderContext& context);
  virtual bool End();
  virtual int GetKind() const { return m_kind; }
  virtual void SetOpacity(BYTE opacity);
  // 0, or 102 when the mask source cannot be made (the old mask is then gone too).
  virtual int SetMaskImage(const CRasterImage& mask, bool copy, const double* matrix, const SamplingOptions* options);

  BYTE GetOpacity() const { return m_opacity; }
  bool IsDirectWrite() const { return m_directWrite; }

  void FillSpan(int x, int y, BYTE coverage, int length) override;
  void FillSpanCoverage(int x, int y, const BYTE* coverage, int length) override;

 private:
  CFillBrush(int kind, CRenderSource* colorSource);
  // Clips the span; false when nothing is left.
  bool ClipSpan(int* x, int y, int* length, int* skipped) const;
  // The colour into the row buffer, masks applied; the caller scales by coverage.
  BYTE* GenerateMasked(int x, int y, int length);
  // Combines the row buffer into the target row.
  void Composite(int x, int y, int length);

  int m_refCount = 1;
  int m_kind;
  CRowContext m_composite;
  CRasterImage* m_target = nullptr;
  CRasterImage* m_mask = nullptr;
  RECT m_clip{0, 0, 0, 0};
  bool m_paletteRegistered = false;
  std::vector<BYTE> m_row;
  bool m_directWrite = true;
  CRowOperation* m_operation = nullptr;
  CRowPipeline m_pipeline;
  AlphaScaleRow m_alphaScale = nullptr;
  BYTE m_opacity = 255;
  BYTE m_effectiveOpacity = 255;
  std::unique_ptr<CRenderSource> m_brushMask;
  std::unique_ptr<CRenderSource> m_drawableMask;
  std::unique_ptr<CRenderSource> m_colorSource;
};

// The rounded product a * b / 255 of two bytes.
inline BYTE MultiplyCoverage(int a, int b) {
  const int t = a * b;
  return BYTE((t + (t >> 8) + 128) >> 8);
}
