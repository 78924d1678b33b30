/*
 * Converts runs of pixels from one format to another and multiplies alpha into or out of the
 * colours in place. A caller gets a row function from one of the tables, by GetRowFunction or a
 * table getter, and runs it on a context with a source half, a destination half and a pixel count.
 * The generic functions read each pixel as straight colour and alpha and write it in the
 * destination format; special ones copy or use faster arithmetic. Indexed destinations search
 * through FindNearestPaletteIndex, which reuses earlier answers while the palette is registered on
 * the same thread, between RegisterPaletteCache and UnregisterPaletteCache.
 */
#include "imaging/core/ConversionTables.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/core/BitRows.h"
#include "imaging/core/ColorPalette.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/UnpremultiplyTable.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Divides by 255 with shifts, rounding to the nearest value instead of truncating: 200 * 128 =
// 25600 gives (25600 + 100 + 128) >> 8 = 100, and 255 * 255 gives 255.
inline int Div255(int t) { return (t + (t >> 8) + 128) >> 8; }
// The weights add up to 256, so a pixel with three equal channels keeps its value exactly when it
// becomes grey.
inline int GreyOf(int blue, int green, int red) { return (28 * blue + 151 * green + 77 * red) >> 8; }

// Ints rather than bytes, so that -1 can stand for no colour yet in ConvertNearest and products
// need no widening.
struct Pixel {
  int blue, green, red, alpha;
};

// Palette entry `index` of a half, black when the palette has no such entry.
inline Pixel PaletteColour(const CRowContextHalf& half, int index, int alpha) {
  if (half.palette == nullptr || index < 0 || index >= half.paletteCount) return Pixel{0, 0, 0, alpha};
  const RGBQUAD& c = half.palette[index];
  return Pixel{c.rgbBlue, c.rgbGreen, c.rgbRed, alpha};
}

// Sub-byte pixel i of a run, counted from the half's bit or nibble position.
inline int PackedIndex(const CRowContextHalf& half, int bits, int i) {
  const int perByte = 8 / bits;
  // The row pointer already addresses the byte that holds pixel x, so only the position of x
  // within that byte is added. For 4 bits, x = 3 and i = 0 give p = 1 and shift 0, the low nibble;
  // the leftmost pixel sits in the highest bits.
  const int p = half.x % perByte + i;
  const int shift = 8 - bits * (p % perByte + 1);
  return (half.row[p / perByte] >> shift) & ((1 << bits) - 1);
}

inline void PutPackedIndex(const CRowContextHalf& half, int bits, int i, int value) {
  const int perByte = 8 / bits;
  const int mask = (1 << bits) - 1;
  const int p = half.x % perByte + i;
  const int shift = 8 - bits * (p % perByte + 1);
  BYTE& byte = half.row[p / perByte];
  // Clears only this pixel's bits before setting them, so neighbours in the same byte survive,
  // including those outside the run at its two ends. An index too large for the field loses its
  // high bits.
  byte = static_cast<BYTE>((byte & ~(mask << shift)) | ((value & mask) << shift));
}

// Pixel i of a source half as straight colour and alpha.
template <int S>
inline Pixel Read(const CRowContextHalf& half, int i) {
  const BYTE* s = half.row;
  if constexpr (S == PF_GREY8) {
    return Pixel{s[i], s[i], s[i], 255};
  } else if constexpr (S == PF_GREY_ALPHA) {
    return Pixel{s[2 * i], s[2 * i], s[2 * i], s[2 * i + 1]};
  } else if constexpr (S == PF_RGB24) {
    return Pixel{s[3 * i], s[3 * i + 1], s[3 * i + 2], 255};
  } else if constexpr (S == PF_ARGB32) {
    return Pixel{s[4 * i], s[4 * i + 1], s[4 * i + 2], s[4 * i + 3]};
  } else if constexpr (S == PF_INDEX1) {
    return PaletteColour(half, PackedIndex(half, 1, i), 255);
  } else if constexpr (S == PF_INDEX4) {
    return PaletteColour(half, PackedIndex(half, 4, i), 255);
  } else if constexpr (S == PF_INDEX8) {
    return PaletteColour(half, s[i], 255);
  } else {
    // Rejects a premultiplied source at compile time: its colours are not straight, so such rows
    // need a function of their own.
    static_assert(S == PF_INDEX_ALPHA);
    return PaletteColour(half, s[2 * i], s[2 * i + 1]);
  }
}

