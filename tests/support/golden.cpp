#include "tests/support/golden.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/support/surface_png.h"

namespace gk::test {
namespace {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool ReadRgbPng(const std::string& path, RgbPicture* out) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_rowbytes(png, info) != static_cast<size_t>(out->width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  for (int y = 0; y < out->height; ++y)
    png_read_row(png, out->rgb.data() + static_cast<size_t>(y) * out->width * 3, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::string GoldenPath(const std::string& name) {
  const char* data = std::getenv("GK_TEST_DATA");
  return std::string(data ? data : GK_TEST_DATA) + "/golden/" + name;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const gk::gdi::Surface& surface, const std::string& name, int tolerance) {
  if (!surface || surface.bitsPerPixel != 32) return ::testing::AssertionFailure() << "not a 32-bit surface";
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("GK_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!WriteSurfacePng(path, surface)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  RgbPicture golden;
  if (!ReadRgbPng(path, &golden))
    return ::testing::AssertionFailure() << "cannot read " << path << " (GK_UPDATE_GOLDEN=1 writes it)";
  if (golden.width != surface.width || golden.height != surface.height)
    return ::testing::AssertionFailure() << name << ": golden is " << golden.width << "x" << golden.height
                                         << ", drawing " << surface.width << "x" << surface.height;
  std::vector<uint8_t> diff(static_cast<size_t>(surface.width) * surface.height * 4, 0);
  int mismatched = 0;
  for (int y = 0; y < surface.height; ++y) {
    const BYTE* row = surface.Row(y);
    for (int x = 0; x < surface.width; ++x) {
      const uint8_t* g = &golden.rgb[(static_cast<size_t>(y) * surface.width + x) * 3];
      const BYTE* p = row + 4 * x;
      const bool off = std::abs(p[2] - g[0]) > tolerance || std::abs(p[1] - g[1]) > tolerance ||
                       std::abs(p[0] - g[2]) > tolerance;
      uint8_t* d = &diff[(static_cast<size_t>(y) * surface.width + x) * 4];
      d[2] = off ? 255 : p[2] / 4;
      d[1] = off ? 0 : p[1] / 4;
      d[0] = off ? 0 : p[0] / 4;
      mismatched += off;
    }
  }
  if (mismatched == 0) return ::testing::AssertionSuccess();
  const std::string stem = std::filesystem::path(name).stem().string();
  WriteSurfacePng(PngOutputPath(stem + ".actual.png"), surface);
  WriteBgraPng(PngOutputPath(stem + ".diff.png"), surface.width, surface.height, diff.data(), surface.width * 4);
  return ::testing::AssertionFailure() << name << ": " << mismatched << " pixels differ; see test-png/" << stem
                                       << ".actual.png and .diff.png";
}

}  // namespace gk::test
