/*
 * Compares a drawing with a stored PNG or, when the environment asks, writes that PNG from the
 * drawing. The surface overload wraps its pixels in a GoldenPicture and hands it to the main one,
 * which chooses between writing and comparing before it reads the golden. Both sides become
 * tightly packed four-byte pixels, the golden red first and the drawing blue first, so one index
 * serves both and the drawing's order is swapped pixel by pixel.
 */
#include "tests/support/golden.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/surface_png.h"

namespace gk::test {
namespace {

std::string DataFolder() {
  // The environment wins over the compiled-in folder; with neither, the path is relative to the
  // working folder.
  const char* env = std::getenv("GK_TEST_DATA");
#ifdef GK_TEST_DATA
  if (env == nullptr) env = GK_TEST_DATA;
#endif
  return env ? env : "tests/data";
}

bool EnvIs(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

// The golden as red, green, blue, alpha bytes (alpha 255 in a file without it).
bool ReadRgba(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the header is read, because that step fills in the file's own format; the buffer
  // size below depends on it.
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

// The picture as blue, green, red, alpha rows, the form the PNG writer takes.
std::vector<uint8_t> ToBgra(const GoldenPicture& p) {
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height * 4);
  for (int y = 0; y < p.height; ++y) {
    // The stride is signed, so bottom-up rows work: with a stride of -400, y = 2 reads 800 bytes
    // before top.
    const uint8_t* row = p.top + p.stride * y;
    for (int x = 0; x < p.width; ++x) {
      uint8_t* d = &out[(static_cast<size_t>(y) * p.width + x) * 4];
      const uint8_t* s = row + 4 * x;
      d[0] = p.rgbaOrder ? s[2] : s[0];
      d[1] = s[1];
      d[2] = p.rgbaOrder ? s[0] : s[2];
      d[3] = p.withAlpha ? s[3] : 255;
    }
  }
  return out;
}

bool Write(const std::string& path, const GoldenPicture& p) {
  const std::vector<uint8_t> bgra = ToBgra(p);
  return WriteBgraPng(path, p.width, p.height, bgra.data(), 4 * static_cast<ptrdiff_t>(p.width), p.withAlpha);
}

}  // namespace

::testing::AssertionResult MatchesGolden(const GoldenPicture& p, const std::string& golden, int tolerance) {
  if (p.top == nullptr || p.width <= 0 || p.height <= 0) return ::testing::AssertionFailure() << "no picture";
  const std::string path = DataFolder() + "/" + golden;
  // With GK_WRITE_GOLDEN alone, a golden already there falls through to the comparison; a write
  // returns success without comparing.
  if (EnvIs("GK_UPDATE_GOLDEN") || (EnvIs("GK_WRITE_GOLDEN") && !std::filesystem::exists(path))) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!Write(path, p)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  int w = 0, h = 0;
  std::vector<uint8_t> want;
  if (!ReadRgba(path, &w, &h, &want)) {
    return ::testing::AssertionFailure() << "cannot read " << path << " (GK_UPDATE_GOLDEN=1 writes it)";
  }
  // Equal sizes are needed below, where one index addresses both buffers; this failure writes no
  // pictures.
  if (w != p.width || h != p.height) {
    return ::testing::AssertionFailure() << golden << ": the drawing is " << p.width << " x " << p.height
                                         << ", the golden " << w << " x " << h;
  }
  const std::vector<uint8_t> got = ToBgra(p);
  std::vector<uint8_t> diff(got.size());
  int bad = 0;
  std::string first;
  const int channels = p.withAlpha ? 4 : 3;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = (static_cast<size_t>(y) * w + x) * 4;
      const uint8_t* g = &want[i];  // r, g, b, a
      const uint8_t* d = &got[i];   // b, g, r, a
      const int mine[4] = {d[2], d[1], d[0], d[3]};
      bool same = true;
      // Each channel is judged alone: with tolerance 2, a golden 100 accepts 98 to 102, and a
      // single channel at 103 marks the pixel.
      for (int c = 0; c < channels; ++c) same = same && std::abs(mine[c] - g[c]) <= tolerance;
      uint8_t* out = &diff[i];
      if (same) {
        // Dimming maps 0..255 to 170..255 (90 becomes 200), so matching pixels stay pale and pure
        // red stands out.
        out[0] = static_cast<uint8_t>(d[0] / 3 + 170);
        out[1] = static_cast<uint8_t>(d[1] / 3 + 170);
        out[2] = static_cast<uint8_t>(d[2] / 3 + 170);
      } else {
        out[0] = 0, out[1] = 0, out[2] = 255;
        if (bad++ == 0) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(mine[0]) + "," +
                  std::to_string(mine[1]) + "," + std::to_string(mine[2]) + "," + std::to_string(mine[3]) +
                  ", golden " + std::to_string(g[0]) + "," + std::to_string(g[1]) + "," + std::to_string(g[2]) +
                  "," + std::to_string(g[3]);
        }
      }
      // Opaque even where the drawing is transparent, so the marks stay visible.
      out[3] = 255;
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  const std::string name = std::filesystem::path(golden).filename().string();
  // Only the golden's file name is kept, so goldens of the same name in different folders share
  // these outputs.
  Write(PngOutputPath(name + ".actual.png"), p);
  WriteBgraPng(PngOutputPath(name + ".diff.png"), w, h, diff.data(), 4 * static_cast<ptrdiff_t>(w));
  return ::testing::AssertionFailure() << bad << " pixels differ from " << golden << " (tolerance " << tolerance
                                       << "), the first " << first << "; see test-png/" << name
                                       << ".actual.png and .diff.png";
}

::testing::AssertionResult MatchesGolden(const gk::gdi::Surface& s, const std::string& golden, int tolerance) {
  if (!s || s.bitsPerPixel != 32) return ::testing::AssertionFailure() << "not a 32-bit surface";
  return MatchesGolden(GoldenPicture{s.width, s.height, s.top, s.stride, false, false}, golden, tolerance);
}

}  // namespace gk::test