// Pixel i of a destination row of a grey or colour format.
template <int D>
inline void Write(BYTE* d, int i, const Pixel& p) {
  if constexpr (D == PF_GREY8) {
    d[i] = static_cast<BYTE>(GreyOf(p.blue, p.green, p.red));
  } else if constexpr (D == PF_GREY_ALPHA) {
    d[2 * i] = static_cast<BYTE>(GreyOf(p.blue, p.green, p.red));
    d[2 * i + 1] = static_cast<BYTE>(p.alpha);
  } else if constexpr (D == PF_RGB24) {
    d[3 * i] = static_cast<BYTE>(p.blue), d[3 * i + 1] = static_cast<BYTE>(p.green);
    d[3 * i + 2] = static_cast<BYTE>(p.red);
  } else if constexpr (D == PF_ARGB32) {
    d[4 * i] = static_cast<BYTE>(p.blue), d[4 * i + 1] = static_cast<BYTE>(p.green);
    d[4 * i + 2] = static_cast<BYTE>(p.red), d[4 * i + 3] = static_cast<BYTE>(p.alpha);
  } else {
    static_assert(D == PF_PARGB32);
    const int a = p.alpha;
    // Alpha 255 and 0 skip the arithmetic as a shortcut; Div255 would give the same bytes.
    const auto scale = [a](int c) { return static_cast<BYTE>(a == 255 ? c : a == 0 ? 0 : Div255(c * a)); };
    d[4 * i] = scale(p.blue), d[4 * i + 1] = scale(p.green), d[4 * i + 2] = scale(p.red);
    d[4 * i + 3] = static_cast<BYTE>(a);
  }
}

// Grey and colour destinations from any source but premultiplied ARGB.
template <int D, int S>
void Convert(const CRowOperation*, const CRowContext& c) {
  // Runs forwards, one pixel at a time. When the destination pixel is wider than the source pixel,
  // the two rows must not share a buffer: writing 4-byte pixel 0 over 3-byte pixels would destroy
  // the blue of pixel 1 before it is read.
  for (int i = 0; i < c.count; ++i) Write<D>(c.destination.row, i, Read<S>(c.source, i));
}

// Indexed destinations: the nearest palette entry, searched again only when the colour
// changes. Index plus alpha keeps the source pixel's alpha.
template <int D, int S>
void ConvertNearest(const CRowOperation*, const CRowContext& c) {
  const CRowContextHalf& dst = c.destination;
  // No channel can be -1, so the first pixel always triggers a search.
  int lastBlue = -1, lastGreen = -1, lastRed = -1;
  int index = 0;
  for (int i = 0; i < c.count; ++i) {
    const Pixel p = Read<S>(c.source, i);
    // Alpha is left out of the test because the search does not use it; a run of one colour with
    // changing alpha is searched once.
    if (p.blue != lastBlue || p.green != lastGreen || p.red != lastRed) {
      // The search answers -1 for a null palette; the clamp turns that into index 0, so a valid
      // index is written.
      index = std::max(0, FindNearestPaletteIndex(p.red, p.green, p.blue, dst.palette, dst.paletteCount));
      lastBlue = p.blue, lastGreen = p.green, lastRed = p.red;
    }
    if constexpr (D == PF_INDEX1) {
      PutPackedIndex(dst, 1, i, index != 0 ? 1 : 0);
    } else if constexpr (D == PF_INDEX4) {
      PutPackedIndex(dst, 4, i, index);
    } else if constexpr (D == PF_INDEX8) {
      dst.row[i] = static_cast<BYTE>(index);
    } else {
      static_assert(D == PF_INDEX_ALPHA);
      dst.row[2 * i] = static_cast<BYTE>(index);
      dst.row[2 * i + 1] = static_cast<BYTE>(p.alpha);
    }
  }
}

template <int BytesPerPixel>
void CopyBytes(const CRowOperation*, const CRowContext& c) {
  // The count is checked first because a negative one would become a huge size_t. memmove allows
  // the two rows to overlap.
  if (c.count > 0) std::memmove(c.destination.row, c.source.row, static_cast<size_t>(c.count) * BytesPerPixel);
}

