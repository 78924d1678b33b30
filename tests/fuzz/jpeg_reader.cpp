// Fuzz target: the JPEG reader over arbitrary bytes in a memory stream. It must never
// crash, overrun or leak; a picture it decodes must survive being written and read
// again with the same size.
#include <cstdint>
#include <cstdlib>

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/RasterImage.h"

namespace {

// Pictures above this many pixels that the library could still create are skipped: a
// short file may declare such a picture, which the reader rightly allocates, but that
// is memory the fuzzer cannot spare. Pictures too large to create stay in: the reader
// must refuse them at small cost.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 20;
constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 31;

// Whether any frame header in the bytes declares a picture of that middle size.
bool TooLarge(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 10 <= size; ++i) {
    if (data[i] != 0xFF || data[i + 1] < 0xC0 || data[i + 1] > 0xCF || data[i + 1] == 0xC4 || data[i + 1] == 0xC8 ||
        data[i + 1] == 0xCC)
      continue;
    const uint64_t height = uint64_t{data[i + 5]} << 8 | data[i + 6];
    const uint64_t width = uint64_t{data[i + 7]} << 8 | data[i + 8];
    const uint64_t bytesPerPixel = data[i + 9] == 1 ? 1 : 3;
    if (width * height > kMaxFuzzPixels && width * height * bytesPerPixel <= kMaxPictureBytes) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x7FFFFFFF || TooLarge(data, size)) return 0;
  try {
    CMemoryImageStream input(IMAGE_STREAM_READWRITE);
    if (size > 0) input.Write(data, static_cast<DWORD>(size));
    input.Close();
    CRasterImage image;
    if (ReadJpeg(nullptr, &input, &image).GetCode() != 0) return 0;

    CMemoryImageStream output;
    CJpegSaveOptions options;
    options.progressive = size & 1;
    if (WriteJpeg(nullptr, &output, &image, &options).GetCode() != 0) std::abort();
    CRasterImage again;
    if (ReadJpeg(nullptr, &output, &again).GetCode() != 0) std::abort();
    if (again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight()) std::abort();
  } catch (const CMException&) {
  }
  return 0;
}
