#include "imaging/core/PackedDib.h"

#include <cstring>

#include "imaging/core/ColorValue.h"
#include "imaging/core/PixelFormat.h"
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
  const int64_t total = kDibHeaderSize + int64_t{4} * tableSize + imageBytes;
  if (total > static_cast<int64_t>(gk::kMaxGlobalBlockSize)) return CErrorResult(ME_OUT_OF_MEMORY);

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
