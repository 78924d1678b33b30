/*
 * Produces a brush's pixels one run at a time, from a solid colour or a sampled pattern image.
 * Begin does the work that holds for a whole target: it allocates the row buffer and sets up the
 * row pipeline, or the sampler with its inverse matrix. Generate uses that state and writes into
 * the caller's row or, when none is given, into the source's buffer, which the next such run
 * overwrites. End drops what Begin made but keeps the colour or pattern, so a source can be begun
 * again.
 */
#include "imaging/draw/RenderState.h"

#include <cmath>
#include <new>

#include "imaging/core/ConversionTables.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/filters/ResizeFilter.h"
#include "imaging/filters/AffineMatrix.h"

namespace {

// The resize mode a shrunk pattern is reduced with.
constexpr int kPatternReduceMode = 92;

}  // namespace

// ---- CRenderSource --------------------------------------------------------------------

bool CRenderSource::Begin(const CRenderContext& context) {
  if (context.target == nullptr || context.target->GetWidth() <= 0) return false;
  try {
    m_buffer.assign(static_cast<size_t>(context.target->GetWidth()) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CRenderSource::End() {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  return true;
}

CRowContext CRenderSource::Resolve(const CRowContext& context) {
  CRowContext resolved = context;
  // The format default applies just to the own buffer. Before Begin that buffer is null, so row
  // stays null and the Generate methods return without writing.
  if (resolved.destination.row == nullptr) {
    resolved.destination.row = GetBuffer();
    if (resolved.destination.format < 0) resolved.destination.format = PF_ARGB32;
  }
  return resolved;
}

// ---- CSolidColorSource ----------------------------------------------------------------

bool CSolidColorSource::Begin(const CRenderContext& context) {
  if (!CRenderSource::Begin(context)) return false;
  const CRasterImage& target = *context.target;
  bool opaque = IsOpaque();
  if (target.GetPixelFormat().IsIndexed()) {
    m_fill.SetIndex(FindNearestPaletteIndex(m_color & 0xFF, (m_color >> 8) & 0xFF, (m_color >> 16) & 0xFF,
                                            target.GetPalette(), target.GetPaletteSize()));
    // A palette index cannot be mixed with what is there, so even a translucent colour is written,
    // as the nearest entry.
    opaque = true;
  }
  m_destination = CRowContext();
  SetRowContextDestination(&m_destination, target, 0, 0);
  m_destination.destination.width = target.GetWidth();
  m_destination.destination.height = target.GetHeight();
  m_pipeline.Release();
  m_pipeline.Prepare(opaque ? static_cast<CRowOperation*>(&m_fill) : &m_blend, m_destination, kRowModeBest, 0);
  return m_pipeline.IsReady();
}

bool CSolidColorSource::End() {
  m_pipeline.Release();
  // Undoes the palette index set by Begin, so a later Begin on a target without indexed pixels
  // does not inherit it.
  m_fill.SetIndex(-1);
  return CRenderSource::End();
}

void CSolidColorSource::Generate(const CRowContext& context) {
  const CRowContext run = Resolve(context);
  if (run.destination.row == nullptr || run.count <= 0) return;
  if (run.destination.format == PF_ARGB32) {
    FillRowWithColor(run.destination.row, m_color, run.count);
    return;
  }
  m_pipeline.RunRow(run);
}

// ---- CImageSource ---------------------------------------------------------------------

bool CImageSource::Reduce(const CRasterImage& pattern) {
  const int w = pattern.GetWidth(), h = pattern.GetHeight();
  const double m00 = m_matrix[0], m11 = m_matrix[4];
  const double rw = std::rint(w * m00), rh = std::rint(h * m11);
  // Sizes are rounded to whole pixels, at least 1, and the rest of the scale goes back into the
  // matrix. Width 101 at 0.25 gives 25.25, so 25 pixels, and m_matrix[0] becomes 0.25 * 101 / 25 =
  // 1.01, which again covers 25.25.
  const int newW = rw >= 2.0 ? int(rw) : 1;
  const int newH = rh >= 2.0 ? int(rh) : 1;
  CRasterImage reduced;
  if (reduced.CreateCompatible(newW, newH, pattern, ACCESS_READ_WRITE).GetCode() != ME_SUCCESS) return false;
  CResizeFilter resize(kPatternReduceMode);
  CRasterImage& source = const_cast<CRasterImage&>(pattern);
  try {
    if (resize.ApplyToImage(reduced, source).GetCode() != ME_SUCCESS) return false;
  } catch (const CMException&) {
    return false;
  }
  // The matrix changes after the resize has succeeded; on failure Init goes on with the full
  // pattern and needs the old scale.
  m_matrix[0] = m00 * w / newW;
  m_matrix[4] = m11 * h / newH;
  m_pattern.MoveFrom(reduced);
  return true;
}

bool CImageSource::Init(const CRasterImage& pattern, bool copy, const double* matrix,
                        const SamplingOptions* options) {
  m_options = GetSamplingOptionsOrDefault(options);
  CopyMatrix(m_matrix, matrix != nullptr ? matrix : kIdentityMatrix);
  if (!pattern.IsValid()) return false;
  const int word = ClassifyMatrix(m_matrix);
  // Upright scales above 0 and up to 1 on both axes qualify; rotated, mirrored or enlarged
  // patterns keep their pixels. If Reduce fails, the pattern is shared or copied whole.
  if (word != 0 && !MatrixClassAny(word, kClassNotScaleTranslate) && m_matrix[0] > 0.0 && m_matrix[0] <= 1.0 &&
      m_matrix[4] > 0.0 && m_matrix[4] <= 1.0 && Reduce(pattern))
    return true;
  const CErrorResult result = copy ? m_pattern.Duplicate(pattern) : m_pattern.ShareBits(pattern);
  return result.GetCode() == ME_SUCCESS;
}

bool CImageSource::Begin(const CRenderContext& context) {
  if (!CRenderSource::Begin(context)) return false;
  // The sampler reads rows straight from memory.
  const CRasterImage* readable = &m_pattern;
  if (!m_pattern.IsDirect() || m_pattern.GetPixelOffset() != 0) {
    if (m_direct.Duplicate(m_pattern).GetCode() != ME_SUCCESS) return false;
    readable = &m_direct;
  }
  m_sampler.reset(new (std::nothrow) CImageSampler(DescribeImagePixels(*readable), &m_options));
  if (!m_sampler) return false;
  if (readable->GetPalette() != nullptr) m_sampler->SetPalette(readable->GetPalette(), readable->GetPaletteSize());
  double forward[9];
  // Sampling starts from target pixels and needs the way back to the pattern: if both matrices
  // scale by 2, pattern x 3 lands on 12 and the inverse brings 12 back to 3.
  MultiplyMatrices(forward, context.matrix, m_matrix);
  // A singular mapping leaves the identity: nothing sensible can be sampled through it.
  SetIdentityMatrix(m_inverse);
  InvertMatrix(forward, m_inverse);
  m_class = ClassifyMatrix(m_inverse);
  return true;
}

bool CImageSource::End() {
  // The sampler goes before m_direct, whose pixels it may have been built on.
  m_sampler.reset();
  m_direct.Clear();
  return CRenderSource::End();
}

void CImageSource::Generate(const CRowContext& context) {
  CRowContext run = Resolve(context);
  if (!m_sampler || run.destination.row == nullptr || run.count <= 0) return;
  // Grey rows that come without a palette get the 256-entry grey ramp; one given by the caller is
  // kept.
  if (run.destination.palette == nullptr && (run.destination.format == PF_GREY8 || run.destination.format == PF_GREY_ALPHA)) {
    run.destination.palette = GetGreyRamp();
    run.destination.paletteCount = 256;
  }
  m_sampler->SampleRowInto(run, m_inverse, m_class);
}

CImageSource* CreateImageSource(const CRasterImage& pattern, bool copy, const double* matrix,
                                const SamplingOptions* options) {
  CImageSource* source = new (std::nothrow) CImageSource();
  if (source == nullptr) return nullptr;
  if (!source->Init(pattern, copy, matrix, options)) {
    delete source;
    return nullptr;
  }
  return source;
}
