/*
 * Paints clipped spans along one of two routes. A full-strength span of an opaque source, with no
 * mask and no operation of its own, is generated straight into the target row; other spans are
 * generated as 32-bit pixels in m_row, have their alpha scaled by masks, coverage and opacity, and
 * are then combined with the target by the row pipeline. Begin prepares the clip, row buffer,
 * palette registration, pipeline and sources that both routes share, and End undoes them. Spans
 * outside that bracket do nothing, because ClipSpan refuses them while m_target is null.
 */
#include "imaging/draw/FillBrush.h"

#include <algorithm>
#include <new>

#include "imaging/core/ConversionTables.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/filters/CompositeOperation.h"
#include "imaging/filters/AffineMatrix.h"
#include "platform/base/rect.h"

namespace {

// Alpha compositing, for brushes painted without an operation of their own. Made on
// first use (a function-local static, so threads painting at once cannot race to make
// it) and destroyed at process exit.
CRowOperation* DefaultCombiningOperation() {
  static CCompositeOperation operation(0);
  return &operation;
}

// The picture's own palette wins; grey formats without one use the 256-entry grey ramp. Other
// formats get null and a count of 0, which Begin takes to mean that there is nothing to register.
const RGBQUAD* PaletteOf(const CRasterImage& image, int* count) {
  const int format = image.GetPixelFormat();
  if (image.GetPalette() != nullptr && image.GetPaletteSize() > 0) {
    *count = image.GetPaletteSize();
    return image.GetPalette();
  }
  if (format == PF_GREY8 || format == PF_GREY_ALPHA) {
    *count = 256;
    return GetGreyRamp();
  }
  *count = 0;
  return nullptr;
}

// Takes pixels x .. x + count - 1 of row y into a row-context half, with the bit or
// nibble position of packed formats. False when the row cannot be had.
bool TakeRow(CRasterImage& image, int y, int x, int count, CRowContextHalf* half) {
  // half->format must be set before the call, because the packed-pixel step below depends on it.
  BYTE* pointer = nullptr;
  int pixelOffset = 0;
  if (image.AccessRow(&pointer, y, x, count, &pixelOffset).GetCode() != ME_SUCCESS || pointer == nullptr)
    return false;
  half->row = pointer;
  half->x = x;
  half->y = y;
  const int bits = GetFormatBitsPerPixel(half->format);
  if (bits > 0 && bits < 8) {
    const int perByte = 8 / bits;
    // Keeps x modulo the pixels per byte equal to the offset that AccessRow reported. With 1-bit
    // pixels, x = 13 and a reported offset of 0, x becomes 13 - 5 + 0 = 8, so the row code starts
    // at the first bit.
    if (x % perByte != pixelOffset) half->x = x - x % perByte + pixelOffset;
  }
  return true;
}

}  // namespace

CFillBrush::CFillBrush(int kind, CRenderSource* colorSource) : m_kind(kind), m_colorSource(colorSource) {
  // m_row always holds PF_ARGB32 pixels, whatever the target's format, so one scaling function
  // serves for the brush's whole life.
  m_alphaScale = GetAlphaScaleRowFunction(PF_ARGB32);
}

CFillBrush::~CFillBrush() {
  // Only needed when the brush dies inside a bracket; End has otherwise cleared the flag already.
  if (m_paletteRegistered && m_composite.destination.palette != nullptr)
    UnregisterPaletteCache(m_composite.destination.palette);
  m_pipeline.Release();
}

CFillBrush* CFillBrush::CreateSolid(DWORD color) {
  CSolidColorSource* source = new (std::nothrow) CSolidColorSource(color);
  if (source == nullptr) return nullptr;
  CFillBrush* brush = new (std::nothrow) CFillBrush(kBrushSolid, source);
  // The brush owns the source only once its constructor has run, so a failed allocation leaves the
  // source to be freed here.
  if (brush == nullptr) delete source;
  return brush;
}

CFillBrush* CFillBrush::CreateFromImage(const CRasterImage& pattern, bool copy, const double* matrix,
                                        const SamplingOptions* options) {
  CImageSource* source = CreateImageSource(pattern, copy, matrix, options);
  if (source == nullptr) return nullptr;
  CFillBrush* brush = new (std::nothrow) CFillBrush(kBrushImage, source);
  if (brush == nullptr) delete source;
  return brush;
}

