// The convolution filter: the preset table, the arithmetic each kernel class takes
// (16-bit, 32-bit, 256ths, doubles), the errors, cancelling, and the presets' pixels
// against ImageMagick's correlation.
#include "imaging/filters/ConvolutionFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/KernelPresets.h"

// Helpers shared with Blur_test.cpp (declared there).
namespace convolve_test {

using Painter = std::function<int(int x, int y, int byte)>;

// A picture of `format` whose byte b of pixel (x, y) is paint(x, y, b).
void Paint(CRasterImage& image, int format, int width, int height, const Painter& paint) {
  // ASSERT returns from Paint only; the calling test carries on with whatever picture it has.
  ASSERT_TRUE(image.Create(width, height, format) == 0);
  const int bytes = GetFormatBitsPerPixel(format) / 8;
  for (int y = 0; y < height; ++y) {
    // The row pointer is fetched again for each line and is used only between AccessRow and
    // CommitRow.
    BYTE* row = nullptr;
    ASSERT_TRUE(image.AccessRow(&row, y) == 0);
    // Painter results are narrowed to a byte, so a value above 255 wraps instead of being limited.
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bytes; ++b) row[x * bytes + b] = static_cast<BYTE>(paint(x, y, b));
    image.CommitRow(y);
  }
}

// A deterministic busy pattern.
int Noise(int x, int y, int b) { return static_cast<int>((x * 73u + y * 151u + b * 41u + (x * y) * 7u) * 2654435761u >> 24); }

// Every pixel byte, rows top to bottom.
std::vector<int> Bytes(CRasterImage& image) {
  std::vector<int> out;
  // Whole bytes per pixel are assumed, so this suits formats of 8 bits and more.
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* row = nullptr;
    EXPECT_TRUE(image.AccessRow(&row, y) == 0);
    // Only width * bytes are copied; padding at the end of a row never reaches a comparison.
    out.insert(out.end(), row, row + image.GetWidth() * bytes);
    image.CommitRow(y);
  }
  return out;
}

int Byte(CRasterImage& image, int x, int y, int b) {
  const int bytes = image.GetBitsPerPixel() / 8;
  // The whole picture is read again for each byte, which is affordable only because the test
  // pictures are small. For PF_ARGB32, b = 3 is alpha.
  return Bytes(image)[(static_cast<size_t>(y) * image.GetWidth() + x) * bytes + b];
}

// A nonzero answer asks the running operation to stop. The same function fits the poll and the
// progress callback.
int Cancel(CProgressTracker*) { return 1; }

// Runs `body` with the plain and with the vector row forms.
void ForBothRowForms(const std::function<void(bool vector)>& body) {
  for (int mode : {kVectorNever, kVectorAlways}) {
    // The switch is global, so the former value is kept and restored after each run; otherwise
    // later tests would run with the mode forced here.
    const int previous = SetMmxSwitch(mode);
    body(mode == kVectorAlways);
    SetMmxSwitch(previous);
  }
}

bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// ImageMagick's reading of an RGB picture after `operation`; empty when it fails.
std::vector<int> ImageMagick(CRasterImage& image, const std::string& operation) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/gk-convolve-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const std::string in = std::string(folder) + "/in.bgr", out = std::string(folder) + "/out.bgr";
  const std::vector<int> pixels = Bytes(image);
  {
    // The inner block closes the stream, and so flushes it, before convert opens the file.
    std::ofstream file(in, std::ios::binary);
    for (int v : pixels) file.put(static_cast<char>(v));
  }
  // A raw bgr file has no header, so size and depth must be given on the command line. The order
  // matches the packed rows that Bytes returns.
  const std::string size = std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight());
  // The edge setting stands before the operation because ImageMagick applies settings to the
  // operators that follow. It repeats border pixels, as our filters do in these tests.
  const std::string command = "convert -size " + size + " -depth 8 bgr:" + in + " -virtual-pixel edge " +
                              operation + " -depth 8 bgr:" + out + " 2>/dev/null";
  std::vector<int> result;
  if (std::system(command.c_str()) == 0) {
    std::ifstream file(out, std::ios::binary);
    // Plain char may be signed: byte 200 would become -56 without the cast to unsigned char.
    for (char c : std::vector<char>(std::istreambuf_iterator<char>(file), {}))
      result.push_back(static_cast<unsigned char>(c));
  }
  // The files go first, since rmdir removes only an empty folder.
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(folder);
  return result;
}

