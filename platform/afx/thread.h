// Threads of the class library: CWinThread and AfxBeginThread.
//
// A worker thread runs its function (AfxBeginThread). The application's thread
// (CWinApp, platform/afx/winapp.h) runs the message loop: Run takes and dispatches
// messages, offering each to PreTranslateMessage first, and calls OnIdle whenever the
// queue is empty (count 0: command-state updates of the main window; count 1: the
// temporary window, device-context and drawing objects of the thread are freed).
//
// m_hThread is a waitable kernel handle, signalled when the thread function returns;
// its exit code (GetExitCodeThread) is the function's result. With m_bAutoDelete
// (the default) the CWinThread deletes itself when the thread ends, closing
// m_hThread: a creator that wants to wait on the thread or read its exit code
// afterwards either clears m_bAutoDelete while the thread is still suspended, or
// takes a second handle with DuplicateHandle first.
#pragma once

#include "platform/afx/cmdtarget.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/user/message.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWnd;

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  ~CWinThread() override;  // closes m_hThread

  // Starts the thread (suspended with CREATE_SUSPENDED); FALSE when it cannot.
  BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, void* security = nullptr);
  DWORD ResumeThread();
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority();

  operator HANDLE() const { return m_hThread; }

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;

  // The message loop.
  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};  // the message PumpMessage took last

  virtual BOOL InitInstance();  // FALSE: no message loop
  virtual int Run();            // until WM_QUIT; answers ExitInstance
  virtual BOOL PumpMessage();   // FALSE for WM_QUIT
  virtual BOOL OnIdle(LONG count);  // TRUE while more idle work waits
  // Whether the message starts idle processing again afterwards (not paints, nor a
  // mouse move that did not move).
  virtual BOOL IsIdleMessage(MSG* msg);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual int ExitInstance();  // answers the exit code (WM_QUIT's)
  virtual CWnd* GetMainWnd();

 protected:
  CWinThread();  // the application's thread: no thread function, the caller's thread

 private:
  POINT m_ptLastMove{-1, -1};
  UINT m_nLastMoveMessage = 0;
};

// The CWinThread of the calling thread (the application on the thread that made it);
// null on other threads.
CWinThread* AfxGetThread();
// Takes one message and dispatches it the way the calling thread's loop does; FALSE
// for WM_QUIT.
BOOL AfxPumpMessage();

namespace gk::afx {

// The message AfxPumpMessage took last on this thread.
const MSG& LastPumpedMessage();
// Frees the calling thread's temporary window, device-context, drawing-object and
// image-list objects (what idle time does).
void DeleteTemporaryObjects();
// Idle processing restarts after any message but paints and the class library's own
// idle messages.
bool IsIdleMessageKind(const MSG& msg);

}  // namespace gk::afx

// A new CWinThread running proc(param) at the given priority; suspended with
// CREATE_SUSPENDED (start it with ResumeThread). Null when the thread cannot start.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);
