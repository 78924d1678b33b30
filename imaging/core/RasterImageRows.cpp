// Row access: taking rows of an image in its presented format and handing them back.
//
// A direct image (no row cache) is addressed in memory. An image presenting an access
// format or a channel view has a row cache of height + 1 entries: a taken row gets a
// buffer of presented pixels, filled by the load converter and written back by the
// store converter when its last take is handed back; the last entry keeps one spare
// buffer so that a row-by-row pass allocates once.
//
// The converters work on whole spans of pixels. The span a row cache converts always
// starts on a stored byte, so the 1- and 4-bit converters begin at the top bits of
// their first byte. They are plain per-span loops over (destination, source, count)
// so that the general row-conversion tables can take them over as they stand.
#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/RasterImage.h"

void CRasterImage::FreeRowCache() {
  if (m_rowCache == nullptr) return;
  FlushRows();
  delete[] m_rowCache;
  m_rowCache = nullptr;
  m_direct = true;
}

void CRasterImage::FlushRows() {
  if (m_rowCache == nullptr) return;
  for (int y = 0; y < m_height; ++y) {
    RowCacheEntry& entry = m_rowCache[y];
    if (entry.buffer == nullptr) continue;
    entry.lockCount = 1;
    CommitRow(y);
  }
  RowCacheEntry& spare = m_rowCache[m_height];
  delete[] spare.buffer;
  spare = RowCacheEntry{};
}

