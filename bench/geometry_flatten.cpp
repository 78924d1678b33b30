// Flattening cost: a cubic curve through the builder base and a path of curves and
// arcs through the flattening source stage.
#include <benchmark/benchmark.h>

#include "imaging/draw/Flatten.h"
#include "imaging/draw/FlattenSource.h"
#include "imaging/draw/PathStages.h"
#include "imaging/draw/PathBuilder.h"
#include "imaging/draw/VectorPath.h"

namespace {

// Counts the line segments it receives instead of storing them, so the timing holds little beyond
// the flattening itself.
class CountingBuilder : public CPathBuilder {
 public:
  bool LineTo(const DoublePoint& p, const double*) override {
    // Moves the base class's current point to the end of this segment, as a builder that really
    // drew the line would.
    SetCurrentPoint(p);
    ++lines;
    return true;
  }
  long lines = 0;
};

void BM_FlattenCubic(benchmark::State& state) {
  const double size = static_cast<double>(state.range(0));
  CountingBuilder b;
  for (auto _ : state) {
    // Reset on each pass, so the reported counter is the segments of one curve, not a sum over all
    // iterations.
    b.lines = 0;
    FlattenCubic(&b, {0, 0}, {0, size}, {size, size}, {size, 0}, nullptr, 0.05, 0);
    benchmark::DoNotOptimize(b.lines);
  }
  state.counters["lines"] = static_cast<double>(b.lines);
}
BENCHMARK(BM_FlattenCubic)->Arg(10)->Arg(1000)->Arg(1000000);

void BM_FlattenSourceRoundRects(benchmark::State& state) {
  CVectorPath* path = CreateVectorPath();
  // One hundred shapes, 25 wide and 30 apart, are joined into a single path before timing starts.
  for (int i = 0; i < 100; ++i) {
    const double x = i * 30.0;
    CVectorPath* rr = CreateRoundRectPath(x, 0, x + 25, 40, 6, 6);
    CPathSource* it = CPathIterator::Create(rr);
    PlayPathSource(path, it, nullptr);
    ReleasePathSource(it);
    rr->Release();
  }
  CPathSource* flat = CreateFlattenSource(CPathIterator::Create(path), 0.05, nullptr, true);
  for (auto _ : state) {
    // Each pass reads the source to its end, so it must go back to the start or later passes would
    // have nothing to flatten.
    flat->Rewind();
    const PathSegment* records;
    int count, total = 0;
    while (flat->Next(&records, &count)) total += count;
    benchmark::DoNotOptimize(total);
  }
  // The source reads from the path, so it is released first.
  ReleasePathSource(flat);
  path->Release();
}
BENCHMARK(BM_FlattenSourceRoundRects);

}  // namespace
