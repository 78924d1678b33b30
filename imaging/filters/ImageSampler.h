// CImageSampler: reads one picture at arbitrary positions and writes the results as
// rows. For a destination run it maps every pixel into the picture (a 3 x 3 matrix,
// destination to picture), applies the edge mode to positions outside it and
// interpolates through the per-format row functions of PixelSampling.h.
//
//   interpolation  0 nearest, 1 bilinear, 2 bicubic (others: nothing can be sampled)
//   edge mode      0 wrap, 1 clamp, 2 background colour, 3 mirror
//   background     0xAABBGGRR, also kept as a pixel of the picture's format
//   invert         finished pixels are bitwise inverted
//
// Shortcuts: a run that a whole-pixel translation maps inside the picture is copied
// without interpolating; a run wholly outside in background mode is filled; a run whose
// kernel footprints all lie inside skips the edge folding.
//
// Rows are written from their first byte (packed formats from the most significant
// bits). A picture of zero width or height, bilinear of format 8 and bicubic of the
// indexed formats have no row functions: sampling answers 101. 102 when a buffer cannot
// grow; the destination is then left unwritten. The picture must outlive the sampler;
// one sampler per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ColorPalette.h"
#include "imaging/core/RowOperation.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/core/ChannelRows.h"
#include "imaging/core/ConversionTables.h"
#include "imaging/filters/PixelSampling.h"
#include "platform/base/wintypes.h"

// What callers pass for sampling: interpolation, edge mode, background, invert flag
// (low byte).
struct SamplingOptions {
  int interpolation = 1;
  int edgeMode = 0;
  DWORD background = 0;
  DWORD invert = 0;
};

// The options, or the library default {1, 0, 0, 0} for null.
const SamplingOptions& GetSamplingOptionsOrDefault(const SamplingOptions* options);

class CImageSampler {
 public:
  CImageSampler(const PixelDescriptor& image, int interpolation, int edgeMode, DWORD background, BYTE invert);
  CImageSampler(const PixelDescriptor& image, const SamplingOptions* options);
  ~CImageSampler();
  CImageSampler(const CImageSampler&) = delete;
  CImageSampler& operator=(const CImageSampler&) = delete;

  void Setup(const PixelDescriptor& image, int interpolation, int edgeMode, DWORD background, BYTE invert);
  // Null colours remove the palette. False when it cannot be made (sampling then goes
  // on without one).
  bool SetPalette(const RGBQUAD* colors, int count);

  // Pixel i is the picture at destination pixel (x + i, y) mapped by `matrix` (null:
  // the identity). `matrixClass` is the matrix's classification word (kClassUnknown
  // when not known). 0, 101 or 102.
  int SampleRow(BYTE* destination, int x, int y, int count, const double* matrix, int matrixClass);
  // The same into the context's destination row, converted to its format when that is
  // not the picture's.
  int SampleRowInto(const CRowContext& context, const double* matrix, int matrixClass);
  // Positions in 24.8 from the caller (left unchanged).
  int SampleAtPositions(BYTE* destination, const SamplePosition* positions, int count);
  void FillBackground(BYTE* destination, int count);

  DWORD BackgroundPixel() const { return m_backgroundPixel; }
  const RECT& GetFootprint() const { return m_footprint; }
  const RECT& GetSafeArea() const { return m_safeArea; }
  bool CanSample() const { return m_first != nullptr; }

 private:
  int Interpolate(BYTE* destination, SamplePosition* positions, int count, int runClass);
  DWORD ComputeBackgroundPixel();
  size_t RowBytes(int count) const;
  // Pixels (sx .. sx + count - 1, sy) of the picture, copied as they are.
  void CopyRun(BYTE* destination, int sx, int sy, int count) const;
  void Finish(BYTE* destination, int count) const;
  template <typename T>
  bool Grow(std::vector<T>& buffer, size_t count);

  PixelDescriptor m_image;
  int m_interpolation = 1;
  int m_edgeMode = 0;
  DWORD m_background = 0;
  DWORD m_backgroundPixel = 0;
  BYTE m_invert = 0;
  int m_channels = 0;
  int m_bytesPerPixel = 0;
  int m_bitsPerPixel = 0;
  RECT m_footprint{0, 0, 1, 1};
  RECT m_safeArea{0, 0, 0, 0};
  RECT m_imageRect{0, 0, 0, 0};
  SampleFirstStage m_first = nullptr;
  SampleSecondStage m_second = nullptr;
  std::unique_ptr<CColorPalette> m_palette;
  SamplingPalette m_paletteView;
  std::vector<SamplePosition> m_positions;
  std::vector<BYTE> m_samples;
  std::vector<BYTE> m_converted;
  CFormatConvertOperation m_convert;
  CRowPipeline m_convertPipeline;
  int m_convertFormat = -1;
  CSolidFillOperation m_fill;
  CRowPipeline m_fillPipeline;
  bool m_fillReady = false;
};

// The rows of a directly addressable picture as the sampler reads them.
PixelDescriptor DescribeImagePixels(const CRasterImage& image);