template <int Bits>
void CopyPacked(const CRowOperation*, const CRowContext& c) {
  const int perByte = 8 / Bits;
  // Both starts are passed as bit offsets within their first byte: for 4-bit pixels, x = 5 gives 5
  // % 2 * 4 = 4. Source and destination may start at different offsets.
  CopyBitRun(c.destination.row, c.destination.x % perByte * Bits, 0, c.source.row, c.source.x % perByte * Bits, 0,
             c.count * Bits);
}

void IndexAlphaFromIndex(const CRowOperation*, const CRowContext& c) {
  BYTE* d = c.destination.row;
  const BYTE* s = c.source.row;
  // Index numbers are copied without a palette search, so the result is right only if both sides
  // use the same palette. Each pixel becomes opaque.
  for (int i = 0; i < c.count; ++i) d[2 * i] = s[i], d[2 * i + 1] = 255;
}

void GreyFromGreyAlpha(const CRowOperation*, const CRowContext& c) {
  CopyChannel(c.destination.row, 1, c.source.row, 2, c.count);
}

// A 1-bit picture turns grey with its set bits the lighter of its two entries.
void GreyFromBits(const CRowOperation*, const CRowContext& c) {
  const Pixel p0 = PaletteColour(c.source, 0, 255);
  const Pixel p1 = PaletteColour(c.source, 1, 255);
  const int g0 = GreyOf(p0.blue, p0.green, p0.red);
  const int g1 = GreyOf(p1.blue, p1.green, p1.red);
  // The lighter grey goes to set bits whichever entry it came from: with entry 0 white and entry 1
  // black, set bits still become 255 and clear bits 0. Without a palette both entries are black
  // and the row becomes 0.
  const BYTE set = static_cast<BYTE>(std::max(g0, g1));
  const BYTE clear = static_cast<BYTE>(std::min(g0, g1));
  for (int i = 0; i < c.count; ++i) c.destination.row[i] = PackedIndex(c.source, 1, i) != 0 ? set : clear;
}

// Premultiplied ARGB as RGB: the colour bytes as stored, alpha dropped.
void RgbFromFourBytes(const CRowOperation* op, const CRowContext& c) { Convert<PF_RGB24, PF_ARGB32>(op, c); }

void ArgbFromPremultiplied(const CRowOperation*, const CRowContext& c) {
  if (c.count <= 0) return;
  // Copies first and then converts in place, so source and destination may be the same row.
  std::memmove(c.destination.row, c.source.row, static_cast<size_t>(c.count) * 4);
  UnpremultiplyArgbRow(c.destination.row, c.count);
}

void PremultipliedFromArgb(const CRowOperation*, const CRowContext& c) {
  if (c.count <= 0) return;
  std::memmove(c.destination.row, c.source.row, static_cast<size_t>(c.count) * 4);
  PremultiplyArgbRow(c.destination.row, c.count);
}

