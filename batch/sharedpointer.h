// CSharedPointer: the engine's reference-counted pointer.
//
// One object pointer and one count block shared by every copy: a use count and a
// weak count. The uses together hold one weak reference, so the block outlives the
// object by exactly as long as anyone still looks at the counts. Releasing the last
// use destroys the object; releasing the last weak reference frees the block. Both
// counts change with interlocked operations, so copies may be made and dropped on
// different threads at once (the object itself is not made thread-safe by this).
//
// Jobs, a job's shared lock and its snapshot map, and the worker records of the job
// runner are held through it.
#pragma once

#include <new>
#include <utility>

#include "platform/base/wintypes.h"
#include "platform/kernel/sync.h"

template <class T>
class CSharedPointer {
 public:
  CSharedPointer() noexcept = default;
  // Takes ownership of `object` (null makes an empty pointer). When the count block
  // cannot be allocated the object is deleted and std::bad_alloc thrown.
  explicit CSharedPointer(T* object) {
    if (object == nullptr) return;
    Counts* counts = new (std::nothrow) Counts;
    if (counts == nullptr) {
      delete object;
      throw std::bad_alloc();
    }
    m_object = object;
    m_counts = counts;
  }
  CSharedPointer(const CSharedPointer& other) noexcept : m_object(other.m_object), m_counts(other.m_counts) {
    if (m_counts != nullptr) InterlockedIncrement(&m_counts->uses);
  }
  CSharedPointer(CSharedPointer&& other) noexcept
      : m_object(std::exchange(other.m_object, nullptr)), m_counts(std::exchange(other.m_counts, nullptr)) {}
  CSharedPointer& operator=(const CSharedPointer& other) noexcept {
    CSharedPointer(other).Swap(*this);
    return *this;
  }
  CSharedPointer& operator=(CSharedPointer&& other) noexcept {
    CSharedPointer(std::move(other)).Swap(*this);
    return *this;
  }
  ~CSharedPointer() { Release(); }

  // Drops this use; the pointer is empty afterwards.
  void Reset() noexcept {
    Release();
    m_object = nullptr;
    m_counts = nullptr;
  }
  void Swap(CSharedPointer& other) noexcept {
    std::swap(m_object, other.m_object);
    std::swap(m_counts, other.m_counts);
  }

  T* Get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  T& operator*() const noexcept { return *m_object; }
  explicit operator bool() const noexcept { return m_object != nullptr; }
  bool operator==(const CSharedPointer& other) const noexcept { return m_object == other.m_object; }

  // The number of uses (0 for an empty pointer); only a hint while other threads copy.
  LONG GetUseCount() const noexcept {
    return m_counts == nullptr ? 0 : InterlockedCompareExchange(&m_counts->uses, 0, 0);
  }

 private:
  struct Counts {
    LONG uses = 1;
    LONG weaks = 1;  // the one weak reference that all uses hold together
  };

  void Release() noexcept {
    if (m_counts == nullptr) return;
    if (InterlockedDecrement(&m_counts->uses) == 0) {
      delete m_object;
      if (InterlockedDecrement(&m_counts->weaks) == 0) delete m_counts;
    }
  }

  T* m_object = nullptr;
  Counts* m_counts = nullptr;
};
