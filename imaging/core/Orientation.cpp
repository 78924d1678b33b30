/*
 * Turns a picture upright by copying its rows into a packed buffer, then filling a new picture by
 * looking up, for each output pixel, the stored pixel that belongs there. Pixels move as raw bit
 * groups, so no colour is converted. The caller's picture is replaced only after the last row, so
 * a failure or cancellation on the way leaves it in place.
 */
#include "imaging/core/Orientation.h"

#include <cstring>
#include <vector>

#include "platform/afx/errorresult.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace {

// One pixel of `bits` bits at column x of a packed row (DIB order: high bits first).
uint32_t GetPackedPixel(const BYTE* row, size_t x, int bits) {
  if (bits >= 8) {
    uint32_t v = 0;
    std::memcpy(&v, row + x * (bits / 8), static_cast<size_t>(bits / 8));
    return v;
  }
  const size_t bit = x * static_cast<size_t>(bits);
  // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12, giving byte 1
  // and shift 0, its low half.
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void SetPackedPixel(BYTE* row, size_t x, int bits, uint32_t v) {
  if (bits >= 8) {
    std::memcpy(row + x * (bits / 8), &v, static_cast<size_t>(bits / 8));
    return;
  }
  const size_t bit = x * static_cast<size_t>(bits);
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  // The mask limits the write to this pixel's bits, since neighbours below 8 bits share the byte.
  const BYTE mask = static_cast<BYTE>(((1u << bits) - 1) << shift);
  row[bit / 8] = static_cast<BYTE>((row[bit / 8] & ~mask) | ((v << shift) & mask));
}

}  // namespace

int OrientImage(CRasterImage* image, int orientation, CProgressTracker* tracker) {
  // Orientation 1 is upright already; it and values outside 1..8 count as success with nothing
  // changed.
  if (orientation < 2 || orientation > 8) return 0;
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  const int bits = image->GetBitsPerPixel();
  // Rounded up to whole bytes without row padding: 5 pixels of 4 bits take 3 bytes.
  const size_t rowBytes = (static_cast<size_t>(width) * bits + 7) / 8;
  std::vector<BYTE> stored(rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    BYTE* row = nullptr;
    const int code = image->GetRow(&row, y).GetCode();
    if (code != 0) return code;
    std::memcpy(stored.data() + rowBytes * static_cast<size_t>(y), row, rowBytes);
    image->ReleaseRow(y);
  }
  // Values 5 to 8 exchange rows and columns, so width and height swap.
  const bool swap = orientation >= 5;
  const int outWidth = swap ? height : width;
  const int outHeight = swap ? width : height;
  CRasterImage turned;
  int code = turned.Create(outWidth, outHeight, image->GetPixelFormat()).GetCode();
  if (code != 0) return code;
  // Indexed pixels are copied as indices and need the same palette to keep their colours.
  if (image->GetPaletteSize() > 0) turned.SetPalette(image->GetPalette(), image->GetPaletteSize());
  if (tracker != nullptr) tracker->SetTotal(outHeight);
  for (int Y = 0; Y < outHeight; ++Y) {
    if (tracker != nullptr && tracker->SetPosition(Y) != 0) return ME_CANCELLED;
    BYTE* out = nullptr;
    code = turned.GetRow(&out, Y).GetCode();
    if (code != 0) return code;
    std::memset(out, 0, (static_cast<size_t>(outWidth) * bits + 7) / 8);
    for (int X = 0; X < outWidth; ++X) {
      int x = X;
      int y = Y;
      // Maps output (X, Y) back to stored (x, y). With orientation 6 and a 4 x 3 picture, the
      // output is 3 x 4 and its (0, 0) reads stored (0, 2): the bottom-left corner moves to the
      // top left, a quarter turn clockwise.
      switch (orientation) {
        case 2: x = width - 1 - X; break;
        case 3: x = width - 1 - X; y = height - 1 - Y; break;
        case 4: y = height - 1 - Y; break;
        case 5: x = Y; y = X; break;
        case 6: x = Y; y = height - 1 - X; break;
        case 7: x = width - 1 - Y; y = height - 1 - X; break;
        case 8: x = width - 1 - Y; y = X; break;
        default: break;
      }
      const BYTE* source = stored.data() + rowBytes * static_cast<size_t>(y);
      SetPackedPixel(out, static_cast<size_t>(X), bits, GetPackedPixel(source, static_cast<size_t>(x), bits));
    }
    turned.ReleaseRow(Y);
  }
  turned.FlushRows();
  image->Reset();
  image->MoveFrom(turned);
  return 0;
}

