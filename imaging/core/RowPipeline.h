// CRowPipeline: a row operation bound to the pixel formats of one destination and one
// source, and the drivers that run a pipeline over the rows of pictures.
//
// When the operation has a function for the pair it is called directly. Otherwise each
// run is converted into a working format, processed there and converted back: RGB 24
// bits when neither side has alpha and the operation handles it, else ARGB 32 bits.
// Every format converts to and from ARGB, and every format without alpha to and from
// RGB, so an operation that handles (2, 2) or (3, 3) applies to any pair of formats.
//
// A pipeline belongs to one thread; the operation must outlive it.
#pragma once

#include <memory>

#include "imaging/core/RowOperation.h"
#include "platform/base/wintypes.h"

class CProgressTracker;
class CRasterImage;

class CRowPipeline {
 public:
  CRowPipeline() = default;
  // Prepare(operation, context, mode, flag) on an empty pipeline.
  CRowPipeline(CRowOperation* operation, const CRowContext& context, int mode, int flag);
  ~CRowPipeline();
  CRowPipeline(const CRowPipeline&) = delete;
  CRowPipeline& operator=(const CRowPipeline&) = delete;

  // True when runs go through a working format; false when the operation's own
  // function serves the pair, or when nothing could be set up (the row function is
  // then DoNothing and runs leave the rows as they are).
  bool Prepare(CRowOperation* operation, const CRowContext& context, int mode, int flag);
  // Processes one run.
  void RunRow(const CRowContext& context);
  bool IsReady() const { return m_converted || m_rowFunction != nullptr; }
  // Lets the operation release what it prepared, then empties every field.
  void Release();

  // For the operations' PrepareRowFunction and ReleaseRowFunction.
  void SetRowFunction(CRowOperation* argument, RowFunction function) {
    m_rowArgument = argument;
    m_rowFunction = function;
  }
  CRowOperation* GetRowArgument() const { return m_rowArgument; }
  RowFunction GetRowFunction() const { return m_rowFunction; }

  CRowOperation* GetOperation() const { return m_operation; }
  bool IsConverted() const { return m_converted; }
  int GetWorkingFormat() const { return m_workingFormat; }

 private:
  // Release that keeps the operation.
  void ReleaseFunctions();
  bool TryWorkingFormat(int working, const CRowContext& context, int mode);
  // A buffer of at least `bytes`, kept for the next run; null when memory runs out.
  BYTE* Buffer(int which, size_t bytes);

  CRowOperation* m_operation = nullptr;
  CRowOperation* m_rowArgument = nullptr;
  RowFunction m_rowFunction = nullptr;
  bool m_converted = false;
  int m_workingFormat = -1;
  RowFunction m_sourceToWorking = nullptr;
  RowFunction m_destinationToWorking = nullptr;
  RowFunction m_workingToDestination = nullptr;
  std::unique_ptr<BYTE[]> m_buffers[2];
  size_t m_bufferBytes[2] = {0, 0};
};

// --- drivers ---------------------------------------------------------------------
// Rectangles are in image pixels (right and bottom exclusive); null means the whole
// image. The drivers do not clip: a rectangle outside its image makes the row access
// fail, and that failure is thrown as a CMException. Each row is taken, run and handed
// back; the progress tracker (nested under `parent`, a root of its own for null) is
// asked once per row and a non-zero answer stops the run (rows done stay done).

// The operation changes the rectangle of one picture in place (source format -1).
// True when every row ran, false when cancelled.
bool RunRowOperationInPlace(CRowOperation& operation, CRasterImage& image, const RECT* rect,
                            CProgressTracker* parent);
// The operation combines the source rectangle into the destination rectangle. False,
// with nothing done, when the rectangles differ in width or height; false when
// cancelled; else true.
bool RunRowOperation(CRowOperation& operation, CRasterImage& destination, CRasterImage& source,
                     const RECT* destinationRect, const RECT* sourceRect, CProgressTracker* parent);
// Copies the source rectangle into the destination rectangle, converting the pixel
// format row by row; false when the rectangles differ in size. No progress, no cancel.
bool ConvertImageRect(CRasterImage& destination, const RECT* destinationRect, CRasterImage& source,
                      const RECT* sourceRect);

// The rectangle clipped to (0, 0, width, height); that whole rectangle for null.
void ClipRectToImage(RECT* out, const CRasterImage& image, const RECT* rect);
// The rectangle, or (0, 0, width, height) when it is null or empty.
void GetImageRectOrDefault(RECT* out, const CRasterImage& image, const RECT* rect);
