// Row operations: the one mechanism behind every per-pixel job that runs row by row.
//
// A row function processes one run of pixels described by a CRowContext: it reads the
// source run and writes the destination run, or changes the destination run in place
// when the operation reads no source (source format -1). Row functions live in tables
// keyed by (destination format, source format, kind), kind 0 the plain function and 1
// the vector (SSE2) variant; an operation is a small class that looks its pair up in
// its table. CRowPipeline (RowPipeline.h) binds an operation to two concrete pixel
// formats and routes through a working format when the operation lacks the pair.
//
// A failed lookup gives DoNothing, never null, so callers can always call the result.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

class CRasterImage;
class CRowOperation;
class CRowPipeline;

// One half of a row context: where a run lives and how its pixels are laid out.
struct CRowContextHalf {
  int format = -1;               // pixel format; -1 in a source half: no source
  int paletteCount = 0;          // palette entries
  const RGBQUAD* palette = nullptr;  // the grey ramp for the grey formats
  BYTE* row = nullptr;           // the byte that holds the run's first pixel
  int x = 0;                     // image column of the first pixel (bit or nibble position)
  int y = 0;                     // image row
  int width = 0;                 // image size
  int height = 0;
};

// The argument record of every row function.
struct CRowContext {
  CRowContextHalf destination;
  CRowContextHalf source;
  int count = 0;  // pixels in the run
};

// `argument` is the operation (or the copy of it the pipeline owns).
using RowFunction = void (*)(const CRowOperation* argument, const CRowContext& context);

// The empty row function: stands for "no function" wherever a lookup fails.
void DoNothing(const CRowOperation* argument, const CRowContext& context);

constexpr int kRowKindPlain = 0;
constexpr int kRowKindVector = 1;

// A row table ends with {-1, -1, 0, nullptr}.
struct RowTableEntry {
  int destinationFormat;
  int sourceFormat;
  int kind;
  RowFunction function;
};

// Lookup modes.
constexpr int kRowModePlain = 0;
constexpr int kRowModeVector = 1;
constexpr int kRowModeBest = 2;  // the vector variant when there is one and it may run

// The last plain (mode 0) or vector (mode 1) record of the pair; mode 2 prefers the
// vector record when IsMmxAvailable. Anything missing, a null table or another mode
// gives DoNothing.
RowFunction LookupRowFunction(const RowTableEntry* table, int destinationFormat, int sourceFormat, int mode);

// Fill one half from an image: presented format, palette entry count and palette (the
// grey ramp for the grey formats), x and y. Row pointers, sizes and the count are the
// driver's to set.
void SetRowContextDestination(CRowContext* context, const CRasterImage& image, int x, int y);
void SetRowContextSource(CRowContext* context, const CRasterImage& image, int x, int y);

// Operation type ids.
constexpr int kRowOpChannelInsert = 4;
constexpr int kRowOpComposite = 9;
constexpr int kRowOpBlend = 11;
constexpr int kRowOpColorFill = 12;
constexpr int kRowOpFormatConvert = 13;
constexpr int kRowOpGather = 14;
constexpr int kRowOpUnpremultiply = 16;
constexpr int kRowOpSolidFill = 18;
constexpr int kRowOpPremultiply = 25;

class CRowOperation {
 public:
  explicit CRowOperation(int typeId) : m_typeId(typeId) {}
  virtual ~CRowOperation() = default;

  int GetTypeId() const { return m_typeId; }

  // A heap copy with the operation's parameters; null when memory runs out.
  virtual CRowOperation* Clone() const = 0;
  // Makes this operation the pipeline's row argument and gives the pipeline the
  // function of GetRowFunction for the context's formats (DoNothing for none). An
  // override may hand the pipeline a clone instead, which the pipeline then owns.
  virtual void PrepareRowFunction(CRowPipeline* pipeline, const CRowContext& context, int mode, int flag);
  // Deletes the pipeline's row argument when it is a clone, then clears the pipeline's
  // row argument and function.
  virtual void ReleaseRowFunction(CRowPipeline* pipeline);
  // The function of the pair in the operation's table.
  virtual RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const = 0;

 protected:
  CRowOperation(const CRowOperation&) = default;
  CRowOperation& operator=(const CRowOperation&) = default;

 private:
  int m_typeId;
};