CErrorResult CRasterImage::AccessRow(BYTE** pointer, int y, int x, int count, int* pixelOffset) {
  if (pointer == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  *pointer = nullptr;
  if (m_bits == nullptr) return CErrorResult(ME_WRONG_STATE);
  if (count == -1) count = m_width - x;
  if (y < 0 || y >= m_height || x < 0 || count < 0 || x + static_cast<int64_t>(count) > m_width)
    return CErrorResult(ME_BAD_ARGUMENT);
  const int64_t px = static_cast<int64_t>(x) + m_pixelOffset;
  const int64_t e = m_bitsPerPixel;
  BYTE* row = m_bits + static_cast<ptrdiff_t>(y) * m_stride;
  if (m_rowCache == nullptr) {
    *pointer = row + ((px * e) >> 3);
    if (pixelOffset != nullptr) *pixelOffset = static_cast<int>(((px * e) & 7) / e);
    return CErrorResult();
  }

  // Widen the span to whole stored bytes.
  const int64_t f = GetBitsPerPixel();
  const int64_t g = px - ((px * e) & ~int64_t{7}) / e;
  const int64_t h = ((e * (count + g) + 7) & ~int64_t{7}) / e;
  const int64_t b = (px * e) >> 3;
  if (pixelOffset != nullptr) *pixelOffset = 0;
  RowCacheEntry& entry = m_rowCache[y];
  if (entry.buffer != nullptr) {
    if (entry.byteOffset != b || entry.pixelCount != h) return CErrorResult(ME_BAD_ARGUMENT);
    ++entry.lockCount;
    *pointer = entry.buffer + ((f * g) >> 3);
    return CErrorResult();
  }
  RowCacheEntry& spare = m_rowCache[m_height];
  BYTE* buffer = nullptr;
  if (spare.buffer != nullptr && spare.pixelCount >= h) {
    buffer = spare.buffer;
    spare = RowCacheEntry{};
  } else {
    buffer = new (std::nothrow) BYTE[static_cast<size_t>((f * h + 7) / 8)];
    if (buffer == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);
  }
  entry.buffer = buffer;
  entry.byteOffset = static_cast<int>(b);
  entry.pixelCount = static_cast<int>(h);
  entry.lockCount = 1;
  const size_t bufferBytes = static_cast<size_t>((f * h + 7) / 8);
  if (m_load != nullptr) {
    // The load converter fills the whole span, the widened pixels included.
    m_load(this, buffer, row + b, static_cast<int>(h));
  } else {
    // Write mode: the store converter writes the whole span back, so nothing left
    // over from an earlier row (a reused buffer) may reach the image. The pixels
    // around the requested ones read as 0.
    std::memset(buffer, 0, bufferBytes);
  }
  *pointer = buffer + ((f * g) >> 3);
  return CErrorResult();
}

void CRasterImage::CommitRow(int y) {
  if (m_rowCache == nullptr || y < 0 || y >= m_height) return;
  RowCacheEntry& entry = m_rowCache[y];
  if (entry.buffer == nullptr) return;
  if (--entry.lockCount > 0) return;
  if (m_store != nullptr)
    m_store(this, m_bits + static_cast<ptrdiff_t>(y) * m_stride + entry.byteOffset, entry.buffer,
            entry.pixelCount);
  RowCacheEntry& spare = m_rowCache[m_height];
  if (spare.buffer == nullptr || spare.pixelCount < entry.pixelCount) {
    delete[] spare.buffer;
    spare.buffer = entry.buffer;
    spare.pixelCount = entry.pixelCount;
  } else {
    delete[] entry.buffer;
  }
  entry = RowCacheEntry{};
}

CErrorResult CRasterImage::GetRow(BYTE** pointer, int y) {
  if (m_rowCache == nullptr && pointer != nullptr && m_bits != nullptr && y >= 0 && y < m_height) {
    *pointer = m_bits + static_cast<ptrdiff_t>(y) * m_stride;
    return CErrorResult();
  }
  return AccessRow(pointer, y, 0, -1, nullptr);
}

void CRasterImage::ReleaseRow(int y) {
  if (m_rowCache != nullptr) CommitRow(y);
}

CErrorResult CRasterImage::SetRowConverters(RowConverter load, RowConverter store, int mode) {
  if (mode == ACCESS_READ) store = nullptr;
  if (mode == ACCESS_WRITE) load = nullptr;
  RowCacheEntry* cache = nullptr;
  if (load != nullptr || store != nullptr) {
    if (m_height < 0) return CErrorResult(ME_BAD_ARGUMENT);
    cache = new (std::nothrow) RowCacheEntry[static_cast<size_t>(m_height) + 1]();
    if (cache == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);
  }
  FreeRowCache();
  m_load = load;
  m_store = store;
  m_rowCache = cache;
  m_accessMode = mode;
  m_direct = cache == nullptr;
  return CErrorResult();
}


// ---------------------------------------------------------------------------
// Span converters. Names read destination from source.

namespace rowconv {

using Converter = CRasterImage::RowConverter;

inline BYTE GreyOfBgr(const BYTE* bgr) { return static_cast<BYTE>((77 * bgr[2] + 151 * bgr[1] + 28 * bgr[0]) >> 8); }

// Calls op(destination pixel, source pixel) for each of `count` pixels of D and S bytes.
template <int D, int S, typename Op>
inline void EachPixel(BYTE* d, const BYTE* s, int count, Op op) {
  for (int i = 0; i < count; ++i, d += D, s += S) op(d, s);
}

// Grey or index byte <-> the same byte followed by alpha.
void ByteAlphaFromByte(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<2, 1>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = q[0], p[1] = 255; });
}
void ByteFromByteAlpha(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<1, 2>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = q[0]; });
}
void RgbFromGrey(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<3, 1>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = p[1] = p[2] = q[0]; });
}
void GreyFromRgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<1, 3>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = GreyOfBgr(q); });
}
void ArgbFromGrey(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<4, 1>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = p[1] = p[2] = q[0], p[3] = 255; });
}
void GreyFromArgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<1, 4>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = GreyOfBgr(q); });
}
void ArgbFromGreyAlpha(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<4, 2>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = p[1] = p[2] = q[0], p[3] = q[1]; });
}
void GreyAlphaFromArgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<2, 4>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = GreyOfBgr(q), p[1] = q[3]; });
}
void GreyAlphaFromRgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<2, 3>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = GreyOfBgr(q), p[1] = 255; });
}
void RgbFromGreyAlpha(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<3, 2>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = p[1] = p[2] = q[0]; });
}
void ArgbFromRgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<4, 3>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = q[0], p[1] = q[1], p[2] = q[2], p[3] = 255; });
}
void RgbFromArgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<3, 4>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = q[0], p[1] = q[1], p[2] = q[2]; });
}
// The colour bytes replace those of the stored pixel; its alpha stays.
void ArgbColourFromRgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<4, 3>(d, s, n, [](BYTE* p, const BYTE* q) { p[0] = q[0], p[1] = q[1], p[2] = q[2]; });
}
void PremultipliedFromArgb(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  EachPixel<4, 4>(d, s, n, [](BYTE* p, const BYTE* q) {
    const DWORD argb = DWORD{q[0]} | DWORD{q[1]} << 8 | DWORD{q[2]} << 16 | DWORD{q[3]} << 24;
    const DWORD out = PremultiplyPixel(argb);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<BYTE>(out >> (8 * k));
  });
}
void ArgbFromPremultiplied(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  const BYTE* table = GetImageUnpremultiplyTable();
  EachPixel<4, 4>(d, s, n, [table](BYTE* p, const BYTE* q) {
    const BYTE* row = table + q[3] * 256;
    p[0] = row[q[0]], p[1] = row[q[1]], p[2] = row[q[2]], p[3] = q[3];
  });
}

