// Writing what was drawn to PNG files, so a test can leave a picture behind for a
// person to look at and compare it with another program's reading of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/surface.h"

namespace gk::test {

// Writes width x height pixels of 32-bit BGRA rows (`top` is the top row, `stride`
// the bytes from one row to the next, negative for bottom-up rows) as an 8-bit RGB
// PNG, or RGBA when `withAlpha` is set. False when the file cannot be written.
bool WriteBgraPng(const std::string& path, int width, int height, const uint8_t* top, ptrdiff_t stride,
                  bool withAlpha = false);

// A 32-bit surface of the drawing layer; false for any other depth.
bool WriteSurfacePng(const std::string& path, const gk::gdi::Surface& surface, bool withAlpha = false);

// Where tests leave their pictures: test-png/<name> below the working folder (the
// build folder under ctest); the folder is created.
std::string PngOutputPath(const std::string& name);

}  // namespace gk::test
