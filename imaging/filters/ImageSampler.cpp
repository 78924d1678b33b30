/*
 * Turns runs of destination pixels into rows sampled from one picture. Setup derives the kernel
 * footprint, the safe area and the row functions from the format and interpolation, and sampling
 * refuses to run while no function is set. Each request first tries a shortcut (plain copy or
 * background fill), then builds 24.8 positions, classes the run against the safe area and hands
 * both to Interpolate, which folds, gathers and blends. Scratch buffers, palette view and prepared
 * pipelines are members reused from call to call, so a change of palette or picture has to reset
 * the pipelines. Inversion comes last, on pixels in the picture's own format.
 */
#include "imaging/filters/ImageSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/core/BitRows.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/filters/AffineMatrix.h"
#include "imaging/filters/Geometry.h"

namespace {

// Needs static lifetime, because GetSamplingOptionsOrDefault hands out a reference to it.
constexpr SamplingOptions kDefaultSamplingOptions{1, 0, 0, 0};

bool NearWhole(double value) { return std::fabs(value - std::rint(value)) < 1e-6; }

DoubleRect ToDoubleRect(const RECT& r) {
  DoubleRect d;
  DoubleRectFromRect(&d, &r);
  return d;
}

}  // namespace

const SamplingOptions& GetSamplingOptionsOrDefault(const SamplingOptions* options) {
  return options != nullptr ? *options : kDefaultSamplingOptions;
}

CImageSampler::CImageSampler(const PixelDescriptor& image, int interpolation, int edgeMode, DWORD background,
                             BYTE invert) {
  Setup(image, interpolation, edgeMode, background, invert);
}

// Only the low byte of the invert word counts, so 0x100 leaves the pixels as they are.
CImageSampler::CImageSampler(const PixelDescriptor& image, const SamplingOptions* options) {
  const SamplingOptions& o = GetSamplingOptionsOrDefault(options);
  Setup(image, o.interpolation, o.edgeMode, o.background, static_cast<BYTE>(o.invert & 0xFF));
}

// The pipelines were prepared with m_convert, m_fill and the palette's colours, so they are
// released while those members still exist.
CImageSampler::~CImageSampler() {
  m_convertPipeline.Release();
  m_fillPipeline.Release();
}

// May be called again for another picture. The palette is kept across calls and takes part in the
// background pixel computed at the end, so that step has to follow the assignments of m_image and
// m_background.
void CImageSampler::Setup(const PixelDescriptor& image, int interpolation, int edgeMode, DWORD background,
                          BYTE invert) {
  m_image = image;
  m_interpolation = interpolation;
  m_edgeMode = edgeMode;
  m_background = background;
  m_invert = invert;
  const CPixelFormat format(image.format);
  m_channels = format.IsValid() ? format.GetChannelCount() : 0;
  m_bitsPerPixel = format.IsValid() ? format.GetBitsPerPixel() : 0;
  m_bytesPerPixel = m_bitsPerPixel / 8;
  // Cells read around the pixel under a position, right and bottom exclusive: bilinear reads
  // offsets 0 and 1, bicubic -1 to 2. Unknown interpolation numbers also land in the last case,
  // but GetSamplingFunctions gives them no functions.
  switch (interpolation) {
    case 0: m_footprint = RECT{0, 0, 1, 1}; break;
    case 1: m_footprint = RECT{0, 0, 2, 2}; break;
    default: m_footprint = RECT{-1, -1, 3, 3}; break;
  }
  m_imageRect = RECT{0, 0, std::max(image.width, 0), std::max(image.height, 0)};
  // The picture shrunk by the kernel's reach. A 10 x 10 picture with bicubic gives 1 to 7 on each
  // axis; SampleAtPositions then counts positions 1.0 to 6.0 as inside, and these read columns 0
  // to 8.
  m_safeArea = RECT{-m_footprint.left, -m_footprint.top, m_imageRect.right - m_footprint.right,
                    m_imageRect.bottom - m_footprint.bottom};
  // A picture smaller than the kernel would give a reversed rectangle (2 pixels wide with bicubic:
  // left 1, right -1). The empty one makes SampleAtPositions count no position as inside, so the
  // edge handling stays on.
  if (m_safeArea.right < m_safeArea.left || m_safeArea.bottom < m_safeArea.top) m_safeArea = RECT{0, 0, 0, 0};

  m_first = nullptr;
  m_second = nullptr;
  // Edge folding divides by the picture's size, so an empty picture gets no functions.
  const bool sampleable = image.width > 0 && image.height > 0 && image.bits != nullptr && format.IsValid();
  // Both pointers are cleared together, since m_first alone decides whether sampling is possible
  // and a leftover m_second would send Interpolate down the two-stage path.
  if (!sampleable || !GetSamplingFunctions(interpolation, image.format, &m_first, &m_second)) {
    m_first = nullptr;
    m_second = nullptr;
  }
  m_convertPipeline.Release();
  m_convertFormat = -1;
  m_fillPipeline.Release();
  m_fillReady = false;
  m_fill.SetColor(background);
  m_fill.SetIndex(-1);
  m_backgroundPixel = ComputeBackgroundPixel();
}