#if defined(__SSE2__)
// Four pixels at a time: every byte times (a, a, a, 255), then div; the same bytes as
// the plain row (alpha 255 and 0 come out of the arithmetic unchanged and cleared).
void PremultipliedFromArgbVector(const CRowOperation*, const CRowContext& c) {
  const int n = c.count;
  BYTE* d = c.destination.row;
  const BYTE* s = c.source.row;
  const __m128i zero = _mm_setzero_si128();
  // Multiplying the alpha lane by 255 and then dividing by 255 returns the alpha itself, so it
  // needs no separate path.
  const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  // Clears the alpha lane of the spread alphas, making room for the 255 that is combined into it.
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i half = _mm_set1_epi16(128);
  const auto scale = [&](__m128i px) {
    // Copies each pixel's alpha, lane 3 of its four, over all its lanes; the next line does the
    // same for the second pixel.
    __m128i a = _mm_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_or_si128(_mm_and_si128(a, colourLanes), alphaLanes);
    __m128i t = _mm_mullo_epi16(px, a);  // at most 65,025: fits 16 unsigned bits
    // The sum peaks at 65,025 + 254 + 128 = 65,407, still within 16 unsigned bits. The shifts have
    // to be logical, since an arithmetic one would treat large products as negative.
    t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half);
    return _mm_srli_epi16(t, 8);
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // Unaligned loads and stores, because a row may begin at any address. The four pixels are
    // loaded before they are written, so converting a row onto itself works.
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i lo = scale(_mm_unpacklo_epi8(px, zero));
    const __m128i hi = scale(_mm_unpackhi_epi8(px, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
  }
  // The last one to three pixels go through the plain row function, so nothing beyond the run is
  // read or written.
  if (i < n) {
    std::memmove(d + 4 * i, s + 4 * i, static_cast<size_t>(n - i) * 4);
    PremultiplyArgbRow(d + 4 * i, n - i);
  }
}
#endif

void PremultiplyGreyAlphaInPlace(const CRowOperation*, const CRowContext& c) {
  PremultiplyGreyAlphaRow(c.destination.row, c.count);
}
void PremultiplyArgbInPlace(const CRowOperation*, const CRowContext& c) {
  PremultiplyArgbRow(c.destination.row, c.count);
}
void UnpremultiplyGreyAlphaInPlace(const CRowOperation*, const CRowContext& c) {
  UnpremultiplyGreyAlphaRow(c.destination.row, c.count);
}

// clang-format off
const RowTableEntry kConverters[] = {
  {PF_INDEX1,      PF_INDEX1,      0, CopyPacked<1>},
  {PF_INDEX1,      PF_RGB24,       0, ConvertNearest<PF_INDEX1, PF_RGB24>},
  {PF_INDEX1,      PF_ARGB32,      0, ConvertNearest<PF_INDEX1, PF_ARGB32>},
  {PF_INDEX4,      PF_INDEX4,      0, CopyPacked<4>},
  {PF_INDEX4,      PF_RGB24,       0, ConvertNearest<PF_INDEX4, PF_RGB24>},
  {PF_INDEX4,      PF_ARGB32,      0, ConvertNearest<PF_INDEX4, PF_ARGB32>},
  {PF_INDEX8,      PF_INDEX8,      0, CopyBytes<1>},
  {PF_INDEX8,      PF_RGB24,       0, ConvertNearest<PF_INDEX8, PF_RGB24>},
  {PF_INDEX8,      PF_ARGB32,      0, ConvertNearest<PF_INDEX8, PF_ARGB32>},
  {PF_INDEX_ALPHA, PF_INDEX8,      0, IndexAlphaFromIndex},
  {PF_INDEX_ALPHA, PF_INDEX_ALPHA, 0, CopyBytes<2>},
  {PF_INDEX_ALPHA, PF_ARGB32,      0, ConvertNearest<PF_INDEX_ALPHA, PF_ARGB32>},
  {PF_GREY8,       PF_INDEX1,      0, GreyFromBits},
  {PF_GREY8,       PF_GREY8,       0, CopyBytes<1>},
  {PF_GREY8,       PF_GREY_ALPHA,  0, GreyFromGreyAlpha},
  {PF_GREY8,       PF_RGB24,       0, Convert<PF_GREY8, PF_RGB24>},
  {PF_GREY8,       PF_ARGB32,      0, Convert<PF_GREY8, PF_ARGB32>},
  {PF_GREY_ALPHA,  PF_GREY8,       0, Convert<PF_GREY_ALPHA, PF_GREY8>},
  {PF_GREY_ALPHA,  PF_GREY_ALPHA,  0, CopyBytes<2>},
  {PF_GREY_ALPHA,  PF_ARGB32,      0, Convert<PF_GREY_ALPHA, PF_ARGB32>},
  {PF_RGB24,       PF_INDEX1,      0, Convert<PF_RGB24, PF_INDEX1>},
  {PF_RGB24,       PF_INDEX4,      0, Convert<PF_RGB24, PF_INDEX4>},
  {PF_RGB24,       PF_INDEX8,      0, Convert<PF_RGB24, PF_INDEX8>},
  {PF_RGB24,       PF_GREY8,       0, Convert<PF_RGB24, PF_GREY8>},
  {PF_RGB24,       PF_GREY_ALPHA,  0, Convert<PF_RGB24, PF_GREY_ALPHA>},
  {PF_RGB24,       PF_RGB24,       0, CopyBytes<3>},
  {PF_RGB24,       PF_ARGB32,      0, RgbFromFourBytes},
  {PF_RGB24,       PF_PARGB32,     0, RgbFromFourBytes},
  {PF_ARGB32,      PF_INDEX1,      0, Convert<PF_ARGB32, PF_INDEX1>},
  {PF_ARGB32,      PF_INDEX4,      0, Convert<PF_ARGB32, PF_INDEX4>},
  {PF_ARGB32,      PF_INDEX8,      0, Convert<PF_ARGB32, PF_INDEX8>},
  {PF_ARGB32,      PF_INDEX_ALPHA, 0, Convert<PF_ARGB32, PF_INDEX_ALPHA>},
  {PF_ARGB32,      PF_GREY8,       0, Convert<PF_ARGB32, PF_GREY8>},
  {PF_ARGB32,      PF_GREY_ALPHA,  0, Convert<PF_ARGB32, PF_GREY_ALPHA>},
  {PF_ARGB32,      PF_RGB24,       0, Convert<PF_ARGB32, PF_RGB24>},
  {PF_ARGB32,      PF_ARGB32,      0, CopyBytes<4>},
  {PF_ARGB32,      PF_PARGB32,     0, ArgbFromPremultiplied},
  {PF_PARGB32,     PF_GREY8,       0, Convert<PF_ARGB32, PF_GREY8>},
  {PF_PARGB32,     PF_GREY_ALPHA,  0, Convert<PF_PARGB32, PF_GREY_ALPHA>},
  {PF_PARGB32,     PF_RGB24,       0, Convert<PF_ARGB32, PF_RGB24>},
  {PF_PARGB32,     PF_ARGB32,      0, PremultipliedFromArgb},
#if defined(__SSE2__)
  {PF_PARGB32,     PF_ARGB32,      1, PremultipliedFromArgbVector},
#endif
  {PF_PARGB32,     PF_PARGB32,     0, CopyBytes<4>},
  {-1, -1, 0, nullptr},
};

// These functions work on the destination row alone, hence the source format of -1. Formats
// without alpha are listed with DoNothing, so that looking them up still finds a function. The
// entry with a null function ends the table.
const RowTableEntry kPremultiplyConverters[] = {
  {PF_GREY8,      -1, 0, DoNothing},
  {PF_GREY_ALPHA, -1, 0, PremultiplyGreyAlphaInPlace},
  {PF_RGB24,      -1, 0, DoNothing},
  {PF_ARGB32,     -1, 0, PremultiplyArgbInPlace},
  {PF_PARGB32,    -1, 0, PremultiplyArgbInPlace},
  {-1, -1, 0, nullptr},
};

const RowTableEntry kUnpremultiplyConverters[] = {
  {PF_GREY8,      -1, 0, DoNothing},
  {PF_GREY_ALPHA, -1, 0, UnpremultiplyGreyAlphaInPlace},
  {PF_RGB24,      -1, 0, DoNothing},
  {PF_ARGB32,     -1, 0, UnpremultiplyArgbRowCallback},
  {PF_PARGB32,    -1, 0, UnpremultiplyArgbRowCallback},
  {-1, -1, 0, nullptr},
};
// clang-format on

}  // namespace