int MaxDifference(const std::vector<int>& a, const std::vector<int>& b) {
  // 9999 lies above the largest byte difference of 255, so a size mismatch fails every tolerance.
  // Two empty vectors would give 0, which is why callers check for an empty reference first.
  if (a.size() != b.size()) return 9999;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

}  // namespace convolve_test

namespace {

using namespace convolve_test;

struct Preset {
  // Room for 5 x 5 weights, packed row by row: a 3 x 3 preset uses the first nine.
  double kernel[25];
  int w, h, ax, ay;
  double bias, divisor;
};

Preset LoadPreset(int number) {
  Preset p{};
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a Preset.
  EXPECT_TRUE(GetConvolutionPreset(number, p.kernel, &p.w, &p.h, &p.ax, &p.ay, &p.bias, &p.divisor));
  return p;
}

int ApplyPreset(CRasterImage& destination, CRasterImage& source, int number, double tolerance = 0.05) {
  const Preset p = LoadPreset(number);
  // The constructor takes bias and tolerance last, whereas ConvolveImage takes them right after
  // the anchor. All are numbers, so a swapped order would still compile.
  CConvolutionFilter filter(p.kernel, p.w, p.h, p.divisor, p.ax, p.ay, 1, 6, p.bias, tolerance);
  return filter.ApplyToImage(destination, source).GetCode();
}

TEST(ConvolutionPresets, TableShapeAndRange) {
  for (int n = 0; n < kConvolutionPresetCount; ++n) {
    const Preset p = LoadPreset(n);
    EXPECT_TRUE(p.w == 3 || p.w == 5) << n;
    EXPECT_EQ(p.w, p.h);
    // The anchor is the middle weight: 1 for side 3, 2 for side 5.
    EXPECT_EQ(p.ax, p.w / 2);
    EXPECT_NE(p.divisor, 0.0);
  }
  Preset p{};
  // Valid numbers run from 0 to the count minus 1; these are the first values outside at either
  // end.
  for (int n : {-1, kConvolutionPresetCount})
    EXPECT_FALSE(GetConvolutionPreset(n, p.kernel, &p.w, &p.h, &p.ax, &p.ay, &p.bias, &p.divisor)) << n;
  p = LoadPreset(0);
  // The bias is stored as a fraction of the full range, so 128 levels are 128 / 255.
  EXPECT_DOUBLE_EQ(p.bias * 255.0, 128.0);
  EXPECT_EQ(LoadPreset(20).divisor, -1.0);
}

// Flat areas: sharpening keeps the level, the embossing bias gives 128.
TEST(ConvolutionFilter, FlatAreas) {
  // On a flat picture the result is level * (sum of weights / divisor) plus the bias. Preset 0 has
  // weights summing to zero, so 77 vanishes and 128 remains; preset 20 keeps 60 because its sum
  // and its divisor are both -1.
  struct Case {
    int preset, level, expected;
  } cases[] = {{12, 90, 90}, {13, 200, 200}, {0, 77, 128}, {20, 60, 60}, {11, 33, 33}, {16, 100, 100}};
  ForBothRowForms([&](bool vector) {
    for (const Case& c : cases) {
      CRasterImage source, destination;
      Paint(source, PF_RGB24, 9, 7, [&](int, int, int) { return c.level; });
      ASSERT_EQ(ApplyPreset(destination, source, c.preset), 0);
      for (int v : Bytes(destination)) ASSERT_EQ(v, c.expected) << c.preset << " vector " << vector;
    }
  });
}

TEST(ConvolutionFilter, LaplacianWithNegativeDivisorOnAnImpulse) {
  CRasterImage source, destination;
  Paint(source, PF_GREY8, 5, 5, [](int x, int y, int) { return x == 2 && y == 2 ? 255 : 0; });
  ASSERT_EQ(ApplyPreset(destination, source, 20), 0);
  // With a divisor of -1, the centre weight must be negative to give a positive value here. Values
  // beyond the byte range are limited to 0 or 255, never wrapped.
  EXPECT_EQ(Byte(destination, 2, 2, 0), 255);
  for (auto [x, y] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}, {0, 0}}) EXPECT_EQ(Byte(destination, x, y, 0), 0);
}

