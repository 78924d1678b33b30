// A reference-counted global-memory handle: pictures own or share their packed DIB
// through it. The count is atomic because pictures travel between the worker thread
// and the user-interface thread; the last release frees the block.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/wintypes.h"

class CMemoryBlock {
 public:
  CMemoryBlock() noexcept = default;
  // Takes ownership of `handle` (nothing for a null handle).
  explicit CMemoryBlock(HGLOBAL handle);
  CMemoryBlock(const CMemoryBlock& other) noexcept;
  CMemoryBlock(CMemoryBlock&& other) noexcept;
  CMemoryBlock& operator=(const CMemoryBlock& other) noexcept;
  CMemoryBlock& operator=(CMemoryBlock&& other) noexcept;
  ~CMemoryBlock();

  bool IsEmpty() const { return m_handle == nullptr; }
  HGLOBAL GetHandle() const { return m_handle; }
  // Holders of this handle (0 when empty).
  int GetRefCount() const { return m_count != nullptr ? m_count->load() : 0; }
  void Release() noexcept;

  // A zeroed moveable block of `bytes` bytes; empty when memory runs out.
  static CMemoryBlock Allocate(SIZE_T bytes);

 private:
  HGLOBAL m_handle = nullptr;
  std::atomic<int32_t>* m_count = nullptr;
};
