// Fuzz target: the TIFF reader over arbitrary bytes from a memory stream. Whatever it
// reads must write back and read again to the same rows. It must never crash,
// overrun or leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/core/TiffCodec.h"
#include "tests/support/same_rows.h"

namespace {

using gk::test::SameRows;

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
