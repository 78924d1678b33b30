/*
 * Chooses a screenshot's decoder by the file's first bytes, so its extension plays no part. The
 * loader in use is a replaceable process-wide function pointer.
 */
#include "gallery/templates/ScreenshotLoader.h"

#include <cstdio>
#include <cstring>

#include "imaging/core/BmpCodec.h"
#include "imaging/core/GifReader.h"
#include "imaging/core/PngCodec.h"

namespace gk::templates {

namespace {

ScreenshotLoader g_loader = &LoadScreenshotByContent;

}  // namespace

ScreenshotLoader GetScreenshotLoader() { return g_loader; }

ScreenshotLoader SetScreenshotLoader(ScreenshotLoader loader) {
  ScreenshotLoader previous = g_loader;
  // Null selects the default, so g_loader is never null and can be called unchecked.
  g_loader = loader != nullptr ? loader : &LoadScreenshotByContent;
  return previous;
}

CErrorResult LoadScreenshotByContent(const char* path, CRasterImage* image) noexcept(false) {
  unsigned char head[8] = {};
  // Counts the bytes really read: an empty file matches no signature and ends in ME_BMP_FORMAT.
  size_t got = 0;
  if (FILE* file = std::fopen(path, "rb")) {
    got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
  } else {
    return CErrorResult(ME_FILE_OPEN);
  }
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return LoadBmpFile(nullptr, path, image);
  if (got >= 8 && std::memcmp(head, kPng, 8) == 0) return LoadPngFile(nullptr, path, image);
  // Four bytes cover both GIF87a and GIF89a.
  if (got >= 4 && std::memcmp(head, "GIF8", 4) == 0) return LoadGifFile(nullptr, path, image);
  return CErrorResult(ME_BMP_FORMAT);
}

}  // namespace gk::templates
