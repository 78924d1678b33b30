// Kernel object handles and waiting.
//
// Every kernel object (file, find search, event, thread, process, ...) derives from
// gk::kernel::KernelObject and is reached through a HANDLE: a small integer in one
// process-wide table, never an object pointer. CloseHandle drops the table's
// reference; an object in use by a call stays alive until that call returns.
//
// Waiting: the signalled state of every waitable object is read and changed only
// while WaitMutex() is held, and whoever changes it calls NotifyWaiters() afterwards.
// One condition variable serves all waits, so a wait can mix any objects, and the
// message queues of the window system can join a wait through WaitForObjectsOr.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/wintypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

namespace gk::kernel {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

class WaitableObject : public KernelObject {
 public:
  // Both are called with WaitMutex() held.
  virtual bool IsSignaled() const = 0;
  // Called once for each wait that this object satisfied (auto-reset events clear here).
  virtual void OnWaitSatisfied() {}
};

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

std::mutex& WaitMutex();
void NotifyWaiters();

// Waits like WaitForMultipleObjects, and also ends when `extra` (evaluated with
// WaitMutex() held) returns true; that ending answers WAIT_OBJECT_0 + count.
// `extra` may be empty.
DWORD WaitForObjectsOr(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                       const std::function<bool()>& extra);

}  // namespace gk::kernel

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
