/*
 * Applies a row operation to a rectangle of a picture, one run of pixels per row. The public
 * drivers settle the rectangles and hand over to RunRows, which prepares one CRowPipeline for the
 * pixel formats and then, row by row, takes the pointers, runs the pipeline and commits the rows.
 * The function is chosen in Prepare and RunRow relies on that choice, so the contexts passed to
 * RunRow must have the formats given to Prepare. The conversion buffers live in the pipeline and
 * serve all its runs.
 */
#include "imaging/core/RowPipeline.h"

#include <new>
#include <optional>

#include "imaging/core/ConversionTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/base/rect.h"

namespace {

// The row argument of the converters of a converted run.
const CFormatConvertOperation& Converter() {
  static const CFormatConvertOperation converter;
  return converter;
}

// DoNothing counts as no function, so an operation that answers with it still gets its chance with
// a working format.
bool IsRealFunction(RowFunction function) { return function != nullptr && function != DoNothing; }

// A half describing a working-format buffer.
CRowContextHalf WorkingHalf(const CRowContextHalf& like, int format, BYTE* buffer, bool keepPosition) {
  CRowContextHalf half = like;
  half.format = format;
  half.paletteCount = 0;
  half.palette = nullptr;
  half.row = buffer;
  // A converter fills the buffer from its first pixel, hence position 0. The operation gets the
  // picture's own x and y instead, with the row pointer still at the run's first pixel.
  if (!keepPosition) half.x = half.y = 0;
  return half;
}

}  // namespace

CRowPipeline::CRowPipeline(CRowOperation* operation, const CRowContext& context, int mode, int flag) {
  Prepare(operation, context, mode, flag);
}

CRowPipeline::~CRowPipeline() {
  if (m_operation != nullptr) m_operation->ReleaseRowFunction(this);
}

void CRowPipeline::ReleaseFunctions() {
  // The operation goes first, while the row argument and function it set are still there to be
  // looked at. The buffers stay for later runs.
  if (m_operation != nullptr) m_operation->ReleaseRowFunction(this);
  m_rowArgument = nullptr;
  m_rowFunction = nullptr;
  m_converted = false;
  m_workingFormat = -1;
  m_sourceToWorking = m_destinationToWorking = m_workingToDestination = nullptr;
}

void CRowPipeline::Release() {
  ReleaseFunctions();
  m_operation = nullptr;
}

bool CRowPipeline::Prepare(CRowOperation* operation, const CRowContext& context, int mode, int flag) {
  // A pipeline prepared before first gives back what it holds (an owned clone).
  Release();
  m_operation = operation;
  if (operation == nullptr) {
    m_rowFunction = DoNothing;
    return false;
  }
  operation->PrepareRowFunction(this, context, mode, 1);
  // With type id 0 no working format is tried: the pipeline keeps whatever the operation has just
  // set, even null, which RunRow skips.
  if (operation->GetTypeId() == 0) return false;
  if (IsRealFunction(m_rowFunction)) return false;

  // Clears the failed direct attempt, so that the next PrepareRowFunction call starts from empty
  // fields.
  ReleaseFunctions();
  const bool alpha = CPixelFormat(context.source.format).HasAlpha() || CPixelFormat(context.destination.format).HasAlpha();
  if (!alpha) {
    if (TryWorkingFormat(PF_RGB24, context, mode)) return true;
    ReleaseFunctions();
  }
  (void)flag;  // the working-format attempts always ask the operation with flag 1
  return TryWorkingFormat(PF_ARGB32, context, mode);
}

bool CRowPipeline::TryWorkingFormat(int working, const CRowContext& context, int mode) {
  const RowTableEntry* table = GetFormatConverterTable();
  const int source = context.source.format;
  const int destination = context.destination.format;
  m_workingFormat = working;
  // Format -1 means there is no source. A side already in the working format gets no converter,
  // and RunRow then hands its row to the operation directly.
  if (source != -1 && source != working)
    m_sourceToWorking = LookupRowFunction(table, working, source, kRowModeBest);
  if (destination != working) {
    // The lookup takes the target format first, then the format converted from. The destination
    // needs both ways: in, because the operation may read the pixels it changes, and out, to store
    // the result.
    m_destinationToWorking = LookupRowFunction(table, working, destination, kRowModeBest);
    m_workingToDestination = LookupRowFunction(table, destination, working, kRowModeBest);
  }
  CRowContext workingContext = context;
  workingContext.destination.format = working;
  workingContext.source.format = source == -1 ? -1 : working;
  m_operation->PrepareRowFunction(this, workingContext, mode, 1);
  if (IsRealFunction(m_rowFunction)) {
    m_converted = true;
    return true;
  }
  // After a failure the row function is at least DoNothing, so RunRow takes the unconverted path
  // and leaves the row alone.
  if (m_rowFunction == nullptr) m_rowFunction = DoNothing;
  m_workingFormat = -1;
  m_sourceToWorking = m_destinationToWorking = m_workingToDestination = nullptr;
  return false;
}