// The old palette and its view are dropped first, so a failure leaves no palette rather than the
// previous one. The view is filled only after both colours and fast lookup are in place.
bool CImageSampler::SetPalette(const RGBQUAD* colors, int count) {
  m_palette.reset();
  m_paletteView = SamplingPalette{};
  bool made = true;
  if (colors != nullptr && count > 0) {
    std::unique_ptr<CColorPalette> palette(new (std::nothrow) CColorPalette);
    if (palette != nullptr && palette->SetColors(colors, count) && palette->EnableFastLookup(true)) {
      m_palette = std::move(palette);
      m_paletteView.colors = m_palette->GetColors(&m_paletteView.count);
    } else {
      made = false;
    }
  }
  // Both pipelines read the palette: they are prepared again on their next use.
  m_convertPipeline.Release();
  m_convertFormat = -1;
  m_fillPipeline.Release();
  m_fillReady = false;
  // The nearest index depends on the palette, so the background pixel is worked out again even
  // when the palette was removed or could not be made.
  m_backgroundPixel = ComputeBackgroundPixel();
  return made;
}

// Packs the colour so that its low byte is the first byte of the pixel in memory, the order in
// which the row functions write it out.
DWORD CImageSampler::ComputeBackgroundPixel() {
  const DWORD r = m_background & 0xFF;
  const DWORD g = (m_background >> 8) & 0xFF;
  const DWORD b = (m_background >> 16) & 0xFF;
  const DWORD a = (m_background >> 24) & 0xFF;
  // With a palette the pixel holds the nearest entry's index in the low byte and alpha in the
  // next. A negative answer from the search becomes index 0.
  if (m_palette != nullptr) {
    const int index = m_palette->FindNearestColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    return (a << 8) | static_cast<DWORD>(std::max(index, 0));
  }
  // The weights add up to 256, so white stays 255 after the shift; pure red gives 77 * 255 >> 8 =
  // 76.
  const DWORD grey = (g * 151 + b * 28 + r * 77) >> 8;
  switch (m_image.format) {
    case PF_GREY8: return grey;
    case PF_GREY_ALPHA: return a << 8 | grey;
    case PF_RGB24: return r << 16 | g << 8 | b;
    case PF_ARGB32:
    case PF_PARGB32: return a << 24 | r << 16 | g << 8 | b;
    default: return 0;
  }
}

// Rounds up to whole bytes for packed formats: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
size_t CImageSampler::RowBytes(int count) const {
  return (static_cast<size_t>(count) * static_cast<size_t>(m_bitsPerPixel) + 7) / 8;
}

