/*
 * Moves pictures between BMP streams and packed DIBs held in global memory blocks. Reading gathers
 * the file's header, masks, colour table and pixels into a raw DIB and leaves the conversion to
 * NormalisePackedDib. Writing first makes a run-length or 32-bit copy of the DIB where one is
 * called for, then sends the headers and table in one call and the pixels in pieces. The internal
 * helpers throw, and the public functions turn those exceptions into results and close or delete
 * the stream. A DIB to be written passes through ReadLayout first, which checks its offsets
 * against the size of its block.
 */
#include "imaging/core/BmpCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/core/ImageStream.h"
#include "imaging/core/PackedDib.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/globalmem.h"

namespace {

// The info header of a file opens with its own size, and ReadRawDib tells the variants apart by
// that number alone. The 40-byte header has its size in kDibHeaderSize.
constexpr int kFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;
constexpr int kOs2V2HeaderSize = 64;
constexpr int kV4HeaderSize = 108;
constexpr int kV5HeaderSize = 124;
// Pixel bytes moved per stream call.
constexpr int64_t kReadPiece = 0x40000;
constexpr int64_t kWritePiece = 102400;

// Files are little-endian. Assembling the value from single bytes works at any address, which
// matters because the fields after the 14-byte file header need not be aligned.
uint32_t GetLe16(const BYTE* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t GetLe32(const BYTE* p) { return GetLe16(p) | GetLe16(p + 2) << 16; }

void PutLe16(std::vector<BYTE>* out, uint32_t v) {
  out->push_back(static_cast<BYTE>(v));
  out->push_back(static_cast<BYTE>(v >> 8));
}
void PutLe32(std::vector<BYTE>* out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

bool IsBmpBitCount(int64_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Entries of the colour table the library keeps for a bit count: all of them below
// 16 bits, none from there up.
int64_t FullTable(int64_t bits) { return bits < 16 ? int64_t{1} << bits : 0; }

// A block kept locked for the life of the object; throws 102 when it cannot be.
class BlockLock {
 public:
  // When the lock fails the constructor throws, so the destructor does not run and no unlock is
  // made for it. The object keeps only the handle, so the block must outlive it: declare the block
  // first and the lock after it.
  explicit BlockLock(const CMemoryBlock& block) : m_handle(block.GetHandle()) {
    m_base = static_cast<BYTE*>(GlobalLock(m_handle));
    if (m_base == nullptr) ThrowError(ME_OUT_OF_MEMORY);
    m_size = static_cast<int64_t>(GlobalSize(m_handle));
  }
  ~BlockLock() { GlobalUnlock(m_handle); }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  BYTE* Base() const { return m_base; }
  int64_t Size() const { return m_size; }

 private:
  HGLOBAL m_handle;
  BYTE* m_base = nullptr;
  int64_t m_size = 0;
};

// Sizes are computed in 64 bits by the callers and reach the allocator only after this range test,
// so the cast to SIZE_T cannot cut them.
CMemoryBlock AllocateOrThrow(int64_t bytes) {
  if (bytes < 0 || bytes > static_cast<int64_t>(gk::kMaxGlobalBlockSize)) ThrowError(ME_OUT_OF_MEMORY);
  CMemoryBlock block = CMemoryBlock::Allocate(static_cast<SIZE_T>(bytes));
  if (block.IsEmpty()) ThrowError(ME_OUT_OF_MEMORY);
  return block;
}

// The layout of a packed DIB of the library, checked against its block: 101 unless the
// header, the table and `imageBytes` of pixel data lie inside it.
struct DibLayout {
  BITMAPINFOHEADER header{};
  int64_t width = 0;
  int64_t rows = 0;  // |height|
  int64_t tableEntries = 0;
  int64_t imageBytes = 0;
  int64_t pixelsOffset = 0;
};

// Copies the header out and derives the offsets from it. An 8-bit DIB with biClrUsed 0 counts as
// having 256 entries, so its pixels start at 40 + 4 * 256 = 1064. A nonzero biSizeImage is taken
// as given, so callers that walk rows must also check stride times rows.
DibLayout ReadLayout(const BlockLock& dib) {
  DibLayout layout;
  if (dib.Size() < kDibHeaderSize) ThrowError(ME_BAD_ARGUMENT);
  std::memcpy(&layout.header, dib.Base(), sizeof layout.header);
  const BITMAPINFOHEADER& h = layout.header;
  layout.width = h.biWidth;
  // Widened before the negation, since the most negative 32-bit height has no positive counterpart
  // in 32 bits.
  layout.rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (!IsBmpBitCount(h.biBitCount) || layout.width < 1 || layout.rows < 1) ThrowError(ME_BAD_ARGUMENT);
  layout.tableEntries = h.biClrUsed != 0 ? static_cast<int64_t>(h.biClrUsed) : (h.biBitCount <= 8 ? FullTable(h.biBitCount) : 0);
  layout.pixelsOffset = kDibHeaderSize + 4 * layout.tableEntries;
  layout.imageBytes = h.biSizeImage;
  // Only uncompressed rows have a size that follows from the dimensions; compressed data must
  // state its own.
  if (layout.imageBytes == 0 && h.biCompression == BI_RGB)
    layout.imageBytes = DibRowBytes(layout.width, h.biBitCount) * layout.rows;
  if (layout.pixelsOffset + layout.imageBytes > dib.Size()) ThrowError(ME_BAD_ARGUMENT);
  return layout;
}

// ---------------------------------------------------------------------------
// Run-length encoding.

// Encodes the rows of one 4- or 8-bit DIB. Counts are in pixels; a literal buffer
// collects bytes that are not worth a run.
class RleEncoder {
 public:
  // The run threshold is in pixels, the literal limit and minimum in bytes. Both limits stand for
  // 254 pixels, 254 single bytes or 127 pairs, so a block's count fits in one byte. Two bytes
  // suffice for an absolute block at 4 bits because they hold at least 3 pixels.
  RleEncoder(int bitCount, int64_t width, std::vector<BYTE>* out)
      : m_pixelsPerByte(bitCount == 8 ? 1 : 2),
        m_width(width),
        m_rowBytes(bitCount == 8 ? width : (width + 1) / 2),
        m_shortRun(bitCount == 8 ? 4 : 8),
        m_literalLimit(bitCount == 8 ? 254 : 127),
        m_absoluteMinimum(bitCount == 8 ? 3 : 2),
        m_out(out) {}

  // Splits the row into stretches of equal bytes. At 8 bits a stretch of 260 becomes the pairs 254
  // and 6; one of 256 becomes a pair of 254 and two bytes in the literal buffer. At 4 bits equal
  // bytes may hold two different pixels, which suits RLE4 because its runs alternate between the
  // two nibbles.
  void EncodeRow(const BYTE* row, bool last) {
    int64_t i = 0;
    while (i < m_rowBytes) {
      int64_t j = i + 1;
      while (j < m_rowBytes && row[j] == row[i]) ++j;
      const BYTE value = row[i];
      int64_t pixels = PixelsIn(i, j);
      if (pixels >= m_shortRun) {
        // Literals collected so far lie to the left of this run, so they must go out before it.
        FlushLiteral();
        while (pixels > 253) {
          Pair(254, value);
          pixels -= 254;
        }
        if (pixels >= m_shortRun) {
          Pair(static_cast<BYTE>(pixels), value);
        } else {
          // The rest is short: its bytes join the literal buffer.
          while (pixels > 0) {
            const int64_t take = std::min<int64_t>(pixels, m_pixelsPerByte);
            AddLiteral(value, take);
            pixels -= take;
          }
        }
      } else {
        for (int64_t k = i; k < j; ++k) AddLiteral(row[k], PixelsIn(k, k + 1));
      }
      i = j;
    }
    // Literals may not cross the end of a row, so the buffer is emptied before the marker. The
    // marker 0, 0 ends a line and 0, 1 ends the bitmap; the last row gets only the second.
    FlushLiteral();
    Pair(0, last ? 1 : 0);
  }

 private:
  // Pixels held by bytes [from, to) of a row; the last byte of an odd 4-bit row holds one.
  int64_t PixelsIn(int64_t from, int64_t to) const {
    // At 4 bits and width 5 a row has 3 bytes: bytes 0 to 3 give min(6, 5) - 0 = 5 pixels, and the
    // last byte alone gives 5 - 4 = 1.
    return std::min(to * m_pixelsPerByte, m_width) - from * m_pixelsPerByte;
  }
  void Pair(BYTE count, BYTE value) {
    m_out->push_back(count);
    m_out->push_back(value);
  }
  void AddLiteral(BYTE value, int64_t pixels) {
    m_literal.push_back(value);
    m_literalPixels += pixels;
    // Emptying the buffer as soon as it is full keeps the pixel count at 254 or less, so the cast
    // in WriteAbsolute loses nothing.
    if (static_cast<int64_t>(m_literal.size()) == m_literalLimit) WriteAbsolute();
  }
  void WriteAbsolute() {
    m_out->push_back(0);
    m_out->push_back(static_cast<BYTE>(m_literalPixels));
    m_out->insert(m_out->end(), m_literal.begin(), m_literal.end());
    // Absolute data must end on a 16-bit boundary. The padding goes by bytes, not pixels: 127
    // bytes of 4-bit data take one more.
    if (m_literal.size() % 2 != 0) m_out->push_back(0);
    m_literal.clear();
    m_literalPixels = 0;
  }
  void FlushLiteral() {
    if (m_literal.empty()) return;
    if (static_cast<int64_t>(m_literal.size()) >= m_absoluteMinimum) {
      WriteAbsolute();
      return;
    }
    // Too few for an absolute block (whose counts 1 and 2 are escape codes).
    const int64_t last = static_cast<int64_t>(m_literal.size()) - 1;
    for (int64_t k = 0; k <= last; ++k) {
      // Each byte becomes a run of its own. Only the last can hold fewer pixels than a full byte:
      // a single 4-bit byte at the end of an odd row is written with count 1.
      const int64_t pixels = k == last ? m_literalPixels - k * m_pixelsPerByte : m_pixelsPerByte;
      Pair(static_cast<BYTE>(pixels), m_literal[static_cast<size_t>(k)]);
    }
    m_literal.clear();
    m_literalPixels = 0;
  }

  const int64_t m_pixelsPerByte;
  const int64_t m_width;
  const int64_t m_rowBytes;
  const int64_t m_shortRun;
  const int64_t m_literalLimit;
  const int64_t m_absoluteMinimum;
  std::vector<BYTE>* m_out;
  std::vector<BYTE> m_literal;
  int64_t m_literalPixels = 0;
};

// Encodes all rows into a growing buffer first, because the size of the result is known only
// afterwards, then builds the new DIB around it. The colour table is copied unchanged, so the
// pixel offset is the same in both blocks.
CMemoryBlock CompressOrThrow(CProgressTracker* progress, const CMemoryBlock& source) {
  if (source.IsEmpty()) ThrowError(ME_BAD_ARGUMENT);
  BlockLock dib(source);
  const DibLayout layout = ReadLayout(dib);
  const BITMAPINFOHEADER& h = layout.header;
  // Run-length rows run bottom-up from uncompressed ones.
  if ((h.biBitCount != 4 && h.biBitCount != 8) || h.biCompression != BI_RGB || h.biHeight < 0)
    ThrowError(ME_BAD_ARGUMENT);
  const int64_t stride = DibRowBytes(layout.width, h.biBitCount);
  // ReadLayout checked biSizeImage, which may be smaller than the rows; the loop below reads full
  // strides.
  if (layout.pixelsOffset + stride * layout.rows > dib.Size()) ThrowError(ME_BAD_ARGUMENT);

  std::vector<BYTE> encoded;
  RleEncoder encoder(h.biBitCount, layout.width, &encoded);
  const BYTE* rows = dib.Base() + layout.pixelsOffset;
  for (int64_t y = 0; y < layout.rows; ++y) {
    encoder.EncodeRow(rows + y * stride, y == layout.rows - 1);
    // Encoding moves the position from 0 to 50: after 100 of 200 rows it is 100 * 100 / 200 / 2 =
    // 25. A nonzero answer means cancel.
    if (progress != nullptr && progress->IsReporting() &&
        progress->SetPosition(static_cast<int>(100 * (y + 1) / layout.rows / 2)) != 0) {
      ThrowError(ME_CANCELLED);
    }
  }

  const int64_t encodedBytes = static_cast<int64_t>(encoded.size());
  // The size has to fit the 32-bit biSizeImage field.
  if (encodedBytes > UINT32_MAX) ThrowError(ME_OUT_OF_MEMORY);
  CMemoryBlock out = AllocateOrThrow(layout.pixelsOffset + encodedBytes);
  BlockLock target(out);
  BITMAPINFOHEADER header = h;
  header.biSizeImage = static_cast<DWORD>(encodedBytes);
  header.biCompression = h.biBitCount == 8 ? BI_RLE8 : BI_RLE4;
  std::memcpy(target.Base(), &header, sizeof header);
  std::memcpy(target.Base() + kDibHeaderSize, dib.Base() + kDibHeaderSize, static_cast<size_t>(4 * layout.tableEntries));
  std::memcpy(target.Base() + layout.pixelsOffset, encoded.data(), encoded.size());
  return out;
}

// A 32-bit copy of a 16-bit DIB of the library (grey or index byte, then alpha): the
// colour comes from the table, the alpha byte stays.
CMemoryBlock ExpandSixteenBitOrThrow(const CMemoryBlock& source) {
  BlockLock dib(source);
  const DibLayout layout = ReadLayout(dib);
  const int64_t inStride = DibRowBytes(layout.width, 16);
  if (layout.pixelsOffset + inStride * layout.rows > dib.Size()) ThrowError(ME_BAD_ARGUMENT);
  // Four bytes a pixel already end on a 4-byte boundary, so these rows need no padding, while the
  // 16-bit rows read here can have some.
  const int64_t outStride = layout.width * 4;
  CMemoryBlock out = AllocateOrThrow(kDibHeaderSize + outStride * layout.rows);
  BlockLock target(out);

  // Starting from the source header keeps the sign of the height, so the rows can be copied in
  // their stored order. The colour counts are cleared because the new DIB has no table, and its
  // pixels follow the header directly.
  BITMAPINFOHEADER header = layout.header;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(outStride * layout.rows);
  header.biClrUsed = 0;
  header.biClrImportant = 0;
  std::memcpy(target.Base(), &header, sizeof header);

  const BYTE* table = dib.Base() + kDibHeaderSize;
  for (int64_t y = 0; y < layout.rows; ++y) {
    const BYTE* in = dib.Base() + layout.pixelsOffset + y * inStride;
    BYTE* o = target.Base() + kDibHeaderSize + y * outStride;
    for (int64_t x = 0; x < layout.width; ++x, o += 4) {
      const int64_t index = in[2 * x];
      // Three bytes are taken from the four-byte entry; its last byte is unused there and gives
      // way to the alpha. An index past the table copies no colour.
      if (index < layout.tableEntries) std::memcpy(o, table + 4 * index, 3);
      o[3] = in[2 * x + 1];
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Writing.

void WritePixels(CProgressTracker& tracker, CImageStream& stream, const BYTE* pixels, int64_t bytes) {
  int64_t done = 0;
  while (done < bytes) {
    const int64_t piece = std::min(kWritePiece, bytes - done);
    stream.Write(pixels + done, static_cast<DWORD>(piece));
    done += piece;
    // For 250000 bytes the pieces end at 102400, 204800 and 250000, which report 40, 81 and 100.
    // With no bytes the loop is skipped, so the division never meets 0.
    if (tracker.IsReporting() && tracker.SetPosition(static_cast<int>(done * 100 / bytes)) != 0)
      ThrowError(ME_CANCELLED);
  }
}

// Picks the DIB to store, checks that it fits the chosen header, then writes. The checks come
// before the first Write, so a refused DIB sends no bytes to the stream.
void WriteBmpOrThrow(CProgressTracker& tracker, CImageStream& stream, const CMemoryBlock& block, int compression,
                     int headerType) {
  if (block.IsEmpty()) ThrowError(ME_BAD_ARGUMENT);
  const bool os2 = headerType == BMP_HEADER_OS2;
  CMemoryBlock source = block;
  // The OS/2 header cannot say that its pixels are compressed.
  if ((compression == 1 || compression == 2) && !os2) {
    // A 16-bit DIB is not widened on this path; the encoder refuses it with 101 as it does other
    // depths besides 4 and 8.
    source = CompressOrThrow(&tracker, block);
  } else {
    BlockLock dib(block);
    if (ReadLayout(dib).header.biBitCount == 16) source = ExpandSixteenBitOrThrow(block);
  }

  BlockLock dib(source);
  const DibLayout layout = ReadLayout(dib);
  const BITMAPINFOHEADER& h = layout.header;
  // The OS/2 header stores width and height in 16 bits each and cannot express a top-down picture,
  // so a height below 1 is refused as well.
  if (os2 && (h.biWidth > kMaxBmpDimension || h.biHeight > kMaxBmpDimension || h.biHeight < 1 ||
              layout.tableEntries > 256)) {
    ThrowError(ME_BAD_ARGUMENT);
  }
  const int64_t fileTableBytes = layout.tableEntries * (os2 ? 3 : 4);
  // With 256 colours the pixels start at 14 + 40 + 1024 = 1078 under the Windows header and at 14
  // + 12 + 768 = 794 under the OS/2 one.
  const int64_t dataOffset = kFileHeaderSize + (os2 ? kCoreHeaderSize : kDibHeaderSize) + fileTableBytes;
  const int64_t fileSize = dataOffset + layout.imageBytes;
  // The file header holds both the size and the offset in 32 bits.
  if (fileSize > UINT32_MAX) ThrowError(ME_BAD_ARGUMENT);

  std::vector<BYTE> head;
  head.reserve(static_cast<size_t>(dataOffset));
  head.push_back('B');
  head.push_back('M');
  PutLe32(&head, static_cast<uint32_t>(fileSize));
  PutLe32(&head, 0);
  PutLe32(&head, static_cast<uint32_t>(dataOffset));
  if (os2) {
    PutLe32(&head, kCoreHeaderSize);
    PutLe16(&head, static_cast<uint32_t>(h.biWidth));
    PutLe16(&head, static_cast<uint32_t>(h.biHeight));
    PutLe16(&head, 1);
    PutLe16(&head, h.biBitCount);
  } else {
    PutLe32(&head, h.biSize);
    PutLe32(&head, static_cast<uint32_t>(h.biWidth));
    PutLe32(&head, static_cast<uint32_t>(h.biHeight));
    PutLe16(&head, h.biPlanes);
    PutLe16(&head, h.biBitCount);
    PutLe32(&head, h.biCompression);
    PutLe32(&head, h.biSizeImage);
    PutLe32(&head, static_cast<uint32_t>(h.biXPelsPerMeter));
    PutLe32(&head, static_cast<uint32_t>(h.biYPelsPerMeter));
    PutLe32(&head, h.biClrUsed);
    PutLe32(&head, h.biClrImportant);
  }
  const BYTE* table = dib.Base() + kDibHeaderSize;
  if (os2) {
    // OS/2 table entries are three bytes, so the fourth byte of each is dropped.
    for (int64_t i = 0; i < layout.tableEntries; ++i) head.insert(head.end(), table + 4 * i, table + 4 * i + 3);
  } else {
    head.insert(head.end(), table, table + 4 * layout.tableEntries);
  }
  stream.Write(head.data(), static_cast<DWORD>(head.size()));
  WritePixels(tracker, stream, dib.Base() + layout.pixelsOffset, layout.imageBytes);
}

// ---------------------------------------------------------------------------
// Reading.

struct BmpMasks {
  DWORD red = 0;
  DWORD green = 0;
  DWORD blue = 0;
};

// Reads the file into a packed DIB as NormalisePackedDib takes it: the header, a table
// of 2^bit count entries below 16 bits, then the pixel data.
CMemoryBlock ReadRawDib(CProgressTracker& tracker, CImageStream& stream, BmpMasks* masks) {
  BYTE fileHeader[kFileHeaderSize];
  stream.Read(fileHeader, kFileHeaderSize, true);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') ThrowError(ME_BMP_FORMAT);
  const int64_t dataOffset = GetLe32(fileHeader + 10);

  // Only as many bytes as the header has: a small OS/2 file may be shorter than 54.
  BYTE info[kOs2V2HeaderSize] = {};
  stream.Read(info, 4, true);
  const uint32_t headerSize = GetLe32(info);
  int64_t width = 0, height = 0, planes = 0, bits = 0, compression = BI_RGB, colorsUsed = 0;
  LONG xResolution = 0, yResolution = 0;
  switch (headerSize) {
    case kDibHeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize:
    case kOs2V2HeaderSize:
      // For versions 4 and 5 only the first 40 bytes are taken here. That leaves the stream at the
      // masks, which are read next from the same position.
      stream.Read(info + 4, headerSize == kOs2V2HeaderSize ? kOs2V2HeaderSize - 4 : kDibHeaderSize - 4, true);
      width = static_cast<int32_t>(GetLe32(info + 4));
      height = static_cast<int32_t>(GetLe32(info + 8));
      planes = GetLe16(info + 12);
      bits = GetLe16(info + 14);
      compression = GetLe32(info + 16);
      colorsUsed = GetLe32(info + 32);
      if (headerSize != kOs2V2HeaderSize) {
        xResolution = static_cast<LONG>(GetLe32(info + 24));
        yResolution = static_cast<LONG>(GetLe32(info + 28));
      }
      break;
    case kCoreHeaderSize:
      stream.Read(info + 4, kCoreHeaderSize - 4, true);
      width = GetLe16(info + 4);
      height = GetLe16(info + 6);
      planes = GetLe16(info + 8);
      bits = GetLe16(info + 10);
      break;
    default:
      ThrowError(ME_BMP_FORMAT);
  }
  // The height is signed in all but the 12-byte header, so a top-down file shows up as negative
  // and fails the lower bound.
  if (width < 1 || width > kMaxBmpDimension || height < 1 || height > kMaxBmpDimension) ThrowError(ME_BMP_FORMAT);
  if (planes != 1 || !IsBmpBitCount(bits)) ThrowError(ME_BMP_FORMAT);
  // Only the codes this reader can hand on to the normaliser: RLE8 for 8 bits, RLE4
  // for 4, bit fields for 16 and 32.
  const bool compressionFits = compression == BI_RGB || (compression == BI_RLE8 && bits == 8) ||
                               (compression == BI_RLE4 && bits == 4) ||
                               (compression == BI_BITFIELDS && (bits == 16 || bits == 32));
  if (!compressionFits) ThrowError(ME_BMP_FORMAT);
  const bool runLength = compression == BI_RLE8 || compression == BI_RLE4;

  // An offset past the end would make the run-length size negative; it is held at 0 here and the
  // file is refused further down, before the pixels are sought.
  const int64_t streamSize = stream.GetSize();
  // Run-length data runs to the end of the file; rows have their fixed size.
  const int64_t dataSize =
      runLength ? std::max<int64_t>(0, streamSize - dataOffset) : DibRowBytes(width, bits) * height;
  const int64_t tableEntries = FullTable(bits);
  // More entries than the bit count can index are not read.
  const int64_t entriesToRead = bits >= 16 ? 0 : colorsUsed == 0 ? tableEntries : std::min(colorsUsed, tableEntries);
  const int64_t pixelsOffset = kDibHeaderSize + 4 * tableEntries;
  // A picture no block can hold is not a file this program can have written.
  if (pixelsOffset + dataSize > static_cast<int64_t>(gk::kMaxGlobalBlockSize) || dataSize > UINT32_MAX)
    ThrowError(ME_BMP_FORMAT);

  CMemoryBlock block = AllocateOrThrow(pixelsOffset + dataSize);
  BlockLock dib(block);
  BITMAPINFOHEADER header{};
  header.biSize = kDibHeaderSize;
  header.biWidth = static_cast<LONG>(width);
  header.biHeight = static_cast<LONG>(height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = static_cast<DWORD>(compression);
  header.biSizeImage = static_cast<DWORD>(dataSize);
  header.biXPelsPerMeter = xResolution;
  header.biYPelsPerMeter = yResolution;
  // The table always has its full length, even when the file gives fewer colours: an 8-bit file
  // with 16 colours has 16 entries read and 256 declared, so the pixel offset depends on the bit
  // count alone.
  header.biClrUsed = static_cast<DWORD>(tableEntries);
  header.biClrImportant = static_cast<DWORD>(tableEntries);
  std::memcpy(dib.Base(), &header, sizeof header);

  // The masks follow the first 40 header bytes.
  int64_t tableOffset = kFileHeaderSize + headerSize;
  if ((headerSize == kDibHeaderSize && compression == BI_BITFIELDS) || headerSize == kV4HeaderSize ||
      headerSize == kV5HeaderSize) {
    BYTE maskBytes[12];
    stream.Read(maskBytes, sizeof maskBytes, true);
    masks->red = GetLe32(maskBytes);
    masks->green = GetLe32(maskBytes + 4);
    masks->blue = GetLe32(maskBytes + 8);
    // After a 40-byte header the masks are extra bytes and push the table from 54 to 66. In
    // versions 4 and 5 they lie inside the header, whose size already covers them.
    if (headerSize == kDibHeaderSize) tableOffset += sizeof maskBytes;
  }

  if (entriesToRead > 0) {
    const int64_t entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
    BYTE* table = dib.Base() + kDibHeaderSize;
    stream.Seek(static_cast<LONG>(tableOffset), IMAGE_SEEK_BEGIN);
    stream.Read(table, static_cast<DWORD>(entriesToRead * entrySize), true);
    if (entrySize == 3) {
      // Widened in place from the last entry down, so nothing is overwritten unread.
      for (int64_t i = entriesToRead - 1; i >= 0; --i) {
        // The copy in entry is needed because source and target overlap: entry 1 is read from
        // bytes 3 to 5 and written to bytes 4 to 7.
        BYTE entry[4] = {table[3 * i], table[3 * i + 1], table[3 * i + 2], 0};
        std::memcpy(table + 4 * i, entry, 4);
      }
    }
  }

  // Seek takes a signed 32-bit position, hence the second limit.
  if (dataOffset > streamSize || dataOffset > INT32_MAX) ThrowError(ME_BMP_FORMAT);
  stream.Seek(static_cast<LONG>(dataOffset), IMAGE_SEEK_BEGIN);
  // A file cut short inside its rows is read as far as it goes, while biSizeImage keeps the full
  // size. When nothing is left the loop does not run, so there is no division by 0.
  const int64_t toRead = std::min(dataSize, streamSize - dataOffset);
  BYTE* pixels = dib.Base() + pixelsOffset;
  int64_t done = 0;
  while (done < toRead) {
    const int64_t piece = std::min(kReadPiece, toRead - done);
    stream.Read(pixels + done, static_cast<DWORD>(piece), true);
    done += piece;
    const int position = static_cast<int>(done * 100 / toRead);
    // Decoding run-length rows takes the second half of the way.
    if (runLength) {
      if (tracker.SetPosition(position / 2) != 0) ThrowError(ME_CANCELLED);
    } else {
      tracker.SetPosition(position);
    }
  }
  return block;
}

// Closes a stream after a failure; its own failure must not hide the first one.
void CloseQuietly(CImageStream& stream) noexcept {
  try {
    stream.Close();
  } catch (...) {
  }
}

}  // namespace

CErrorResult CompressDibRle(CProgressTracker* progress, const CMemoryBlock& source, CMemoryBlock* outBlock) {
  if (outBlock == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  // The output is emptied before the source is read, so the two must be different objects.
  outBlock->Release();
  try {
    *outBlock = CompressOrThrow(progress, source);
  } catch (const CMException& e) {
    return CErrorResult(e);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
  return CErrorResult();
}

CErrorResult WriteBmp(CProgressTracker* progress, CImageStream* stream, const CMemoryBlock& block, int compression,
                      int headerType) {
  if (stream == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  CProgressTracker tracker(progress);
  if (tracker.IsReporting()) tracker.SetTotal(100);
  CErrorResult result;
  try {
    // Opening inside the try sends a failed open down the same path as a failed write, ending in
    // Delete.
    stream->Open(IMAGE_STREAM_WRITE);
    WriteBmpOrThrow(tracker, *stream, block, compression, headerType);
  } catch (const CMException& e) {
    result = CErrorResult(e);
  } catch (const std::bad_alloc&) {
    result.SetCode(ME_OUT_OF_MEMORY);
  }
  // Close runs only when everything was written, and position 100 is reported only after it
  // succeeds.
  if (result.GetException() == nullptr) {
    try {
      // A close that fails has already thrown its unfinished file away.
      stream->Close();
    } catch (const CMException& e) {
      return CErrorResult(e);
    }
    tracker.SetPosition(100);
    return result;
  }
  try {
    stream->Delete();
  } catch (const CMException&) {
    // This replaces the first error: a caller then learns that the unfinished output could not be
    // removed, not why the write failed.
    result.Set(ME_FILE_DELETE);
  }
  return result;
}

CErrorResult SaveBmpFile(CProgressTracker* progress, const char* fileName, const CRasterImage& image,
                         int compression, int headerType) {
  try {
    // The stream is built inside the try because an exception from its constructor must also come
    // back as a result.
    CFileImageStream stream(fileName);
    return WriteBmp(progress, &stream, image.GetMemoryBlock(), compression, headerType);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}

CErrorResult ReadBmp(CProgressTracker* progress, CImageStream* stream, CMemoryBlock* outBlock) {
  if (outBlock == nullptr || stream == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  outBlock->Release();
  CProgressTracker tracker(progress);
  tracker.SetTotal(100);
  // The masks stay 0 unless the file has some, and are passed on to the normaliser either way.
  BmpMasks masks;
  CMemoryBlock raw;
  try {
    stream->Open(IMAGE_STREAM_READ);
    // The raw DIB stays local and outBlock is filled only by the normaliser, so a failed read
    // hands out no half-read picture.
    raw = ReadRawDib(tracker, *stream, &masks);
    stream->Close();
  } catch (const CMException& e) {
    CloseQuietly(*stream);
    return CErrorResult(e);
  } catch (const std::bad_alloc&) {
    CloseQuietly(*stream);
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
  CErrorResult normalised = NormalisePackedDib(raw, outBlock, masks.red, masks.green, masks.blue);
  const int code = normalised.GetCode();
  // The block came from the file: what the normaliser cannot take is a damaged file.
  if (code == ME_DIB_COMPRESSION || code == ME_BAD_ARGUMENT) return CErrorResult(ME_BMP_FORMAT);
  if (code != ME_SUCCESS) return normalised;
  tracker.SetPosition(100);
  return CErrorResult();
}

CErrorResult LoadBmpFile(CProgressTracker* progress, const char* fileName, CRasterImage* image) {
  if (image == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  CMemoryBlock block;
  try {
    CFileImageStream stream(fileName);
    CErrorResult read = ReadBmp(progress, &stream, &block);
    if (read != 0) return read;
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
  // The image is first touched here, after the whole file has been read and normalised, which is
  // why a failed read leaves it as it was.
  return image->AttachGlobalDib(block);
}