// Sub-byte pixel i of a span that starts on a byte (first pixel in the top bits).
template <int Bits>
inline int PackedPixel(const BYTE* s, int i) {
  constexpr int perByte = 8 / Bits;
  const int shift = 8 - Bits * (i % perByte + 1);
  return (s[i / perByte] >> shift) & ((1 << Bits) - 1);
}

template <int Bits>
void IndexFromPacked(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  for (int i = 0; i < n; ++i) d[i] = static_cast<BYTE>(PackedPixel<Bits>(s, i));
}

// Packs indices; only the bits of the `n` pixels change, so a span ending inside a
// byte keeps the pixels after it.
template <int Bits>
void PackedFromIndex(const CRasterImage*, BYTE* d, const BYTE* s, int n) {
  constexpr int perByte = 8 / Bits;
  constexpr int mask = (1 << Bits) - 1;
  for (int i = 0; i < n; ++i) {
    const int shift = 8 - Bits * (i % perByte + 1);
    const int value = Bits == 1 ? (s[i] != 0 ? 1 : 0) : (s[i] & mask);
    BYTE& byte = d[i / perByte];
    byte = static_cast<BYTE>((byte & ~(mask << shift)) | (value << shift));
  }
}

// Palette colours of indexed pixels (Bits 1, 4, 8, or 16 for index and alpha); an
// index past the palette's table shows black.
template <int Bits, int D>
void ColourFromPalette(const CRasterImage* image, BYTE* d, const BYTE* s, int n) {
  static const RGBQUAD kBlack{0, 0, 0, 0};
  const RGBQUAD* palette = image->GetPalette();
  const int entries = image->GetPaletteCapacity();
  for (int i = 0; i < n; ++i, d += D) {
    int index;
    if constexpr (Bits < 8) {
      index = PackedPixel<Bits>(s, i);
    } else {
      index = s[i * (Bits / 8)];
    }
    const RGBQUAD& c = index < entries ? palette[index] : kBlack;
    d[0] = c.rgbBlue, d[1] = c.rgbGreen, d[2] = c.rgbRed;
    if constexpr (D == 4) d[3] = Bits == 16 ? s[i * 2 + 1] : 255;
  }
}

// One byte of every stored pixel as a grey row, and back into the same byte.
void ChannelFromPixels(const CRasterImage* image, BYTE* d, const BYTE* s, int n) {
  const int stride = image->GetStorageBitsPerPixel() / 8;
  s += image->GetChannelIndex();
  int i = 0;
  for (; i + 4 <= n; i += 4, s += 4 * stride)
    d[i] = s[0], d[i + 1] = s[stride], d[i + 2] = s[2 * stride], d[i + 3] = s[3 * stride];
  for (; i < n; ++i, s += stride) d[i] = s[0];
}
void PixelsFromChannel(const CRasterImage* image, BYTE* d, const BYTE* s, int n) {
  const int stride = image->GetStorageBitsPerPixel() / 8;
  d += image->GetChannelIndex();
  int i = 0;
  for (; i + 4 <= n; i += 4, d += 4 * stride)
    d[0] = s[i], d[stride] = s[i + 1], d[2 * stride] = s[i + 2], d[3 * stride] = s[i + 3];
  for (; i < n; ++i, d += stride) d[0] = s[i];
}

struct AccessPair {
  int storage;
  int presented;
  Converter load;
  Converter store;  // null: the pair can only be read
};

