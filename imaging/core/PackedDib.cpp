#include "imaging/core/PackedDib.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/core/ColorValue.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/bitmap.h"
#include "platform/kernel/globalmem.h"

int DibTableEntries(int bitCount) {
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
    case 16:
      return 256;
    default:
      return 0;
  }
}

int64_t PackedDibBytes(int64_t width, int64_t height, int bitCount) {
  return kDibHeaderSize + int64_t{4} * DibTableEntries(bitCount) + DibRowBytes(width, bitCount) * height;
}

bool PackedDibSizeFits(int64_t width, int64_t height, int bitCount) {
  // Beyond 2^31 pixels a side the 64-bit product below could itself overflow.
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
  return PackedDibBytes(width, height, bitCount) <= static_cast<int64_t>(gk::kMaxGlobalBlockSize);
}

namespace {

// The pixel format whose pixels a DIB of this bit count holds.
int FormatOfBits(int bitCount, bool grey) {
  switch (bitCount) {
    case 1: return PF_INDEX1;
    case 4: return PF_INDEX4;
    case 8: return grey ? PF_GREY8 : PF_INDEX8;
    case 16: return grey ? PF_GREY_ALPHA : PF_INDEX_ALPHA;
    case 24: return PF_RGB24;
    default: return PF_ARGB32;
  }
}

}  // namespace

CErrorResult CreatePackedDib(CMemoryBlock* outBlock, int width, int height, int bitCount, bool grey,
                             const CColorValue* fill, const RGBQUAD* palette, int paletteCount) {
  if (outBlock == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  outBlock->Release();
  if (width < 1 || height < 1) return CErrorResult(ME_BAD_ARGUMENT);
  if (grey && bitCount != 8 && bitCount != 16) return CErrorResult(ME_BAD_ARGUMENT);
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return CErrorResult(ME_BAD_ARGUMENT);

  const int tableSize = DibTableEntries(bitCount);
  const int filled = (paletteCount >= 1 && paletteCount <= tableSize) ? paletteCount : tableSize;
  const int64_t stride = DibRowBytes(width, bitCount);
  const int64_t imageBytes = stride * height;
  if (!PackedDibSizeFits(width, height, bitCount)) return CErrorResult(ME_OUT_OF_MEMORY);
  const int64_t total = PackedDibBytes(width, height, bitCount);

  CMemoryBlock block = CMemoryBlock::Allocate(static_cast<SIZE_T>(total));
  if (block.IsEmpty()) return CErrorResult(ME_OUT_OF_MEMORY);
  auto* base = static_cast<BYTE*>(GlobalLock(block.GetHandle()));
  if (base == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);

  BITMAPINFOHEADER header{};
  header.biSize = kDibHeaderSize;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitCount);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(imageBytes);
  header.biClrUsed = static_cast<DWORD>(tableSize);
  header.biClrImportant = static_cast<DWORD>(filled);
  std::memcpy(base, &header, sizeof header);

  auto* table = reinterpret_cast<RGBQUAD*>(base + kDibHeaderSize);
  if (tableSize > 0) {
    if (grey) {
      std::memcpy(table, GetGreyRamp(), sizeof(RGBQUAD) * 256);
    } else if (palette != nullptr) {
      std::memcpy(table, palette, sizeof(RGBQUAD) * static_cast<size_t>(filled));
    } else {
      std::memcpy(table, GetDefaultPalette(tableSize), sizeof(RGBQUAD) * static_cast<size_t>(tableSize));
    }
  }

  if (fill != nullptr) {
    BYTE* rows = base + kDibHeaderSize + 4 * tableSize;
    BYTE pixel[4] = {0, 0, 0, 0};
    CErrorResult result = ColorToPixel(*fill, FormatOfBits(bitCount, grey), table, filled, pixel);
    if (result != 0) {
      GlobalUnlock(block.GetHandle());
      return result;
    }
    // The sub-byte formats fill whole bytes: all ones for a non-zero 1-bit index, the
    // index in both nibbles for 4 bits.
    if (bitCount == 1) pixel[0] = pixel[0] != 0 ? 0xFF : 0x00;
    if (bitCount == 4) pixel[0] = static_cast<BYTE>(pixel[0] * 0x11);
    if (pixel[0] | pixel[1] | pixel[2] | pixel[3]) {
      const size_t pixelBytes = bitCount >= 8 ? static_cast<size_t>(bitCount / 8) : 1;
      const size_t rowUsed = static_cast<size_t>((int64_t{width} * bitCount + 7) / 8);
      std::memcpy(rows, pixel, pixelBytes < rowUsed ? pixelBytes : rowUsed);
      // Doubling copies along the first row, then of whole rows.
      size_t done = pixelBytes < rowUsed ? pixelBytes : rowUsed;
      while (done < rowUsed) {
        const size_t step = done < rowUsed - done ? done : rowUsed - done;
        std::memcpy(rows + done, rows, step);
        done += step;
      }
      const size_t rowStride = static_cast<size_t>(stride);
      const size_t all = rowStride * static_cast<size_t>(height);
      done = rowStride;
      while (done < all) {
        const size_t step = done < all - done ? done : all - done;
        std::memcpy(rows + done, rows, step);
        done += step;
      }
    }
  }
  GlobalUnlock(block.GetHandle());
  *outBlock = std::move(block);
  return CErrorResult();
}

