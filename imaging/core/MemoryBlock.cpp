/*
 * Keeps each global-memory handle paired with a heap counter that its holders share. Copies add
 * one to the counter, moves hand over the pair without touching it, and Release drops one and
 * frees both with the last holder. Handle and counter are both set or both null.
 */
#include "imaging/core/MemoryBlock.h"

#include <new>
#include <utility>

#include "platform/kernel/globalmem.h"

CMemoryBlock::CMemoryBlock(HGLOBAL handle) {
  if (handle == nullptr) return;
  m_count = new (std::nothrow) std::atomic<int32_t>(1);
  if (m_count == nullptr) {
    // Without a counter the block cannot be shared: give it back rather than leak it.
    GlobalFree(handle);
    return;
  }
  m_handle = handle;
}

CMemoryBlock::CMemoryBlock(const CMemoryBlock& other) noexcept : m_handle(other.m_handle), m_count(other.m_count) {
  // An empty source has no counter, so the copy is simply empty too.
  if (m_count != nullptr) m_count->fetch_add(1);
}

CMemoryBlock::CMemoryBlock(CMemoryBlock&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_count(std::exchange(other.m_count, nullptr)) {}

CMemoryBlock& CMemoryBlock::operator=(const CMemoryBlock& other) noexcept {
  // Equal handles mean self-assignment, two holders of one block or two empty ones, so the count
  // is already right.
  if (m_handle == other.m_handle) return *this;
  if (other.m_count != nullptr) other.m_count->fetch_add(1);
  Release();
  m_handle = other.m_handle;
  m_count = other.m_count;
  return *this;
}

CMemoryBlock& CMemoryBlock::operator=(CMemoryBlock&& other) noexcept {
  if (this == &other) return *this;
  Release();
  m_handle = std::exchange(other.m_handle, nullptr);
  m_count = std::exchange(other.m_count, nullptr);
  return *this;
}

CMemoryBlock::~CMemoryBlock() { Release(); }

void CMemoryBlock::Release() noexcept {
  // fetch_sub gives the count before the subtraction: of two holders, the first sees 2 and leaves
  // the block, the second sees 1 and frees it.
  if (m_count != nullptr && m_count->fetch_sub(1) == 1) {
    GlobalFree(m_handle);
    delete m_count;
  }
  m_handle = nullptr;
  m_count = nullptr;
}

CMemoryBlock CMemoryBlock::Allocate(SIZE_T bytes) {
  return CMemoryBlock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes));
}
