// Writing 32-bit pixels (blue, green, red, fourth byte in memory order, as the drawing
// layer keeps them) to an 8-bit RGB or RGBA PNG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gk::display {

// `top` is the top row and `stride` the bytes from one row to the next (negative for
// bottom-up rows). False when there is nothing to write or the file cannot be written.
bool WriteBgraPng(const std::string& path, int width, int height, const uint8_t* top, ptrdiff_t stride,
                  bool withAlpha = false);

}  // namespace gk::display
