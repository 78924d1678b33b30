// The maps from handles to class-library objects, one set per thread (a window and
// the contexts drawn in it belong to the thread that made them).
//
// Permanent objects are those attached by their owner (Attach, Create, SubclassWindow);
// the map only points at them. Temporary objects are made by FromHandle for handles
// nobody attached, and deleted by the map at idle time (CWinThread::OnIdle) or when the
// thread ends: a temporary pointer must not be kept beyond the message being handled.
// Objects that outlive their thread's map (static ones, destroyed after it at exit)
// find an inert map: it binds nothing and answers nothing, and unbinding only clears
// the object's handle.
#pragma once

#include <cstddef>
#include <unordered_map>

namespace gk::afx {

template <class Object, class Handle>
class HandleMap {
 public:
  using Maker = Object* (*)(Handle);  // a new temporary object wrapping the handle
  using Releaser = void (*)(Object*);  // clears the object's handle, then deletes it

  HandleMap(Maker make, Releaser release, bool inert = false) : make_(make), release_(release), inert_(inert) {}
  HandleMap(const HandleMap&) = delete;
  HandleMap& operator=(const HandleMap&) = delete;
  ~HandleMap() { DeleteTemporaries(); }

  // The permanent object, else a temporary one (made on first use); null for null.
  Object* FromHandle(Handle h) {
    if (h == Handle{} || inert_) return nullptr;
    if (Object* o = LookupPermanent(h)) return o;
    auto it = temporary_.find(h);
    if (it != temporary_.end()) return it->second;
    Object* o = make_(h);
    temporary_.emplace(h, o);
    return o;
  }
  Object* LookupPermanent(Handle h) const {
    if (inert_) return nullptr;
    auto it = permanent_.find(h);
    return it == permanent_.end() ? nullptr : it->second;
  }
  Object* LookupTemporary(Handle h) const {
    if (inert_) return nullptr;
    auto it = temporary_.find(h);
    return it == temporary_.end() ? nullptr : it->second;
  }
  // Binds `o`, whose handle member is `field`, to `h`: false when `o` holds a handle
  // already, `h` is null, or another object is bound to `h`.
  bool Bind(Handle& field, Handle h, Object* o) {
    if (inert_ || field != Handle{} || h == Handle{} || LookupPermanent(h) != nullptr) return false;
    field = h;
    permanent_[h] = o;
    return true;
  }
  // Takes the handle out of `field` and forgets the binding; answers the handle.
  Handle Unbind(Handle& field, const Object* o) {
    Handle h = field;
    if (h != Handle{} && !inert_) RemovePermanent(h, o);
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
  bool inert_;
  std::unordered_map<Handle, Object*> permanent_;
  std::unordered_map<Handle, Object*> temporary_;
};

// The calling thread's map of one kind, made on first use.
template <class Object, class Handle>
HandleMap<Object, Handle>& ThreadHandleMap(typename HandleMap<Object, Handle>::Maker make,
                                           typename HandleMap<Object, Handle>::Releaser release) {
  thread_local bool ended = false;  // trivially destructible: still readable after the map went
  struct Holder {
    Holder(typename HandleMap<Object, Handle>::Maker m, typename HandleMap<Object, Handle>::Releaser r) : map(m, r) {}
    ~Holder() {
      map.DeleteTemporaries();
      ended = true;
    }
    HandleMap<Object, Handle> map;
  };
  if (ended) {
    static auto* inert = new HandleMap<Object, Handle>(make, release, true);  // serves until the process ends
    return *inert;
  }
  thread_local Holder holder(make, release);
  return holder.map;
}

// The calling thread's map for a class whose temporary objects are plain objects of
// that class holding the handle in `Field` (and letting go of it before they are deleted).
template <class Object, class Handle, Handle Object::*Field>
HandleMap<Object, Handle>& PlainThreadHandleMap() {
  return ThreadHandleMap<Object, Handle>(
      [](Handle h) -> Object* {
        auto* object = new Object;
        object->*Field = h;
        return object;
      },
      [](Object* object) {
        object->*Field = Handle{};
        delete object;
      });
}

}  // namespace gk::afx
