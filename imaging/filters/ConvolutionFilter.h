// CConvolutionFilter: correlates every selected channel of a picture with a kernel of
// weights, divides by a divisor, adds a bias and limits the result to 0..255:
//
//   out(x, y) = limit(sum_k sum_l K[k][l] S(x - anchorX + l, y - anchorY + k) / divisor + bias)
//
// The kernel is not mirrored. Beyond the picture the row window's edge mode decides
// (0 wrap, 1 repeat the edge, 2 a constant colour). A kernel height of 0 means a
// one-dimensional kernel of `width` taps run across and then down (the divisor then
// applies after each pass).
//
// Arithmetic picks the cheapest exact element type: weights that are (close enough to)
// integers run on 16-bit rows when 255 x the larger of the positive and negative weight
// sums stays below 32768, else on 32-bit rows; fractional weights are scaled to 256ths,
// and only when that rounding errs by more than the tolerance do the rows hold doubles.
// Sums that could pass 32 bits also run in doubles.
//
// Pictures with alpha are convolved premultiplied and un-premultiplied afterwards.
//
// Codes: 0, 100 cancelled (rows done stay done), 101 bad argument (differing sizes, a
// NaN divisor or weight, a kernel side above kMaxKernelSide, an unknown edge mode or
// channel selection, 1- and 4-bit pictures), 102 out of memory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/core/ChannelRows.h"
#include "imaging/core/ImageFilter.h"
#include "imaging/core/RowOperation.h"
#include "platform/base/wintypes.h"

class CProgressTracker;
class CRasterImage;
class CRowWindow;

// The longest kernel side (and tap count) accepted.
constexpr int kMaxKernelSide = 255;

// Premultiplies a picture's colour by its alpha, in place.
class CPremultiplyOperation : public CRowOperation {
 public:
  CPremultiplyOperation() : CRowOperation(kRowOpPremultiply) {}
  CRowOperation* Clone() const override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;
};

// Undoes CPremultiplyOperation, in place.
class CUnpremultiplyOperation : public CRowOperation {
 public:
  CUnpremultiplyOperation() : CRowOperation(kRowOpUnpremultiply) {}
  CRowOperation* Clone() const override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;
};

class CConvolutionFilter : public CImageFilter {
 public:
  // Copies w x h weights (w taps when h is 0). A divisor below 1e-6 in magnitude counts
  // as 1; the bias is a fraction of 255. The edge colour is always 0.
  CConvolutionFilter(const double* kernel, int width, int height, double divisor, int anchorX, int anchorY,
                     int edgeMode, int channels, double bias, double tolerance);

  // The destination quad widened by the kernel's reach on each side, times the scales.
  bool GetRequiredSourceRect(double out[4], const double destination[4], double scaleX,
                             double scaleY) const override;
  // 15 cycles per weight and pixel (2 w weights for a kernel of w taps).
  double EstimateSeconds(int width, int height, double scaleX, double scaleY) const override;
  int GetSourceCount() const override { return 1; }
  int Apply(CFilterParams& params) override;

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

 private:
  std::vector<double> m_kernel;
  int m_width;
  int m_height;
  double m_divisor;
  int m_anchorX;
  int m_anchorY;
  double m_bias;
  int m_edgeMode;
  int m_edgeColor = 0;
  int m_channels;
  double m_tolerance;
};

// Two-dimensional kernel of w x h weights. `area` null or empty means the whole
// picture; it is clipped to the picture. A destination without pixels, or of another
// format, is made like the source; one of another size gives 101.
int ConvolveImage(CRasterImage& destination, CRasterImage& source, const double* kernel, int width, int height,
                  double divisor, int anchorX, int anchorY, double bias, double tolerance, int edgeMode,
                  DWORD edgeColor, int channels, const RECT* area, CProgressTracker* progress);

// n taps used across and then down, anchored at n / 2.
int ConvolveImageSeparable(CRasterImage& destination, CRasterImage& source, const double* taps, int count,
                           double divisor, double bias, double tolerance, int edgeMode, DWORD edgeColor,
                           int channels, const RECT* area, CProgressTracker* progress);