// clang-format off
const AccessPair kAccessPairs[] = {
  {PF_GREY8,       PF_GREY_ALPHA, ByteAlphaFromByte,          ByteFromByteAlpha},
  {PF_GREY8,       PF_RGB24,      RgbFromGrey,                GreyFromRgb},
  {PF_GREY8,       PF_ARGB32,     ArgbFromGrey,               GreyFromArgb},
  {PF_GREY_ALPHA,  PF_ARGB32,     ArgbFromGreyAlpha,          GreyAlphaFromArgb},
  {PF_RGB24,       PF_GREY8,      GreyFromRgb,                RgbFromGrey},
  {PF_RGB24,       PF_GREY_ALPHA, GreyAlphaFromRgb,           RgbFromGreyAlpha},
  {PF_RGB24,       PF_ARGB32,     ArgbFromRgb,                RgbFromArgb},
  {PF_ARGB32,      PF_GREY_ALPHA, GreyAlphaFromArgb,          ArgbFromGreyAlpha},
  {PF_ARGB32,      PF_RGB24,      RgbFromArgb,                ArgbFromRgb},
  {PF_ARGB32,      PF_PARGB32,    PremultipliedFromArgb,      ArgbFromPremultiplied},
  {PF_PARGB32,     PF_ARGB32,     ArgbFromPremultiplied,      PremultipliedFromArgb},
  {PF_INDEX1,      PF_INDEX8,     IndexFromPacked<1>,         PackedFromIndex<1>},
  {PF_INDEX1,      PF_RGB24,      ColourFromPalette<1, 3>,    nullptr},
  {PF_INDEX1,      PF_ARGB32,     ColourFromPalette<1, 4>,    nullptr},
  {PF_INDEX4,      PF_INDEX8,     IndexFromPacked<4>,         PackedFromIndex<4>},
  {PF_INDEX4,      PF_RGB24,      ColourFromPalette<4, 3>,    nullptr},
  {PF_INDEX4,      PF_ARGB32,     ColourFromPalette<4, 4>,    nullptr},
  {PF_INDEX8,      PF_RGB24,      ColourFromPalette<8, 3>,    nullptr},
  {PF_INDEX8,      PF_ARGB32,     ColourFromPalette<8, 4>,    nullptr},
  {PF_INDEX8,      PF_INDEX_ALPHA, ByteAlphaFromByte,         ByteFromByteAlpha},
  {PF_INDEX_ALPHA, PF_ARGB32,     ColourFromPalette<16, 4>,   nullptr},
};

struct ChannelViewEntry {
  int storage;
  int code;
  int presented;
  int channelIndex;
  Converter load;
  Converter store;
};

const ChannelViewEntry kChannelViews[] = {
  {PF_GREY_ALPHA,  4,  PF_GREY8,  0, ChannelFromPixels, PixelsFromChannel},
  {PF_GREY_ALPHA,  3,  PF_GREY8,  1, ChannelFromPixels, PixelsFromChannel},
  {PF_INDEX_ALPHA, 3,  PF_GREY8,  1, ChannelFromPixels, PixelsFromChannel},
  {PF_INDEX_ALPHA, 5,  PF_INDEX8, 0, ChannelFromPixels, PixelsFromChannel},
  {PF_RGB24,       0,  PF_GREY8,  0, ChannelFromPixels, PixelsFromChannel},
  {PF_RGB24,       1,  PF_GREY8,  1, ChannelFromPixels, PixelsFromChannel},
  {PF_RGB24,       2,  PF_GREY8,  2, ChannelFromPixels, PixelsFromChannel},
  {PF_ARGB32,      0,  PF_GREY8,  0, ChannelFromPixels, PixelsFromChannel},
  {PF_ARGB32,      1,  PF_GREY8,  1, ChannelFromPixels, PixelsFromChannel},
  {PF_ARGB32,      2,  PF_GREY8,  2, ChannelFromPixels, PixelsFromChannel},
  {PF_ARGB32,      3,  PF_GREY8,  3, ChannelFromPixels, PixelsFromChannel},
  {PF_ARGB32,      -3, PF_RGB24,  0, RgbFromArgb,       ArgbColourFromRgb},
};
// clang-format on

}  // namespace rowconv

// ---------------------------------------------------------------------------
// Presentations.

CErrorResult CRasterImage::SetAccessFormat(int format, int mode) {
  if (format == PF_NONE || format == m_storageFormat) {
    if (m_channelView != kNoChannelView) return CErrorResult();
    CErrorResult result = SetRowConverters(nullptr, nullptr, mode);
    if (result != 0) return result;
    m_presentedFormat = m_storageFormat;
    return result;
  }
  if (m_channelView != kNoChannelView) return CErrorResult(ME_BAD_ARGUMENT);
  for (const rowconv::AccessPair& pair : rowconv::kAccessPairs) {
    if (pair.storage != m_storageFormat || pair.presented != format) continue;
    if (pair.store == nullptr && mode != ACCESS_READ) return CErrorResult(ME_BAD_ARGUMENT);
    CErrorResult result = SetRowConverters(pair.load, pair.store, mode);
    if (result != 0) return result;
    m_presentedFormat = format;
    return result;
  }
  return CErrorResult(ME_BAD_ARGUMENT);
}

