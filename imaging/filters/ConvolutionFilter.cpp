/*
 * Correlates pictures with weight kernels, either as a full two-dimensional sum or as one set of
 * taps run across and then down. The filter object keeps a copy of the weights and passes them
 * through the premultiplying wrapper to an entry function, which checks the arguments and turns
 * the weights into a prepared kernel with an element type. A row core then sizes the destination
 * and copies the area into it before a shared row driver steps a sliding source window down the
 * picture. For each channel the core fills one row of bytes, which the channel writer inserts into
 * the destination row it holds. Window, ring and writer all rely on the source row number
 * advancing in step.
 */
#include "imaging/filters/ConvolutionFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "imaging/core/ChannelRows.h"
#include "imaging/core/ConversionTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowBuffer.h"
#include "imaging/core/RowKernels.h"
#include "imaging/core/RowPipeline.h"
#include "platform/base/rect.h"

// ---- premultiplication operations ------------------------------------------------------

CRowOperation* CPremultiplyOperation::Clone() const { return new (std::nothrow) CPremultiplyOperation(); }

RowFunction CPremultiplyOperation::GetRowFunction(int destinationFormat, int sourceFormat, int mode, int) const {
  return LookupRowFunction(GetPremultiplyConverters(), destinationFormat, sourceFormat, mode);
}

// Gives null when memory runs out, because the allocation does not throw.
CRowOperation* CUnpremultiplyOperation::Clone() const { return new (std::nothrow) CUnpremultiplyOperation(); }

RowFunction CUnpremultiplyOperation::GetRowFunction(int destinationFormat, int sourceFormat, int mode, int) const {
  return LookupRowFunction(GetUnpremultiplyConverters(), destinationFormat, sourceFormat, mode);
}

// Averaging colours without regard to alpha would let the hidden colour of transparent pixels
// bleed into their neighbours; premultiplied, a pixel with alpha 0 contributes nothing. The
// function pointer and `context` carry the caller's state through to `apply`.
int RunPremultiplied(CRasterImage& destination, CRasterImage& source,
                     int (*apply)(void* context, CRasterImage& destination, CRasterImage& source), void* context) {
  if (!source.IsValid()) return ME_BAD_ARGUMENT;
  if (!source.GetPixelFormat().HasAlpha()) return apply(context, destination, source);
  // The work is done on a duplicate, so the caller's source keeps its ordinary colours. It also
  // means `apply` gets two distinct pictures even when destination and source are the same object.
  CRasterImage copy;
  const int duplicated = copy.Duplicate(source).GetCode();
  if (duplicated != ME_SUCCESS) return duplicated;
  CPremultiplyOperation premultiply;
  RunRowOperationInPlace(premultiply, copy, nullptr, nullptr);
  const int code = apply(context, destination, copy);
  // Runs after a cancel too, so the rows already written read as ordinary colours.
  if (destination.IsValid()) {
    CUnpremultiplyOperation unpremultiply;
    RunRowOperationInPlace(unpremultiply, destination, nullptr, nullptr);
  }
  return code;
}

// ---- shared helpers -------------------------------------------------------------------

int BeginNeighbourhoodRun(CRasterImage& destination, CRasterImage& source, const RECT* area, RECT* out) {
  // Rows of fewer than 8 bits per pixel are refused before the destination is touched.
  if (!source.IsValid() || source.GetBitsPerPixel() < 8) return ME_BAD_ARGUMENT;
  RECT wanted;
  GetImageRectOrDefault(&wanted, source, area);
  ClipRectToImage(out, source, &wanted);
  // Any mismatch in size or format drops the old pixels and builds the destination anew.
  // ConvolveImage and ConvolveImageSeparable have already refused a valid destination of another
  // size, so from there only a missing picture or another format leads here.
  if (!destination.IsValid() || destination.GetWidth() != source.GetWidth() ||
      destination.GetHeight() != source.GetHeight() || destination.GetPixelFormat() != source.GetPixelFormat()) {
    destination.Clear();
    const int code = destination.CreateLike(source, ACCESS_READ_WRITE).GetCode();
    if (code != ME_SUCCESS) return code;
  }
  // Has to come before any channel is written, since the writer replaces single channels and
  // leaves the others as this copy set them. An empty area still counts as success, and the row
  // cores return at once on it.
  if (!IsRectEmpty(out)) ConvertImageRect(destination, out, source, out);
  return ME_SUCCESS;
}

