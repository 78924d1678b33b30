/*
 * Binds an operation to a pair of pixel formats and undoes that binding afterwards. The context
 * halves are filled from images first, because preparation reads their formats to choose the
 * function. The pipeline then holds the function with its argument until release clears both.
 */
#include "imaging/core/RowOperation.h"

#include <algorithm>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"

void DoNothing(const CRowOperation*, const CRowContext&) {}

RowFunction LookupRowFunction(const RowTableEntry* table, int destinationFormat, int sourceFormat, int mode) {
  if (table == nullptr) return DoNothing;
  RowFunction plain = nullptr;
  RowFunction vector = nullptr;
  // The scan ends at the first null function, whatever the entry's formats, and a later duplicate
  // replaces an earlier match.
  for (const RowTableEntry* entry = table; entry->function != nullptr; ++entry) {
    if (entry->destinationFormat != destinationFormat || entry->sourceFormat != sourceFormat) continue;
    if (entry->kind == kRowKindPlain) plain = entry->function;
    if (entry->kind == kRowKindVector) vector = entry->function;
  }
  RowFunction chosen = nullptr;
  switch (mode) {
    case kRowModePlain: chosen = plain; break;
    // No processor check here: the caller must know that SSE2 can run. Only the best mode asks,
    // and it falls back to plain.
    case kRowModeVector: chosen = vector; break;
    case kRowModeBest: chosen = vector != nullptr && IsMmxAvailable() ? vector : plain; break;
    default: break;
  }
  return chosen != nullptr ? chosen : DoNothing;
}

namespace {

void FillHalf(CRowContextHalf* half, const CRasterImage& image, int x, int y) {
  half->format = image.GetPixelFormat();
  if (image.GetPixelFormat().IsGrey()) {
    half->palette = GetGreyRamp();
    half->paletteCount = 256;
  } else {
    half->palette = image.GetPalette();
    // Never more entries than the table holds, so no index can read past it.
    half->paletteCount = half->palette == nullptr ? 0 : std::clamp(image.GetPaletteSize(), 0, image.GetPaletteCapacity());
  }
  half->x = x;
  half->y = y;
}

}  // namespace

void SetRowContextDestination(CRowContext* context, const CRasterImage& image, int x, int y) {
  FillHalf(&context->destination, image, x, y);
}

void SetRowContextSource(CRowContext* context, const CRasterImage& image, int x, int y) {
  FillHalf(&context->source, image, x, y);
}

void CRowOperation::PrepareRowFunction(CRowPipeline* pipeline, const CRowContext& context, int mode, int flag) {
  RowFunction function = GetRowFunction(context.destination.format, context.source.format, mode, flag);
  pipeline->SetRowFunction(this, function != nullptr ? function : DoNothing);
}

void CRowOperation::ReleaseRowFunction(CRowPipeline* pipeline) {
  CRowOperation* argument = pipeline->GetRowArgument();
  // An argument other than this operation counts as an owned clone, so release must go through the
  // operation that was prepared. Clearing the pipeline afterwards leaves no dangling pointer, and
  // a repeated release finds null and deletes nothing.
  if (argument != nullptr && argument != this) delete argument;
  pipeline->SetRowFunction(nullptr, nullptr);
}
