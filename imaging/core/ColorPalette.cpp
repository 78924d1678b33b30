/*
 * Finds the palette entry nearest to a colour by squared RGB distance and manages
 * reference-counted colour blocks that palettes share. A search with a CPaletteAcceleration first
 * tries a cache slot hashed from the colour, then walks the candidates of one of 64 colour cells,
 * sorted on first use; otherwise it scans all entries. Both paths give the same index. The tables
 * belong to one palette object and describe its present colours, so they are rebuilt when the
 * block changes and must be invalidated when entries are edited in place.
 */
#include "imaging/core/ColorPalette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <numeric>

#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"

namespace {

struct HashTables {
  uint16_t r[256], g[256], b[256];
};

const HashTables& Hashes() {
  static const HashTables tables = [] {
    HashTables t{};
    for (int i = 0; i < 256; ++i) {
      // The mask keeps each value within 0..4095, and so does the XOR of three of them, so the
      // cache needs at least 4096 slots. Red 100 gives 6100 & 0xFFF = 2004.
      t.r[i] = static_cast<uint16_t>((61 * i) & 0xFFF);
      t.g[i] = static_cast<uint16_t>((25 * i) & 0xFFF);
      t.b[i] = static_cast<uint16_t>((42 * i) & 0xFFF);
    }
    return t;
  }();
  return tables;
}

inline uint32_t Distance(const BYTE* entry, int red, int green, int blue) {
  // Entries are stored blue, green, red, as in RGBQUAD. The largest sum, 3 * 255 * 255 = 195075,
  // fits easily.
  const int db = entry[0] - blue, dg = entry[1] - green, dr = entry[2] - red;
  return static_cast<uint32_t>(dg * dg) + static_cast<uint32_t>(dr * dr) + static_cast<uint32_t>(db * db);
}

// Squared distance from a value to the 64-wide range starting at `low`.
inline uint32_t AxisBound(int value, int low) {
  // Zero inside the range, else the gap to the nearer end: 200 against 64..127 gives 73 squared =
  // 5329. No colour in the range can be closer than that.
  const int d = value < low ? low - value : value > low + 63 ? value - (low + 63) : 0;
  return static_cast<uint32_t>(d * d);
}

void BuildCell(CPaletteAcceleration& acc, int cell, const BYTE* entries, int strideBytes) {
  const int size = acc.size;
  // A cell number packs the top two bits of red, green and blue. Cell 27 (binary 011011) starts at
  // red 64, green 128, blue 192.
  const int redLow = ((cell >> 4) & 3) << 6;
  const int greenLow = ((cell >> 2) & 3) << 6;
  const int blueLow = (cell & 3) << 6;
  uint32_t bounds[kMaxAcceleratedColors];
  int order[kMaxAcceleratedColors];
  for (int i = 0; i < size; ++i) {
    const BYTE* e = entries + static_cast<ptrdiff_t>(i) * strideBytes;
    bounds[i] = AxisBound(e[0], blueLow) + AxisBound(e[1], greenLow) + AxisBound(e[2], redLow);
    order[i] = i;
  }
  // Stability matters: entries with equal bounds stay in palette order, which the early exit on an
  // exact match relies on.
  std::stable_sort(order, order + size, [&](int a, int b) { return bounds[a] < bounds[b]; });
  BYTE* cellIndices = acc.cellIndices.get() + static_cast<ptrdiff_t>(cell) * size;
  uint32_t* cellBounds = acc.cellBounds.get() + static_cast<ptrdiff_t>(cell) * size;
  for (int i = 0; i < size; ++i) {
    // Indices are stored as bytes, so kMaxAcceleratedColors must not go above 256.
    cellIndices[i] = static_cast<BYTE>(order[i]);
    cellBounds[i] = bounds[order[i]];
  }
  acc.cellPending[cell] = false;
}

}  // namespace

