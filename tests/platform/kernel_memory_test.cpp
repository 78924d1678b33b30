// Global memory blocks: nested locks, re-allocation, fixed blocks, refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/winerror.h"
#include "platform/kernel/globalmem.h"

namespace {

TEST(KernelGlobalMemory, LocksNest) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 64u);
  EXPECT_EQ(GlobalFlags(h), 0u);
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));   // one lock remains
  EXPECT_FALSE(GlobalUnlock(h));  // the last one
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // A freed or foreign handle is refused, never followed.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(h), 0u);
}

TEST(KernelGlobalMemory, ReAllocKeepsContentsAndZeroesGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(h, nullptr);
  std::memcpy(GlobalLock(h), "0123456789abcdef", 16);
  // Locked, without leave to move: it cannot grow beyond its room.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalSize(h), 16u);
  GlobalUnlock(h);

  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_ZEROINIT), h);  // moveable: the handle stays
  EXPECT_EQ(GlobalSize(h), 1u << 20);
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
  bool zero = true;
  for (size_t i = 16; i < (1u << 20); ++i) zero = zero && p[i] == 0;
  EXPECT_TRUE(zero);
  ASSERT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE), h);  // locked, but leave to move given
  EXPECT_EQ(std::memcmp(GlobalLock(h), "01234567", 8), 0);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  // Shrunk then grown again with zero-init: the bytes past the old size are zero.
  ASSERT_EQ(GlobalReAlloc(h, 12, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  const BYTE* q = static_cast<const BYTE*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(q, "01234567\0\0\0\0", 12), 0);
  EXPECT_EQ(GlobalFree(h), nullptr);  // locked blocks are freed too
}

TEST(KernelGlobalMemory, FixedBlocksAndRefusals) {
  HGLOBAL f = GlobalAlloc(GPTR, 10);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GlobalLock(f), f);  // a fixed block's handle is its address
  EXPECT_EQ(GlobalFlags(f), 0u);
  EXPECT_EQ(static_cast<BYTE*>(f)[9], 0);
  static_cast<BYTE*>(f)[0] = 7;
  EXPECT_EQ(GlobalReAlloc(f, 4096, 0), nullptr);  // fixed, may not move
  HGLOBAL g = GlobalReAlloc(f, 4096, GMEM_MOVEABLE);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(static_cast<BYTE*>(GlobalLock(g))[0], 7);
  EXPECT_EQ(GlobalSize(g), 4096u);
  EXPECT_EQ(GlobalFree(g), nullptr);

  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GHND, gk::kMaxGlobalBlockSize + 1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX), nullptr);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_EQ(GlobalReAlloc(h, SIZE_MAX, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 4u);
  GlobalFree(h);
  int local = 0;
  EXPECT_EQ(GlobalLock(&local), nullptr);
}

}  // namespace
