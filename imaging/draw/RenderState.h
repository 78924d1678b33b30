// What a brush paints with: the render context a drawable hands to a brush before
// painting, and the render sources that produce a brush's pixels.
//
// A source is bracketed like the brush that owns it: Begin (allocates a row buffer of
// four bytes per target column), any number of Generate calls, End. Generate writes
// one run described by a row context: the destination format, row pointer, x, y and
// count say where and what. A context without a row pointer means the source's own
// buffer (from its first byte), in ARGB 32 bits when the format is -1.
//
//   CSolidColorSource  one colour 0xAABBGGRR: opaque colours are written, translucent
//                      ones blended; indexed targets get the nearest palette entry
//   CImageSource       a pattern image sampled through a matrix (pattern pixels to the
//                      drawable's logical space) with SamplingOptions
#pragma once

#include <memory>
#include <vector>

#include "imaging/core/ChannelRows.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowOperation.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/ImageSampler.h"
#include "imaging/filters/Geometry.h"
#include "platform/base/wintypes.h"

struct CRenderContext {
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  RECT deviceRect{0, 0, 0, 0};
  RECT deviceClip{0, 0, 0, 0};
  RECT bounds{0, 0, 0, 0};
  DoubleRect maskPlacement{0, 0, 0, 0};
  SamplingOptions maskOptions;
  CRasterImage* target = nullptr;
  CRasterImage* maskImage = nullptr;  // null: no drawable mask
  CRowOperation* operation = nullptr;  // null: the brush's default (alpha compositing)
};

class CRenderSource {
 public:
  virtual ~CRenderSource() = default;
  // Allocates the row buffer (target width x 4 bytes); false without a target or memory.
  virtual bool Begin(const CRenderContext& context);
  virtual bool End();
  virtual bool IsOpaque() const { return false; }
  virtual void Generate(const CRowContext& context) = 0;
  BYTE* GetBuffer() { return m_buffer.empty() ? nullptr : m_buffer.data(); }

 protected:
  // The context with the own buffer filled in where the row pointer is null.
  CRowContext Resolve(const CRowContext& context);

  std::vector<BYTE> m_buffer;
};

class CSolidColorSource : public CRenderSource {
 public:
  explicit CSolidColorSource(DWORD color) : m_color(color), m_fill(color, -1), m_blend(color) {}
  bool Begin(const CRenderContext& context) override;
  bool End() override;
  bool IsOpaque() const override { return (m_color >> 24) == 0xFF; }
  void Generate(const CRowContext& context) override;
  DWORD GetColor() const { return m_color; }

 private:
  DWORD m_color;
  CSolidFillOperation m_fill;
  CColorBlendFillOperation m_blend;
  CRowContext m_destination;
  CRowPipeline m_pipeline;
};

class CImageSource : public CRenderSource {
 public:
  CImageSource() = default;
  // Options null: {1, 0, 0, 0}; matrix null: the identity. A pattern that the matrix
  // only shrinks is reduced once here. False when the pattern can be neither shared
  // nor copied.
  bool Init(const CRasterImage& pattern, bool copy, const double* matrix, const SamplingOptions* options);
  bool Begin(const CRenderContext& context) override;
  bool End() override;
  bool IsOpaque() const override { return !m_pattern.GetPixelFormat().HasAlpha(); }
  void Generate(const CRowContext& context) override;

  const CRasterImage& GetPattern() const { return m_pattern; }
  const double* GetMatrix() const { return m_matrix; }

 private:
  bool Reduce(const CRasterImage& pattern);

  CRasterImage m_pattern;
  CRasterImage m_direct;  // a directly addressable copy when the pattern is not
  double m_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  SamplingOptions m_options;
  double m_inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int m_class = 0;
  std::unique_ptr<CImageSampler> m_sampler;
};

// Init on a new source; null when allocation or Init fails.
CImageSource* CreateImageSource(const CRasterImage& pattern, bool copy, const double* matrix,
                                const SamplingOptions* options);
