#include "imaging/core/LibraryTables.h"

#include <atomic>
#include <cmath>

#include "imaging/core/MemoryBlock.h"
#include "imaging/core/UnpremultiplyTable.h"
#include "platform/kernel/cpu.h"
#include "platform/kernel/crand.h"
#include "platform/kernel/globalmem.h"

namespace {

// The divide table's block, locked while the library is initialised.
CMemoryBlock g_divideBlock;
BYTE* g_divideData = nullptr;  // the locked address of g_divideBlock

int32_t g_reciprocals[kReciprocalTableSide * kReciprocalTableSide];
BYTE g_squareRoots[kSquareRootCurveSize];
BYTE g_noise[kNoiseTableSide * kNoiseTableSide];

// What the consumers read, set by RegisterLibraryTables.
const BYTE* g_registeredDivide = nullptr;
const int32_t* g_registeredReciprocals = nullptr;
const BYTE* g_registeredSquareRoots = nullptr;
const BYTE* g_registeredNoise = nullptr;

bool g_initialised = false;
std::atomic<int> g_vectorSwitch{kVectorProbe};

int NoEdgeTableCache() { return 0; }
bool NoRenderStates() { return true; }
FreeEdgeTableCacheStep g_freeEdgeTableCache = NoEdgeTableCache;
ShutdownRenderStatesStep g_shutdownRenderStates = NoRenderStates;

void FillDivideTable(BYTE* d) {
  for (int p = 0; p < kDivideBy255TableSize; ++p) d[p] = static_cast<BYTE>((p + 128) / 255);
}

void FillNoiseTable() {
  // Always the same grid: the program's generator run from seed 1, here on a private
  // state so that draws on other threads meanwhile cannot change the grid. The shared
  // generator is then left 16,384 draws past seed 1, as the rest of the program expects.
  uint32_t state = 1;
  for (BYTE& b : g_noise) b = static_cast<BYTE>(gk_rand_step(state) % 254);
  gk_srand(state);
}

void FillSquareRootCurve() {
  const double k = 1.0 / 255.0;
  for (int i = 0; i < kSquareRootCurveSize; ++i) {
    const double root = std::sqrt(static_cast<double>(i) * k);
    g_squareRoots[i] = static_cast<BYTE>(static_cast<int>(root * 255.0));
  }
}

void FillReciprocalTable() {
  for (int n = 0; n < kReciprocalTableSide; ++n) {
    int32_t* row = g_reciprocals + n * kReciprocalTableSide;
    row[0] = 0;
    for (int d = 1; d < kReciprocalTableSide; ++d) row[d] = (n * 65536 + d / 2) / d;
  }
}

}  // namespace

int InitImageLibrary() {
  if (g_initialised) return 0;
  CErrorResult built = BuildLibraryTables();
  const int code = built.GetCode();
  if (code != 0) return code;
  return InitLibraryTables(ProvideLibraryTable);
}

void ExitImageLibrary() {
  ExitLibraryTables();
  if (g_divideData != nullptr) {
    GlobalUnlock(g_divideBlock.GetHandle());
    g_divideData = nullptr;
  }
  // The registered pointer would dangle once the block is gone.
  g_registeredDivide = nullptr;
  g_divideBlock = CMemoryBlock();  // frees the block; the holder no longer refers to it
}

CErrorResult BuildLibraryTables() {
  // Refill a block we already hold: the registered pointer may point into it.
  if (g_divideData == nullptr) {
    CMemoryBlock block = CMemoryBlock::Allocate(kDivideBy255TableSize);
    if (block.IsEmpty()) return CErrorResult(ME_OUT_OF_MEMORY);
    void* data = GlobalLock(block.GetHandle());
    if (data == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);
    g_divideBlock = std::move(block);
    g_divideData = static_cast<BYTE*>(data);
  }
  FillDivideTable(g_divideData);
  FillNoiseTable();
  FillSquareRootCurve();
  FillReciprocalTable();
  return CErrorResult();
}

const void* ProvideLibraryTable(int id) {
  switch (id) {
    case kDivideBy255TableId: return g_divideData;
    case kReciprocalTableId: return g_reciprocals;
    case kSquareRootCurveId: return g_squareRoots;
    case kNoiseTableId: return g_noise;
    default: return nullptr;
  }
}

bool RegisterLibraryTables(LibraryTableProvider provider) {
  if (provider == nullptr) return true;
  g_registeredNoise = static_cast<const BYTE*>(provider(kNoiseTableId));
  g_registeredReciprocals = static_cast<const int32_t*>(provider(kReciprocalTableId));
  g_registeredSquareRoots = static_cast<const BYTE*>(provider(kSquareRootCurveId));
  g_registeredDivide = static_cast<const BYTE*>(provider(kDivideBy255TableId));
  return g_registeredNoise != nullptr && g_registeredReciprocals != nullptr &&
         g_registeredSquareRoots != nullptr && g_registeredDivide != nullptr;
}

int InitLibraryTables(LibraryTableProvider provider) {
  if (g_initialised) return 0;
  if (!RegisterLibraryTables(provider)) return ME_BAD_ARGUMENT;
  GetUnpremultiplyTable();
  g_initialised = true;
  return 0;
}

int ExitLibraryTables() {
  if (!g_initialised) return 0;
  const int freed = g_freeEdgeTableCache();
  const bool statesDown = g_shutdownRenderStates();
  g_initialised = false;
  return statesDown ? freed : ME_BAD_ARGUMENT;
}

bool IsImageLibraryInitialised() { return g_initialised; }

const BYTE* GetDivideBy255Table() { return g_registeredDivide; }
const int32_t* GetReciprocalTable() { return g_registeredReciprocals; }
const BYTE* GetSquareRootCurve() { return g_registeredSquareRoots; }
const BYTE* GetNoiseTable() { return g_registeredNoise; }

void SetLibraryShutdownSteps(FreeEdgeTableCacheStep freeEdgeTableCache,
                             ShutdownRenderStatesStep shutdownRenderStates) {
  g_freeEdgeTableCache = freeEdgeTableCache != nullptr ? freeEdgeTableCache : NoEdgeTableCache;
  g_shutdownRenderStates = shutdownRenderStates != nullptr ? shutdownRenderStates : NoRenderStates;
}

bool IsMmxAvailable() {
#if defined(__SSE2__)
  switch (g_vectorSwitch.load(std::memory_order_relaxed)) {
    case kVectorAlways: return true;
    case kVectorProbe: return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != FALSE;
    default: return false;
  }
#else
  return false;  // this build has no vector row functions
#endif
}

int SetMmxSwitch(int value) { return g_vectorSwitch.exchange(value); }

double GetMinimumShapeExtent() { return 0.05; }
double GetShapeSimplifyExtent() { return 0.0; }