TEST(ConvolutionFilter, SharpeningOvershootIsLimited) {
  CRasterImage source, destination;
  Paint(source, PF_GREY8, 6, 3, [](int x, int, int) { return x < 3 ? 40 : 220; });
  ASSERT_EQ(ApplyPreset(destination, source, 12), 0);
  // (10 - 3) 40 - 220 = 60 -> 10; (10 - 3) 220 - 40 = 1500 -> 250.
  EXPECT_EQ(Byte(destination, 2, 1, 0), 10);
  EXPECT_EQ(Byte(destination, 3, 1, 0), 250);
  // The wider step leaves the byte range both ways: 7 * 10 - 250 = -180, over 6 is -30 and becomes
  // 0; 7 * 250 - 10 = 1740, over 6 is 290 and becomes 255.
  Paint(source, PF_GREY8, 6, 3, [](int x, int, int) { return x < 3 ? 10 : 250; });
  ASSERT_EQ(ApplyPreset(destination, source, 12), 0);
  EXPECT_EQ(Byte(destination, 2, 1, 0), 0);
  EXPECT_EQ(Byte(destination, 3, 1, 0), 255);
}

// Fractional weights in 256ths, weights that only doubles carry, and huge integer
// weights (which would overflow 32-bit rows) all give the exact weighted mean.
TEST(ConvolutionFilter, KernelClassesGiveTheWeightedResult) {
  struct Case {
    std::vector<double> kernel;
    double divisor;
    double tolerance;
  } cases[] = {
      {{0.5, 1, 0.5}, 2, 0.05},                // 64 128 64 in 256ths, 32-bit rows
      {{0.3, 0.3, 0.3}, 0.9, 0.0},             // doubles
      {{1e8, 2e8, 1e8}, 4e8, 0.05},            // integers too large for 32-bit sums
      {{1, 2, 1}, 4, 0.05},                    // 16-bit rows, divisor a power of two
      {{0.25, 0.5, 0.25}, 0.5, 0.05},          // weights summing to twice the divisor
      {{-0.5, 0, 1.5}, 1, 0.05},               // an edge kernel with fractional weights
  };
  ForBothRowForms([&](bool vector) {
    for (const Case& c : cases) {
      CRasterImage source, destination;
      // A ramp with a small ripple, so neighbouring differences vary. Its largest value is 240, at
      // x = 15, so no byte wraps.
      Paint(source, PF_GREY8, 16, 2, [](int x, int, int) { return x * 16 + (x % 3); });
      CConvolutionFilter filter(c.kernel.data(), 3, 1, c.divisor, 1, 0, 1, 6, 0.0, c.tolerance);
      ASSERT_EQ(filter.ApplyToImage(destination, source).GetCode(), 0);
      const std::vector<int> in = Bytes(source), out = Bytes(destination);
      // Only the first row is checked. With one byte per pixel, x is the index into both vectors.
      for (int x = 0; x < 16; ++x) {
        // Limiting the index repeats the border pixel, as the filter does.
        const int l = in[std::max(x - 1, 0)], m = in[x], r = in[std::min(x + 1, 15)];
        const double exact = std::clamp((c.kernel[0] * l + c.kernel[1] * m + c.kernel[2] * r) / c.divisor, 0.0, 255.0);
        // One level allows for truncation and for weights rounded to 256ths. With 1 2 1 over 4 at
        // x = 2, (17 + 2 * 34 + 48) / 4 = 33.25, so 33 passes.
        EXPECT_NEAR(out[x], exact, 1.0) << c.kernel[0] << " at " << x << " vector " << vector;
      }
    }
  });
}

