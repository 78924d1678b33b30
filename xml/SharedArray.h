// SharedArray: the XML layer's reference-counted array (node sets, string lists,
// parsed paths, compiled predicates).
//
// A holder keeps three pointers: to the reference count, to the element count and to
// the elements; all three are null for an empty array. Copies share the storage; the
// last holder to let go destroys the elements and frees the storage. Storage never
// changes under a holder that shares it: every operation that changes the contents
// builds new storage and moves this holder to it, the others keep the old contents.
// The one exception is filling a freshly created array through at(), before it has
// been shared.
//
// The reference count is a plain integer: an array and its copies belong to one
// thread. Allocation failure throws std::bad_alloc; a count that would not fit a
// 32-bit signed integer throws std::length_error.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace mica::common {

template <typename T>
class SharedArray {
 public:
  SharedArray() noexcept = default;
  SharedArray(const SharedArray& other) noexcept { adopt(other); }
  SharedArray(SharedArray&& other) noexcept { steal(other); }
  ~SharedArray() { release(); }

  SharedArray& operator=(const SharedArray& other) noexcept {
    assign(other);
    return *this;
  }
  SharedArray& operator=(SharedArray&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }

  // n elements in fresh storage held by nobody else. Elements are value-initialised:
  // pointers are null, integers 0, strings and values empty. n of 0 or less gives the
  // empty array.
  static SharedArray create(int64_t n) {
    SharedArray array;
    if (n <= 0) return array;
    if (n > std::numeric_limits<int32_t>::max()) throw std::length_error("SharedArray");
    T* elements = new T[static_cast<size_t>(n)]();
    int32_t* counts = nullptr;
    try {
      counts = new int32_t[2];
    } catch (...) {
      delete[] elements;
      throw;
    }
    counts[0] = 1;
    counts[1] = static_cast<int32_t>(n);
    array.refCount_ = &counts[0];
    array.elementCount_ = &counts[1];
    array.elements_ = elements;
    return array;
  }

  int getCount() const { return elementCount_ != nullptr ? *elementCount_ : 0; }

  // The element at index; the caller keeps 0 <= index < getCount().
  T& at(int index) {
    assert(index >= 0 && index < getCount());
    return elements_[index];
  }
  const T& at(int index) const {
    assert(index >= 0 && index < getCount());
    return elements_[index];
  }

  // Another holder of the same storage.
  SharedArray share() const { return *this; }

  // Lets go of this holder's storage and shares other's; assigning an array to itself
  // changes nothing.
  void assign(const SharedArray& other) noexcept {
    if (other.refCount_ == refCount_) return;
    release();
    adopt(other);
  }

  // Fresh storage holding copies of the same elements.
  SharedArray clone() const {
    SharedArray copy = create(getCount());
    for (int i = 0; i < getCount(); ++i) copy.elements_[i] = elements_[i];
    return copy;
  }

  // This holder moves to fresh storage holding its elements followed by other's;
  // nothing changes when other is empty.
  void appendAll(const SharedArray& other) {
    if (other.getCount() == 0) return;
    const int mine = getCount();
    SharedArray joined = create(static_cast<int64_t>(mine) + other.getCount());
    for (int i = 0; i < mine; ++i) joined.elements_[i] = elements_[i];
    for (int i = 0; i < other.getCount(); ++i) joined.elements_[mine + i] = other.elements_[i];
    takeOver(std::move(joined));
  }

  // This holder moves to the storage of a freshly built array.
  void takeOver(SharedArray&& fresh) noexcept { *this = std::move(fresh); }

  // Lets go of the storage; the holder is empty afterwards.
  void release() noexcept {
    if (refCount_ != nullptr && --*refCount_ == 0) {
      delete[] elements_;
      delete[] refCount_;  // the element count lives in the same block
    }
    refCount_ = nullptr;
    elementCount_ = nullptr;
    elements_ = nullptr;
  }

 private:
  void adopt(const SharedArray& other) noexcept {
    refCount_ = other.refCount_;
    elementCount_ = other.elementCount_;
    elements_ = other.elements_;
    if (refCount_ != nullptr) ++*refCount_;
  }
  void steal(SharedArray& other) noexcept {
    refCount_ = std::exchange(other.refCount_, nullptr);
    elementCount_ = std::exchange(other.elementCount_, nullptr);
    elements_ = std::exchange(other.elements_, nullptr);
  }

  int32_t* refCount_ = nullptr;
  int32_t* elementCount_ = nullptr;
  T* elements_ = nullptr;
};

}  // namespace mica::common
