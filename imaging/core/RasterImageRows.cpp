// Row access: taking rows of an image in its presented format and handing them back.
//
// A direct image (no row cache) is addressed in memory. An image presenting an access
// format or a channel view has a row cache of height + 1 entries: a taken row gets a
// buffer of presented pixels, filled by the load converter and written back by the
// store converter when its last take is handed back; the last entry keeps one spare
// buffer so that a row-by-row pass allocates once.
//
// The converters themselves, and the table of format pairs and channel views that
// choose them, live beside this file; here SetAccessFormat and SetChannelView accept
// only the requests that need no converter.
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
  if (h > g + count) {
    const int64_t from = (f * (g + count)) >> 3;
    std::memset(buffer + from, 0, static_cast<size_t>((f * h + 7) / 8 - from));
  }
  if (m_load != nullptr) m_load(this, buffer, row + b, static_cast<int>(h));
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

CErrorResult CRasterImage::SetAccessFormat(int format, int mode) {
  if (format == PF_NONE || format == m_storageFormat) {
    if (m_channelView != kNoChannelView) return CErrorResult();
    CErrorResult result = SetRowConverters(nullptr, nullptr, mode);
    if (result != 0) return result;
    m_presentedFormat = m_storageFormat;
    return result;
  }
  if (m_channelView != kNoChannelView) return CErrorResult(ME_BAD_ARGUMENT);
  // Conversions between formats are added with the converter table.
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
  // Channel views are added with the converter table.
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
    case 5:
      code = GetPixelFormat().IsGrey() ? 4 : GetStorageFormat().IsIndexed() ? 5 : -3;
      break;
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