BYTE* CRowPipeline::Buffer(int which, size_t bytes) {
  // Buffers only grow, and growing drops the old contents. After a failed allocation the size is
  // 0, so the next call tries again.
  if (m_bufferBytes[which] < bytes) {
    m_buffers[which].reset(new (std::nothrow) BYTE[bytes]);
    m_bufferBytes[which] = m_buffers[which] != nullptr ? bytes : 0;
  }
  return m_buffers[which].get();
}

void CRowPipeline::RunRow(const CRowContext& context) {
  if (!m_converted) {
    if (m_rowFunction != nullptr) m_rowFunction(m_rowArgument, context);
    return;
  }
  if (context.count <= 0) return;
  // Four bytes per pixel cover both working formats: a run of 100 pixels gets 400 bytes, of which
  // RGB 24 uses 300.
  const size_t bytes = static_cast<size_t>(context.count) * 4;
  BYTE* sourceBuffer = nullptr;
  BYTE* destinationBuffer = nullptr;
  // Both buffers first: a run that cannot get them is left untouched.
  if (m_sourceToWorking != nullptr && (sourceBuffer = Buffer(0, bytes)) == nullptr) return;
  if (m_destinationToWorking != nullptr && (destinationBuffer = Buffer(1, bytes)) == nullptr) return;

  CRowContext working = context;
  if (sourceBuffer != nullptr) {
    CRowContext convert = context;
    convert.destination = WorkingHalf(context.source, m_workingFormat, sourceBuffer, false);
    m_sourceToWorking(&Converter(), convert);
    working.source = WorkingHalf(context.source, m_workingFormat, sourceBuffer, true);
  }
  // The destination's present pixels are loaded before the operation runs. The whole run is
  // written back afterwards, so pixels the operation leaves alone must already be in the buffer.
  if (destinationBuffer != nullptr) {
    CRowContext convert = context;
    convert.destination = WorkingHalf(context.destination, m_workingFormat, destinationBuffer, false);
    convert.source = context.destination;
    m_destinationToWorking(&Converter(), convert);
    working.destination = WorkingHalf(context.destination, m_workingFormat, destinationBuffer, true);
  }
  m_rowFunction(m_rowArgument, working);
  if (destinationBuffer != nullptr && m_workingToDestination != nullptr) {
    // The copied context still has the real destination row, so only the source half is replaced,
    // by the start of the buffer.
    CRowContext convert = context;
    convert.source = WorkingHalf(context.destination, m_workingFormat, destinationBuffer, false);
    m_workingToDestination(&Converter(), convert);
  }
}

// ---------------------------------------------------------------------------
// Drivers.

