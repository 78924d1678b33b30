/*
 * Maps handles to shared kernel objects and lets threads wait for those objects to become
 * signalled. The single and multiple wait calls both end in WaitForObjectsOr, which turns the
 * handles into references, then tests the objects and sleeps in turns until a condition holds or
 * the time is up. Sleeping releases WaitMutex(), so another thread can change an object's state
 * and wake the sleepers with NotifyWaiters.
 */
#include "platform/kernel/handles.h"

#include <chrono>
#include <condition_variable>
#include <vector>

#include "platform/base/handletable.h"
#include "platform/base/winerror.h"

namespace gk::kernel {
namespace {

using KernelTable = gk::HandleTable<KernelObject, HANDLE>;

KernelTable& Table() {
  static KernelTable* table = new KernelTable(0x100, 4);  // lives until the process ends
  return *table;
}

std::condition_variable& WaitCondition() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) { return Table().Add(std::move(object)); }

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) { return Table().Find(handle); }

std::mutex& WaitMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Waiters share one condition variable but wait for different things, so waking just one could
// pick a thread that has nothing to do.
void NotifyWaiters() { WaitCondition().notify_all(); }

DWORD WaitForObjectsOr(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                       const std::function<bool()>& extra) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // These references keep the objects alive even if another thread closes a handle during the
  // wait.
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
  // One fixed deadline, so wakeups for other objects do not lengthen the wait. The steady clock
  // ignores changes to the system time.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

  std::unique_lock<std::mutex> lock(WaitMutex());
  for (;;) {
    if (count > 0) {
      if (waitAll) {
        // Test all objects before consuming any: if one is not ready, the others must keep their
        // signal for other waiters.
        bool all = true;
        for (const auto& o : objects) all = all && o->IsSignaled();
        if (all) {
          for (const auto& o : objects) o->OnWaitSatisfied();
          return WAIT_OBJECT_0;
        }
      } else {
        // The lowest ready index wins, and only that object is consumed. With objects 1 and 2
        // signalled the answer is WAIT_OBJECT_0 + 1.
        for (DWORD i = 0; i < count; ++i) {
          if (objects[i]->IsSignaled()) {
            objects[i]->OnWaitSatisfied();
            return WAIT_OBJECT_0 + i;
          }
        }
      }
    }
    // Tested after the objects, so a ready object takes precedence.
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
        // This look consumes nothing. When something is ready the loop starts over, still holding
        // the mutex, and the tests at its top consume the signal and choose the answer.
        if (!ready && !(extra && extra())) return WAIT_TIMEOUT;
      }
    }
  }
}

}  // namespace gk::kernel

BOOL CloseHandle(HANDLE handle) {
  // The object is destroyed here, outside the table's lock.
  if (!gk::kernel::Table().Remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return gk::kernel::WaitForObjectsOr(1, &handle, FALSE, milliseconds, {});
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  // WaitForObjectsOr accepts a count of 0 for waits on its extra condition alone; without one, an
  // INFINITE wait could never end.
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return gk::kernel::WaitForObjectsOr(count, handles, waitAll, milliseconds, {});
}
