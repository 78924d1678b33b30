// The image library's process-wide lookup tables and switches.
//
// The blend, mask and conversion code reads these tables on every pixel:
//   divide-by-255    65,026 bytes   D[p] = floor((p + 128) / 255): D[a * b] is a * b / 255 rounded
//   reciprocals      256 x 256      R[n][d] = n / d in 16.16 fixed point, rounded; R[n][0] = 0
//   square-root      256 bytes      S[i] = floor(sqrt(i / 255) * 255)
//   noise            128 x 128      the program's rand sequence from seed 1, each value mod 254
// The application builds them once at start-up (InitImageLibrary), before any picture is
// touched, and frees them at exit (ExitImageLibrary). Afterwards they are only read, from
// any thread. The divide table lives in a global memory block that stays locked while the
// library is initialised; the other three are static and live as long as the process.
//
// The vector switch decides whether the hot row loops may use their SSE2 forms (the
// program has always called it the MMX switch): 0 never, 1 always, 2 ask the processor
// on every query (the value at load).
//
// Not here: the drawing layer's global flattening settings live with CFlattenSettings in
// the drawing library, which this library cannot see.
#pragma once

#include <cstdint>

#include "platform/afx/errorresult.h"
#include "platform/base/wintypes.h"

// Table sizes.
constexpr int kDivideBy255TableSize = 65026;  // products 0..255 * 255
constexpr int kReciprocalTableSide = 256;     // R[n][d], n and d 0..255
constexpr int kSquareRootCurveSize = 256;
constexpr int kNoiseTableSide = 128;          // 128 rows of 128 bytes

// Provider ids of the four tables.
constexpr int kDivideBy255TableId = 0;
constexpr int kReciprocalTableId = 1;
constexpr int kSquareRootCurveId = 2;
constexpr int kNoiseTableId = 3;

// Hands out a table by provider id (null for an unknown id).
using LibraryTableProvider = const void* (*)(int id);

// Builds and registers the tables: 0 on success, 102 when the divide table's memory cannot
// be had. Calling it again while initialised does nothing and gives 0.
int InitImageLibrary();
// Shuts the library down (ExitLibraryTables) and frees the divide table; afterwards
// GetDivideBy255Table gives null until the next InitImageLibrary.
void ExitImageLibrary();

// Fills the tables: 102 when the divide table's memory cannot be allocated (then nothing
// is built), else success. An existing divide table block is refilled, never replaced.
CErrorResult BuildLibraryTables();
// The table of a provider id built by BuildLibraryTables; null for other ids.
const void* ProvideLibraryTable(int id);
// Asks the provider for ids 3, 1, 2 and 0 in this order and stores the four pointers;
// true when none is null. A null provider registers nothing and gives true.
bool RegisterLibraryTables(LibraryTableProvider provider);
// 0 when already initialised; 101 when registration fails (the pointers already handed
// out stay stored, the library stays uninitialised); else builds the un-premultiply
// table, marks the library initialised and gives 0.
int InitLibraryTables(LibraryTableProvider provider);
// 0 when not initialised; else runs the drawing layer's shutdown steps, marks the library
// uninitialised and gives the edge-table step's result, or 101 when the render-state
// step fails.
int ExitLibraryTables();
bool IsImageLibraryInitialised();

// The registered tables (null before registration).
const BYTE* GetDivideBy255Table();
// 256 rows (numerator) of 256 words (denominator).
const int32_t* GetReciprocalTable();
const BYTE* GetSquareRootCurve();
// 128 rows of 128 bytes.
const BYTE* GetNoiseTable();

// The drawing library's shutdown steps, which this library cannot call directly: freeing
// the scan converter's edge-table cache (its result is ExitLibraryTables' result) and
// shutting the render states down (false fails the shutdown with 101). A null step is
// replaced by one that does nothing and succeeds, which is also what runs until the
// drawing library installs its own.
using FreeEdgeTableCacheStep = int (*)();
using ShutdownRenderStatesStep = bool (*)();
void SetLibraryShutdownSteps(FreeEdgeTableCacheStep freeEdgeTableCache,
                             ShutdownRenderStatesStep shutdownRenderStates);

// Vector switch values.
constexpr int kVectorNever = 0;
constexpr int kVectorAlways = 1;
constexpr int kVectorProbe = 2;
// Whether the SSE2 row functions may run: switch 1 true, switch 2 asks the processor
// (on every query; IsProcessorFeaturePresent keeps the processor's answer, so asking
// costs a load), anything else false. Always false in a build
// without the SSE2 forms.
bool IsMmxAvailable();
// Sets the switch and gives the previous value. The program leaves it at 2; tests and
// benchmarks use it to run the plain and the vector forms side by side.
int SetMmxSwitch(int value);

// Constants of the vector drawing layer: shapes whose half-size is below the first are
// not drawn; below the second they are drawn simplified.
double GetMinimumShapeExtent();
double GetShapeSimplifyExtent();
