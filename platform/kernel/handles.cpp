#include "platform/kernel/handles.h"

#include <chrono>
#include <condition_variable>
#include <unordered_map>
#include <vector>

#include "platform/base/winerror.h"

namespace gk::kernel {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
  ULONG_PTR next = 0x100;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // lives until the process ends
  return *table;
}

std::condition_variable& WaitCondition() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  ULONG_PTR value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

std::mutex& WaitMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

void NotifyWaiters() { WaitCondition().notify_all(); }

DWORD WaitForObjectsOr(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                       const std::function<bool()>& extra) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<WaitableObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto w = LookupHandleAs<WaitableObject>(handles[i]);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(w));
  }
  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

  std::unique_lock<std::mutex> lock(WaitMutex());
  for (;;) {
    if (count > 0) {
      if (waitAll) {
        bool all = true;
        for (const auto& o : objects) all = all && o->IsSignaled();
        if (all) {
          for (const auto& o : objects) o->OnWaitSatisfied();
          return WAIT_OBJECT_0;
        }
      } else {
        for (DWORD i = 0; i < count; ++i) {
          if (objects[i]->IsSignaled()) {
            objects[i]->OnWaitSatisfied();
            return WAIT_OBJECT_0 + i;
          }
        }
      }
    }
    if (extra && extra()) return WAIT_OBJECT_0 + count;
    if (forever) {
      WaitCondition().wait(lock);
    } else if (WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: the state may have changed just as the time ran out.
      if (Clock::now() >= deadline) {
        bool ready = false;
        if (count > 0) {
          if (waitAll) {
            ready = true;
            for (const auto& o : objects) ready = ready && o->IsSignaled();
          } else {
            for (const auto& o : objects) ready = ready || o->IsSignaled();
          }
        }
        if (!ready && !(extra && extra())) return WAIT_TIMEOUT;
      }
    }
  }
}

}  // namespace gk::kernel

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<gk::kernel::KernelObject> dropped;  // destroyed outside the table lock
  {
    auto& t = gk::kernel::Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    dropped = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return gk::kernel::WaitForObjectsOr(1, &handle, FALSE, milliseconds, {});
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return gk::kernel::WaitForObjectsOr(count, handles, waitAll, milliseconds, {});
}
