// Pixel-format conversion rows, premultiplication, and the cached nearest-palette-index
// search behind every conversion into an indexed format.
//
// The main converter table holds a row function for 43 (destination, source) pairs;
// the rest are reached through a pipeline's working format (RowPipeline.h). Rules of
// the rows:
//   grey of a colour   (77 red + 151 green + 28 blue) >> 8
//   div(t)             (t + (t >> 8) + 128) >> 8, the library's division by 255
//   premultiply        alpha 255 keeps the pixel, alpha 0 clears the colour, else each
//                      colour byte c becomes div(c * alpha); alpha stays
//   un-premultiply     each colour byte through GetUnpremultiplyTable()[alpha][c]
//   nearest index      FindNearestPaletteIndex in the destination palette, searched again
//                      only when a pixel's colour differs from the previous pixel's
// Palette indices at or past the palette's entry count have no colour and read as black.
// The only vector row is ARGB to premultiplied ARGB; it gives the plain row's bytes.
#pragma once

#include "imaging/core/RowOperation.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

// Converts between pixel formats by the main converter table; no parameters.
class CFormatConvertOperation : public CRowOperation {
 public:
  CFormatConvertOperation() : CRowOperation(kRowOpFormatConvert) {}
  CRowOperation* Clone() const override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;
};

const RowTableEntry* GetFormatConverterTable();

// In-place tables by destination format (source -1): formats 1, 3 and 4 have a function,
// 0 and 2 DoNothing.
const RowTableEntry* GetPremultiplyConverters();
const RowTableEntry* GetUnpremultiplyConverters();
// Un-premultiplies the context's destination run of 4-byte pixels (after compositing).
void UnpremultiplyArgbRowCallback(const CRowOperation* argument, const CRowContext& context);

// The same arithmetic on plain spans, for rows outside a row context.
void PremultiplyArgbRow(BYTE* row, int count);
void UnpremultiplyArgbRow(BYTE* row, int count);
void PremultiplyGreyAlphaRow(BYTE* row, int count);
void UnpremultiplyGreyAlphaRow(BYTE* row, int count);

// The palette cache: up to kPaletteCacheSlots palettes, identified by address, answer
// from a table keyed by the colour's RGB 565 value (the first colour of a key decides
// the index of every colour with that key). Register is ignored for a null palette, one
// already registered, or when every slot is taken; a registration that cannot get its
// memory leaves the palette uncached. Unregister before the entries change or go away.
// Each thread has its own slots (and count): a palette registered on one thread is
// searched through the cache only on that thread, and no thread frees another's record.
constexpr int kPaletteCacheSlots = 4;
void RegisterPaletteCache(const RGBQUAD* palette, int count);
void UnregisterPaletteCache(const RGBQUAD* palette);
int GetRegisteredPaletteCount();
// -1 without a palette; the cached index for a registered palette (counted with its
// registered entry count); else the exhaustive search.
int FindNearestPaletteIndex(int red, int green, int blue, const RGBQUAD* palette, int count);
