/*
 * Paints, blits and filters into m_surface. Most drawing calls first ask PassDrawWindow whether to
 * run, map logical rectangles to surface pixels, and cut them to the device clip and the surface.
 * Brush painting then runs Begin, spans or a region, and End with a context from
 * BuildRenderContext; picture blits go through row operations, either straight from the source
 * rows or through SampleInto when a matrix or edge handling is involved. A method that hands its
 * work to another counted method takes its own count back from m_windowCounter first. CMException
 * from filters and row operations is caught here and becomes a code or false.
 */
#include "imaging/draw/ImageDrawable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "imaging/core/ConversionTables.h"
#include "imaging/core/ImageFilter.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/CompositeOperation.h"
#include "imaging/filters/ResizeFilter.h"
#include "imaging/filters/AffineMatrix.h"
#include "platform/base/rect.h"

namespace {

// Runs the filter from source into destination; its code.
int RunFilter(CImageFilter& filter, CRasterImage& destination, CRasterImage& source,
              const CFilterParams* model = nullptr) {
  // The model is copied before the two image pointers are set, so the caller's parameters stay
  // unchanged and any images the model names are overridden. Only CMException is turned into a
  // code; other exceptions pass through.
  CFilterParams params;
  if (model) params = *model;
  params.destination = &destination;
  params.source = &source;
  try {
    return filter.Run(params).GetCode();
  } catch (const CMException& e) {
    return e.GetCode();
  }
}

RECT WholeRect(const CRasterImage& image) { return RECT{0, 0, image.GetWidth(), image.GetHeight()}; }

// True when the rectangle holds no pixel in either direction, inverted rectangles included, so the
// height counts as well as the width.
bool Width0(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Returns null both when the object itself cannot be allocated and when the constructor left
// either brush unset, so a caller never sees a new drawable without its two brushes.
CImageDrawable* CImageDrawable::Create(int pixelFormat) {
  CImageDrawable* drawable = new (std::nothrow) CImageDrawable(pixelFormat);
  if (drawable && (!drawable->m_fillBrush || !drawable->m_strokeBrush)) {
    delete drawable;
    return nullptr;
  }
  return drawable;
}

CImageDrawable::~CImageDrawable() {
  SetClipMask(nullptr, nullptr, nullptr);
  m_surface.Reset();
}

bool CImageDrawable::GetPalette(int* count, const RGBQUAD** colors) {
  const CPixelFormat format = m_surface.GetPixelFormat();
  // Grey formats answer with the fixed 256-entry grey ramp instead of the surface's own palette.
  // Either output pointer may be null when the caller wants only the other value.
  if (format == PF_GREY8 || format == PF_GREY_ALPHA) {
    if (count) *count = 256;
    if (colors) *colors = GetGreyRamp();
  } else {
    if (count) *count = m_surface.GetPaletteSize();
    if (colors) *colors = m_surface.GetPalette();
  }
  return true;
}

int CImageDrawable::SetBounds(int left, int top, int right, int bottom, double scale) {
  CDrawable::SetBounds(left, top, right, bottom, scale);
  SetMatrix(nullptr);
  const int width = m_deviceRect.right - m_deviceRect.left;
  const int height = m_deviceRect.bottom - m_deviceRect.top;
  // A surface that already has the right size is kept together with its pixels, so setting equal
  // bounds again neither clears nor reallocates it. Otherwise the old pixels are dropped before
  // the new ones are created, and a failed creation leaves no usable old picture behind.
  if (m_surface.IsValid() && m_surface.GetWidth() == width && m_surface.GetHeight() == height) return 0;
  m_surface.Reset();
  return m_surface.Create(width, height, m_pixelFormat).GetCode();
}

CRenderContext CImageDrawable::BuildRenderContext(const CFillBrush* brush) {
  CRenderContext context;
  CopyMatrix(context.matrix, m_brushMatrixEnabled ? m_brushMatrix : m_deviceMatrix);
  context.deviceRect = m_deviceRect;
  context.deviceClip = m_deviceClip;
  context.bounds = m_bounds;
  context.maskPlacement = m_maskPlacement;
  context.maskOptions = m_maskOptions;
  context.target = &m_surface;
  context.maskImage = m_maskImage.IsValid() ? &m_maskImage : nullptr;
  // The operation is chosen by comparing pointers: the current fill brush gets the fill operation
  // and every other brush gets the stroke operation. A temporary brush must therefore be installed
  // as m_fillBrush before painting if the fill operation is to apply, as DrawImage does.
  context.operation = brush == m_fillBrush ? m_fillOperation : m_strokeOperation;
  return context;
}

void CImageDrawable::FillRect(const RECT* rect) {
  if (!PassDrawWindow() || !m_fillBrush) return;
  // Without a rectangle the whole device clip is filled. With one, the mapped rectangle is moved
  // so that the device rectangle's corner becomes surface pixel (0, 0), then cut to the clip. With
  // a device corner at 100, a mapped span of 110 to 150 becomes 10 to 50.
  RECT area = m_deviceClip;
  if (rect) {
    RECT r = *rect;
    LogicalToDevice(&r);
    OffsetRect(&r, -m_deviceRect.left, -m_deviceRect.top);
    if (!IntersectRect(&area, &r, &m_deviceClip)) return;
  }
  if (!m_fillBrush->Begin(BuildRenderContext(m_fillBrush))) return;
  for (int y = area.top; y < area.bottom; ++y) m_fillBrush->FillSpan(area.left, y, 255, area.right - area.left);
  m_fillBrush->End();
}

bool CImageDrawable::RenderRegionWithBrush(CFillBrush* brush, CCoverageRegion* region) {
  // A missing brush or region counts as success with nothing painted. End is called only after
  // Begin has succeeded, so the two stay paired.
  if (!brush || !region) return true;
  if (!brush->Begin(BuildRenderContext(brush))) return false;
  region->Render(*brush, m_flatten.filterType);
  return brush->End();
}

bool CImageDrawable::FillRegion(CCoverageRegion* region) {
  if (!PassDrawWindow() || !region) return true;
  // The region is moved in place from logical to surface coordinates and moved back after
  // painting, because it belongs to the caller and may be used again. Both offsets must stay in
  // step, and nothing may return between them.
  region->Offset(-m_bounds.left, -m_bounds.top);
  RenderRegionWithBrush(m_fillBrush, region);
  region->Offset(m_bounds.left, m_bounds.top);
  return true;
}

bool CImageDrawable::StrokeRegion(CCoverageRegion* region) {
  if (!PassDrawWindow() || !region) return true;
  region->Offset(-m_bounds.left, -m_bounds.top);
  RenderRegionWithBrush(m_strokeBrush, region);
  region->Offset(m_bounds.left, m_bounds.top);
  return true;
}

bool CImageDrawable::RenderPathWithBrush(CPathSource* path, int mode, CFillBrush* brush, int fillRule,
                                         const double* matrix) {
  if (!PassDrawWindow() || !brush) return true;
  double full[9];
  // The path's own matrix is applied first and the device matrix second. The region is thus built
  // directly in surface coordinates and already cut to the clip, which is why it needs no offset
  // as in FillRegion. A null region is treated as nothing to paint.
  MultiplyMatrices(full, m_deviceMatrix, matrix ? matrix : kIdentityMatrix);
  std::unique_ptr<CCoverageRegion> region(CreatePathRegion(path, mode, m_flatten.antialiasLevel,
                                                           RegionFillRule(fillRule), &m_deviceClip,
                                                           MatrixOrNull(full), nullptr));
  if (!region) return true;
  return RenderRegionWithBrush(brush, region.get());
}

bool CImageDrawable::PaintBrushCoverage(CRasterImage& coverage, const DoublePoint* point, CFillBrush* brush) {
  // A coverage picture is stamped without resampling, so any device matrix beyond a shift is
  // refused with false, even when there is no brush. Elements 2 and 5 hold the shift, and the sum
  // with the point is rounded to a whole pixel: a shift of 10.25 and a point at 3.5 give 13.75, so
  // the picture starts at pixel 14.
  if (!IsTranslationOnlyMatrix(m_deviceMatrix)) return false;
  if (!brush) return true;
  if (!brush->Begin(BuildRenderContext(brush))) return false;
  const double px = point ? point->x : 0.0;
  const double py = point ? point->y : 0.0;
  PaintCoverage(*brush, coverage, SaturateToLong(std::rint(m_deviceMatrix[2] + px)),
                SaturateToLong(std::rint(m_deviceMatrix[5] + py)), &m_deviceClip);
  return brush->End();
}

bool CImageDrawable::PaintFillBrush(CRasterImage& coverage, const DoublePoint* point) {
  return PaintBrushCoverage(coverage, point, m_fillBrush);
}

bool CImageDrawable::PaintStrokeBrush(CRasterImage& coverage, const DoublePoint* point) {
  return PaintBrushCoverage(coverage, point, m_strokeBrush);
}

bool CImageDrawable::PaintCoverageImage(CRasterImage& coverage, const DoubleRect& rect) {
  if (!m_fillBrush) return true;
  if (!m_fillBrush->Begin(BuildRenderContext(m_fillBrush))) return false;
  // Only the left and top of the rectangle matter: the coverage is neither scaled to it nor moved
  // by the device matrix, so the caller must pass surface coordinates.
  PaintCoverage(*m_fillBrush, coverage, SaturateToLong(std::rint(rect.left)), SaturateToLong(std::rint(rect.top)),
                &m_deviceClip);
  return m_fillBrush->End();
}

bool CImageDrawable::CanPaintCoverage() {
  // Coverage painting qualifies only when there is nothing to stroke, meaning no stroke brush or a
  // pen width that is practically zero.
  return IsAffineMatrix(m_deviceMatrix) && m_flatten.flag &&
         (!m_strokeBrush || std::fabs(m_style.penWidth) < 1e-6);
}

bool CImageDrawable::SetupCompatible(CDrawableInterface* other, const RECT* rect, double scale) {
  if (!other) return false;
  // The format is set before the bounds because setting the bounds is what creates an image
  // drawable's pixels, in the format held at that moment. A negative format means none was chosen,
  // and 32-bit premultiplied colour stands in for it.
  other->SetPixelFormat(m_pixelFormat >= 0 ? m_pixelFormat : PF_PARGB32);
  const RECT r = rect ? *rect : m_bounds;
  return other->SetBounds(r.left, r.top, r.right, r.bottom, scale) == 0;
}

bool CImageDrawable::DrawDrawable(CDrawableInterface* other, const RECT* rect, CRowOperation* operation) {
  if (!other || !other->GetImage() || !other->GetImage()->IsValid() || !m_surface.IsValid()) return true;
  CCompositeOperation sourceOver(0);
  CRowOperation& op = operation ? *operation : sourceOver;
  RECT mapped = rect ? *rect : other->GetBounds(true);
  LogicalToDevice(&mapped);
  RECT area;
  if (!IntersectRect(&area, &mapped, &m_deviceRect)) return true;
  const RECT surfaceRect = WholeRect(m_surface);
  if (!IntersectRect(&area, &area, &surfaceRect)) return true;
  CRasterImage* image = other->GetImage();
  CRasterImage resized;
  const int mw = mapped.right - mapped.left, mh = mapped.bottom - mapped.top;
  // The other drawable's picture is resized to the mapped size only when the sizes differ. The
  // intersections above were not empty, so mw and mh are positive here.
  if (image->GetWidth() != mw || image->GetHeight() != mh) {
    if (resized.CreateCompatible(mw, mh, *image, ACCESS_READ_WRITE) != 0) return false;
    CResizeFilter filter(kResizeBilinear);
    if (RunFilter(filter, resized, *image) != 0) return false;
    image = &resized;
  }
  // The source rectangle is the visible area measured from the mapped corner, so clipping on the
  // left or top skips the same number of source pixels. If the picture is mapped to start at -10
  // and the area starts at 0, reading starts at source column 10.
  RECT source = area;
  OffsetRect(&source, -mapped.left, -mapped.top);
  try {
    return RunRowOperation(op, m_surface, *image, &area, &source, nullptr);
  } catch (const CMException&) {
    return false;
  }
}

int CImageDrawable::ApplyFilter(CImageFilter& filter, const RECT* rect, CRasterImage* source) {
  RECT area = rect ? *rect : m_bounds;
  // The rectangle goes from logical coordinates to surface pixels by removing the bounds' corner
  // and then scaling. A logical left of 30 with bounds starting at 10 and a scale of 2 gives 40.
  // When nothing is left after clipping, the filter still runs, with an empty area.
  OffsetRect(&area, -m_bounds.left, -m_bounds.top);
  ScaleIntRect(&area, m_scale);
  if (!IntersectRect(&area, &area, &m_deviceRect)) SetRectEmpty(&area);
  CFilterParams params;
  params.destinationRect = m_deviceRect;
  params.sourceRect = area;
  double quad[4];
  filter.GetSourceQuad(quad);
  const DoubleRect fractions{quad[0], quad[1], quad[2], quad[3]};
  MapRectFraction(&params.areaRect, &area, &fractions);
  params.scale = m_scale;
  // With a separate source the filter can write straight into the surface. Without one the surface
  // is itself the input, so the result goes to a picture of its own and is copied back only after
  // the filter has succeeded; a failure leaves the surface as it was.
  if (source) return RunFilter(filter, m_surface, *source, &params);
  CRasterImage result;
  const int code = RunFilter(filter, result, m_surface, &params);
  if (code != 0) return code;
  // An attached picture keeps receiving the drawing: write the result into the
  // shared pixels when it fits them, and only otherwise give the surface new ones.
  if (result.GetWidth() == m_surface.GetWidth() && result.GetHeight() == m_surface.GetHeight() &&
      result.GetPixelFormat() == m_surface.GetPixelFormat() &&
      ConvertImageRect(m_surface, nullptr, result, nullptr))
    return 0;
  return m_surface.Duplicate(result).GetCode();
}

bool CImageDrawable::VisibleDeviceArea(const RECT& logical, RECT* area) const {
  if (!m_surface.IsValid()) return false;
  *area = logical;
  LogicalToDevice(area);
  const RECT surfaceRect = WholeRect(m_surface);
  return IntersectRect(area, area, &m_deviceClip) && IntersectRect(area, area, &surfaceRect);
}

POINT CImageDrawable::SourceOffset(const RECT& logical, const RECT& area, const RECT* sourceRect) const {
  // Clipping may have cut the left or top of the area, so its corner is mapped back to logical
  // units and the distance to the requested corner becomes the offset into the source. A blit to
  // logical 10 whose visible part starts at 15 reads from source column 5, or from 8 when the
  // source rectangle starts at 3.
  RECT survivor = area;
  DeviceToLogical(&survivor);
  POINT o{survivor.left - logical.left, survivor.top - logical.top};
  if (sourceRect) {
    o.x += sourceRect->left;
    o.y += sourceRect->top;
  }
  return o;
}

bool CImageDrawable::BlitImage(CRowOperation& operation, const RECT* destination, CRasterImage* source,
                               const RECT* sourceRect) {
  if (!PassDrawWindow()) return true;
  const RECT logical = destination ? *destination : m_bounds;
  // This blit never scales, so two rectangles of different sizes are refused instead of being
  // fitted to each other.
  if (destination && sourceRect && !EqualRectSize(destination, sourceRect)) return false;
  RECT area;
  if (!VisibleDeviceArea(logical, &area)) return true;
  try {
    // A null source means the operation works on the surface's own pixels in place, whereas a
    // source object without pixels draws nothing.
    if (!source) {
      RunRowOperationInPlace(operation, m_surface, &area, nullptr);
      return true;
    }
    if (!source->IsValid()) return true;
    const POINT o = SourceOffset(logical, area, sourceRect);
    const int ox = o.x, oy = o.y;
    // The rows read from the source never leave it.
    RECT from{ox, oy, ox + (area.right - area.left), oy + (area.bottom - area.top)};
    RECT inside;
    const RECT sourceWhole = WholeRect(*source);
    if (!IntersectRect(&inside, &from, &sourceWhole)) return true;
    // Whatever the source cut away is cut from the destination too, keeping the pixels aligned. If
    // the area is 10 to 20 and the source range is -2 to 8, the readable part is 0 to 8 and the
    // area becomes 12 to 20.
    OffsetRect(&area, inside.left - from.left, inside.top - from.top);
    area.right = area.left + (inside.right - inside.left);
    area.bottom = area.top + (inside.bottom - inside.top);
    RunRowOperation(operation, m_surface, *source, &area, &inside, nullptr);
  } catch (const CMException&) {
    return false;
  }
  return true;
}

bool CImageDrawable::SampleInto(CRowOperation& operation, const RECT& area, CRasterImage& source,
                                const double* inverse, const SamplingOptions& options) {
  if (Width0(area) || !source.IsValid()) return true;
  CRasterImage direct;
  CRasterImage* readable = &source;
  // The sampler reads the pixels through a plain description of them, so a source without direct
  // access is copied first. The copy is declared ahead of the sampler and therefore outlives it.
  if (!source.IsDirect()) {
    if (direct.Duplicate(source) != 0) return false;
    readable = &direct;
  }
  CImageSampler sampler(DescribeImagePixels(*readable), &options);
  if (readable->GetPixelFormat().IsIndexed())
    sampler.SetPalette(readable->GetPalette(), readable->GetPaletteSize());
  if (!sampler.CanSample()) return false;
  const int count = area.right - area.left;
  const int bits = readable->GetBitsPerPixel();
  std::vector<BYTE> buffer;
  try {
    // One sampled row, with the bit count rounded up to whole bytes and 16 spare bytes added. Ten
    // pixels of 24 bits need 30 bytes, so 46 are allocated.
    buffer.resize((size_t(count) * size_t(bits) + 7) / 8 + 16);
  } catch (const std::bad_alloc&) {
    return false;
  }
  CRowContext context;
  SetRowContextDestination(&context, m_surface, area.left, area.top);
  context.destination.width = m_surface.GetWidth();
  context.destination.height = m_surface.GetHeight();
  SetRowContextSource(&context, *readable, 0, 0);
  // To the pipeline the source is a picture one row high: the sampled buffer, not the real image.
  // That is why its width is the pixel count and its x and y are 0 for each row in the loop below.
  context.source.width = count;
  context.source.height = 1;
  context.count = count;
  CRowPipeline pipeline(&operation, context, kRowModeBest, 0);
  const int matrixClass = ClassifyMatrix(inverse);
  try {
    for (int y = area.top; y < area.bottom; ++y) {
      if (sampler.SampleRow(buffer.data(), area.left, y, count, inverse, matrixClass) != 0) return false;
      BYTE* row = nullptr;
      int offset = 0;
      // The row pointer and the x offset are fetched again for each row, since the offset is what
      // AccessRow reports and need not equal area.left. CommitRow follows once the pipeline has
      // written the row.
      if (m_surface.AccessRow(&row, y, area.left, count, &offset) != 0) return false;
      context.destination.row = row;
      context.destination.x = offset;
      context.destination.y = y;
      context.source.row = buffer.data();
      context.source.x = 0;
      context.source.y = 0;
      pipeline.RunRow(context);
      m_surface.CommitRow(y);
    }
  } catch (const CMException&) {
    return false;
  }
  return true;
}

bool CImageDrawable::BlitImageWithEdges(CRowOperation& operation, const RECT* destination, CRasterImage& source,
                                        const RECT* sourceRect, const SamplingOptions& options, bool reserved) {
  if (reserved) return false;
  if (!PassDrawWindow()) return true;
  const RECT logical = destination ? *destination : m_bounds;
  if (destination && sourceRect && !EqualRectSize(destination, sourceRect)) return false;
  RECT area;
  if (!VisibleDeviceArea(logical, &area)) return true;
  // Device pixel (x, y) reads source pixel (x, y) + offset - area corner.
  const POINT o = SourceOffset(logical, area, sourceRect);
  double inverse[9];
  SetIdentityMatrix(inverse);
  // The matrix is a pure shift that takes the area's corner to the source offset. With area.left
  // at 40 and o.x at 5 the shift is -35, so device pixel 40 reads source column 5. Unlike
  // BlitImage, the range is not cut to the source; what lies outside it is left to the sampling
  // options.
  inverse[2] = o.x - area.left;
  inverse[5] = o.y - area.top;
  return SampleInto(operation, area, source, inverse, options);
}

bool CImageDrawable::DrawImageTransformed(CRowOperation& operation, const RECT* rect, CRasterImage& source,
                                          const double* matrix, const SamplingOptions* options) {
  if (!PassDrawWindow()) return true;
  --m_windowCounter;  // the blit below counts this call
  double full[9], inverse[9];
  MultiplyMatrices(full, m_deviceMatrix, matrix ? matrix : kIdentityMatrix);
  // Sampling runs backwards, from device pixels to source pixels, so a matrix without an inverse
  // cannot be drawn. An identity inverse needs no matrix sampling and goes to one of the plain
  // blits.
  if (!InvertMatrix(full, inverse)) return false;
  if (IsIdentityMatrix(inverse)) {
    return options ? BlitImageWithEdges(operation, rect, source, nullptr, *options, false)
                   : BlitImage(operation, rect, &source, nullptr);
  }
  // No counted method is called from here on, so the count taken back above is restored.
  ++m_windowCounter;
  RECT area;
  if (!VisibleDeviceArea(rect ? *rect : m_bounds, &area)) return true;
  SamplingOptions chosen{source.GetPixelFormat().IsIndexed() ? 0 : 2, 2, 0, 0};
  return SampleInto(operation, area, source, inverse, options ? *options : chosen);
}

int CImageDrawable::DrawImageScaled(CRasterImage& source, const DoubleRect& d, int w, int h, int resampling,
                                    bool* handled) {
  *handled = false;
  // The resize filter can only produce upright, unmirrored placements. The comparisons are written
  // as negated tests so that a NaN scale is turned away as well.
  if (MatrixClassAny(ClassifyMatrix(m_deviceMatrix), kClassNotScaleTranslate) || !(m_deviceMatrix[0] > 0) ||
      !(m_deviceMatrix[4] > 0))
    return 0;
  double placement[9];
  SetIdentityMatrix(placement);
  placement[0] = w > 1 ? (d.right - d.left) / w : 0.0;
  placement[4] = h > 1 ? (d.bottom - d.top) / h : 0.0;
  placement[2] = d.left;
  placement[5] = d.top;
  double D[9];
  MultiplyMatrices(D, m_deviceMatrix, placement);
  DoubleRect placed;
  const DoubleRect whole{0, 0, double(w), double(h)};
  TransformRectBounds(D, &placed, &whole);
  RECT area;
  RoundRectOutward(&area, &placed);
  const RECT surfaceRect = WholeRect(m_surface);
  if (!IntersectRect(&area, &area, &m_deviceClip) || !IntersectRect(&area, &area, &surfaceRect)) {
    *handled = true;  // nothing of it is visible
    return 0;
  }
  // Maps a device edge back into source pixels. A scale near zero yields 0 for both edges, which
  // fails the extent test below and leaves the picture to the image brush.
  auto back = [](double v, double offset, double scale) {
    return std::fabs(scale) < 1e-6 ? 0.0 : (v - offset) / scale;
  };
  const DoubleRect from{back(area.left, D[2], D[0]), back(area.top, D[5], D[4]), back(area.right, D[2], D[0]),
                        back(area.bottom, D[5], D[4])};
  const double e = 1e-6;
  // The outward-rounded area must lie inside the source, apart from a tiny tolerance. A 100-pixel
  // source placed at 10 to 210 and clipped to start at 50 maps back to 20 to 100 and is accepted.
  // Placed at 10.5 to 210.5, it covers pixels 10 to 211, maps back to -0.25 and beyond, and goes
  // to the image brush. Mirrored placements fail the positive-extent tests.
  if (!(from.left >= -e && from.top >= -e && from.right <= w + e && from.bottom <= h + e) ||
      !(from.right - from.left > 0) || !(from.bottom - from.top > 0))
    return 0;
  *handled = true;
  const double quad[4] = {std::max(0.0, from.left), std::max(0.0, from.top), std::min(double(w), from.right),
                          std::min(double(h), from.bottom)};
  // A source without alpha can overwrite the target pixels, so the filter writes directly into the
  // area. With alpha, the visible part is first scaled into a picture of exactly the area's size
  // and then composited over what the surface already holds.
  if (!source.GetPixelFormat().HasAlpha()) {
    CResizeFilter filter(resampling, &area, quad);
    return RunFilter(filter, m_surface, source);
  }
  CRasterImage scaled;
  const int aw = area.right - area.left, ah = area.bottom - area.top;
  const int created = scaled.CreateCompatible(aw, ah, source, ACCESS_READ_WRITE).GetCode();
  if (created != 0) return created;
  CResizeFilter filter(resampling, nullptr, quad);
  const int code = RunFilter(filter, scaled, source);
  if (code != 0) return code;
  CCompositeOperation over(0);
  const RECT scaledRect = WholeRect(scaled);
  try {
    RunRowOperation(over, m_surface, scaled, &area, &scaledRect, nullptr);
  } catch (const CMException& e2) {
    return e2.GetCode();
  }
  return 0;
}

int CImageDrawable::DrawImage(CRasterImage& source, const DoubleRect& d, int resampling, int edgeMode,
                              CRowOperation* operation) {
  if (!PassDrawWindow()) return 0;
  if (!source.IsValid() || source.GetWidth() <= 0 || source.GetHeight() <= 0) return ME_BAD_ARGUMENT;
  if (!m_surface.IsValid()) return 0;
  const int w = source.GetWidth(), h = source.GetHeight();
  const double fx = (d.right - d.left) / w, fy = (d.bottom - d.top) / h;
  // Destinations of practically no size draw nothing and count as success. The negated form
  // catches NaN too, while the absolute value lets mirrored rectangles through.
  if (!(std::fabs(d.right - d.left) >= 1e-6) || !(std::fabs(d.bottom - d.top) >= 1e-6)) return 0;

  // 1. One to one.
  if (std::fabs(fx - 1) < 1e-6 && std::fabs(fy - 1) < 1e-6) {
    RECT r;
    RoundRectOutward(&r, &d);
    // Equal size is not enough; the rectangle must also sit on whole pixels. A 100-pixel source at
    // 10.5 to 110.5 rounds outward to 10 to 111, which is 101 pixels, and takes one of the later
    // routes.
    if (r.right - r.left == w && r.bottom - r.top == h) {
      CBlendOperation blend(0);
      CFormatConvertOperation convert;
      CRowOperation& op = operation ? *operation
                                    : (source.GetPixelFormat().HasAlpha() ? static_cast<CRowOperation&>(blend)
                                                                         : static_cast<CRowOperation&>(convert));
      --m_windowCounter;  // counted once, by the blit
      BlitImage(op, &r, &source, nullptr);
      return 0;
    }
  }

  // 2. Resize filter over the visible part.
  bool handled = false;
  const int scaled = DrawImageScaled(source, d, w, h, resampling, &handled);
  if (handled) return scaled;

  // 3. An image brush over the destination rectangle.
  double placement[9];
  SetIdentityMatrix(placement);
  placement[0] = fx;
  placement[4] = fy;
  placement[2] = d.left;
  placement[5] = d.top;
  const SamplingOptions options{resampling >= 0 && resampling <= 2 ? resampling : 0, edgeMode, 0, 0};
  CFillBrush* brush = CFillBrush::CreateFromImage(source, false, placement, &options);
  if (!brush) return ME_OUT_OF_MEMORY;
  DoubleRect deviceBounds;
  TransformRectBounds(m_deviceMatrix, &deviceBounds, &d);
  RECT visible;
  RoundRectOutward(&visible, &deviceBounds);
  // This test has to come before the region is built, because a null region is reported below as
  // exhausted memory.
  if (!IntersectRect(&visible, &visible, &m_deviceClip)) {
    brush->Release();
    return 0;  // wholly outside the clip: nothing to draw
  }
  // The image brush temporarily replaces the drawable's own brushes and fill operation, and
  // RestoreState brings them back. The reference obtained from CreateFromImage is released on
  // every way out after this point, and also on the two early returns.
  if (!SaveState()) {
    brush->Release();
    return ME_OUT_OF_MEMORY;
  }
  SetStrokeBrush(nullptr);
  SetFillBrush(brush);
  const bool operationSet = SetFillOperation(operation);
  CCoverageRegion* region = CreateRectRegion(d, m_flatten.antialiasLevel, kFillEvenOdd, &m_deviceClip,
                                             MatrixOrNull(m_deviceMatrix));
  if (region && operationSet) RenderRegionWithBrush(m_fillBrush, region);
  SetFillBrush(nullptr);
  RestoreState();
  brush->Release();
  const bool ok = region != nullptr && operationSet;
  delete region;
  return ok ? 0 : ME_OUT_OF_MEMORY;
}

int CImageDrawable::CopyToImage(CRasterImage* out, const RECT* rect) {
  if (!out) return ME_BAD_ARGUMENT;
  RECT r = rect ? *rect : m_bounds;
  OffsetRect(&r, -m_bounds.left, -m_bounds.top);
  const RECT surfaceRect = WholeRect(m_surface);
  // A rectangle that misses the surface is a success that leaves the output picture untouched, so
  // callers cannot take a zero result as proof that it was filled.
  if (!IntersectRect(&r, &r, &surfaceRect)) return 0;
  const int created = out->CreateCompatible(r.right - r.left, r.bottom - r.top, m_surface, ACCESS_READ_WRITE).GetCode();
  if (created != 0) return created;
  try {
    return ConvertImageRect(*out, nullptr, m_surface, &r) ? 0 : ME_BAD_ARGUMENT;
  } catch (const CMException&) {
    return ME_BAD_ARGUMENT;
  }
}

int CImageDrawable::CopyFromImage(CRasterImage& source, const RECT* rect) {
  RECT r = rect ? *rect : WholeRect(source);
  OffsetRect(&r, -m_bounds.left, -m_bounds.top);
  const RECT surfaceRect = WholeRect(m_surface), sourceRect = WholeRect(source);
  // One rectangle addresses both pictures, so a pixel keeps its coordinates when copied. It is cut
  // to the surface and to the source, which keeps both the reading and the writing within range.
  if (!IntersectRect(&r, &r, &surfaceRect) || !IntersectRect(&r, &r, &sourceRect)) return 0;
  try {
    return ConvertImageRect(m_surface, &r, source, &r) ? 0 : ME_BAD_ARGUMENT;
  } catch (const CMException&) {
    return ME_BAD_ARGUMENT;
  }
}

int CImageDrawable::AttachImage(CRasterImage& image) {
  // The previous surface is given up before the new picture is checked, so a failed attach leaves
  // the drawable with no surface at all.
  m_surface.Reset();
  if (!image.IsValid() || m_surface.ShareBits(image) != 0) {
    m_surface.Reset();
    return ME_BAD_ARGUMENT;
  }
  // The drawable takes over the picture's format and size at scale 1, with all clips opened to the
  // full picture. Earlier bounds, clip and scale are lost.
  m_pixelFormat = m_surface.GetPixelFormat();
  m_scale = 1.0;
  SetRect(&m_bounds, 0, 0, image.GetWidth(), image.GetHeight());
  m_clip = m_deviceRect = m_deviceClip = m_bounds;
  SetMatrix(nullptr);
  return 0;
}

int CImageDrawable::DetachImage() {
  // Only the surface goes; the bounds, format and matrix stay as they were. Detaching when there
  // is no surface is reported as an error.
  const bool had = m_surface.IsValid();
  m_surface.Reset();
  return had ? 0 : ME_BAD_ARGUMENT;
}
