// Row kernels of the 16-bit tables: the plain forms against the SSE2 forms, on a row of
// the given length (the busiest operations of the convolution and the coverage rows).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RowKernels.h"

namespace {

// The table is chosen while the switch is forced, and the caller's setting goes back before the
// return. The timed loops use only the returned pointer, so both forms can be measured in one
// process.
const RowKernelTable* SignedTable(bool vector) {
  const int saved = SetMmxSwitch(vector ? kVectorAlways : kVectorNever);
  const RowKernelTable* table = GetSignedShortRowKernels();
  SetMmxSwitch(saved);
  return table;
}

struct Row {
  // The source has 8 values more than the row, enough for the n + 4 that BM_Correlate5 reads. The
  // values run from -255 to 255, so StoreBytes also meets numbers that don't fit a byte.
  explicit Row(int n) : dst(n, 3), src(n + 8), bytes(n) {
    for (int i = 0; i < n + 8; ++i) src[i] = static_cast<int16_t>(i * 37 % 511 - 255);
  }
  std::vector<int16_t> dst, src;
  std::vector<BYTE> bytes;
};

void BM_AddScaled(benchmark::State& state) {
  const RowKernelTable* t = SignedTable(state.range(1) != 0);
  const int n = static_cast<int>(state.range(0));
  Row r(n);
  for (auto _ : state) {
    t->AddScaled(r.dst.data(), r.src.data(), 3.0, n);
    benchmark::DoNotOptimize(r.dst.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Correlate5(benchmark::State& state) {
  const RowKernelTable* t = SignedTable(state.range(1) != 0);
  const int n = static_cast<int>(state.range(0));
  Row r(n);
  const double taps[] = {1, 4, 6, 4, 1};
  for (auto _ : state) {
    // Five taps for n results need n + 4 source values: with n = 64 the last result takes src[63]
    // to src[67].
    t->Correlate(r.dst.data(), n, r.src.data(), n + 4, taps, 5);
    benchmark::DoNotOptimize(r.dst.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_StoreBytes(benchmark::State& state) {
  const RowKernelTable* t = SignedTable(state.range(1) != 0);
  const int n = static_cast<int>(state.range(0));
  Row r(n);
  for (auto _ : state) {
    t->StoreBytes(r.bytes.data(), r.src.data(), n);
    benchmark::DoNotOptimize(r.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// {row length, 0 plain / 1 vector}
BENCHMARK(BM_AddScaled)->ArgsProduct({{64, 4096}, {0, 1}});
BENCHMARK(BM_Correlate5)->ArgsProduct({{64, 4096}, {0, 1}});
BENCHMARK(BM_StoreBytes)->ArgsProduct({{64, 4096}, {0, 1}});

}  // namespace