std::unique_ptr<CPaletteAcceleration> CPaletteAcceleration::Create(int size) {
  if (size < 1 || size > kMaxAcceleratedColors) return nullptr;
  std::unique_ptr<CPaletteAcceleration> acc(new (std::nothrow) CPaletteAcceleration);
  if (!acc) return nullptr;
  acc->size = size;
  acc->cellIndices.reset(new (std::nothrow) BYTE[static_cast<size_t>(kCells) * size]);
  acc->cellBounds.reset(new (std::nothrow) uint32_t[static_cast<size_t>(kCells) * size]);
  acc->cacheKeys.reset(new (std::nothrow) uint32_t[kCacheSlots]);
  acc->cacheIndex.reset(new (std::nothrow) uint16_t[kCacheSlots]);
  // If one array is missing, the unique_ptr frees the rest on return, so callers get a complete
  // object or null.
  if (!acc->cellIndices || !acc->cellBounds || !acc->cacheKeys || !acc->cacheIndex) return nullptr;
  std::fill_n(acc->cacheIndex.get(), kCacheSlots, uint16_t{0});
  // The cell arrays have no contents yet; marking every cell pending makes the search build one
  // before reading it.
  acc->Invalidate();
  return acc;
}

void CPaletteAcceleration::Invalidate() {
  std::fill_n(cellPending, kCells, true);
  // A key of all ones matches no colour (colours use only the low 24 bits).
  std::fill_n(cacheKeys.get(), kCacheSlots, 0xFFFFFFFFu);
}

uint16_t FindNearestColorExhaustive(int red, int green, int blue, const void* entries, int count, int strideBytes,
                                    CPaletteAcceleration* acceleration) {
  // An empty palette also gives 0, so callers who must tell it from a match on entry 0 have to
  // check the count first.
  if (entries == nullptr || count <= 0) return 0;
  red &= 0xFF;
  green &= 0xFF;
  blue &= 0xFF;
  const BYTE* base = static_cast<const BYTE*>(entries);
  // Tables made for another count are ignored rather than misread. A change of colours at the same
  // count goes unnoticed here and needs Invalidate.
  if (acceleration == nullptr || acceleration->size != count || count > kMaxAcceleratedColors) {
    uint32_t best = UINT32_MAX;
    int bestIndex = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t d = Distance(base + static_cast<ptrdiff_t>(i) * strideBytes, red, green, blue);
      if (d < best) {
        best = d;
        bestIndex = i;
        if (d == 0) break;
      }
    }
    return static_cast<uint16_t>(bestIndex);
  }

  CPaletteAcceleration& acc = *acceleration;
  const HashTables& h = Hashes();
  const int slot = h.r[red] ^ h.g[green] ^ h.b[blue];
  const uint32_t key = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
  // Each slot holds one colour, so a colliding one simply replaces it. Searches write to the cache
  // and the cells, so threads must not share one acceleration without a lock.
  if (acc.cacheKeys[slot] == key) return acc.cacheIndex[slot];

  // Must match the packing in BuildCell: colour (70, 130, 200) gives 16 + 8 + 3 = 27.
  const int cell = (red & 0xC0) >> 2 | (green & 0xC0) >> 4 | blue >> 6;
  if (acc.cellPending[cell]) BuildCell(acc, cell, base, strideBytes);
  const BYTE* indices = acc.cellIndices.get() + static_cast<ptrdiff_t>(cell) * count;
  const uint32_t* bounds = acc.cellBounds.get() + static_cast<ptrdiff_t>(cell) * count;
  uint32_t best = UINT32_MAX;
  int bestIndex = 0;
  for (int i = 0; i < count; ++i) {
    // Bounds rise along the list, so nothing later can be nearer. An equal bound must still be
    // examined, since it may tie at a lower index, which the full scan would choose.
    if (bounds[i] > best) break;
    const int index = indices[i];
    const uint32_t d = Distance(base + static_cast<ptrdiff_t>(index) * strideBytes, red, green, blue);
    if (d < best || (d == best && index < bestIndex)) {
      best = d;
      bestIndex = index;
      // Exact matches all have bound 0 and come in index order, so the first is the
      // lowest index.
      if (d == 0) break;
    }
  }
  acc.cacheKeys[slot] = key;
  acc.cacheIndex[slot] = static_cast<uint16_t>(bestIndex);
  return static_cast<uint16_t>(bestIndex);
}