// ---------------------------------------------------------------------------
// DIBs from files.

namespace {

// A block locked for the life of the object.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL handle) : m_handle(handle) { Lock(); }
  ~LockedBlock() { Unlock(); }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;

  BYTE* Base() const { return m_base; }
  int64_t Size() const { return m_size; }
  bool Lock() {
    if (m_base == nullptr && m_handle != nullptr) {
      m_base = static_cast<BYTE*>(GlobalLock(m_handle));
      m_size = m_base != nullptr ? static_cast<int64_t>(GlobalSize(m_handle)) : 0;
    }
    return m_base != nullptr;
  }
  void Unlock() {
    if (m_base != nullptr) GlobalUnlock(m_handle);
    m_base = nullptr;
    m_size = 0;
  }
 private:
  HGLOBAL m_handle;
  BYTE* m_base = nullptr;
  int64_t m_size = 0;
};

// What the header of a DIB in a block says, in 64-bit numbers.
struct DibShape {
  BITMAPINFOHEADER header{};
  int64_t width = 0;
  int64_t height = 0;  // rows, whatever the orientation
  int bitCount = 0;
  int64_t stride = 0;
  int64_t tableEntries = 0;  // as stored: colours used, or the full table when 0
  int64_t rowsOffset = 0;    // header + stored table
};

// The full table of a bit count after normalising: none from 16 bits up.
int64_t FullTableEntries(int bitCount) { return bitCount < 16 ? int64_t{1} << bitCount : 0; }

uint32_t ReadLe32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reads and checks the header: 101 unless it describes a DIB of a known bit count
// with at least one pixel whose header and table lie inside the block.
int ReadShape(const LockedBlock& block, DibShape* shape) {
  if (block.Base() == nullptr || block.Size() < kDibHeaderSize) return ME_BAD_ARGUMENT;
  std::memcpy(&shape->header, block.Base(), sizeof shape->header);
  const BITMAPINFOHEADER& h = shape->header;
  shape->bitCount = h.biBitCount;
  const int b = shape->bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return ME_BAD_ARGUMENT;
  shape->width = h.biWidth;
  shape->height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (shape->width < 1 || shape->height < 1) return ME_BAD_ARGUMENT;
  shape->stride = DibRowBytes(shape->width, b);
  if (shape->stride > INT32_MAX) return ME_BAD_ARGUMENT;
  shape->tableEntries = h.biClrUsed != 0 ? static_cast<int64_t>(h.biClrUsed) : (b <= 8 ? FullTableEntries(b) : 0);
  shape->rowsOffset = kDibHeaderSize + 4 * shape->tableEntries;
  if (shape->rowsOffset > block.Size()) return ME_BAD_ARGUMENT;
  return ME_SUCCESS;
}

