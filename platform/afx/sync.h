// The class library's synchronisation objects: CEvent over a kernel event,
// CCriticalSection (re-entrant: the owning thread may lock it again and must unlock
// it as often; an unlock by a thread that holds nothing fails) and CSingleLock, which locks one of them and unlocks it when it goes.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/base/wintypes.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"

class CSyncObject {
 public:
  explicit CSyncObject(LPCTSTR name = nullptr);
  virtual ~CSyncObject();
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;

  // TRUE when acquired within the time (milliseconds, or INFINITE).
  virtual BOOL Lock(DWORD timeout = INFINITE);
  virtual BOOL Unlock() = 0;

  operator HANDLE() const { return m_hObject; }

  // The kernel object waited on; null for a critical section.
  HANDLE m_hObject = nullptr;
};

class CEvent : public CSyncObject {
 public:
  // bInitiallyOwn: created signalled. bManualReset: stays signalled until reset;
  // otherwise one satisfied wait clears it again.
  explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCTSTR name = nullptr,
                  void* security = nullptr);

  BOOL SetEvent();
  BOOL ResetEvent();
  BOOL Unlock() override { return TRUE; }
};

class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection() = default;

  BOOL Lock() { return Lock(INFINITE); }
  BOOL Lock(DWORD timeout) override;
  BOOL Unlock() override;

 private:
  std::recursive_timed_mutex mutex_;
  // Who holds the section and how often, so that an unlock by a thread that does not
  // hold it is refused instead of corrupting the mutex. depth_ is touched by the owner only.
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL bInitialLock = FALSE);
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  // Locking a lock that already holds its object changes nothing and answers TRUE.
  BOOL Lock(DWORD timeout = INFINITE);
  // Unlocking a lock that holds nothing answers TRUE.
  BOOL Unlock();
  BOOL IsLocked() const { return m_bAcquired; }

 private:
  CSyncObject* m_pObject;
  BOOL m_bAcquired = FALSE;
};
