/*
 * Hands pixels to the display layer's PNG writer and picks the folder for the results.
 */
#include "tests/support/surface_png.h"

#include <filesystem>

#include "platform/display/pngwrite.h"

namespace gk::test {

bool WriteBgraPng(const std::string& path, int width, int height, const uint8_t* top, ptrdiff_t stride,
                  bool withAlpha) {
  return gk::display::WriteBgraPng(path, width, height, top, stride, withAlpha);
}

bool WriteSurfacePng(const std::string& path, const gk::gdi::Surface& surface, bool withAlpha) {
  // Checked before the pixels are passed on, because the writer takes rows of four bytes per
  // pixel.
  if (!surface || surface.bitsPerPixel != 32) return false;
  return WriteBgraPng(path, surface.width, surface.height, surface.top, surface.stride, withAlpha);
}

std::string PngOutputPath(const std::string& name) {
  std::filesystem::path folder = std::filesystem::current_path() / "test-png";
  // A failure here is not reported; it shows when the picture itself cannot be written.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return (folder / name).string();
}

}  // namespace gk::test