// The cores, with the kernel already prepared: element type (RowKernels.h ids 0, 1, 3),
// weights as the rows take them, the divisor, and the bias in levels. Destination and
// source must be distinct pictures (101 otherwise).
int ConvolveRows(CRasterImage& destination, CRasterImage& source, int elementType, const double* kernel, int width,
                 int height, double divisor, int anchorX, int anchorY, double biasLevels, int edgeMode,
                 DWORD edgeColor, int channels, const RECT* area, CProgressTracker* progress);
int ConvolveRowsSeparable(CRasterImage& destination, CRasterImage& source, int elementType, const double* taps,
                          int count, double divisor, double biasLevels, int edgeMode, DWORD edgeColor, int channels,
                          const RECT* area, CProgressTracker* progress);

// Runs `apply` on a premultiplied copy of a source with alpha and un-premultiplies the
// destination afterwards; other sources go straight through. Shared by the
// convolution and blur filters.
int RunPremultiplied(CRasterImage& destination, CRasterImage& source,
                     int (*apply)(void* context, CRasterImage& destination, CRasterImage& source), void* context);

// ---- helpers shared by the neighbourhood filters (convolution and blur) -------------

// Checks the source (pixels of 8 bits or more), makes the area (the rectangle, or the
// whole source when it is null or empty, clipped to the source), recreates a
// destination without pixels or of another size or format like the source, and copies
// the source's area into it so that channels left out keep their values.
int BeginNeighbourhoodRun(CRasterImage& destination, CRasterImage& source, const RECT* area, RECT* out);

// One row of a row-kernel element type, suitably aligned.
class CElementRow {
 public:
  bool Allocate(int elementType, int64_t count);
  void* Data() { return m_storage.data(); }

 private:
  std::vector<double> m_storage;
};

// `rows` rows per channel, indexed by source row number (modulo `rows`).
class CRowRing {
 public:
  bool Allocate(int elementType, int channels, int rows, int width);
  void* Row(int channel, int sourceRow);

 private:
  std::vector<double> m_storage;
  size_t m_rowBytes = 0;
  int m_rows = 0;
};

// Writes rows of bytes into single channels of the destination's area, one row at a
// time; the row taken is handed back by ReleaseRow or at the end.
class CChannelWriter {
 public:
  CChannelWriter(CRasterImage& destination, const RECT& area) : m_destination(destination), m_area(area) {}
  ~CChannelWriter() { ReleaseRow(); }
  CChannelWriter(const CChannelWriter&) = delete;
  CChannelWriter& operator=(const CChannelWriter&) = delete;

  // A byte row as wide as the source.
  bool Allocate(int width);
  BYTE* Bytes() { return m_bytes.data(); }
  // Whether every destination pixel holds one fixed value in the channel.
  bool IsConstant(int channel) const;
  // Takes destination row y over the area's columns; failures are thrown.
  void TakeRow(int y);
  // Bytes from the area's left column on into the channel of the row taken.
  void Write(int channel);
  void ReleaseRow();

 private:
  CRasterImage& m_destination;
  RECT m_area;
  std::vector<BYTE> m_bytes;
  CChannelInsertOperation m_insert{0, 1};
  BYTE* m_row = nullptr;
  int m_y = -1;
};

// Which of the window's channels the destination holds constant (nothing to compute).
std::vector<bool> FindConstantChannels(CRowWindow& window, const CChannelWriter& writer);

// Drives a neighbourhood filter down the source's `height` rows: `enter(y)` first takes
// in the window row that arrived for row y; then, for a row inside the area, each
// channel not skipped is selected, the progress polled (position channel + row in the
// area x channels), `produce(c, y)` fills the writer's bytes and they go into the channel.
// The window advances after every row. 0, or 100 when cancelled.
int RunWindowRows(CRowWindow& window, CChannelWriter& writer, int height, const RECT& area,
                  const std::vector<bool>& skip, CProgressTracker* progress, const std::function<void(int y)>& enter,
                  const std::function<void(int channel, int y)>& produce);
