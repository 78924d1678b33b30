// Resizing a 12-megapixel RGB picture (4000 x 3000) to 1024 pixels wide (1024 x 768)
// with each kernel, plain (range 1 = 0) and vector (range 1 = 1) forms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ResizeFilter.h"

namespace {

constexpr int kSourceWidth = 4000;
constexpr int kSourceHeight = 3000;
constexpr int kTargetWidth = 1024;
constexpr int kTargetHeight = 768;

// Built on the first call and then shared by every kernel and switch setting, so all runs resize
// identical pixels. It is never deleted. If Create fails the picture is returned without pixels,
// which is why the caller tests IsValid.
CRasterImage& Source() {
  static CRasterImage* picture = [] {
    auto* image = new CRasterImage;
    if (image->Create(kSourceWidth, kSourceHeight, PF_RGB24) != 0) return image;
    uint32_t state = 1;
    for (int y = 0; y < kSourceHeight; ++y) {
      BYTE* row = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetStride();
      for (int i = 0; i < kSourceWidth * 3; ++i) {
        state = state * 1103515245u + 12345u;
        // A diagonal ramp that rises by one every 16 pixels, plus noise of 0 to 15 from the top
        // four bits of state. At x = 10, y = 100 the ramp gives 110 / 16 = 6, so the byte is 6 to
        // 21. Sums above 255 wrap in the cast.
        row[i] = static_cast<BYTE>((i / 3 + y) / 16 + (state >> 28));
      }
    }
    return image;
  }();
  return *picture;
}

// range 0: the kernel (0 nearest, 1 bilinear, 2 bicubic, 3 box average, 4 sampled
// average of at most 16 pixels); range 1: the vector switch.
void BM_Resize12MegapixelTo1024(benchmark::State& state) {
  const int kernel = static_cast<int>(state.range(0));
  // The previous setting is kept because the switch outlives this run; each way out below has to
  // put it back.
  const int saved = SetMmxSwitch(state.range(1) != 0 ? kVectorAlways : kVectorNever);
  CRasterImage& source = Source();
  CRasterImage destination;
  if (!source.IsValid() || destination.Create(kTargetWidth, kTargetHeight, PF_RGB24) != 0) {
    state.SkipWithError("cannot create the pictures");
    SetMmxSwitch(saved);
    return;
  }
  const RECT target{0, 0, kTargetWidth, kTargetHeight};
  // The whole source is mapped, 4000 / 1024 = 3000 / 768 = 3.90625 on both axes, so a target pixel
  // covers about 15.3 source pixels.
  const DoubleRect quad{0, 0, kSourceWidth, kSourceHeight};
  for (auto _ : state) {
    int code = 0;
    switch (kernel) {
      case 0: code = ResampleNearest(destination, source, target, quad, nullptr); break;
      case 1: code = ResampleBilinear(destination, source, target, quad, nullptr); break;
      case 2: code = ResampleBicubic(destination, source, target, quad, nullptr); break;
      case 3: code = ResampleBoxAverage(destination, source, target, quad, nullptr); break;
      default: code = ResampleSampledAverage(destination, source, target, quad, 16, nullptr); break;
    }
    if (code != 0) {
      state.SkipWithError("resize failed");
      // Leaves the loop, not the function, so the switch is still restored.
      break;
    }
    benchmark::DoNotOptimize(destination.GetBits());
  }
  SetMmxSwitch(saved);
  // Counts source pixels, 12,000,000 per iteration, not the 786,432 written.
  state.SetItemsProcessed(state.iterations() * int64_t{kSourceWidth} * kSourceHeight);
}

BENCHMARK(BM_Resize12MegapixelTo1024)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"kernel", "vector"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
