// One process-wide table of handles for one family of objects (kernel objects, GDI
// objects, windows, and whatever the window system adds: menus, fonts, regions, icons,
// cursors, image lists, accelerator tables).
//
// A handle is a small integer, never an object pointer. Values grow from `first` in
// steps of `step` and are not handed out again while the counter has not wrapped, so a
// closed handle stays invalid instead of naming a newer object. Every call may come
// from any thread. The table holds a shared reference: whoever found an object keeps it
// alive until it lets go, even when the handle is removed meanwhile. Removing answers
// the object, so its destructor can run after the table's lock is released.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace gk {

template <class Object, class Handle>
class HandleTable {
 public:
  HandleTable(ULONG_PTR first, ULONG_PTR step) : next_(first), step_(step) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // A new handle for `object`; null for a null object.
  Handle Add(std::shared_ptr<Object> object) {
    if (!object) return Handle{};
    std::unique_lock<std::shared_mutex> lock(mutex_);
    while (next_ == 0 || objects_.count(next_) != 0) next_ += step_;  // only after a wrap
    const ULONG_PTR value = next_;
    next_ += step_;
    objects_.emplace(value, std::move(object));
    return FromValue(value);
  }

  std::shared_ptr<Object> Find(Handle handle) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto it = objects_.find(ToValue(handle));
    return it == objects_.end() ? nullptr : it->second;
  }

  // The object when it is a T, else null.
  template <class T>
  std::shared_ptr<T> FindAs(Handle handle) const {
    return std::dynamic_pointer_cast<T>(Find(handle));
  }

  // Takes the handle out; answers its object (null when the handle was not in the table).
  std::shared_ptr<Object> Remove(Handle handle) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    auto it = objects_.find(ToValue(handle));
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<Object> removed = std::move(it->second);
    objects_.erase(it);
    return removed;
  }

  // Takes out every object for which `match(const Object&)` holds; answers them in the
  // order they were added. `match` runs under the table's lock: it must not call back.
  template <class Match>
  std::vector<std::shared_ptr<Object>> RemoveIf(Match match) {
    std::vector<std::shared_ptr<Object>> removed;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    for (auto it = objects_.begin(); it != objects_.end();) {
      if (match(*it->second)) {
        removed.push_back(std::move(it->second));
        it = objects_.erase(it);
      } else {
        ++it;
      }
    }
    return removed;
  }

  // Every object, in the order they were added.
  std::vector<std::shared_ptr<Object>> Objects() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    std::vector<std::shared_ptr<Object>> out;
    out.reserve(objects_.size());
    for (const auto& entry : objects_) out.push_back(entry.second);
    return out;
  }

 private:
  static ULONG_PTR ToValue(Handle handle) { return reinterpret_cast<ULONG_PTR>(handle); }
  static Handle FromValue(ULONG_PTR value) { return reinterpret_cast<Handle>(value); }

  mutable std::shared_mutex mutex_;
  std::map<ULONG_PTR, std::shared_ptr<Object>> objects_;  // growing values: order of adding
  ULONG_PTR next_;
  const ULONG_PTR step_;
};

}  // namespace gk
