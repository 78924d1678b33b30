/*
 * Checks that an image can be walked in memory, then derives the row pointers, presented row size
 * and step from its stored and presented bit depths.
 */
#include "imaging/core/PixelWalker.h"

#include "imaging/core/RasterImage.h"

CErrorResult CPixelWalker::Attach(const CRasterImage& image) {
  const bool view = image.GetChannelViewCode() != kNoChannelView;
  const bool accessFormat = !view && image.GetPixelFormat() != image.GetStorageFormat();
  if (!image.IsValid() || accessFormat || image.GetPixelOffset() != 0) return CErrorResult(ME_BAD_ARGUMENT);
  const int64_t stored = image.GetStorageBitsPerPixel();
  const int64_t presented = image.GetBitsPerPixel();
  const int shift = view ? image.GetChannelIndex() : 0;
  m_stride = image.GetStride();
  m_firstRow = image.GetBits() + shift;
  m_lastRow = image.GetBits() + static_cast<ptrdiff_t>(m_stride) * (image.GetHeight() - 1) + shift;
  m_rowBytes = static_cast<int>((presented * image.GetWidth() + 7) / 8);
  // Rounded up when the division is not exact. One byte viewed in a 24-bit pixel gives 24 * 32768
  // / 8 = 98304, three whole bytes.
  m_step = stored == presented ? kStepOne : static_cast<int>((stored * kStepOne + presented - 1) / presented);
  m_row = m_firstRow;
  m_column = 0;
  return CErrorResult();
}
