// Fuzz target: the BMP reader over arbitrary bytes in a memory stream. It must never
// crash, overrun or leak; a file it accepts must survive being written (run-length
// encoded where the bit count allows) and read again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/core/BmpCodec.h"
#include "imaging/core/ImageStream.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/globalmem.h"

namespace {

// Pictures above this many pixels are skipped: a short file may declare rows of up to
// 2 GB, which the reader rightly allocates, but that is memory the fuzzer cannot spare.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 20;

int64_t Le(const uint8_t* p, int bytes) {
  int64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool TooLarge(const uint8_t* data, size_t size) {
  if (size < 26) return false;
  int64_t width = 0, height = 0;
  if (Le(data + 14, 4) == 12) {
    width = Le(data + 18, 2);
    height = Le(data + 20, 2);
  } else {
    width = static_cast<int32_t>(Le(data + 18, 4));
    height = static_cast<int32_t>(Le(data + 22, 4));
  }
  return std::llabs(width) * std::llabs(height) > kMaxFuzzPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > (size_t{1} << 24) || TooLarge(data, size)) return 0;
  CMemoryImageStream input(IMAGE_STREAM_WRITE);
  if (size > 0) input.Write(data, static_cast<DWORD>(size));
  input.Close();
  CMemoryBlock block;
  if (ReadBmp(nullptr, &input, &block) != 0) return 0;

  auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block.GetHandle()));
  if (header == nullptr) std::abort();
  const int bits = header->biBitCount;
  GlobalUnlock(block.GetHandle());
  CMemoryImageStream output;
  const int compression = bits == 4 || bits == 8 ? 1 : 0;
  if (WriteBmp(nullptr, &output, block, compression, 0) != 0) std::abort();
  CMemoryBlock again;
  if (ReadBmp(nullptr, &output, &again) != 0) std::abort();
  // The standard layout survives a round trip byte for byte.
  const SIZE_T bytes = GlobalSize(block.GetHandle());
  if (GlobalSize(again.GetHandle()) != bytes) std::abort();
  const void* a = GlobalLock(block.GetHandle());
  const void* b = GlobalLock(again.GetHandle());
  if (a == nullptr || b == nullptr || std::memcmp(a, b, bytes) != 0) std::abort();
  GlobalUnlock(block.GetHandle());
  GlobalUnlock(again.GetHandle());
  return 0;
}
