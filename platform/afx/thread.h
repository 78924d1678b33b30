// Worker threads of the class library: CWinThread and AfxBeginThread.
//
// m_hThread is a waitable kernel handle, signalled when the thread function returns;
// its exit code (GetExitCodeThread) is the function's result. With m_bAutoDelete
// (the default) the CWinThread deletes itself when the thread ends, closing
// m_hThread: a creator that wants to wait on the thread or read its exit code
// afterwards either clears m_bAutoDelete while the thread is still suspended, or
// takes a second handle with DuplicateHandle first.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread {
 public:
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  virtual ~CWinThread();  // closes m_hThread
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread (suspended with CREATE_SUSPENDED); FALSE when it cannot.
  BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, void* security = nullptr);
  DWORD ResumeThread();
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority();

  operator HANDLE() const { return m_hThread; }

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  AFX_THREADPROC m_pfnThreadProc;
  LPVOID m_pThreadParams;
};

// A new CWinThread running proc(param) at the given priority; suspended with
// CREATE_SUSPENDED (start it with ResumeThread). Null when the thread cannot start.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);