int CFillBrush::Release() {
  // The count is copied first because the members are gone after the delete. It is a plain int, so
  // threads sharing a brush must not change it at the same time.
  const int left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

void CFillBrush::SetOpacity(BYTE opacity) {
  m_opacity = opacity;
  // Also updates the value the spans read, so a change made between Begin and End applies from the
  // next span.
  m_effectiveOpacity = opacity;
}

int CFillBrush::SetMaskImage(const CRasterImage& mask, bool copy, const double* matrix,
                             const SamplingOptions* options) {
  // Set the mask before Begin, which is where its source is started.
  m_brushMask.reset(CreateImageSource(mask, copy, matrix, options));
  return m_brushMask ? ME_SUCCESS : ME_OUT_OF_MEMORY;
}

bool CFillBrush::Begin(const CRenderContext& context) {
  if (context.target == nullptr || !context.target->IsValid() || !m_colorSource) return false;
  CRasterImage& target = *context.target;
  m_target = &target;
  m_mask = context.maskImage;
  // Spans are clipped to the device clip, and never beyond the target itself.
  const RECT whole{0, 0, target.GetWidth(), target.GetHeight()};
  // An empty clip makes ClipSpan reject every row, so painting outside the target is harmless and
  // Begin can still succeed.
  if (!IntersectRect(&m_clip, &context.deviceClip, &whole)) SetRectEmpty(&m_clip);

  m_operation = context.operation != nullptr ? context.operation : DefaultCombiningOperation();
  m_directWrite = context.operation == nullptr;
  try {
    // One row of four bytes per pixel is enough: spans are clipped to the target's width and each
    // is stored from index 0. A target 100 pixels wide needs 400 bytes.
    m_row.assign(static_cast<size_t>(target.GetWidth()) * 4, 0);
  } catch (const std::bad_alloc&) {
    // Nothing has been registered or started yet, so clearing the pointers is all the cleanup this
    // failure needs.
    m_target = nullptr;
    m_mask = nullptr;
    return false;
  }

  m_effectiveOpacity = m_opacity;
  m_composite = CRowContext();
  int paletteCount = 0;
  const RGBQUAD* palette = PaletteOf(target, &paletteCount);
  m_composite.destination.format = target.GetPixelFormat();
  m_composite.destination.palette = palette;
  m_composite.destination.paletteCount = paletteCount;
  m_composite.destination.width = target.GetWidth();
  m_composite.destination.height = target.GetHeight();
  m_composite.source.format = PF_ARGB32;
  m_composite.source.width = target.GetWidth();
  m_composite.source.height = 1;
  if (palette != nullptr) {
    // Paired with the unregistering in End; the flag keeps the two calls balanced.
    RegisterPaletteCache(palette, paletteCount);
    m_paletteRegistered = true;
  }
  // The pipeline depends on the target's format and palette, so it is prepared again for each
  // bracket.
  m_pipeline.Release();
  m_pipeline.Prepare(m_operation, m_composite, kRowModeBest, 0);

  if (m_brushMask) m_brushMask->Begin(context);
  if (!m_colorSource->Begin(context)) {
    // Undoes the palette registration, the pipeline and the brush mask, which is why a caller must
    // not call End after a failed Begin.
    End();
    return false;
  }
  // A translucent source has to be mixed with the pixels already in the row, which a direct write
  // would overwrite.
  if (!m_colorSource->IsOpaque()) m_directWrite = false;
  // Sampled rows are written from the first bit of their byte, so a pattern reaches
  // 1- and 4-bit targets through the compositing path, which honours the bit position.
  if (m_kind == kBrushImage && target.GetBitsPerPixel() < 8) m_directWrite = false;

  if (m_mask != nullptr && m_mask->IsValid() && m_mask->GetWidth() > 0 && m_mask->GetHeight() > 0) {
    const DoubleRect& place = context.maskPlacement;
    double matrix[9];
    SetIdentityMatrix(matrix);
    // Stretches the mask over its placement, scaling first and then moving. A mask 50 pixels wide
    // placed from 10 to 210 is scaled by 4, so its column 25 lands at 25 * 4 + 10 = 110.
    PreScaleMatrix(matrix, (place.right - place.left) / m_mask->GetWidth(),
                   (place.bottom - place.top) / m_mask->GetHeight());
    PreTranslateMatrix(matrix, place.left, place.top);
    m_drawableMask.reset(CreateImageSource(*m_mask, false, matrix, &context.maskOptions));
    if (m_drawableMask) m_drawableMask->Begin(context);
  }
  return true;
}

bool CFillBrush::End() {
  if (m_brushMask) m_brushMask->End();
  if (m_drawableMask) {
    m_drawableMask->End();
    // This source was built by Begin for one bracket; the brush mask belongs to the brush and
    // stays for the next.
    m_drawableMask.reset();
  }
  // The bracket is closed even when the colour source reports a failure, so no
  // pointer to the target outlives it.
  const bool ended = m_colorSource ? m_colorSource->End() : true;
  if (m_paletteRegistered) {
    UnregisterPaletteCache(m_composite.destination.palette);
    m_paletteRegistered = false;
  }
  m_target = nullptr;
  m_mask = nullptr;
  m_pipeline.Release();
  m_directWrite = true;
  return ended;
}

bool CFillBrush::ClipSpan(int* x, int y, int* length, int* skipped) const {
  if (m_target == nullptr || y < m_clip.top || y >= m_clip.bottom || *length <= 0) return false;
  // Worked in 64 bits so that x + length cannot overflow. For x = -5, length 20 and a clip from 0
  // to 10, the result is x = 0, length 10 and skipped = 5. The arguments stay unchanged when the
  // answer is false.
  const int64_t left = std::max<int64_t>(*x, m_clip.left);
  const int64_t right = std::min<int64_t>(int64_t(*x) + *length, m_clip.right);
  if (right <= left) return false;
  *skipped = int(left - *x);
  *x = int(left);
  *length = int(right - left);
  return true;
}

BYTE* CFillBrush::GenerateMasked(int x, int y, int length) {
  CRowContext run;
  run.destination.format = PF_ARGB32;
  run.destination.row = m_row.data();
  run.destination.x = x;
  run.destination.y = y;
  run.destination.width = m_composite.destination.width;
  run.destination.height = m_composite.destination.height;
  run.count = length;
  // Writes the colour into m_row, with the pixel for x at index 0.
  m_colorSource->Generate(run);
  for (CRenderSource* mask : {m_brushMask.get(), m_drawableMask.get()}) {
    if (mask == nullptr || mask->GetBuffer() == nullptr) continue;
    CRowContext grey = run;
    grey.destination.format = PF_GREY8;
    // With no destination row given, the mask values are read back from the mask source's own
    // buffer.
    grey.destination.row = nullptr;
    grey.destination.palette = GetGreyRamp();
    grey.destination.paletteCount = 256;
    mask->Generate(grey);
    const BYTE* g = mask->GetBuffer();
    // Byte 3 of each pixel is its alpha, and the masks multiply in turn: alpha 255 under two masks
    // of 128 becomes 128, then 64.
    for (int i = 0; i < length; ++i) m_row[size_t(i) * 4 + 3] = MultiplyCoverage(m_row[size_t(i) * 4 + 3], g[i]);
  }
  return m_row.data();
}

void CFillBrush::Composite(int x, int y, int length) {
  m_composite.source.row = m_row.data();
  m_composite.source.x = x;
  m_composite.source.y = y;
  m_composite.count = length;
  if (!TakeRow(*m_target, y, x, length, &m_composite.destination)) return;
  m_pipeline.RunRow(m_composite);
  // Follows the write, once the pipeline has finished with the row obtained by TakeRow.
  m_target->CommitRow(y);
}

void CFillBrush::FillSpan(int x, int y, BYTE coverage, int length) {
  int skipped = 0;
  if (!ClipSpan(&x, y, &length, &skipped)) return;
  int c = coverage;
  // Opacity and coverage combine into one factor: 128 and 128 give 64.
  if (m_effectiveOpacity != 255) c = MultiplyCoverage(m_effectiveOpacity, c);
  // Palette targets cannot hold a partial mix: their spans paint fully.
  if (m_target->GetPixelFormat().IsIndexed() && m_target->GetPixelFormat() != PF_GREY_ALPHA) c = 255;

  if (m_directWrite && c == 255 && !m_drawableMask && !m_brushMask) {
    CRowContext run = m_composite;
    // The colour source writes the target row itself, so this run has no source half.
    run.source = CRowContextHalf();
    run.count = length;
    if (!TakeRow(*m_target, y, x, length, &run.destination)) return;
    m_colorSource->Generate(run);
    m_target->CommitRow(y);
    return;
  }
  GenerateMasked(x, y, length);
  if (c != 255 && m_alphaScale != nullptr) m_alphaScale(m_row.data(), length, c);
  Composite(x, y, length);
}

void CFillBrush::FillSpanCoverage(int x, int y, const BYTE* coverage, int length) {
  int skipped = 0;
  if (coverage == nullptr || !ClipSpan(&x, y, &length, &skipped)) return;
  // Steps past the values clipped off on the left, so that coverage[0] again belongs to the pixel
  // at x.
  coverage += skipped;
  GenerateMasked(x, y, length);
  for (int i = 0; i < length; ++i) {
    int c = coverage[i];
    if (m_effectiveOpacity != 255) c = MultiplyCoverage(m_effectiveOpacity, c);
    // Coverage differs from pixel to pixel, so it is multiplied into the alpha here and the span
    // always goes through Composite, even where every value is 255.
    m_row[size_t(i) * 4 + 3] = MultiplyCoverage(m_row[size_t(i) * 4 + 3], c);
  }
  Composite(x, y, length);
}