TEST(ConvolutionFilter, SeparableEqualsTheOuterProduct) {
  const double taps[] = {1, 2, 1};
  const double outer[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  CRasterImage source, across, square;
  Paint(source, PF_RGB24, 13, 11, Noise);
  // A height of 0 selects the separable form: the taps run across and then down, each time with
  // divisor 4. The full kernel therefore needs 4 * 4 = 16. The separable form may round twice,
  // hence the tolerance of one level.
  CConvolutionFilter separable(taps, 3, 0, 4, 1, 1, 1, 6, 0.0, 0.05);
  CConvolutionFilter full(outer, 3, 3, 16, 1, 1, 1, 6, 0.0, 0.05);
  ASSERT_EQ(separable.ApplyToImage(across, source).GetCode(), 0);
  ASSERT_EQ(full.ApplyToImage(square, source).GetCode(), 0);
  EXPECT_LE(MaxDifference(Bytes(across), Bytes(square)), 1);
}

// Taps that do not sum to their divisor keep their meaning: a difference across and
// down is 0 on a flat picture.
TEST(ConvolutionFilter, SeparableDifferenceTapsKeepTheirSum) {
  // The sum is 0 while the divisor passed is 1. Scaling the taps to a sum of 1 would be impossible
  // here; used as given they yield 140 - 140 = 0.
  const double taps[] = {-1, 0, 1};
  CRasterImage source, destination;
  Paint(source, PF_GREY8, 8, 8, [](int, int, int) { return 140; });
  ASSERT_EQ(ConvolveImageSeparable(destination, source, taps, 3, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr), 0);
  for (int v : Bytes(destination)) ASSERT_EQ(v, 0);
}

TEST(ConvolutionFilter, PlainAndVectorRowsAgree) {
  CRasterImage source;
  // An odd width does not divide into even groups of pixels, so the row ends are compared as well.
  // The match must be exact, with no tolerance between the two forms.
  Paint(source, PF_ARGB32, 37, 19, Noise);
  for (int preset : {12, 14, 4, 27}) {
    std::vector<int> results[2];
    ForBothRowForms([&](bool vector) {
      CRasterImage destination;
      ASSERT_EQ(ApplyPreset(destination, source, preset), 0);
      results[vector] = Bytes(destination);
    });
    EXPECT_EQ(results[0], results[1]) << preset;
  }
}

TEST(ConvolutionFilter, AreaOnlyChangesItsRectangle) {
  CRasterImage source, destination;
  Paint(source, PF_GREY8, 10, 10, Noise);
  const Preset p = LoadPreset(11);
  const RECT area{2, 3, 6, 8};
  // The copy gives the destination the source's size, format and pixels. Convolving then
  // overwrites the rectangle only, and everything outside must still equal the source.
  ASSERT_TRUE(destination.Duplicate(source) == 0);
  // Side 5, divisor 25 and anchor 2 repeat the values of preset 11 by hand; they have to follow if
  // the table changes, or the comparison with ApplyPreset breaks.
  ASSERT_EQ(ConvolveImage(destination, source, p.kernel, 5, 5, 25, 2, 2, 0, 0.05, 1, 0, 6, &area, nullptr), 0);
  CRasterImage whole;
  ASSERT_EQ(ApplyPreset(whole, source, 11), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Right and bottom are exclusive: columns 2 to 5 and rows 3 to 7 change.
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      EXPECT_EQ(Byte(destination, x, y, 0), Byte(inside ? whole : source, x, y, 0)) << x << "," << y;
    }
}

TEST(ConvolutionFilter, AlphaIsConvolvedPremultiplied) {
  CRasterImage source, destination;
  // A flat colour at half alpha next to transparent black: the colour must not darken.
  Paint(source, PF_ARGB32, 8, 4, [](int x, int, int b) { return x < 4 ? (b == 3 ? 128 : 200) : 0; });
  ASSERT_EQ(ApplyPreset(destination, source, 18), 0);
  // Column 3 borders the transparent half. Alpha falls to two thirds, 128 * 2 / 3 = 85, while the
  // colour, weighted by alpha and divided by it again, stays at 200. A plain mean of the colour
  // bytes would give 133.
  EXPECT_NEAR(Byte(destination, 3, 1, 0), 200, 2);
  EXPECT_NEAR(Byte(destination, 3, 1, 3), 85, 1);
  EXPECT_NEAR(Byte(destination, 1, 1, 2), 200, 1);
}

TEST(ConvolutionFilter, ConvolvingInPlaceReadsTheOriginal) {
  CRasterImage image, reference;
  Paint(image, PF_GREY8, 8, 8, Noise);
  // The reference has to be made first, while the image still holds its original pixels.
  ASSERT_EQ(ApplyPreset(reference, image, 10), 0);
  const Preset p = LoadPreset(10);
  // Source and destination are the same object. The kernel reaches two rows up, so row y needs the
  // old content of rows already written; using the new ones would feed results back into later
  // rows.
  ASSERT_EQ(ConvolveImage(image, image, p.kernel, 5, 5, 44, 2, 2, 0, 0.05, 1, 0, 6, nullptr, nullptr), 0);
  EXPECT_EQ(Bytes(image), Bytes(reference));
}

TEST(ConvolutionFilter, BadArguments) {
  CRasterImage source, small;
  Paint(source, PF_RGB24, 6, 6, Noise);
  // A destination of 5 x 6 does not fit the 6 x 6 source and is refused with 101, unlike one of
  // the right size in another format, which is made again at the end of this test.
  ASSERT_TRUE(small.Create(5, 6, PF_RGB24) == 0);
  const double k[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double nan = std::nan("");
  // One weight more than the limit, with all of them present, so the length is the only fault in
  // the cases that use it.
  std::vector<double> big(static_cast<size_t>(kMaxKernelSide + 1), 1.0);
  // Each case gets an empty destination of its own; the size case ignores it and writes to
  // `small`.
  struct Case {
    const char* what;
    std::function<int(CRasterImage&)> run;
  } cases[] = {
      {"size", [&](CRasterImage&) { return ConvolveImage(small, source, k, 3, 3, 9, 1, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr); }},
      {"nan divisor", [&](CRasterImage& d) { return ConvolveImage(d, source, k, 3, 3, nan, 1, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr); }},
      {"nan weight", [&](CRasterImage& d) {
         const double w[3] = {1, nan, 1};
         return ConvolveImage(d, source, w, 3, 1, 1, 1, 0, 0, 0.05, 1, 0, 6, nullptr, nullptr);
       }},
      {"anchor", [&](CRasterImage& d) { return ConvolveImage(d, source, k, 3, 3, 9, 3, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr); }},
      {"edge mode", [&](CRasterImage& d) { return ConvolveImage(d, source, k, 3, 3, 9, 1, 1, 0, 0.05, 3, 0, 6, nullptr, nullptr); }},
      {"too wide", [&](CRasterImage& d) {
         return ConvolveImage(d, source, big.data(), kMaxKernelSide + 1, 1, 1, 0, 0, 0, 0.05, 1, 0, 6, nullptr, nullptr);
       }},
      {"too many taps", [&](CRasterImage& d) {
         return ConvolveImageSeparable(d, source, big.data(), kMaxKernelSide + 1, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr);
       }},
      {"filter too wide", [&](CRasterImage& d) {
         // A constructor has no return code, so the filter reports its oversized kernel when it is
         // applied.
         CConvolutionFilter filter(big.data(), kMaxKernelSide + 1, 1, 1, 0, 0, 1, 6, 0, 0.05);
         return filter.ApplyToImage(d, source).GetCode();
       }},
  };
  for (const Case& c : cases) {
    CRasterImage destination;
    EXPECT_EQ(c.run(destination), 101) << c.what;
  }
  // A destination of another format is made again like the source.
  CRasterImage grey;
  ASSERT_TRUE(grey.Create(6, 6, PF_GREY8) == 0);
  EXPECT_EQ(ConvolveImage(grey, source, k, 3, 3, 9, 1, 1, 0, 0.05, 1, 0, 6, nullptr, nullptr), 0);
  EXPECT_EQ(grey.GetPixelFormat(), PF_RGB24);
}

TEST(ConvolutionFilter, CancelStopsWith100) {
  CRasterImage source, destination;
  Paint(source, PF_RGB24, 8, 8, Noise);
  CProgressTracker root;
  root.SetPollCallback(Cancel);
  root.SetProgressCallback(Cancel);
  const Preset p = LoadPreset(12);
  CConvolutionFilter filter(p.kernel, 3, 3, p.divisor, 1, 1, 1, 6, 0, 0.05);
  filter.SetProgress(&root);
  EXPECT_EQ(filter.ApplyToImage(destination, source).GetCode(), 100);
  // The first three weights of the preset serve as taps. Only the return code counts here, so
  // their meaning does not matter; the point is that the separable path stops too.
  CConvolutionFilter separable(p.kernel, 3, 0, 1, 1, 1, 1, 6, 0, 0.05);
  separable.SetProgress(&root);
  EXPECT_EQ(separable.ApplyToImage(destination, source).GetCode(), 100);
}

TEST(ConvolutionFilter, EstimatesAndReach) {
  SetCpuClockMhz(1000.0f);
  const Preset p = LoadPreset(10);
  CConvolutionFilter filter(p.kernel, 5, 5, 44, 2, 2, 1, 6, 0, 0.05);
  EXPECT_EQ(filter.GetTypeId(), 4);
  // 25 weights * 15 cycles * 1e6 pixels at 1e9 cycles a second make 0.375 s. The separable form
  // below counts 5 + 5 = 10 weights, so 0.15 s.
  EXPECT_DOUBLE_EQ(filter.EstimateSeconds(1000, 1000, 1.0, 1.0), 25.0 * 15.0 * 1e6 / 1e9);
  CConvolutionFilter taps(p.kernel, 5, 0, 4, 2, 2, 1, 6, 0, 0.05);
  EXPECT_DOUBLE_EQ(taps.EstimateSeconds(1000, 1000, 1.0, 1.0), 10.0 * 15.0 * 1e6 / 1e9);
  const double destination[4] = {10, 10, 20, 20};
  double out[4];
  ASSERT_TRUE(filter.GetRequiredSourceRect(out, destination, 2.0, 1.0));
  // The kernel reaches 2 pixels to each side, scaled by 2 across and 1 down: 10 - 4 = 6, 10 - 2 =
  // 8, 20 + 4 = 24 and 20 + 2 = 22.
  EXPECT_EQ(out[0], 6.0);
  EXPECT_EQ(out[1], 8.0);
  EXPECT_EQ(out[2], 24.0);
  EXPECT_EQ(out[3], 22.0);
  SetCpuClockMhz(0.0f);
}

// The symmetric presets (correlation and convolution agree) against ImageMagick; our
// integer division truncates where ImageMagick rounds, hence the 1 level.
TEST(ConvolutionFilter, SymmetricPresetsMatchImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  CRasterImage source;
  Paint(source, PF_RGB24, 23, 17, Noise);
  // The bias is not part of the ImageMagick command, so a preset with a nonzero one would be off
  // by that amount and does not belong in this list.
  for (int number : {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 24, 27, 28}) {
    const Preset p = LoadPreset(number);
    std::string kernel = std::to_string(p.w) + "x" + std::to_string(p.h) + ":";
    for (int i = 0; i < p.w * p.h; ++i) {
      char weight[32];
      // The kernel text carries no divisor, so each weight is divided beforehand. Nine significant
      // digits keep thirds and the like far more exact than one level needs.
      std::snprintf(weight, sizeof weight, "%s%.9g", i ? "," : "", p.kernel[i] / p.divisor);
      kernel += weight;
    }
    const std::vector<int> expected = ImageMagick(source, "-morphology Correlate '" + kernel + "'");
    ASSERT_FALSE(expected.empty()) << number;
    CRasterImage destination;
    ASSERT_EQ(ApplyPreset(destination, source, number), 0);
    EXPECT_LE(MaxDifference(Bytes(destination), expected), 1) << "preset " << number;
  }
}

}  // namespace