// Returns null when memory runs out; otherwise the caller owns the copy.
CRowOperation* CFormatConvertOperation::Clone() const { return new (std::nothrow) CFormatConvertOperation(*this); }

RowFunction CFormatConvertOperation::GetRowFunction(int destinationFormat, int sourceFormat, int mode, int) const {
  // The mode tells apart entries of the same format pair: ARGB to premultiplied ARGB has the plain
  // function under 0 and, in SSE2 builds, the vector one under 1. The last parameter is not used.
  return LookupRowFunction(kConverters, destinationFormat, sourceFormat, mode);
}

const RowTableEntry* GetFormatConverterTable() { return kConverters; }
const RowTableEntry* GetPremultiplyConverters() { return kPremultiplyConverters; }
const RowTableEntry* GetUnpremultiplyConverters() { return kUnpremultiplyConverters; }

void UnpremultiplyArgbRowCallback(const CRowOperation*, const CRowContext& context) {
  UnpremultiplyArgbRow(context.destination.row, context.count);
}

// Alpha bytes stay as they are. Rounding loses detail, most of all at low alpha, and at alpha 0
// the colour is gone, so the step cannot be undone exactly.
void PremultiplyArgbRow(BYTE* row, int count) {
  for (int i = 0; i < count; ++i, row += 4) {
    const int a = row[3];
    if (a == 255) continue;
    if (a == 0) {
      row[0] = row[1] = row[2] = 0;
      continue;
    }
    for (int k = 0; k < 3; ++k) row[k] = static_cast<BYTE>(Div255(row[k] * a));
  }
}

void UnpremultiplyArgbRow(BYTE* row, int count) {
  const BYTE* table = GetUnpremultiplyTable();
  for (int i = 0; i < count; ++i, row += 4) {
    // The table holds 256 bytes for each alpha, indexed by the stored colour: alpha 128 and colour
    // 100 read position 128 * 256 + 100 = 32868.
    const BYTE* u = table + row[3] * 256;
    row[0] = u[row[0]], row[1] = u[row[1]], row[2] = u[row[2]];
  }
}

