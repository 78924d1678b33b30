// Fuzz target: the PNG reader over arbitrary bytes from a memory stream. Whatever it
// reads must write back and read again to the same rows. It must never crash,
// overrun or leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/core/PngCodec.h"
#include "tests/support/same_rows.h"

namespace {

// Pictures that would take more memory than a fuzzing run allows are left out.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

using gk::test::SameRows;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x7FFFFFFF) return 0;
  if (size >= 24 && uint64_t{Big32(data + 16)} * Big32(data + 20) > kMaxPixels) return 0;
  try {
    CMemoryImageStream input(IMAGE_STREAM_READWRITE);
    if (size > 0) input.Write(data, static_cast<DWORD>(size));
    input.Close();
    CRasterImage image;
    if (ReadPng(nullptr, &input, &image).GetCode() != 0) return 0;

    CMemoryImageStream output;
    if (WritePng(nullptr, &output, &image, (size & 1) != 0).GetCode() != 0) std::abort();
    CRasterImage again;
    if (ReadPng(nullptr, &output, &again).GetCode() != 0 || !SameRows(image, again)) std::abort();
  } catch (const CMException&) {
  }
  return 0;
}
