/*
 * Keeps a table of live memory blocks, keyed by handle, that the calls here consult before they
 * touch memory. GlobalAlloc enters a block under its own address when fixed, or under a made-up
 * token when moveable, and GlobalFree takes it out again. In between, GlobalLock turns a handle
 * into an address and GlobalReAlloc may change the memory behind it. One mutex guards the table,
 * the entries and the token counter.
 */
#include "platform/kernel/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/winerror.h"

namespace {

struct Block {
  void* data = nullptr;
  size_t size = 0;      // what the caller asked for
  size_t capacity = 0;  // what is allocated (at least 1 byte, so data is never null)
  bool moveable = false;
  UINT locks = 0;
};

struct BlockTable {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, Block> blocks;
  ULONG_PTR nextMoveable = 0x10000;  // moveable handles: small tokens, never addresses
};

BlockTable& Table() {
  static BlockTable* table = new BlockTable;  // lives until the process ends
  return *table;
}

// Called with the table mutex held.
Block* Find(HGLOBAL handle) {
  auto it = Table().blocks.find(handle);
  if (it == Table().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

// Needs the table mutex. Tokens run 0x10000, 0x10008 and so on; the loop passes over values
// already in use as a key, which a fixed block's address could be.
HGLOBAL NewMoveableHandle() {
  BlockTable& t = Table();
  HGLOBAL h;
  do {
    h = reinterpret_cast<HGLOBAL>(t.nextMoveable);
    t.nextMoveable += 8;
  } while (t.blocks.count(h) != 0);
  return h;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > gk::kMaxGlobalBlockSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const size_t capacity = bytes == 0 ? 1 : bytes;
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(capacity, 1) : std::malloc(capacity);
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(Table().mutex);
  const bool moveable = (flags & GMEM_MOVEABLE) != 0;
  HGLOBAL handle = moveable ? NewMoveableHandle() : static_cast<HGLOBAL>(data);
  Table().blocks[handle] = Block{data, bytes, capacity, moveable, 0};
  return handle;
}

// Only moveable blocks count locks, so GlobalUnlock on a fixed block answers ERROR_NOT_LOCKED.
LPVOID GlobalLock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  Block* b = Find(handle);
  if (b == nullptr) return nullptr;
  if (b->moveable) {
    if (b->locks == GMEM_LOCKCOUNT) {  // the count has one byte, as on the platform
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    ++b->locks;
  }
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  Block* b = Find(handle);
  if (b == nullptr) return FALSE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  --b->locks;
  SetLastError(ERROR_SUCCESS);
  return b->locks > 0 ? TRUE : FALSE;
}

// The mutex stays held through realloc, so no other call can pick up the old address from the
// table while the block moves.
HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  Block* b = Find(handle);
  if (b == nullptr) return nullptr;
  if (flags & GMEM_MODIFY) return handle;  // no attribute of a block can change here
  if (bytes > gk::kMaxGlobalBlockSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A locked moveable block stays put by default because its callers hold its address;
  // GMEM_MOVEABLE overrides that, and addresses taken earlier may then be stale.
  const bool mayMove = (flags & GMEM_MOVEABLE) || (b->moveable && b->locks == 0);
  const size_t capacity = bytes == 0 ? 1 : bytes;
  void* data = b->data;
  // A fixed block of 100 bytes cut to 40 without GMEM_MOVEABLE keeps its capacity of 100, so it
  // can grow back to 80 in place.
  if (capacity > b->capacity || (mayMove && capacity < b->capacity)) {
    if (!mayMove) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    data = std::realloc(b->data, capacity);
    // A failed realloc leaves the old memory valid, and the entry has not been changed yet.
    if (data == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b->capacity = capacity;
  }
  // This needs the old size, so it comes before the update. Growing in place from 40 to 80 would
  // otherwise expose old bytes.
  if ((flags & GMEM_ZEROINIT) && bytes > b->size) {
    std::memset(static_cast<BYTE*>(data) + b->size, 0, bytes - b->size);
  }
  b->data = data;
  b->size = bytes;
  if (b->moveable || data == handle) return handle;
  // A fixed block that moved: its handle is its address.
  Block moved = *b;
  // Erasing destroys the entry that b points to, hence the copy.
  Table().blocks.erase(handle);
  HGLOBAL newHandle = static_cast<HGLOBAL>(data);
  Table().blocks[newHandle] = moved;
  return newHandle;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  Block* b = Find(handle);
  return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  Block* b = Find(handle);
  return b ? (b->locks & GMEM_LOCKCOUNT) : GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  void* data;
  {
    std::lock_guard<std::mutex> lock(Table().mutex);
    Block* b = Find(handle);
    if (b == nullptr) return handle;
    data = b->data;
    // The entry goes before the memory does: freed first, the address could be given to a new
    // fixed block whose entry this erase would then remove.
    Table().blocks.erase(handle);
  }
  std::free(data);
  return nullptr;
}
