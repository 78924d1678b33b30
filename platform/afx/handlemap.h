// The maps from handles to class-library objects, one set per thread (a window and
// the contexts drawn in it belong to the thread that made them).
//
// Permanent objects are those attached by their owner (Attach, Create, SubclassWindow);
// the map only points at them. Temporary objects are made by FromHandle for handles
// nobody attached, and deleted by the map at idle time (CWinThread::OnIdle) or when the
// thread ends: a temporary pointer must not be kept beyond the message being handled.
#pragma once

#include <cstddef>
#include <unordered_map>

namespace gk::afx {

template <class Object, class Handle>
class HandleMap {
 public:
  using Maker = Object* (*)(Handle);  // a new temporary object wrapping the handle
  using Releaser = void (*)(Object*);  // clears the object's handle, then deletes it

  HandleMap(Maker make, Releaser release) : make_(make), release_(release) {}
  HandleMap(const HandleMap&) = delete;
  HandleMap& operator=(const HandleMap&) = delete;
  ~HandleMap() { DeleteTemporaries(); }

  // The permanent object, else a temporary one (made on first use); null for null.
  Object* FromHandle(Handle h) {
    if (h == Handle{}) return nullptr;
    if (Object* o = LookupPermanent(h)) return o;
    auto it = temporary_.find(h);
    if (it != temporary_.end()) return it->second;
    Object* o = make_(h);
    temporary_.emplace(h, o);
    return o;
  }
  Object* LookupPermanent(Handle h) const {
    auto it = permanent_.find(h);
    return it == permanent_.end() ? nullptr : it->second;
  }
  Object* LookupTemporary(Handle h) const {
    auto it = temporary_.find(h);
    return it == temporary_.end() ? nullptr : it->second;
  }
  void SetPermanent(Handle h, Object* o) { permanent_[h] = o; }
  // Binds `o`, whose handle member is `field`, to `h`: false when `o` holds a handle
  // already, `h` is null, or another object is bound to `h`.
  bool Bind(Handle& field, Handle h, Object* o) {
    if (field != Handle{} || h == Handle{} || LookupPermanent(h) != nullptr) return false;
    field = h;
    permanent_[h] = o;
    return true;
  }
  // Takes the handle out of `field` and forgets the binding; answers the handle.
  Handle Unbind(Handle& field, const Object* o) {
    Handle h = field;
    if (h != Handle{}) RemovePermanent(h, o);
    field = Handle{};
    return h;
  }
  // Forgets the permanent entry of `h` when it is `o`.
  void RemovePermanent(Handle h, const Object* o) {
    auto it = permanent_.find(h);
    if (it != permanent_.end() && it->second == o) permanent_.erase(it);
  }
  void DeleteTemporaries() {
    // A destructor may make new temporaries; take the map first.
    while (!temporary_.empty()) {
      auto batch = std::move(temporary_);
      temporary_.clear();
      for (auto& [h, o] : batch) release_(o);
    }
  }
  size_t TemporaryCount() const { return temporary_.size(); }

 private:
  Maker make_;
  Releaser release_;
  std::unordered_map<Handle, Object*> permanent_;
  std::unordered_map<Handle, Object*> temporary_;
};

}  // namespace gk::afx