// A zeroed block for `shape`'s rows at `bitCount` bits after a header and `tableEntries`
// entries; 102 when it cannot be had.
int AllocateDib(int64_t width, int64_t height, int bitCount, int64_t tableEntries, CMemoryBlock* out) {
  const int64_t total = kDibHeaderSize + 4 * tableEntries + DibRowBytes(width, bitCount) * height;
  if (total > static_cast<int64_t>(gk::kMaxGlobalBlockSize)) return ME_OUT_OF_MEMORY;
  *out = CMemoryBlock::Allocate(static_cast<SIZE_T>(total));
  return out->IsEmpty() ? ME_OUT_OF_MEMORY : ME_SUCCESS;
}

// Widens a field of `bits` bits to 8 by repeating its top bits.
inline BYTE Widen5(unsigned v) { return static_cast<BYTE>(v << 3 | v >> 2); }
inline BYTE Widen6(unsigned v) { return static_cast<BYTE>(v << 2 | v >> 4); }

}  // namespace

CErrorResult ConvertBitfieldsDib(const CMemoryBlock& source, CMemoryBlock* outBlock, DWORD redMask, DWORD greenMask,
                                 DWORD blueMask) {
  (void)redMask;
  (void)blueMask;
  if (outBlock == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  outBlock->Release();
  LockedBlock src(source.GetHandle());
  DibShape shape;
  if (ReadShape(src, &shape) != ME_SUCCESS || (shape.bitCount != 16 && shape.bitCount != 32))
    return CErrorResult(ME_BAD_ARGUMENT);

  int64_t dataOffset = kDibHeaderSize;
  const bool compressed = shape.header.biCompression != BI_RGB;
  if (compressed && redMask == 0 && greenMask == 0 && blueMask == 0) {
    // The masks were left in the block after the header.
    if (src.Size() < kDibHeaderSize + 12) return CErrorResult(ME_BAD_ARGUMENT);
    greenMask = ReadLe32(src.Base() + kDibHeaderSize + 4);
    dataOffset += 12;
  }
  const bool is555 = !compressed || greenMask == 0x3E0;

  CMemoryBlock out;
  int code = AllocateDib(shape.width, shape.height, 24, 0, &out);
  if (code != ME_SUCCESS) return CErrorResult(code);
  LockedBlock dst(out.GetHandle());
  if (dst.Base() == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);

  BITMAPINFOHEADER header = shape.header;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biClrUsed = 0;
  header.biClrImportant = 0;
  const int64_t outStride = DibRowBytes(shape.width, 24);
  header.biSizeImage = static_cast<DWORD>(outStride * shape.height);
  std::memcpy(dst.Base(), &header, sizeof header);

  const int bytesPerPixel = shape.bitCount / 8;
  for (int64_t y = 0; y < shape.height; ++y) {
    const int64_t rowStart = dataOffset + y * shape.stride;
    // A short block gives what it holds; the rest stays black.
    const int64_t available = std::clamp<int64_t>(src.Size() - rowStart, 0, shape.width * bytesPerPixel);
    const int64_t pixels = available / bytesPerPixel;
    const BYTE* in = src.Base() + rowStart;
    BYTE* o = dst.Base() + kDibHeaderSize + y * outStride;
    for (int64_t x = 0; x < pixels; ++x, o += 3) {
      if (bytesPerPixel == 4) {
        o[0] = in[4 * x];
        o[1] = in[4 * x + 1];
        o[2] = in[4 * x + 2];
        continue;
      }
      const unsigned v = static_cast<unsigned>(in[2 * x]) | static_cast<unsigned>(in[2 * x + 1]) << 8;
      o[0] = Widen5(v & 0x1F);
      if (is555) {
        o[1] = Widen5((v >> 5) & 0x1F);
        o[2] = Widen5((v >> 10) & 0x1F);
      } else {
        o[1] = Widen6((v >> 5) & 0x3F);
        o[2] = Widen5((v >> 11) & 0x1F);
      }
    }
  }
  dst.Unlock();
  *outBlock = std::move(out);
  return CErrorResult();
}

namespace {

// Writes the pixels of a run-length stream into uncompressed rows, never outside them.
class RleWriter {
 public:
  RleWriter(BYTE* rows, int64_t stride, int64_t width, int64_t height, int bitCount)
      : m_rows(rows), m_stride(stride), m_width(width), m_height(height), m_bitCount(bitCount),
        m_rowPixels(stride * 8 / bitCount) {}

  // False for a pixel below the last row.
  bool Put(int value) {
    if (m_y >= m_height) return false;
    // Pixels past the row's padded size are dropped.
    if (m_x < m_rowPixels) {
      BYTE* row = m_rows + m_y * m_stride;
      if (m_bitCount == 8) {
        row[m_x] = static_cast<BYTE>(value);
      } else {
        BYTE& byte = row[m_x / 2];
        byte = (m_x & 1) != 0 ? static_cast<BYTE>((byte & 0xF0) | (value & 0x0F))
                              : static_cast<BYTE>((byte & 0x0F) | (value & 0x0F) << 4);
      }
    }
    ++m_x;
    return true;
  }
  void EndLine() {
    m_x = 0;
    ++m_y;
  }
  // False when the move leaves the picture.
  bool Move(int dx, int dy) {
    if (m_x + dx > m_width || m_y + dy >= m_height) return false;
    m_x += dx;
    m_y += dy;
    return true;
  }
  int64_t Line() const { return m_y; }

 private:
  BYTE* m_rows;
  int64_t m_stride, m_width, m_height;
  int m_bitCount;
  int64_t m_rowPixels;
  int64_t m_x = 0;
  int64_t m_y = 0;
};

// Decodes `data` into `out`; ME_SUCCESS, 300 for damaged data or 100 when cancelled.
int DecodeRleStream(const BYTE* data, int64_t size, RleWriter& out, int bitCount, CProgressTracker& tracker) {
  int64_t i = 0;
  while (i + 1 < size) {
    const int count = data[i];
    const int value = data[i + 1];
    i += 2;
    if (count > 0) {
      // A run: 8 bits repeat the byte, 4 bits alternate its high and low nibble.
      for (int k = 0; k < count; ++k) {
        const int pixel = bitCount == 8 ? value : ((k & 1) != 0 ? value & 0x0F : value >> 4);
        if (!out.Put(pixel)) return ME_BMP_FORMAT;
      }
      continue;
    }
    switch (value) {
      case 0:
        out.EndLine();
        if (tracker.SetPosition(static_cast<int>(out.Line())) != 0) return ME_CANCELLED;
        break;
      case 1:
        return ME_SUCCESS;
      case 2:
        if (i + 2 > size || !out.Move(data[i], data[i + 1])) return ME_BMP_FORMAT;
        i += 2;
        break;
      default: {
        // An absolute run of `value` pixels, padded to a 16-bit boundary.
        const int64_t bytes = bitCount == 8 ? value : (value + 1) / 2;
        const int64_t padded = (bytes + 1) & ~int64_t{1};
        if (i + bytes > size) return ME_BMP_FORMAT;
        for (int k = 0; k < value; ++k) {
          const int pixel = bitCount == 8 ? data[i + k] : ((k & 1) != 0 ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4);
          if (!out.Put(pixel)) return ME_BMP_FORMAT;
        }
        i += std::min(padded, size - i);
        break;
      }
    }
  }
  // Data that stops without its end mark keeps what was decoded.
  return ME_SUCCESS;
}

}  // namespace

CErrorResult DecodeRleDib(CProgressTracker* parent, const CMemoryBlock& source, CMemoryBlock* outBlock) {
  if (outBlock == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  outBlock->Release();
  CProgressTracker tracker(parent);
  LockedBlock src(source.GetHandle());
  DibShape shape;
  const int bad = ReadShape(src, &shape);
  if (bad != ME_SUCCESS) return CErrorResult(bad);
  const DWORD compression = shape.header.biCompression;
  const int pixelBits = compression == BI_RLE8 ? 8 : compression == BI_RLE4 ? 4 : 0;
  // The bit count must be the one the run-length code packs.
  if (pixelBits == 0 || pixelBits != shape.bitCount) return CErrorResult(ME_DIB_COMPRESSION);
  // Run-length rows always start at the bottom.
  if (shape.header.biHeight < 0) return CErrorResult(ME_BAD_ARGUMENT);
  tracker.SetTotal(static_cast<int>(shape.height));

  CMemoryBlock out;
  int code = AllocateDib(shape.width, shape.height, shape.bitCount, shape.tableEntries, &out);
  if (code != ME_SUCCESS) return CErrorResult(code);
  LockedBlock dst(out.GetHandle());
  if (dst.Base() == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);
  std::memcpy(dst.Base(), src.Base(), static_cast<size_t>(shape.rowsOffset));

  RleWriter writer(dst.Base() + shape.rowsOffset, shape.stride, shape.width, shape.height, shape.bitCount);
  code = DecodeRleStream(src.Base() + shape.rowsOffset, src.Size() - shape.rowsOffset, writer, shape.bitCount,
                         tracker);
  if (code != ME_SUCCESS) return CErrorResult(code);

  BITMAPINFOHEADER header = shape.header;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(shape.stride * shape.height);
  std::memcpy(dst.Base(), &header, sizeof header);
  dst.Unlock();
  *outBlock = std::move(out);
  return CErrorResult();
}

namespace {

// Sets the bits after the last pixel of every row to zero (the padding bytes and the
// unused bits of a partly used last byte).
void ClearRowPadding(BYTE* rows, const DibShape& shape) {
  const int64_t usedBits = shape.width * shape.bitCount;
  const int64_t fullBytes = usedBits / 8;
  const int spareBits = static_cast<int>(usedBits % 8);
  for (int64_t y = 0; y < shape.height; ++y) {
    BYTE* row = rows + y * shape.stride;
    int64_t from = fullBytes;
    if (spareBits != 0) {
      row[from] &= static_cast<BYTE>(0xFF << (8 - spareBits));
      ++from;
    }
    std::memset(row + from, 0, static_cast<size_t>(shape.stride - from));
  }
}

// True when the fourth byte of every 32-bit pixel is zero: such files carry no alpha.
bool AlphaAllZero(const BYTE* rows, const DibShape& shape) {
  const int64_t bytes = shape.stride * shape.height;
  for (int64_t i = 3; i < bytes; i += 4)
    if (rows[i] != 0) return false;
  return true;
}

// Makes a DIB's table full length, its header standard and its rows tidy, in place
// when the block has room. A block that is too small is replaced by a new one rather
// than grown, because other images may hold it locked at its present address.
int NormaliseInPlace(CMemoryBlock* block) {
  auto dib = std::make_unique<LockedBlock>(block->GetHandle());
  DibShape shape;
  int code = ReadShape(*dib, &shape);
  if (code != ME_SUCCESS) return code;
  const int64_t fullEntries = FullTableEntries(shape.bitCount);
  const int64_t imageBytes = shape.stride * shape.height;
  const int64_t newRowsOffset = kDibHeaderSize + 4 * fullEntries;
  const int64_t needed = newRowsOffset + imageBytes;
  if (needed > static_cast<int64_t>(gk::kMaxGlobalBlockSize)) return ME_OUT_OF_MEMORY;
  // Rows the block really holds; a short block keeps what it has, the rest black.
  const int64_t presentRows = std::clamp<int64_t>(dib->Size() - shape.rowsOffset, 0, imageBytes);
  const int64_t keptEntries = std::min(shape.tableEntries, fullEntries);

  if (dib->Size() < needed) {
    CMemoryBlock grown = CMemoryBlock::Allocate(static_cast<SIZE_T>(needed));
    if (grown.IsEmpty()) return ME_OUT_OF_MEMORY;
    auto target = std::make_unique<LockedBlock>(grown.GetHandle());
    if (target->Base() == nullptr) return ME_OUT_OF_MEMORY;
    std::memcpy(target->Base(), dib->Base(), static_cast<size_t>(kDibHeaderSize + 4 * keptEntries));
    std::memcpy(target->Base() + newRowsOffset, dib->Base() + shape.rowsOffset, static_cast<size_t>(presentRows));
    dib = std::move(target);
    *block = std::move(grown);
  } else {
    BYTE* base = dib->Base();
    if (shape.rowsOffset != newRowsOffset) {
      std::memmove(base + newRowsOffset, base + shape.rowsOffset, static_cast<size_t>(presentRows));
      if (keptEntries < fullEntries)
        std::memset(base + kDibHeaderSize + 4 * keptEntries, 0, static_cast<size_t>(4 * (fullEntries - keptEntries)));
    }
    if (presentRows < imageBytes)
      std::memset(base + newRowsOffset + presentRows, 0, static_cast<size_t>(imageBytes - presentRows));
  }
  BYTE* base = dib->Base();

  BITMAPINFOHEADER header = shape.header;
  header.biSize = kDibHeaderSize;
  header.biPlanes = 1;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(imageBytes);
  header.biXPelsPerMeter = 0;
  header.biYPelsPerMeter = 0;
  header.biClrUsed = static_cast<DWORD>(fullEntries);
  header.biClrImportant = static_cast<DWORD>(fullEntries);
  std::memcpy(base, &header, sizeof header);

  auto* table = reinterpret_cast<RGBQUAD*>(base + kDibHeaderSize);
  for (int64_t i = 0; i < fullEntries; ++i) table[i].rgbReserved = 0;
  BYTE* rows = base + newRowsOffset;
  shape.rowsOffset = newRowsOffset;

  // Index 0 of a 2-colour picture is its darker colour.
  if (shape.bitCount == 1 && table[1].rgbBlue < table[0].rgbBlue) {
    std::swap(table[0], table[1]);
    for (int64_t i = 0; i < imageBytes; ++i) rows[i] = static_cast<BYTE>(~rows[i]);
  }
  if (shape.bitCount != 16 && shape.bitCount != 32) ClearRowPadding(rows, shape);
  if (shape.bitCount == 32 && AlphaAllZero(rows, shape)) {
    for (int64_t i = 3; i < imageBytes; i += 4) rows[i] = 0xFF;
  }
  return ME_SUCCESS;
}

}  // namespace

CErrorResult NormalisePackedDib(const CMemoryBlock& source, CMemoryBlock* outBlock, DWORD redMask, DWORD greenMask,
                                DWORD blueMask) {
  if (outBlock == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  outBlock->Release();
  DibShape shape;
  {
    LockedBlock src(source.GetHandle());
    if (src.Base() == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
    const int code = ReadShape(src, &shape);
    if (code != ME_SUCCESS) return CErrorResult(code);
  }
  const DWORD compression = shape.header.biCompression;
  CMemoryBlock result;
  if (shape.bitCount == 16) {
    if (compression != BI_RGB && compression != BI_BITFIELDS) return CErrorResult(ME_DIB_COMPRESSION);
    CErrorResult converted = ConvertBitfieldsDib(source, &result, redMask, greenMask, blueMask);
    if (converted != 0) return converted;
  } else if (compression == BI_RLE8 || compression == BI_RLE4) {
    CErrorResult decoded = DecodeRleDib(nullptr, source, &result);
    if (decoded != 0) return decoded;
  } else if (compression == BI_RGB || (compression == BI_BITFIELDS && shape.bitCount == 32)) {
    result = source;
  } else {
    // Bit fields below 16 bits, JPEG, PNG and unknown codes.
    return CErrorResult(ME_DIB_COMPRESSION);
  }
  const int code = NormaliseInPlace(&result);
  if (code != ME_SUCCESS) return CErrorResult(code);
  *outBlock = std::move(result);
  return CErrorResult();
}

// ---------------------------------------------------------------------------
// Bitmaps of the window system.

namespace {

// The DIB depth that keeps a bitmap's colours.
int DibBitsFor(int planes, int bitsPerPixel) {
  const int bits = planes * bitsPerPixel;
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 24;
}

// The screen palette to read through: the system palette on a palette device, else the
// stock default. `made` is set when the caller must delete it.
HPALETTE ScreenPalette(HDC screen, bool* made) {
  *made = false;
  if ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0) {
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    GetSystemPaletteEntries(screen, 0, 256, logical->palPalEntry);
    HPALETTE palette = CreatePalette(logical);
    if (palette != nullptr) {
      *made = true;
      return palette;
    }
  }
  return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

}  // namespace

CErrorResult LoadImageFromBitmapHandle(HBITMAP bitmap, HPALETTE palette, CRasterImage* image) {
  if (bitmap == nullptr || image == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  // A handle that no longer names a bitmap has no pixels to read.
  BITMAP info{};
  if (GetObject(bitmap, sizeof info, &info) == 0 || info.bmWidth < 1 || info.bmHeight == 0)
    return CErrorResult(ME_BITMAP_BITS);
  const int bits = DibBitsFor(info.bmPlanes, info.bmBitsPixel);
  const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;

  CMemoryBlock block;
  CErrorResult made = CreatePackedDib(&block, info.bmWidth, height, bits, false);
  if (made != 0) return made;

  HDC screen = GetDC(nullptr);
  bool ownPalette = false;
  if (palette == nullptr) palette = ScreenPalette(screen, &ownPalette);
  HPALETTE previous = SelectPalette(screen, palette, FALSE);
  RealizePalette(screen);

  int copied = 0;
  {
    LockedBlock dib(block.GetHandle());
    if (dib.Base() != nullptr) {
      const int entries = DibTableEntries(bits);
      auto* bitmapInfo = reinterpret_cast<BITMAPINFO*>(dib.Base());
      copied = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), dib.Base() + kDibHeaderSize + 4 * entries,
                         bitmapInfo, DIB_RGB_COLORS);
      // GetDIBits may have changed the header: write the standard one again.
      BITMAPINFOHEADER header{};
      header.biSize = kDibHeaderSize;
      header.biWidth = info.bmWidth;
      header.biHeight = height;
      header.biPlanes = 1;
      header.biBitCount = static_cast<WORD>(bits);
      header.biCompression = BI_RGB;
      header.biSizeImage = static_cast<DWORD>(DibRowBytes(info.bmWidth, bits) * height);
      header.biClrUsed = static_cast<DWORD>(bits < 24 ? entries : 0);
      header.biClrImportant = header.biClrUsed;
      std::memcpy(dib.Base(), &header, sizeof header);
    }
  }

  if (previous != nullptr) SelectPalette(screen, previous, FALSE);
  ReleaseDC(nullptr, screen);
  if (ownPalette) DeleteObject(palette);
  if (copied == 0) return CErrorResult(ME_BITMAP_BITS);

  image->Reset();
  return image->AttachGlobalDib(block);
}
