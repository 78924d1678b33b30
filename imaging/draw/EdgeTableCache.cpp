#include "imaging/draw/EdgeTableCache.h"

#include <mutex>
#include <new>

#include "imaging/core/LibraryTables.h"

namespace {

std::mutex g_cacheMutex;
std::vector<EdgeRow> g_cachedRows;  // guarded by g_cacheMutex
bool g_lent = false;
bool g_freeOnReturn = false;

void MakeRows(std::vector<EdgeRow>* rows) {
  rows->resize(kEdgeTableCacheRows);
  for (EdgeRow& row : *rows) row.reserve(kCrossingBlock);
}

// Installed before main: the library's shutdown frees the shared rows. The render
// states need no shutdown step of their own.
const bool g_shutdownInstalled = [] {
  SetLibraryShutdownSteps(FreeEdgeTableCache, nullptr);
  return true;
}();

}  // namespace

bool TakeEdgeTableCache(std::vector<EdgeRow>* rows, int rowCount) {
  if (rowCount > kEdgeTableCacheRows) return false;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (g_lent) return false;
  try {
    if (g_cachedRows.size() != size_t(kEdgeTableCacheRows)) MakeRows(&g_cachedRows);
  } catch (const std::bad_alloc&) {
    g_cachedRows.clear();
    g_cachedRows.shrink_to_fit();
    return false;
  }
  rows->swap(g_cachedRows);
  g_lent = true;
  g_freeOnReturn = false;
  return true;
}

void ReturnEdgeTableCache(std::vector<EdgeRow>* rows) {
  // Emptied before it goes back, while only this table can see it.
  try {
    for (EdgeRow& row : *rows) {
      if (row.capacity() > size_t(kCrossingBlock)) {
        EdgeRow fresh;
        fresh.reserve(kCrossingBlock);
        row.swap(fresh);
      } else {
        row.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    rows->clear();  // not reusable; the next lender builds new rows
  }
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (!g_freeOnReturn && rows->size() == size_t(kEdgeTableCacheRows)) g_cachedRows.swap(*rows);
  g_lent = false;
  g_freeOnReturn = false;
  std::vector<EdgeRow>().swap(*rows);
}

int FreeEdgeTableCache() {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (g_lent)
    g_freeOnReturn = true;
  else
    std::vector<EdgeRow>().swap(g_cachedRows);
  return 0;
}

bool IsEdgeTableCacheLent() {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  return g_lent;
}

bool IsEdgeTableCacheAllocated() {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  return g_lent || !g_cachedRows.empty();
}
