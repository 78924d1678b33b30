// Fuzz target: the GIF decoder over arbitrary bytes from a memory stream. It must
// never crash, overrun or leak, and a picture it finds fits the logical screen.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/core/GifReader.h"

namespace {

// Screens that would take more memory than a fuzzing run allows are left out.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x7FFFFFFF) return 0;
  if (size >= 10) {
    const uint64_t width = data[6] | (data[7] << 8);
    const uint64_t height = data[8] | (data[9] << 8);
    if (width * height > kMaxPixels) return 0;
  }
  try {
    CMemoryImageStream input(IMAGE_STREAM_READWRITE);
    if (size > 0) input.Write(data, static_cast<DWORD>(size));
    input.Close();
    auto decoder = std::make_unique<CGifDecoder>();
    CRasterImage image;
    if (decoder->Decode(nullptr, &input, &image)) {
      if (!image.IsValid() || image.GetWidth() > (data[6] | (data[7] << 8)) ||
          image.GetHeight() > (data[8] | (data[9] << 8)))
        std::abort();
    }
  } catch (const CMException&) {
  }
  return 0;
}
