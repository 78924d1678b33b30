#include "imaging/filters/MaskOps.h"

#include <new>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"

namespace {

bool IsMask(const CRasterImage& image) { return image.IsValid() && image.GetBitsPerPixel() == 8; }

}  // namespace

CErrorResult MultiplyMasks(CRasterImage& first, CRasterImage& second) {
  if (!IsMask(first) || !IsMask(second) || first.GetWidth() != second.GetWidth() ||
      first.GetHeight() != second.GetHeight())
    return CErrorResult(ME_BAD_ARGUMENT);

  // The table is fetched per call rather than kept: it is freed and rebuilt when the
  // library shuts down and starts again. Before start-up the same rounding is computed.
  const BYTE* divide = GetDivideBy255Table();
  const int width = first.GetWidth();
  try {
    for (int y = 0; y < first.GetHeight(); ++y) {
      BYTE* a = first.GetRowFast(y);
      BYTE* b = nullptr;
      try {
        b = second.GetRowFast(y);
      } catch (...) {
        first.ReleaseRow(y);
        throw;
      }
      if (divide != nullptr) {
        for (int x = 0; x < width; ++x) b[x] = divide[a[x] * b[x]];
      } else {
        for (int x = 0; x < width; ++x) b[x] = static_cast<BYTE>((a[x] * b[x] + 128) / 255);
      }
      first.ReleaseRow(y);
      second.ReleaseRow(y);
    }
  } catch (const CMException& exception) {
    return CErrorResult(exception);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
  return CErrorResult();
}
