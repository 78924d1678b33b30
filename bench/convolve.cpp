// The sharpening preset (as the resize command runs it) and the blur on a 12-megapixel
// RGB picture (4000 x 3000): the Gaussian at radius 3 (separable), at radii 2 x 4 (two-
// dimensional) and the box passes at radius 10, each with the plain and the vector rows.
// Run by hand: build/<folder>/bench_convolve.
#include <benchmark/benchmark.h>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/BlurFilter.h"
#include "imaging/filters/ConvolutionFilter.h"
#include "imaging/filters/KernelPresets.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

CRasterImage& Picture() {
  static CRasterImage picture;
  if (!picture.IsValid()) {
    picture.Create(kWidth, kHeight, PF_RGB24).ThrowIfFailed();
    for (int y = 0; y < kHeight; ++y) {
      BYTE* row = picture.GetRowFast(y);
      for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<BYTE>((x * 7 + y * 13 + (x ^ y)) & 0xFF);
      if (!picture.IsDirect()) picture.CommitRow(y);
    }
  }
  return picture;
}

void Run(benchmark::State& state, CImageFilter& filter) {
  const int saved = SetMmxSwitch(state.range(0) ? kVectorAlways : kVectorNever);
  CRasterImage& source = Picture();
  for (auto _ : state) {
    CRasterImage destination;
    if (filter.ApplyToImage(destination, source).GetCode() != 0) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(destination.GetBits());
  }
  SetMmxSwitch(saved);
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_SharpenPreset(benchmark::State& state) {
  double kernel[25], bias = 0, divisor = 1;
  int w = 0, h = 0, ax = 0, ay = 0;
  GetConvolutionPreset(kSharpenPreset, kernel, &w, &h, &ax, &ay, &bias, &divisor);
  CConvolutionFilter filter(kernel, w, h, divisor, ax, ay, 1, 6, bias, 0.05);
  Run(state, filter);
}

void BM_Blur(benchmark::State& state) {
  CBlurFilter filter(state.range(1) / 10.0, state.range(2) / 10.0, 0.01);
  Run(state, filter);
}

BENCHMARK(BM_SharpenPreset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur)
    ->Args({0, 30, 30})
    ->Args({1, 30, 30})
    ->Args({1, 20, 40})
    ->Args({0, 100, 100})
    ->Args({1, 100, 100})
    ->Unit(benchmark::kMillisecond);

}  // namespace