namespace {

RECT WholeImage(const CRasterImage& image) { return RECT{0, 0, image.GetWidth(), image.GetHeight()}; }

// Takes `count` pixels of row y from x into the half; a failure is thrown. For 1- and
// 4-bit rows the half's x keeps the real bit position of the run's first pixel (a view
// may start inside a byte), so the row functions address the right bits.
void TakeRow(CRasterImage& image, int y, int x, int count, CRowContextHalf* half) {
  BYTE* pointer = nullptr;
  int pixelOffset = 0;
  image.AccessRow(&pointer, y, x, count, &pixelOffset).ThrowIfFailed();
  half->row = pointer;
  half->y = y;
  half->x = x;
  const int bits = GetFormatBitsPerPixel(half->format);
  if (bits > 0 && bits < 8) {
    const int perByte = 8 / bits;
    // Only the position inside the byte is replaced. With 1 bit per pixel, x = 10 and a reported
    // offset of 5, the half gets 10 - 2 + 5 = 13, and 13 % 8 is 5.
    if (x % perByte != pixelOffset) half->x = x - x % perByte + pixelOffset;
  }
}

bool RunRows(CRowOperation& operation, CRasterImage& destination, const RECT& destinationRect, CRasterImage* source,
             const RECT& sourceRect, CProgressTracker* parent, bool track) {
  const int width = destinationRect.right - destinationRect.left;
  const int height = destinationRect.bottom - destinationRect.top;
  CRowContext context;
  SetRowContextDestination(&context, destination, destinationRect.left, destinationRect.top);
  context.destination.width = destination.GetWidth();
  context.destination.height = destination.GetHeight();
  if (source != nullptr) {
    SetRowContextSource(&context, *source, sourceRect.left, sourceRect.top);
    context.source.width = source->GetWidth();
    context.source.height = source->GetHeight();
  }
  context.count = width;
  // Prepared once for all rows. Its destructor lets the operation release the row function on
  // every way out, exceptions included, so the operation must still exist then.
  CRowPipeline pipeline(&operation, context, kRowModeBest, 0);
  std::optional<CProgressTracker> tracker;
  if (track) {
    tracker.emplace(parent);
    tracker->SetTotal(height);
  }
  // An empty or negative width counts as done, and so does such a height, for which the loop does
  // not start.
  if (width <= 0) return true;
  for (int i = 0; i < height; ++i) {
    // Asked before the rows are taken, so a cancelled run leaves no row outstanding.
    if (tracker && tracker->SetPosition(i) != 0) return false;
    const int dy = destinationRect.top + i;
    const int sy = sourceRect.top + i;
    TakeRow(destination, dy, destinationRect.left, width, &context.destination);
    if (source != nullptr) {
      try {
        TakeRow(*source, sy, sourceRect.left, width, &context.source);
      } catch (...) {
        // The destination row is already taken when the source fails, so it is handed back before
        // the exception goes on.
        destination.CommitRow(dy);
        throw;
      }
    }
    pipeline.RunRow(context);
    destination.CommitRow(dy);
    if (source != nullptr) source->CommitRow(sy);
  }
  return true;
}

bool SameSize(const RECT& a, const RECT& b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

}  // namespace

bool RunRowOperationInPlace(CRowOperation& operation, CRasterImage& image, const RECT* rect, CProgressTracker* parent) {
  const RECT area = rect != nullptr ? *rect : WholeImage(image);
  return RunRows(operation, image, area, nullptr, RECT{0, 0, 0, 0}, parent, true);
}

bool RunRowOperation(CRowOperation& operation, CRasterImage& destination, CRasterImage& source,
                     const RECT* destinationRect, const RECT* sourceRect, CProgressTracker* parent) {
  const RECT d = destinationRect != nullptr ? *destinationRect : WholeImage(destination);
  const RECT s = sourceRect != nullptr ? *sourceRect : WholeImage(source);
  // RunRows takes width and height from the destination rectangle alone, so a source of another
  // size has to be turned away here.
  if (!SameSize(d, s)) return false;
  return RunRows(operation, destination, d, &source, s, parent, true);
}

bool ConvertImageRect(CRasterImage& destination, const RECT* destinationRect, CRasterImage& source,
                      const RECT* sourceRect) {
  const RECT d = destinationRect != nullptr ? *destinationRect : WholeImage(destination);
  const RECT s = sourceRect != nullptr ? *sourceRect : WholeImage(source);
  if (!SameSize(d, s)) return false;
  CFormatConvertOperation convert;
  // Without tracking RunRows cannot be cancelled, so false from this function means only that the
  // sizes differ.
  return RunRows(convert, destination, d, &source, s, nullptr, false);
}

void ClipRectToImage(RECT* out, const CRasterImage& image, const RECT* rect) {
  const RECT whole = WholeImage(image);
  if (rect == nullptr) {
    *out = whole;
    return;
  }
  IntersectRect(out, rect, &whole);
}

// Unlike ClipRectToImage this does not clip: a rectangle that is not empty is passed on as it is,
// even where it reaches outside the image.
void GetImageRectOrDefault(RECT* out, const CRasterImage& image, const RECT* rect) {
  *out = rect != nullptr && !IsRectEmpty(rect) ? *rect : WholeImage(image);
}
