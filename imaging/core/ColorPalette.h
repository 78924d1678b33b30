// Palettes and the nearest-palette-colour search.
//
// The search measures squared distance in red, green and blue, takes the lowest index
// among equal distances and stops at an exact match. A CColorPalette can keep an
// acceleration record: a 4096-slot colour cache, and for each of the 64 cells of the
// colour cube (64 values a side) the palette entries sorted by their least possible
// distance to the cell, so a search stops as soon as no nearer entry can follow.
// Cell lists hold byte indices: palettes of more than kMaxAcceleratedColors entries
// are always searched exhaustively.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

class CRasterImage;

constexpr int kMaxAcceleratedColors = 256;

// Search tables of one palette of `size` entries.
struct CPaletteAcceleration {
  static constexpr int kCells = 64;
  static constexpr int kCacheSlots = 4096;

  int size = 0;
  bool cellPending[kCells];
  std::unique_ptr<BYTE[]> cellIndices;      // kCells x size
  std::unique_ptr<uint32_t[]> cellBounds;   // kCells x size
  std::unique_ptr<uint32_t[]> cacheKeys;    // kCacheSlots, all ones when empty
  std::unique_ptr<uint16_t[]> cacheIndex;   // kCacheSlots

  // Null when memory runs out or the palette is too large to accelerate.
  static std::unique_ptr<CPaletteAcceleration> Create(int size);
  // Forgets every cached answer and cell list (the palette's colours changed).
  void Invalidate();
};

// Index of the entry nearest to (red, green, blue) among `count` entries of
// `strideBytes` bytes (blue, green, red first); 0 with no entries. The acceleration
// record is used only when it was made for exactly `count` entries.
uint16_t FindNearestColorExhaustive(int red, int green, int blue, const void* entries, int count, int strideBytes,
                                    CPaletteAcceleration* acceleration = nullptr);

// The image's palette index nearest to the colour: 101 for a missing image or one
// without pixels, -1 for 24-bit images. With `snap` 1 the colour becomes the entry's.
int FindPaletteIndexForColor(const CRasterImage* image, int* red, int* green, int* blue, int snap);

// A reference-counted palette. Copies share the colours (the count is atomic, so a
// palette may be shared between threads); each copy keeps its own search tables.
class CColorPalette {
 public:
  CColorPalette() = default;
  CColorPalette(const CColorPalette& other);
  CColorPalette& operator=(const CColorPalette& other);
  ~CColorPalette();

  // Replaces the colours with a copy of `count` entries; false when memory runs out.
  bool SetColors(const RGBQUAD* entries, int count);
  // The colours (null and 0 when empty). Writing through them changes every copy.
  RGBQUAD* GetColors(int* count) const;
  int GetCount() const { return m_block != nullptr ? m_block->count : 0; }
  bool IsEmpty() const { return GetCount() == 0; }

  // -1 when the palette is empty.
  int FindNearestColor(int red, int green, int blue);
  // `color` is 0x00BBGGRR (red in the low byte).
  int FindNearestColorRef(COLORREF color);
  // Call after writing through GetColors: cached answers may be stale.
  void ColorsChanged();

  // On: builds the search tables (false when memory runs out; a palette of more than
  // kMaxAcceleratedColors entries stays exhaustive and answers true). Off: frees them.
  bool EnableFastLookup(bool on);
  bool IsFastLookupOn() const { return m_acceleration != nullptr; }

 private:
  struct ColorBlock {
    int count = 0;
    std::unique_ptr<RGBQUAD[]> entries;
    std::atomic<int32_t> refCount{1};
  };
  void ReleaseBlock();
  bool RebuildAcceleration();

  ColorBlock* m_block = nullptr;
  std::unique_ptr<CPaletteAcceleration> m_acceleration;
  bool m_fastLookupWanted = false;
};
