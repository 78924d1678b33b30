/*
 * Events wait on a kernel handle held in the base class, while the critical section leaves that
 * handle null and uses a timed recursive mutex with its own record of owner and depth. A single
 * lock works on either through the base interface and remembers whether it succeeded, so its
 * destructor releases only what it took.
 */
#include "platform/afx/sync.h"

#include <chrono>

CSyncObject::CSyncObject(LPCTSTR) {}

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
  return m_hObject != nullptr && WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0;
}

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCTSTR name, void* security) : CSyncObject(name) {
  m_hObject = CreateEvent(security, bManualReset, bInitiallyOwn, name);
}

BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }

BOOL CCriticalSection::Lock(DWORD timeout) {
  if (timeout == INFINITE) {
    mutex_.lock();
  } else if (!mutex_.try_lock_for(std::chrono::milliseconds(timeout))) {
    return FALSE;
  }
  if (depth_++ == 0) owner_ = std::this_thread::get_id();
  return TRUE;
}

BOOL CCriticalSection::Unlock() {
  if (owner_ != std::this_thread::get_id()) return FALSE;
  // Cleared while the mutex is still held; after the unlock it could wipe the id a new owner has
  // just stored.
  if (--depth_ == 0) owner_ = std::thread::id();
  mutex_.unlock();
  return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL bInitialLock) : m_pObject(object) {
  if (bInitialLock) Lock();
}

BOOL CSingleLock::Lock(DWORD timeout) {
  if (m_bAcquired) return TRUE;
  if (m_pObject == nullptr) return FALSE;
  m_bAcquired = m_pObject->Lock(timeout);
  return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
  if (m_bAcquired && m_pObject != nullptr) {
    // A refused unlock leaves the flag set, so the answer is FALSE.
    m_bAcquired = !m_pObject->Unlock();
  }
  return !m_bAcquired;
}