// Buffers grow and never shrink, so repeated rows of one width allocate once. A failed allocation
// is turned into false, which the callers report as ME_OUT_OF_MEMORY before writing the
// destination.
template <typename T>
bool CImageSampler::Grow(std::vector<T>& buffer, size_t count) {
  if (buffer.size() >= count) return true;
  try {
    buffer.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The caller must have checked that the run lies inside the picture; nothing is clipped here.
void CImageSampler::CopyRun(BYTE* destination, int sx, int sy, int count) const {
  const BYTE* row = m_image.bits + static_cast<ptrdiff_t>(sy) * m_image.stride;
  if (m_bitsPerPixel % 8 == 0) {
    std::memcpy(destination, row + static_cast<size_t>(sx) * m_bytesPerPixel, RowBytes(count));
    return;
  }
  // Packed pixels may start in the middle of a byte. With 4 bits per pixel, sx = 3 and count = 5
  // the run starts at bit 12, which is byte 1, bit 4, and its 20 bits touch (4 + 20 + 7) / 8 = 3
  // source bytes.
  const int64_t bitOffset = int64_t{sx} * m_bitsPerPixel;
  const int64_t bits = int64_t{count} * m_bitsPerPixel;
  CopyBitRun(destination, 0, static_cast<int>(RowBytes(count)), row + bitOffset / 8, static_cast<int>(bitOffset % 8),
             static_cast<int>((bitOffset % 8 + bits + 7) / 8), static_cast<int>(bits));
}

// Works on whole bytes, so alpha and index values are inverted along with colours, and so are the
// unused bits at the end of a packed row.
void CImageSampler::Finish(BYTE* destination, int count) const {
  if (m_invert != 0) InvertBytes(destination, RowBytes(count));
}

// Writes the colour without inverting it; the sampling methods call Finish afterwards themselves.
void CImageSampler::FillBackground(BYTE* destination, int count) {
  if (destination == nullptr || count <= 0) return;
  CRowContext context;
  context.destination.format = m_image.format;
  context.destination.palette = m_paletteView.colors;
  context.destination.paletteCount = m_paletteView.count;
  context.destination.width = count;
  context.destination.height = 1;
  context.destination.row = destination;
  context.count = count;
  // Prepared once and then run with a fresh context per row. Setup and SetPalette clear the flag,
  // because format and palette go into the preparation.
  if (!m_fillReady) {
    m_fillPipeline.Prepare(&m_fill, context, kRowModeBest, 0);
    m_fillReady = true;
  }
  m_fillPipeline.RunRow(context);
}

int CImageSampler::SampleRow(BYTE* destination, int x, int y, int count, const double* matrix, int matrixClass) {
  if (m_first == nullptr) return ME_BAD_ARGUMENT;
  if (destination == nullptr || count <= 0) return ME_SUCCESS;

  // A whole-pixel translation inside the picture is a plain copy.
  const bool translationOnly =
      matrix == nullptr || matrixClass == 0 ||
      (matrixClass != kClassUnknown && matrixClass < 4 && NearWhole(matrix[2]) && NearWhole(matrix[5]));
  // The offsets are rounded to the whole pixels they stand for, and the sums are made in 64 bits
  // so that a far translation cannot wrap round into the picture. A run that is only partly inside
  // falls through to the general path.
  if (translationOnly) {
    const int64_t sx = int64_t{x} + (matrix != nullptr ? static_cast<int64_t>(std::rint(matrix[2])) : 0);
    const int64_t sy = int64_t{y} + (matrix != nullptr ? static_cast<int64_t>(std::rint(matrix[5])) : 0);
    if (sx >= 0 && sx + count <= m_image.width && sy >= 0 && sy < m_image.height) {
      CopyRun(destination, static_cast<int>(sx), static_cast<int>(sy), count);
      Finish(destination, count);
      return ME_SUCCESS;
    }
  }

  // Centres of the first and last destination pixel. The run maps to the segment between them, so
  // testing two points classes the whole row.
  const DoublePoint p1{static_cast<double>(x), static_cast<double>(y)};
  const DoublePoint p2{static_cast<double>(x) + count - 1, static_cast<double>(y)};
  const DoubleRect imageRect = ToDoubleRect(m_imageRect);
  if (m_edgeMode == kSampleBackground && ClipTransformedSegment(&p1, &p2, &imageRect, matrix) == kRunOutside) {
    FillBackground(destination, count);
    Finish(destination, count);
    return ME_SUCCESS;
  }
  // Must succeed before anything is written, so that a failure leaves the destination untouched.
  if (!Grow(m_positions, static_cast<size_t>(count))) return ME_OUT_OF_MEMORY;
  TransformRowCoordinates(m_positions.data(), count, x, y, matrix);
  const DoubleRect safe = ToDoubleRect(m_safeArea);
  const int runClass = ClipTransformedSegment(&p1, &p2, &safe, matrix);
  const int code = Interpolate(destination, m_positions.data(), count, runClass);
  if (code == ME_SUCCESS) Finish(destination, count);
  return code;
}

int CImageSampler::SampleRowInto(const CRowContext& context, const double* matrix, int matrixClass) {
  const int count = context.count;
  if (context.destination.format == m_image.format)
    return SampleRow(context.destination.row, context.destination.x, context.destination.y, count, matrix,
                     matrixClass);
  if (m_first == nullptr) return ME_BAD_ARGUMENT;
  if (context.destination.row == nullptr || count <= 0) return ME_SUCCESS;
  if (!Grow(m_converted, RowBytes(count))) return ME_OUT_OF_MEMORY;
  // Sampled and inverted in the picture's own format first; the conversion below then sees
  // finished pixels.
  const int code =
      SampleRow(m_converted.data(), context.destination.x, context.destination.y, count, matrix, kClassUnknown);
  if (code != ME_SUCCESS) return code;

  CRowContext convert;
  convert.destination = context.destination;
  convert.source.format = m_image.format;
  convert.source.palette = m_paletteView.colors;
  convert.source.paletteCount = m_paletteView.count;
  convert.source.row = m_converted.data();
  convert.source.x = 0;
  convert.source.y = context.destination.y;
  convert.source.width = count;
  convert.source.height = 1;
  convert.count = count;
  // The pipeline is kept as long as the destination format stays the same. Setup and SetPalette
  // put -1 here to force a new preparation.
  if (m_convertFormat != context.destination.format) {
    m_convertPipeline.Release();
    m_convertPipeline.Prepare(&m_convert, convert, kRowModeBest, 0);
    m_convertFormat = context.destination.format;
  }
  m_convertPipeline.RunRow(convert);
  return ME_SUCCESS;
}

int CImageSampler::SampleAtPositions(BYTE* destination, const SamplePosition* positions, int count) {
  if (m_first == nullptr) return ME_BAD_ARGUMENT;
  if (destination == nullptr || positions == nullptr || count <= 0) return ME_SUCCESS;
  // The bounds are scaled to 24.8 in 64 bits. The end is exclusive, hence one pixel (256) less for
  // the last position accepted.
  const int64_t safeLeft = int64_t{m_safeArea.left} * 256;
  const int64_t safeTop = int64_t{m_safeArea.top} * 256;
  const int64_t safeRight = int64_t{m_safeArea.right} * 256 - 256;
  const int64_t safeBottom = int64_t{m_safeArea.bottom} * 256 - 256;
  int inside = 0;
  int touching = 0;
  for (int i = 0; i < count; ++i) {
    const SamplePosition& p = positions[i];
    if (p.x >= safeLeft && p.y >= safeTop && p.x <= safeRight && p.y <= safeBottom) ++inside;
    // The pixel under the position (rounded down); its footprint may still reach in.
    const int64_t px = p.x >> 8;
    const int64_t py = p.y >> 8;
    if (px + m_footprint.right > 0 && px + m_footprint.left < m_image.width && py + m_footprint.bottom > 0 &&
        py + m_footprint.top < m_image.height)
      ++touching;
  }
  // Filling is right only when no footprint reaches the picture. Bilinear at x = -0.5 has px = -1,
  // and -1 + 2 > 0, so it still blends with column 0.
  if (m_edgeMode == kSampleBackground && touching == 0) {
    FillBackground(destination, count);
    Finish(destination, count);
    return ME_SUCCESS;
  }
  // Interpolate folds positions in place, so it works on a copy and the caller's array keeps its
  // values.
  if (!Grow(m_positions, static_cast<size_t>(count))) return ME_OUT_OF_MEMORY;
  std::copy(positions, positions + count, m_positions.begin());
  const int runClass = inside == count ? kRunInside : inside > 0 ? kRunCrossing : kRunOutside;
  const int code = Interpolate(destination, m_positions.data(), count, runClass);
  if (code == ME_SUCCESS) Finish(destination, count);
  return code;
}

// The positions are folded before the first stage and passed unchanged to the second, which reads
// its blending fractions from them; both stages must see the same array.
int CImageSampler::Interpolate(BYTE* destination, SamplePosition* positions, int count, int runClass) {
  if (m_first == nullptr) return ME_BAD_ARGUMENT;
  if (runClass != kRunInside && m_edgeMode != kSampleBackground)
    FoldPositions(positions, count, m_image.width, m_image.height, m_edgeMode);
  const SamplingPalette* palette = m_paletteView.colors != nullptr ? &m_paletteView : nullptr;
  // Without a second stage the first one writes finished pixels straight into the destination.
  if (m_second == nullptr) {
    m_first(destination, m_image, palette, positions, count, m_channels, runClass, m_edgeMode, m_backgroundPixel);
    return ME_SUCCESS;
  }
  // Samples per pixel: 2 x 2 for bilinear, 4 x 4 for bicubic. The largest case, four-channel
  // bicubic, stores 16 * 4 values of 16 bits, so kSampleBytesPerPixel has to cover at least 8
  // bytes per sample.
  const int64_t area = int64_t{m_footprint.right - m_footprint.left} * (m_footprint.bottom - m_footprint.top);
  if (!Grow(m_samples, static_cast<size_t>(count) * static_cast<size_t>(area) * kSampleBytesPerPixel))
    return ME_OUT_OF_MEMORY;
  m_first(m_samples.data(), m_image, palette, positions, count, m_channels, runClass, m_edgeMode,
          m_backgroundPixel);
  m_second(destination, m_samples.data(), m_image, palette, m_channels, positions, count);
  return ME_SUCCESS;
}

// The descriptor only borrows the pixel address, so it must not outlive the image's pixel buffer.
PixelDescriptor DescribeImagePixels(const CRasterImage& image) {
  PixelDescriptor descriptor;
  descriptor.format = image.GetPixelFormat();
  descriptor.width = image.GetWidth();
  descriptor.height = image.GetHeight();
  descriptor.stride = image.GetStride();
  descriptor.bits = image.GetBits();
  return descriptor;
}