// Storage is counted in doubles so that it is aligned for every element type: five 16-bit elements
// take 10 bytes, rounded up to two doubles. The product is formed in 64 bits before it is compared
// with the limit. A count of zero fails like a negative one.
bool CElementRow::Allocate(int elementType, int64_t count) {
  const int64_t bytes = count * GetKernelElementSize(elementType);
  if (count < 0 || bytes <= 0 || bytes > INT32_MAX) return false;
  try {
    m_storage.assign(static_cast<size_t>((bytes + 7) / 8), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CRowRing::Allocate(int elementType, int channels, int rows, int width) {
  // Each row is padded to a multiple of 16 bytes: nine doubles are 72 bytes and take 80. The total
  // is therefore divisible by 8 as well, and the division below loses nothing.
  const int64_t rowBytes = (int64_t{width} * GetKernelElementSize(elementType) + 15) / 16 * 16;
  const int64_t total = rowBytes * channels * rows;
  if (rowBytes <= 0 || channels < 1 || rows < 1 || total > INT32_MAX) return false;
  try {
    m_storage.assign(static_cast<size_t>(total / 8), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_rowBytes = static_cast<size_t>(rowBytes);
  m_rows = rows;
  return true;
}

void* CRowRing::Row(int channel, int sourceRow) {
  // The second modulo brings negative row numbers, which occur above the top edge, into range:
  // with 5 rows, source row -2 gives -2, then 3, then slot 3. Source row 3 shares that slot, so a
  // new row replaces the one exactly `rows` before it. The slots of one channel lie together,
  // channel after channel.
  const int slot = ((sourceRow % m_rows) + m_rows) % m_rows;
  return reinterpret_cast<BYTE*>(m_storage.data()) + (static_cast<size_t>(channel) * m_rows + slot) * m_rowBytes;
}

bool CChannelWriter::Allocate(int width) {
  try {
    m_bytes.assign(static_cast<size_t>(std::max(width, 1)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CChannelWriter::IsConstant(int channel) const {
  BYTE value = 0;
  return m_destination.GetConstantChannel(channel, &value);
}

void CChannelWriter::TakeRow(int y) {
  // Commits the row still held, so that at most one destination row is out at a time.
  ReleaseRow();
  m_destination.AccessRow(&m_row, y, m_area.left, m_area.right - m_area.left).ThrowIfFailed();
  m_y = y;
}

void CChannelWriter::Write(int channel) {
  if (m_row == nullptr) return;
  m_insert.SetChannel(channel);
  const int format = m_destination.GetPixelFormat();
  // The finished bytes are treated as a GREY8 source row and the insert operation supplies the
  // function that puts them into one channel of the destination's format. The other channels of
  // the row keep what they hold.
  const RowFunction function = m_insert.GetRowFunction(format, PF_GREY8, kRowModeBest, 0);
  CRowContext context;
  SetRowContextDestination(&context, m_destination, m_area.left, m_y);
  // Set after the helper call, so that the function writes through the row pointer taken by
  // TakeRow. That pointer already starts at the area's left column.
  context.destination.row = m_row;
  context.destination.width = m_destination.GetWidth();
  context.destination.height = m_destination.GetHeight();
  context.source.format = PF_GREY8;
  // The byte row spans the whole source width while the destination row starts at the area, so the
  // offset is applied here: with a left edge of 10, the first byte used is number 10.
  context.source.row = m_bytes.data() + m_area.left;
  context.source.x = m_area.left;
  context.source.y = m_y;
  context.count = m_area.right - m_area.left;
  function(&m_insert, context);
}

void CChannelWriter::ReleaseRow() {
  if (m_row == nullptr) return;
  // Cleared before the commit, so a later call or the destructor does not commit the same row
  // twice. The destructor's call also hands back a row left open when a run is cancelled or an
  // exception passes through.
  m_row = nullptr;
  m_destination.CommitRow(m_y);
}

std::vector<bool> FindConstantChannels(CRowWindow& window, const CChannelWriter& writer) {
  std::vector<bool> skip(static_cast<size_t>(window.GetChannelCount()));
  for (int c = 0; c < window.GetChannelCount(); ++c) {
    // The loop index is a position in the window's selection, while the writer needs the channel's
    // id, so each channel is selected first. The window is left on the last channel; RunWindowRows
    // selects again before producing.
    window.SelectChannel(c);
    skip[c] = writer.IsConstant(window.GetSelectedChannelId());
  }
  return skip;
}

int RunWindowRows(CRowWindow& window, CChannelWriter& writer, int height, const RECT& area,
                  const std::vector<bool>& skip, CProgressTracker* progress, const std::function<void(int y)>& enter,
                  const std::function<void(int channel, int y)>& produce) {
  const int channelCount = window.GetChannelCount();
  CProgressTracker tracker(progress);
  // One step per channel and area row. With three channels, channel 1 in the third row of the area
  // reports position 1 + 2 x 3 = 7. Skipped channels count towards the total but report nothing.
  tracker.SetTotal(channelCount * (area.bottom - area.top));
  for (int y = 0; y < height; ++y) {
    // Runs for rows outside the area too, because the separable form needs the rows above the area
    // in its ring before the first one is produced.
    if (enter) enter(y);
    if (y >= area.top && y < area.bottom) {
      writer.TakeRow(y);
      for (int c = 0; c < channelCount; ++c) {
        if (skip[c]) continue;
        window.SelectChannel(c);
        // A non-zero answer means cancel. Channels of this row not yet written keep the values
        // copied from the source, and the writer's destructor commits the row.
        if (tracker.SetPosition(c + (y - area.top) * channelCount) != 0) return ME_CANCELLED;
        produce(c, y);
        writer.Write(window.GetSelectedChannelId());
      }
      writer.ReleaseRow();
    }
    // Advances outside the area as well, since the window's place depends on having moved once for
    // every `y`.
    window.Advance();
  }
  return ME_SUCCESS;
}

// ---- kernel preparation -----------------------------------------------------------------

namespace {

constexpr double kUnitEpsilon = 1e-6;
constexpr double kShortLimit = 32767.0;
// Integer rows hold sums up to this magnitude; beyond it they run in doubles.
constexpr double kIntLimit = 1073741823.0;

// A NaN fails the comparison and is returned unchanged, so the finite check in PrepareKernel can
// refuse it.
double EffectiveDivisor(double divisor) { return std::fabs(divisor) < kUnitEpsilon ? 1.0 : divisor; }

bool AllFinite(const double* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// The larger of the positive and the negative weight sums.
double LargerSideSum(const std::vector<double>& weights) {
  // Pixels lie in 0..255, so the worst case puts 255 under all weights of one sign and 0 under the
  // others. A sharpening kernel of 9 and eight times -1 has sides 9 and 8, and its sum stays
  // within 9 x 255 = 2295 in magnitude.
  double positive = 0.0, negative = 0.0;
  for (double w : weights) (w > 0 ? positive : negative) += w;
  return std::max(positive, -negative);
}

// The caller has excluded magnitudes above kIntLimit, so the cast fits an int. The result is never
// zero.
int RoundedDivisor(double m) {
  const double d = std::nearbyint(m);
  if (d == 0.0) return m < 0 ? -1 : 1;
  return static_cast<int>(d);
}

// A prepared kernel: what the row cores take.
struct PreparedKernel {
  // The row cores compute sum(weight x pixel) / divisor + biasLevels, so weights and divisor
  // belong together and have to be changed as a pair.
  std::vector<double> weights;
  int elementType = kKernelInt16;
  double divisor = 1.0;
  double biasLevels = 0.0;
};

// Starts again from the caller's values rather than the rounded weights, and divides them in
// advance so that the divisor becomes 1. The bias stays in whole levels.
void UseReals(PreparedKernel* out, const double* values, int count, double m) {
  out->weights.assign(values, values + count);
  for (double& w : out->weights) w /= m;
  out->elementType = kKernelDouble;
  out->divisor = 1.0;
}

// Picks 16- or 32-bit rows for integer weights by the largest magnitude a row can reach
// (`passes` 2 for the separable form, whose second pass sees the first one's quotients);
// doubles when even 32 bits could overflow. The bias is limited to just beyond the
// reach of the sums, which changes no limited result.
void ChooseElementType(PreparedKernel* out, const double* values, int count, double m, int passes) {
  const double side = LargerSideSum(out->weights);
  double reach = side * 255.0;
  // Taps 1, 2, 1 with divisor 4 have a side of 4. The first pass reaches 4 x 255 = 1020, its
  // quotient is at most 255, and with 1 allowed for rounding the second pass reaches 256 x 4 =
  // 1024, which fits 16-bit rows.
  if (passes == 2) reach = std::max(reach, (reach / std::fabs(out->divisor) + 1.0) * side);
  const double biasLimit = reach + 256.0;
  out->biasLevels = std::clamp(out->biasLevels, -biasLimit, biasLimit);
  reach += std::fabs(out->biasLevels);
  if (reach > kIntLimit) {
    UseReals(out, values, count, m);
    return;
  }
  out->elementType = reach > kShortLimit ? kKernelInt32 : kKernelInt16;
}

// Shared by both forms: `fix` is the weight that takes the rounding remainder (the
// anchor, or the middle tap), `passes` as for ChooseElementType.
int PrepareKernel(PreparedKernel* out, const double* values, int count, double divisor, double bias,
                  double tolerance, int fix, int passes) {
  // Checked before anything is rounded, since a NaN or infinity would survive the arithmetic and
  // make the comparisons below meaningless.
  const double m = EffectiveDivisor(divisor);
  if (!std::isfinite(m) || !std::isfinite(bias) || !AllFinite(values, count)) return ME_BAD_ARGUMENT;
  // The bias comes as a fraction of 255 and is kept in whole levels: 0.5 gives 127.5, which rounds
  // to 128.
  out->biasLevels = std::nearbyint(bias * 255.0);
  double fraction = 0.0;
  for (int i = 0; i < count; ++i) fraction += std::fabs(values[i] - std::trunc(values[i]));

  out->weights.resize(static_cast<size_t>(count));
  // The fractional parts are weighed against the divisor. Weights 0.25, 0.5, 0.25 with divisor 1
  // have a fraction sum of 1, so any tolerance below that sends them here, where they become 64,
  // 128, 64 over 256.
  if (std::fabs(fraction / m) > tolerance) {
    // In 256ths of the divisor.
    double sum = 0.0;
    // Three weights of 1/3 each become 85, sum to 255 and leave a remainder of 1. If the tolerance
    // admits 1/256, the fixed weight becomes 86 and flat areas keep their level; otherwise the
    // rows run in doubles.
    for (int i = 0; i < count; ++i) sum += out->weights[i] = std::nearbyint(256.0 / m * values[i]);
    const double remainder = 256.0 - sum;
    // The remainder counts both ways: a kernel whose weights do not sum to its divisor
    // is not pulled back to 256 by one big correction at the anchor.
    if (std::fabs(remainder) / 256.0 > tolerance) {
      UseReals(out, values, count, m);
      out->biasLevels = std::nearbyint(bias * 255.0);
      return ME_SUCCESS;
    }
    out->weights[static_cast<size_t>(fix)] += remainder;
    out->divisor = 256.0;
  } else {
    // With taps 2.4, 5.2, 2.4, divisor 10 and a tolerance that admits them, the rounded taps 2, 5,
    // 2 sum to 9 against an exact 10. In the separable form the middle tap then becomes 6.
    double rounded = 0.0, exact = 0.0;
    for (int i = 0; i < count; ++i) {
      rounded += out->weights[i] = std::nearbyint(values[i]);
      exact += values[i];
    }
    // The divisor is about to be cast to int, so magnitudes that might not fit go to doubles
    // first.
    if (std::fabs(m) > kIntLimit) {
      UseReals(out, values, count, m);
      return ME_SUCCESS;
    }
    out->divisor = RoundedDivisor(m);
    // Only the rounding residue moves to the fixed weight (for the separable form), so
    // kernels that sum to something other than their divisor keep their meaning.
    if (passes == 2) out->weights[static_cast<size_t>(fix)] += std::nearbyint(exact) - rounded;
  }
  // Comes last because the reach is measured on the final weights and divisor, after the remainder
  // has been moved.
  ChooseElementType(out, values, count, m, passes);
  return ME_SUCCESS;
}

bool ValidWindowSettings(int edgeMode, int channels) {
  return edgeMode >= kWindowWrap && edgeMode <= kWindowConstant && channels >= 0 && channels <= 7;
}

// Destination and source as distinct pictures; a convolution in place reads from a copy.
template <typename Run>
int WithDistinctSource(CRasterImage& destination, CRasterImage& source, Run run) {
  // The row cores refuse a destination that is also the source, so this copy is what makes
  // convolving in place possible. Sameness is judged by the object's address.
  if (&destination != &source) return run(source);
  CRasterImage copy;
  const int code = copy.Duplicate(source).GetCode();
  if (code != ME_SUCCESS) return code;
  return run(copy);
}

bool SizeDiffers(const CRasterImage& destination, const CRasterImage& source) {
  // A destination without pixels does not count as differing; BeginNeighbourhoodRun creates it
  // later.
  return destination.IsValid() &&
         (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight());
}

}  // namespace

int ConvolveImage(CRasterImage& destination, CRasterImage& source, const double* kernel, int width, int height,
                  double divisor, int anchorX, int anchorY, double bias, double tolerance, int edgeMode,
                  DWORD edgeColor, int channels, const RECT* area, CProgressTracker* progress) {
  if (kernel == nullptr || !source.IsValid() || SizeDiffers(destination, source)) return ME_BAD_ARGUMENT;
  // With both sides at most 255 the product is at most 65025, so `width * height` and the anchor's
  // index fit an int.
  if (width < 1 || height < 1 || width > kMaxKernelSide || height > kMaxKernelSide) return ME_BAD_ARGUMENT;
  if (anchorX < 0 || anchorX >= width || anchorY < 0 || anchorY >= height) return ME_BAD_ARGUMENT;
  if (!ValidWindowSettings(edgeMode, channels)) return ME_BAD_ARGUMENT;
  PreparedKernel prepared;
  const int code = PrepareKernel(&prepared, kernel, width * height, divisor, bias, tolerance,
                                 anchorX + width * anchorY, 1);
  if (code != ME_SUCCESS) return code;
  return WithDistinctSource(destination, source, [&](CRasterImage& from) {
    return ConvolveRows(destination, from, prepared.elementType, prepared.weights.data(), width, height,
                        prepared.divisor, anchorX, anchorY, prepared.biasLevels, edgeMode, edgeColor, channels,
                        area, progress);
  });
}

int ConvolveImageSeparable(CRasterImage& destination, CRasterImage& source, const double* taps, int count,
                           double divisor, double bias, double tolerance, int edgeMode, DWORD edgeColor,
                           int channels, const RECT* area, CProgressTracker* progress) {
  if (taps == nullptr || !source.IsValid() || SizeDiffers(destination, source)) return ME_BAD_ARGUMENT;
  if (count < 1 || count > kMaxKernelSide || !ValidWindowSettings(edgeMode, channels)) return ME_BAD_ARGUMENT;
  PreparedKernel prepared;
  // The rounding remainder goes to the middle tap, the same index the separable core uses as its
  // anchor.
  const int code = PrepareKernel(&prepared, taps, count, divisor, bias, tolerance, count / 2, 2);
  if (code != ME_SUCCESS) return code;
  return WithDistinctSource(destination, source, [&](CRasterImage& from) {
    return ConvolveRowsSeparable(destination, from, prepared.elementType, prepared.weights.data(), count,
                                 prepared.divisor, prepared.biasLevels, edgeMode, edgeColor, channels, area,
                                 progress);
  });
}

// ---- the row cores -----------------------------------------------------------------------

int ConvolveRows(CRasterImage& destination, CRasterImage& source, int elementType, const double* kernel, int width,
                 int height, double divisor, int anchorX, int anchorY, double biasLevels, int edgeMode,
                 DWORD edgeColor, int channels, const RECT* area, CProgressTracker* progress) {
  if (kernel == nullptr || &destination == &source) return ME_BAD_ARGUMENT;
  RECT a;
  const int code = BeginNeighbourhoodRun(destination, source, area, &a);
  if (code != ME_SUCCESS || IsRectEmpty(&a)) return code;
  CRowWindow window(elementType, width, height, anchorX, anchorY, edgeMode, edgeColor);
  if (!window.Attach(source, channels)) return ME_OUT_OF_MEMORY;
  CommonRowKernelTable table{};
  // Window, accumulator and kernel table all have to use one element type, since the table works
  // on untyped row pointers.
  InitRowKernelTable(elementType, &table);
  const int sourceWidth = source.GetWidth();
  CElementRow accumulator;
  CChannelWriter writer(destination, a);
  if (!accumulator.Allocate(elementType, int64_t{width} + sourceWidth) || !writer.Allocate(sourceWidth))
    return ME_OUT_OF_MEMORY;

  // Constant channels are looked up only now, after BeginNeighbourhoodRun may have rebuilt the
  // destination in another format.
  return RunWindowRows(window, writer, source.GetHeight(), a, FindConstantChannels(window, writer), progress, nullptr,
                       [&](int, int) {
                         void* sum = accumulator.Data();
                         table.Fill(sum, 0.0, sourceWidth);
                         // Works by whole rows: each weight adds one shifted source row, scaled,
                         // to the sums, so a 3 x 3 kernel makes nine passes over the row.
                         // RunWindowRows has already selected the channel, which is why the lambda
                         // ignores its arguments.
                         for (int k = 0; k < height; ++k)
                           for (int l = 0; l < width; ++l)
                             table.AddScaled(sum, window.GetRowData(l, k), kernel[k * width + l], sourceWidth);
                         // The division comes before the bias because the bias is in output
                         // levels, not in units of the weighted sum.
                         if (std::fabs(divisor - 1.0) >= kUnitEpsilon) table.DivideScalar(sum, divisor, sourceWidth);
                         if (std::fabs(biasLevels) >= kUnitEpsilon) table.AddScalar(sum, biasLevels, sourceWidth);
                         table.StoreBytes(writer.Bytes(), sum, sourceWidth);
                       });
}

int ConvolveRowsSeparable(CRasterImage& destination, CRasterImage& source, int elementType, const double* taps,
                          int count, double divisor, double biasLevels, int edgeMode, DWORD edgeColor, int channels,
                          const RECT* area, CProgressTracker* progress) {
  if (taps == nullptr || &destination == &source) return ME_BAD_ARGUMENT;
  RECT a;
  const int code = BeginNeighbourhoodRun(destination, source, area, &a);
  if (code != ME_SUCCESS || IsRectEmpty(&a)) return code;
  // An even count leans to the left and top: four taps reach two pixels back and one forward.
  const int anchor = count / 2;
  CRowWindow window(elementType, count, count, anchor, anchor, edgeMode, edgeColor);
  if (!window.Attach(source, channels)) return ME_OUT_OF_MEMORY;
  CommonRowKernelTable table{};
  InitRowKernelTable(elementType, &table);
  const int sourceWidth = source.GetWidth();
  const int channelCount = window.GetChannelCount();
  CElementRow accumulator;
  CRowRing ring;
  CChannelWriter writer(destination, a);
  if (!accumulator.Allocate(elementType, sourceWidth) || !writer.Allocate(sourceWidth) ||
      !ring.Allocate(elementType, channelCount, count, sourceWidth))
    return ME_OUT_OF_MEMORY;

  const std::vector<bool> skip = FindConstantChannels(window, writer);
  // Window row k holds source row y - anchor + k; the ring keeps every row's horizontal
  // pass under the source row's number.
  auto enter = [&](int k, int y) {
    for (int c = 0; c < channelCount; ++c) {
      // The ring rows of a skipped channel stay unfilled, which is harmless because `produce` is
      // not called for it.
      if (skip[c]) continue;
      window.SelectChannel(c);
      void* slot = ring.Row(c, y - anchor + k);
      // The input starts `anchor` pixels left of the picture and is `count - 1` elements longer
      // than the output, so every output pixel sees a full set of taps, edge pixels included.
      table.Correlate(slot, sourceWidth, window.GetRowData(0, k), sourceWidth + count - 1, taps, count);
      // Dividing here brings the row back to pixel scale before the second pass multiplies by the
      // taps again. On integer rows the intermediate values are therefore whole levels.
      table.DivideScalar(slot, divisor, sourceWidth);
    }
  };
  // Fills all but the last ring row while the window still stands at row 0; each later step then
  // adds just one. With five taps this loads rows -2 to 1, row 0 brings in row 2, and row 1 brings
  // in row 3 over the slot of row -2.
  for (int k = 0; k < count - 1; ++k) enter(k, 0);

  return RunWindowRows(
      window, writer, source.GetHeight(), a, skip, progress, [&](int y) { enter(count - 1, y); },
      [&](int c, int y) {
        void* sum = accumulator.Data();
        table.Fill(sum, 0.0, sourceWidth);
        // The vertical pass reads the ring by source row number, so the rows meet their taps in
        // the right order wherever they lie in storage.
        for (int t = 0; t < count; ++t) table.AddScaled(sum, ring.Row(c, y - anchor + t), taps[t], sourceWidth);
        if (divisor != 1.0) table.DivideScalar(sum, divisor, sourceWidth);
        if (biasLevels != 0.0) table.AddScalar(sum, biasLevels, sourceWidth);
        table.StoreBytes(writer.Bytes(), sum, sourceWidth);
      });
}

// ---- the filter ----------------------------------------------------------------------------

CConvolutionFilter::CConvolutionFilter(const double* kernel, int width, int height, double divisor, int anchorX,
                                       int anchorY, int edgeMode, int channels, double bias, double tolerance)
    : CImageFilter(kFilterConvolution),
      m_width(width),
      m_height(height),
      m_divisor(EffectiveDivisor(divisor)),
      m_anchorX(anchorX),
      m_anchorY(anchorY),
      m_bias(bias),
      m_edgeMode(edgeMode),
      m_channels(channels),
      m_tolerance(tolerance) {
  m_costPerPixel = 168.0;
  // Absurd sizes keep no weights; Apply then refuses them.
  const int64_t count = height == 0 ? int64_t{width} : int64_t{width} * height;
  // A null kernel or a side out of range leaves `m_kernel` empty, the one sign of a bad kernel
  // that Apply looks at. The anchors are not checked here but in ConvolveImage.
  if (kernel != nullptr && width >= 1 && width <= kMaxKernelSide && height >= 0 && height <= kMaxKernelSide)
    m_kernel.assign(kernel, kernel + count);
}

bool CConvolutionFilter::GetRequiredSourceRect(double out[4], const double destination[4], double scaleX,
                                               double scaleY) const {
  // A height of 0 stands for a square reach of `width` taps both ways, centred as in the separable
  // core, and the anchors given to the constructor are ignored.
  const int height = m_height == 0 ? m_width : m_height;
  const int anchorX = m_height == 0 ? m_width / 2 : m_anchorX;
  const int anchorY = m_height == 0 ? m_width / 2 : m_anchorY;
  // The two sides can differ: a width of 5 with anchor 2 turns 10..20 into 8..22 at scale 1, while
  // a width of 4 with anchor 2 gives 8..21.
  out[0] = destination[0] - anchorX * scaleX;
  out[1] = destination[1] - anchorY * scaleY;
  out[2] = destination[2] + (m_width - anchorX - 1) * scaleX;
  out[3] = destination[3] + (height - anchorY - 1) * scaleY;
  return true;
}

double CConvolutionFilter::EstimateSeconds(int width, int height, double scaleX, double scaleY) const {
  // A one-dimensional kernel costs its taps twice (across and down), not nothing.
  const double weights = m_height == 0 ? 2.0 * m_width : double(m_height) * m_width;
  // A 5 x 5 kernel on 1000 x 1000 pixels at scale 1 takes 25 x 1,000,000 x 15 = 375 million
  // cycles, or 0.125 seconds at 3000 MHz. Five taps count as 10 weights and take 0.05 seconds.
  const double cycles = weights * width * height * 15.0 * scaleX * scaleY;
  return cycles / (double(GetCpuClockMhz()) * 1e6);
}

int CConvolutionFilter::Apply(CFilterParams& params) {
  if (m_kernel.empty()) return ME_BAD_ARGUMENT;
  const int prepared = params.Prepare(params, 1, -1, -1, -1, false);
  if (prepared != ME_SUCCESS) return prepared;
  // The lambda captures nothing, so it converts to the plain function pointer RunPremultiplied
  // takes. The filter and parameters travel as a pair of pointers instead.
  auto run = [](void* context, CRasterImage& destination, CRasterImage& source) {
    auto& [filter, params] = *static_cast<std::pair<CConvolutionFilter*, CFilterParams*>*>(context);
    const CConvolutionFilter& f = *filter;
    if (f.m_height == 0)
      return ConvolveImageSeparable(destination, source, f.m_kernel.data(), f.m_width, f.m_divisor, f.m_bias,
                                    f.m_tolerance, f.m_edgeMode, f.m_edgeColor, f.m_channels, &params->areaRect,
                                    f.m_progress);
    return ConvolveImage(destination, source, f.m_kernel.data(), f.m_width, f.m_height, f.m_divisor, f.m_anchorX,
                         f.m_anchorY, f.m_bias, f.m_tolerance, f.m_edgeMode, f.m_edgeColor, f.m_channels,
                         &params->areaRect, f.m_progress);
  };
  // May live on the stack, because RunPremultiplied calls `run` before it returns and keeps no
  // pointer to it.
  std::pair<CConvolutionFilter*, CFilterParams*> context{this, &params};
  const int code = RunPremultiplied(*params.destination, *params.source, run, &context);
  // Once Prepare has succeeded, this is reached for every returned code, cancellation and errors
  // included, and it decides the code handed back.
  return params.RestoreFormats(code);
}