void PremultiplyGreyAlphaRow(BYTE* row, int count) {
  // Alpha 0 needs no case of its own, because Div255(0) is 0.
  for (int i = 0; i < count; ++i, row += 2)
    if (row[1] != 255) row[0] = static_cast<BYTE>(Div255(row[0] * row[1]));
}

void UnpremultiplyGreyAlphaRow(BYTE* row, int count) {
  const BYTE* table = GetUnpremultiplyTable();
  for (int i = 0; i < count; ++i, row += 2) row[0] = table[row[1] * 256 + row[0]];
}

// ---------------------------------------------------------------------------
// The palette cache.

namespace {

// Remembers one answer for each of the 65536 possible 5-6-5 keys; valid has one bit per key, 8192
// * 8 = 65536. Answers are bytes, so they can express indices 0 to 255.
struct PaletteCacheRecord {
  const RGBQUAD* palette = nullptr;
  int count = 0;
  BYTE index[65536];
  BYTE valid[8192];
};

// Each thread has its own slots: a brush registers, searches and unregisters on the
// thread that paints, so two threads painting onto pictures with the same palette (the
// grey ramp of every grey picture, say) never share or free each other's records.
thread_local std::unique_ptr<PaletteCacheRecord> g_paletteSlots[kPaletteCacheSlots];
// Number of records this thread holds. While it is 0, searches skip the walk over the slots.
thread_local int g_registeredPalettes = 0;

PaletteCacheRecord* FindRecord(const RGBQUAD* palette) {
  for (auto& slot : g_paletteSlots)
    if (slot != nullptr && slot->palette == palette) return slot.get();
  return nullptr;
}

}  // namespace

void RegisterPaletteCache(const RGBQUAD* palette, int count) {
  // Registrations are not counted: a second one for the same palette changes nothing, and a single
  // UnregisterPaletteCache drops the record.
  if (palette == nullptr || FindRecord(palette) != nullptr) return;
  for (auto& slot : g_paletteSlots) {
    if (slot != nullptr) continue;
    slot.reset(new (std::nothrow) PaletteCacheRecord);
    if (slot == nullptr) return;
    slot->palette = palette;
    slot->count = count;
    // Only the valid bits are cleared; index may hold garbage because an entry is read only after
    // its bit has been set.
    std::memset(slot->valid, 0, sizeof slot->valid);
    ++g_registeredPalettes;
    return;
  }
}

void UnregisterPaletteCache(const RGBQUAD* palette) {
  if (palette == nullptr) return;
  for (auto& slot : g_paletteSlots) {
    if (slot == nullptr || slot->palette != palette) continue;
    slot.reset();
    --g_registeredPalettes;
    // When every slot is taken, or memory runs out, the palette simply stays unregistered and is
    // searched exhaustively.
    return;
  }
}

int GetRegisteredPaletteCount() { return g_registeredPalettes; }

int FindNearestPaletteIndex(int red, int green, int blue, const RGBQUAD* palette, int count) {
  if (palette == nullptr) return -1;
  // Keeps each channel within a byte, so the key below cannot exceed 65535, the last element of
  // index.
  red &= 0xFF, green &= 0xFF, blue &= 0xFF;
  PaletteCacheRecord* record = g_registeredPalettes > 0 ? FindRecord(palette) : nullptr;
  if (record == nullptr) return FindNearestColorExhaustive(red, green, blue, palette, count, 4);
  // Takes 5, 6 and 5 bits: (255, 128, 8) gives 63488 + 1024 + 1 = 64513, which is bit 0x40 of
  // valid[8064].
  const int key = ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3);
  const BYTE bit = static_cast<BYTE>(0x80 >> (key % 8));
  if ((record->valid[key / 8] & bit) == 0) {
    record->valid[key / 8] |= bit;
    // The first colour asked for in a key's range decides the answer for all colours that share
    // the key, such as reds 8 to 15 with equal green and blue. Cached results can thus differ
    // slightly from an exhaustive search. The record's own count is used, not the argument.
    record->index[key] =
        static_cast<BYTE>(FindNearestColorExhaustive(red, green, blue, record->palette, record->count, 4));
  }
  return record->index[key];
}
