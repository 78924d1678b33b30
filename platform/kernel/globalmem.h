// Global memory blocks: GlobalAlloc and friends.
//
// A moveable block is reached through its handle and addressed only while locked;
// locks nest (GlobalFlags gives the count). A fixed block's handle is its address.
// Every call checks its handle against the live blocks, so a stale or foreign handle
// is refused (ERROR_INVALID_HANDLE) instead of touching memory. Thread-safe.
//
// Limit: one block holds at most kMaxGlobalBlockSize bytes; larger requests fail with
// ERROR_NOT_ENOUGH_MEMORY, as does any allocation the system refuses.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

namespace gk {
// The largest block: what a 32-bit process could ever have held.
constexpr size_t kMaxGlobalBlockSize = 0x7FFFFFFF;
}  // namespace gk

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// A fixed block answers its address; a moveable one adds a lock and answers its
// address, which stays valid until the matching GlobalUnlock.
LPVOID GlobalLock(HGLOBAL block);
// TRUE while locks remain; FALSE when the last one went (last error ERROR_SUCCESS), or
// when the block was not locked (ERROR_NOT_LOCKED).
BOOL GlobalUnlock(HGLOBAL block);
// Keeps the contents up to the smaller size; GMEM_ZEROINIT zeroes what is added. A
// moveable block keeps its handle; a locked block, or a fixed one, moves only when
// the flags include GMEM_MOVEABLE (a fixed block then gets a new handle), else it
// changes size only within the room it already has. NULL on failure, the block as it was.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
SIZE_T GlobalSize(HGLOBAL block);
// The lock count in the low byte; GMEM_INVALID_HANDLE for an unknown handle.
UINT GlobalFlags(HGLOBAL block);
// NULL on success (locked blocks too); the handle itself when it is not a block.
HGLOBAL GlobalFree(HGLOBAL block);
