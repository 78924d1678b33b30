/*
 * Builds events and threads on the waitable objects of the handle table, with priorities, handle
 * duplication, sleeping and interlocked operations beside them. The state that waits depend on is
 * changed under WaitMutex() and followed by NotifyWaiters(), so that sleeping waiters look at it
 * again. CreateThread shares a ThreadObject with RunThread, which publishes its id, waits until it
 * is no longer suspended, runs the function and then signals the object. A change made without the
 * notify could leave a waiter asleep.
 */
#include "platform/kernel/sync.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"

namespace gk::kernel {
namespace {

class EventObject : public WaitableObject {
 public:
  EventObject(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}

  // All below run with WaitMutex() held.
  bool IsSignaled() const override { return signaled_; }
  // An auto-reset event lets one waiter through and closes again.
  void OnWaitSatisfied() override {
    if (!manualReset_) signaled_ = false;
  }
  void Set() { signaled_ = true; }
  void Reset() { signaled_ = false; }

 private:
  bool manualReset_;
  bool signaled_;
};

// Shared by the handle table and the running thread, so closing the handle early does not take the
// object away from RunThread.
class ThreadObject : public WaitableObject {
 public:
  // Guarded by WaitMutex().
  bool IsSignaled() const override { return finished; }

  DWORD suspendCount = 0;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD threadId = 0;
  bool idKnown = false;
  // Atomic because the priority calls read and write it without taking WaitMutex().
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
};

void RunThread(std::shared_ptr<ThreadObject> self) {
  {
    // The id must be published before the suspend wait below. CreateThread waits for it even with
    // CREATE_SUSPENDED, and its caller can resume the thread only after it has returned.
    std::unique_lock<std::mutex> lock(WaitMutex());
    self->threadId = GetCurrentThreadId();
    self->idKnown = true;
  }
  NotifyWaiters();
  // A suspended thread waits here until ResumeThread brings the count to 0.
  WaitForObjectsOr(0, nullptr, FALSE, INFINITE, [&] { return self->suspendCount == 0; });
  // Runs without the lock, so the function is free to set events, wait and create threads.
  DWORD code = self->start(self->parameter);
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    // Stored in the same locked step as the flag, so a thread seen as finished has its real exit
    // code.
    self->exitCode = code;
    self->finished = true;
  }
  NotifyWaiters();
}

// The shared path of SetEvent and ResetEvent: the change runs under the lock, and the waiters are
// woken after it is released.
template <class F>
BOOL ChangeEvent(HANDLE handle, F change) {
  auto event = LookupHandleAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    change(*event);
  }
  NotifyWaiters();
  return TRUE;
}

const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

}  // namespace
}  // namespace gk::kernel

using gk::kernel::EventObject;
using gk::kernel::ThreadObject;

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
  return gk::kernel::RegisterHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  return gk::kernel::ChangeEvent(event, [](EventObject& e) { e.Set(); });
}

BOOL ResetEvent(HANDLE event) {
  return gk::kernel::ChangeEvent(event, [](EventObject& e) { e.Reset(); });
}

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  // These fields are filled in before the thread exists, so the new thread can read start and
  // parameter without a lock.
  object->start = start;
  object->parameter = parameter;
  object->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  try {
    std::thread(gk::kernel::RunThread, object).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The id is the new thread's own kernel id, so wait for it to tell us.
  gk::kernel::WaitForObjectsOr(0, nullptr, FALSE, INFINITE, [&] { return object->idKnown; });
  if (threadId != nullptr) {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    *threadId = object->threadId;
  }
  // The handle is made only after the thread has started, so a failed start leaves nothing in the
  // table.
  return gk::kernel::RegisterHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto t = gk::kernel::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFF;
  }
  DWORD previous;
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    previous = t->suspendCount;
    // A thread created suspended goes from 1 to 0 and the call answers 1. A further call answers 0
    // and leaves the count alone, since lowering an unsigned 0 would wrap to a huge value.
    if (t->suspendCount > 0) --t->suspendCount;
  }
  gk::kernel::NotifyWaiters();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = gk::kernel::LookupHandleAs<ThreadObject>(thread);
  if (!t || exitCode == nullptr) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A function that itself returns 259 looks the same here as one still running; waiting on the
  // handle tells the two apart.
  std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
  *exitCode = t->exitCode;
  return TRUE;
}

HANDLE GetCurrentThread() { return gk::kernel::kCurrentThreadPseudoHandle; }

namespace {
// The value behind the pseudo-handle, one for each thread, so it needs neither a table lookup nor
// a lock.
thread_local int t_ownPriority = THREAD_PRIORITY_NORMAL;

// Accepts -15, -2 to 2, and 15; a value such as 3 is refused. THREAD_PRIORITY_ERROR_RETURN is
// outside this set, so it cannot be confused with a stored priority.
bool ValidPriority(int p) {
  return p == THREAD_PRIORITY_IDLE || p == THREAD_PRIORITY_TIME_CRITICAL ||
         (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST);
}
}  // namespace

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (thread == gk::kernel::kCurrentThreadPseudoHandle) {
    t_ownPriority = priority;
    return TRUE;
  }
  auto t = gk::kernel::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread == gk::kernel::kCurrentThreadPseudoHandle) return t_ownPriority;
  auto t = gk::kernel::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return t->priority;
}

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD options) {
  if (target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = gk::kernel::LookupHandle(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = gk::kernel::RegisterHandle(std::move(object));
  // The source is closed last, so a call that fails above leaves it open and usable.
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}

// Zero only gives up the rest of the time slice, and INFINITE never returns.
void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

// Increment and decrement answer the new value, the exchange forms the old one: adding 3 to 5 with
// InterlockedExchangeAdd answers 5 and leaves 8.
LONG InterlockedIncrement(LONG* target) { return ++std::atomic_ref<LONG>(*target); }
LONG InterlockedDecrement(LONG* target) { return --std::atomic_ref<LONG>(*target); }
LONG InterlockedExchange(LONG* target, LONG value) { return std::atomic_ref<LONG>(*target).exchange(value); }
LONG InterlockedExchangeAdd(LONG* target, LONG value) { return std::atomic_ref<LONG>(*target).fetch_add(value); }
LONG InterlockedCompareExchange(LONG* target, LONG exchange, LONG comparand) {
  // On a mismatch the call writes the current value into comparand; on a match comparand equals
  // the old value already. With 7 stored and 5 expected, 7 stays and 7 is answered.
  std::atomic_ref<LONG>(*target).compare_exchange_strong(comparand, exchange);
  return comparand;
}
