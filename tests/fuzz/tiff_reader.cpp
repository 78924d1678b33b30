// Fuzz target: the TIFF reader over arbitrary bytes from a memory stream. Whatever it
// reads must write back and read again to the same rows. It must never crash,
// overrun or leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/core/TiffCodec.h"

namespace {

bool SameRows(CRasterImage& a, CRasterImage& b) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x7FFFFFFF) return 0;
  try {
    CMemoryImageStream input(IMAGE_STREAM_READWRITE);
    if (size > 0) input.Write(data, static_cast<DWORD>(size));
    input.Close();
    CRasterImage image;
    if (ReadTiff(nullptr, &input, &image).GetCode() != 0) return 0;

    CMemoryImageStream output;
    if (WriteTiff(nullptr, &output, &image).GetCode() != 0) std::abort();
    CRasterImage again;
    if (ReadTiff(nullptr, &output, &again).GetCode() != 0 || !SameRows(image, again)) std::abort();
  } catch (const CMException&) {
  }
  return 0;
}
