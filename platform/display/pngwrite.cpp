/*
 * Streams an image to a PNG file through libpng, one converted row at a time, so the caller's
 * pixels stay untouched. libpng reports errors by jumping back to the setjmp point, while the file
 * closes itself on every return.
 */
#include "platform/display/pngwrite.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace gk::display {

bool WriteBgraPng(const std::string& path, int width, int height, const uint8_t* top, ptrdiff_t stride,
                  bool withAlpha) {
  if (width <= 0 || height <= 0 || top == nullptr) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers failure of either structure; libpng's destroy call accepts a null `png`.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const int channels = withAlpha ? 4 : 3;
  std::vector<png_byte> row(static_cast<size_t>(width) * channels);
  // Errors in the libpng calls below land here. `row` and `file` are made earlier, so the jump
  // skips no constructor and both are still released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = top + stride * y;
    for (int x = 0; x < width; ++x) {
      png_byte* dst = &row[static_cast<size_t>(x) * channels];
      dst[0] = src[4 * x + 2];
      dst[1] = src[4 * x + 1];
      dst[2] = src[4 * x + 0];
      if (withAlpha) dst[3] = src[4 * x + 3];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Flushing here brings out a late write error, such as a full disk, which the automatic close
  // would swallow.
  return std::fflush(file.get()) == 0;
}

}  // namespace gk::display
