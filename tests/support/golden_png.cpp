/*
 * Checks a 32-bit surface against a stored PNG with no tolerance, or replaces the PNG with the
 * surface when GK_UPDATE_GOLDEN is 1. The golden is decoded to three bytes per pixel, red first,
 * while the surface is read one packed pixel at a time, and its top byte takes no part in the
 * comparison. The difference picture is filled during the same scan and saved only if a pixel
 * differed.
 */
#include "tests/support/golden_png.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/surface_png.h"

namespace gk::test {
namespace {

std::string DataFolder() {
  const char* env = std::getenv("GK_TEST_DATA");
#ifdef GK_TEST_DATA
  if (env == nullptr) env = GK_TEST_DATA;
#endif
  return env ? env : "tests/data";
}

bool ReadRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Chosen between the two read steps: the first fills in the file's format, and the buffer size
  // and decoded layout follow this one.
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const gk::gdi::Surface& s, const std::string& golden) {
  if (!s || s.bitsPerPixel != 32) return ::testing::AssertionFailure() << "not a 32-bit surface";
  const std::string path = DataFolder() + "/" + golden;
  const std::string name = std::filesystem::path(golden).filename().string();
  const char* update = std::getenv("GK_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!WriteSurfacePng(path, s)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  int w = 0, h = 0;
  std::vector<uint8_t> want;
  if (!ReadRgb(path, &w, &h, &want))
    return ::testing::AssertionFailure() << "cannot read " << path << " (GK_UPDATE_GOLDEN=1 makes it)";
  // The loops below use the golden's size to read the surface as well, so unequal sizes must end
  // here.
  if (w != s.width || h != s.height)
    return ::testing::AssertionFailure() << "size " << s.width << " x " << s.height << ", golden " << w << " x " << h;
  int bad = 0, firstX = -1, firstY = -1;
  std::vector<uint8_t> diff(static_cast<size_t>(4) * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* g = &want[3 * (static_cast<size_t>(y) * w + x)];
      const DWORD p = s.Pixel32(x, y);
      // A pixel 0x00204060 matches the golden bytes 32, 64, 96.
      const bool same = g[0] == ((p >> 16) & 0xFF) && g[1] == ((p >> 8) & 0xFF) && g[2] == (p & 0xFF);
      uint8_t* d = &diff[4 * (static_cast<size_t>(y) * w + x)];
      if (same) {
        // The golden's red-first bytes go into blue-first order, dimmed to 170..255: a golden red
        // of 30 is stored as 180.
        d[0] = static_cast<uint8_t>(g[2] / 3 + 170);
        d[1] = static_cast<uint8_t>(g[1] / 3 + 170);
        d[2] = static_cast<uint8_t>(g[0] / 3 + 170);
      } else {
        d[0] = 0, d[1] = 0, d[2] = 255;
        // Only the first mismatch in row order sets the position; later ones just raise the count.
        if (bad++ == 0) firstX = x, firstY = y;
      }
      d[3] = 255;
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  WriteSurfacePng(PngOutputPath(name + ".actual.png"), s);
  WriteBgraPng(PngOutputPath(name + ".diff.png"), w, h, diff.data(), 4 * static_cast<ptrdiff_t>(w));
  return ::testing::AssertionFailure() << bad << " pixels differ from " << golden << ", the first at (" << firstX
                                       << ", " << firstY << "); see test-png/" << name << ".actual.png and .diff.png";
}

}  // namespace gk::test
