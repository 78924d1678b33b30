// The scan converter's shared edge-table rows.
//
// Scan-converting a shape needs one crossing list per sample row. Allocating a few
// thousand small lists for every shape drawn is most of the cost of a small shape,
// so one set of 3000 rows, each with room for four crossings, is kept and lent to
// one edge table at a time. A table that finds the rows lent out, or needs more
// rows, allocates its own.
//
// Lending is guarded by a mutex, so the worker thread and the user-interface thread
// may draw at the same time: one of them gets the shared rows, the other its own.
// The library's shutdown (ExitLibraryTables) frees the rows through FreeEdgeTableCache,
// which this file installs with SetLibraryShutdownSteps when the program starts.
#pragma once

#include <vector>

struct EdgeCrossing {
  double x;  // sample units relative to the table's left
  int direction;  // 1 downwards, 0 upwards, 2 lone hairline pixel
  double right = 0;  // thin outlines: the last pixel of the run x starts
};

using EdgeRow = std::vector<EdgeCrossing>;

constexpr int kEdgeTableCacheRows = 3000;
// Crossing lists grow by this many entries at a time.
constexpr int kCrossingBlock = 4;

// Lends the shared rows (kEdgeTableCacheRows empty rows, each with room for
// kCrossingBlock crossings) to a table needing rowCount rows: *rows is swapped with
// them. False, leaving *rows alone, when another table holds them, rowCount is
// above kEdgeTableCacheRows, or the rows cannot be allocated.
bool TakeEdgeTableCache(std::vector<EdgeRow>* rows, int rowCount);
// Gives the rows lent by TakeEdgeTableCache back: they are emptied (rows that grew
// beyond one block get a fresh block) and *rows is left empty.
void ReturnEdgeTableCache(std::vector<EdgeRow>* rows);
// Frees the shared rows; rows lent out at the time are freed when they come back.
// Always 0.
int FreeEdgeTableCache();
// Whether a table holds the shared rows now, and whether they exist at all (for tests).
bool IsEdgeTableCacheLent();
bool IsEdgeTableCacheAllocated();