CErrorResult CRasterImage::SetChannelView(int code, int mode) {
  const bool whole = code == kNoChannelView || (code == 4 && m_storageFormat == PF_GREY8) ||
                     (code == -3 && m_storageFormat == PF_RGB24) || (code == 5 && m_storageFormat == PF_INDEX8);
  if (whole) {
    if (m_channelView == kNoChannelView && m_presentedFormat != m_storageFormat) return CErrorResult();
    CErrorResult result = SetRowConverters(nullptr, nullptr, mode);
    if (result != 0) return result;
    m_presentedFormat = m_storageFormat;
    m_channelView = kNoChannelView;
    return result;
  }
  // An access format has to be removed before a channel can be shown.
  if (m_channelView == kNoChannelView && m_presentedFormat != m_storageFormat) return CErrorResult(ME_BAD_ARGUMENT);
  for (const rowconv::ChannelViewEntry& view : rowconv::kChannelViews) {
    if (view.storage != m_storageFormat || view.code != code) continue;
    CErrorResult result = SetRowConverters(view.load, view.store, mode);
    if (result != 0) return result;
    m_presentedFormat = view.presented;
    m_channelIndex = view.channelIndex;
    m_channelView = code;
    return result;
  }
  return CErrorResult(ME_BAD_ARGUMENT);
}

CErrorResult CRasterImage::SetChannel(int channel, int mode) {
  int code;
  switch (channel) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      code = channel;
      break;
    case 5: {
      // Judged by what is stored, so that asking for the colour while one channel
      // is shown brings the colour back.
      const CPixelFormat stored = GetStorageFormat();
      code = stored.IsGrey() ? 4 : stored.IsIndexed() ? 5 : -3;
      break;
    }
    case 6:
      code = kNoChannelView;
      break;
    case 7:
      code = 5;
      break;
    default:
      return CErrorResult(ME_BAD_ARGUMENT);
  }
  return SetChannelView(code, mode);
}

// ---------------------------------------------------------------------------
// Single pixels and the sequential writer.

BYTE* CRasterImage::GetPixelPointer(int y, int x, int count) {
  BYTE* pointer = nullptr;
  AccessRow(&pointer, y, x, count, nullptr);
  return pointer;
}

BYTE* CRasterImage::GetRowFast(int y) {
  if (m_rowCache == nullptr && m_bits != nullptr && y >= 0 && y < m_height)
    return m_bits + static_cast<ptrdiff_t>(y) * m_stride;
  return GetPixelPointer(y, 0, -1);
}

CErrorResult CRasterImage::NextRow(BYTE** pointer, int x, int count, int* pixelOffset, bool handBack) {
  if (pointer != nullptr) *pointer = nullptr;
  if (m_nextRow >= m_height) return CErrorResult(ME_WRONG_STATE);
  CErrorResult result = AccessRow(pointer, m_nextRow, x, count, pixelOffset);
  if (result != 0) return result;
  if (handBack && m_firstOutstandingRow < m_nextRow) ReleaseRow(m_firstOutstandingRow++);
  ++m_nextRow;
  return result;
}

CErrorResult CRasterImage::SetPixel(int x, int y, const CColorValue& color) {
  const int format = m_presentedFormat;
  const bool grey = CPixelFormat(format).IsGrey();
  BYTE pixel[4] = {0, 0, 0, 0};
  CErrorResult result =
      ColorToPixel(color, format, grey ? GetGreyRamp() : m_palette, grey ? 256 : GetPaletteCapacity(), pixel);
  if (result != 0) return result;
  BYTE* target = nullptr;
  int offset = 0;
  result = GetRowPixels(&target, y, x, 1, &offset);
  if (result != 0) return result;
  switch (format) {
    case PF_INDEX1: {
      const int shift = 7 - offset;
      target[0] = static_cast<BYTE>((target[0] & ~(1 << shift)) | ((pixel[0] & 1) << shift));
      break;
    }
    case PF_INDEX4: {
      const int shift = offset == 0 ? 4 : 0;
      target[0] = static_cast<BYTE>((target[0] & ~(0xF << shift)) | ((pixel[0] & 0xF) << shift));
      break;
    }
    default:
      std::memcpy(target, pixel, static_cast<size_t>(GetFormatBitsPerPixel(format) / 8));
      break;
  }
  ReleaseRow(y);
  return result;
}
