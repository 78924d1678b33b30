// Whether two pictures have the same size, format and row bytes: the fuzz targets use
// it to require that what a reader reads writes back and reads again unchanged.
//
// Header only, with no test framework, so the fuzz targets can use it.
#pragma once

#include <cstddef>
#include <cstring>

#include "imaging/core/RasterImage.h"

namespace gk::test {

inline bool SameRows(CRasterImage& a, CRasterImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
    return false;
  const size_t bytes = (static_cast<size_t>(a.GetWidth()) * a.GetBitsPerPixel() + 7) / 8;
  for (int y = 0; y < a.GetHeight(); ++y) {
    BYTE* p = nullptr;
    BYTE* q = nullptr;
    if (a.GetRow(&p, y) != 0 || b.GetRow(&q, y) != 0) return false;
    if (std::memcmp(p, q, bytes) != 0) return false;
  }
  return true;
}

}  // namespace gk::test
