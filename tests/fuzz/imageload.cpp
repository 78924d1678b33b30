// Fuzz target: the general load entry points over arbitrary file contents, whatever
// the format detection makes of them. Loading and thumbnailing must never crash,
// overrun or leak; failures come back as codes or CMException.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "imaging/core/JpegSections.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"

namespace {

// Pictures that would take more memory than a fuzzing run allows are left out.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Little16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }

bool TooLarge(const uint8_t* data, size_t size) {
  if (size >= 24 && data[0] == 0x89 && data[1] == 'P' &&
      uint64_t{Big32(data + 16)} * Big32(data + 20) > kMaxPixels)
    return true;
  if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
    const int64_t w = static_cast<int32_t>(Little32(data + 18));
    const int64_t h = static_cast<int32_t>(Little32(data + 22));
    if ((w < 0 ? -w : w) * (h < 0 ? -h : h) > static_cast<int64_t>(kMaxPixels)) return true;
  }
  if (size >= 10 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F' &&
      uint64_t{Little16(data + 6)} * Little16(data + 8) > kMaxPixels)
    return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int initialised = InitImageLibrary();  // once, as the program does at start-up
  (void)initialised;
  if (data == nullptr || TooLarge(data, size)) return 0;

  char path[] = "/tmp/gk-fuzz-imageload-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    try {
      CRasterImage image;
      CImageFileInfo info;
      LoadImageFile(nullptr, path, &image, &info, 1, 0xFFFFFF);
    } catch (...) {
    }
    try {
      CRasterImage thumb;
      CImageFileInfo info;
      LoadImageThumbnail(path, &thumb, 64, 48, &info, 0, 0xFFFFFF);
      delete info.sections;
    } catch (...) {
    }
  }
  unlink(path);
  return 0;
}