int FindPaletteIndexForColor(const CRasterImage* image, int* red, int* green, int* blue, int snap) {
  if (image == nullptr || !image->IsValid() || red == nullptr || green == nullptr || blue == nullptr)
    return ME_BAD_ARGUMENT;
  const CPixelFormat format = image->GetPixelFormat();
  if (format.GetBitsPerPixel() == 24) return -1;
  const RGBQUAD* palette = format.IsGrey() ? GetGreyRamp() : image->GetPalette();
  const int count = format.IsGrey() ? 256 : image->GetPaletteSize();
  if (palette == nullptr) return 0;
  const int index = FindNearestColorExhaustive(*red, *green, *blue, palette, count, 4);
  // The range check matters for a palette of size 0, where the search returns 0 although there is
  // no entry to read.
  if (index >= 0 && snap == 1 && index < count) {
    *red = palette[index].rgbRed;
    *green = palette[index].rgbGreen;
    *blue = palette[index].rgbBlue;
  }
  return index;
}

// ---------------------------------------------------------------------------

CColorPalette::CColorPalette(const CColorPalette& other) : m_block(other.m_block) {
  // Only the colours are shared; the search tables of the other palette are not taken over.
  if (m_block != nullptr) m_block->refCount.fetch_add(1);
}

CColorPalette& CColorPalette::operator=(const CColorPalette& other) {
  if (this == &other || m_block == other.m_block) return *this;
  if (other.m_block != nullptr) other.m_block->refCount.fetch_add(1);
  ReleaseBlock();
  m_block = other.m_block;
  // This palette keeps its own fast-lookup setting. If the tables cannot be allocated, searches
  // still work by full scan.
  RebuildAcceleration();
  return *this;
}

CColorPalette::~CColorPalette() {
  EnableFastLookup(false);
  ReleaseBlock();
}

void CColorPalette::ReleaseBlock() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
  if (m_block != nullptr && m_block->refCount.fetch_sub(1) == 1) delete m_block;
  m_block = nullptr;
}

bool CColorPalette::SetColors(const RGBQUAD* entries, int count) {
  if (count < 0 || (count > 0 && entries == nullptr)) return false;
  auto* block = new (std::nothrow) ColorBlock;
  if (block == nullptr) return false;
  block->entries.reset(new (std::nothrow) RGBQUAD[count > 0 ? count : 1]);
  if (!block->entries) {
    delete block;
    return false;
  }
  block->count = count;
  if (count > 0) std::memcpy(block->entries.get(), entries, sizeof(RGBQUAD) * static_cast<size_t>(count));
  // The old block goes only after the copy, so entries may point into this palette and a failed
  // allocation leaves it unchanged. Palettes sharing the old block keep their colours.
  ReleaseBlock();
  m_block = block;
  // Search tables describe the old colours: rebuild them for the new ones.
  return RebuildAcceleration();
}

RGBQUAD* CColorPalette::GetColors(int* count) const {
  if (count != nullptr) *count = GetCount();
  // The pointer leads into the shared block, so edits show in every palette that shares it; each
  // one with fast lookup then needs ColorsChanged.
  return m_block != nullptr && m_block->count > 0 ? m_block->entries.get() : nullptr;
}

int CColorPalette::FindNearestColor(int red, int green, int blue) {
  const int count = GetCount();
  if (count == 0) return -1;
  return FindNearestColorExhaustive(red, green, blue, m_block->entries.get(), count, 4, m_acceleration.get());
}

int CColorPalette::FindNearestColorRef(COLORREF color) {
  return FindNearestColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

void CColorPalette::ColorsChanged() {
  if (m_acceleration) m_acceleration->Invalidate();
}

bool CColorPalette::EnableFastLookup(bool on) {
  // The wish is remembered even when no tables can exist yet, so a later SetColors builds them.
  m_fastLookupWanted = on;
  if (!on) {
    m_acceleration.reset();
    return true;
  }
  if (m_acceleration) return true;
  return RebuildAcceleration();
}

bool CColorPalette::RebuildAcceleration() {
  // Tables are sized for one colour count, so they are dropped and made anew, not reused.
  m_acceleration.reset();
  if (!m_fastLookupWanted) return true;
  const int count = GetCount();
  // Empty palettes have nothing to search; large ones are always searched in full.
  if (count == 0 || count > kMaxAcceleratedColors) return true;
  m_acceleration = CPaletteAcceleration::Create(count);
  return m_acceleration != nullptr;
}
