/*
 * Starts worker threads and runs the message loop that alternates between dispatching and idle
 * work. A worker enters through RunWinThread, which puts its CWinThread into a thread-local
 * pointer, and AfxGetThread and AfxPumpMessage find the object there. Run peeks at the queue, lets
 * PumpMessage take each message, and asks IsIdleMessage whether idle work should start again.
 * PreTranslateMessage can consume a message before it is translated and dispatched.
 */
#include "platform/afx/thread.h"

#include "platform/afx/dc.h"
#include "platform/afx/gdiobj.h"
#include "platform/afx/imagelist.h"
#include "platform/afx/wnd.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {

thread_local CWinThread* tCurrentThread = nullptr;
// Both pumping paths copy into this, so LastPumpedMessage works on threads with and without a
// CWinThread.
thread_local MSG tPumped{};

DWORD RunWinThread(LPVOID p) {
  auto* thread = static_cast<CWinThread*>(p);
  tCurrentThread = thread;
  const DWORD code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  tCurrentThread = nullptr;
  // The exit code already sits in a local, because the object may not be touched after this.
  if (thread->m_bAutoDelete) delete thread;
  return code;
}

}  // namespace

namespace gk::afx {

const MSG& LastPumpedMessage() { return tPumped; }

void DeleteTemporaryObjects() {
  CWnd::DeleteTempMap();
  CDC::DeleteTempMap();
  CGdiObject::DeleteTempMap();
  CImageList::DeleteTempMap();
  CMenu::DeleteTempMap();
}

bool IsIdleMessageKind(const MSG& msg) {
  return msg.message != WM_PAINT && msg.message != WM_KICKIDLE && msg.message != WM_IDLEUPDATECMDUI;
}

// The application's thread becomes the calling thread's CWinThread (winapp.cpp).
void SetCurrentThread(CWinThread* thread) { tCurrentThread = thread; }

}  // namespace gk::afx

CWinThread* AfxGetThread() { return tCurrentThread; }

BOOL AfxPumpMessage() {
  // Going through the virtual PumpMessage lets an override take effect here too; the code below
  // serves threads without a CWinThread.
  if (CWinThread* thread = AfxGetThread()) return thread->PumpMessage();
  if (!::GetMessage(&tPumped, nullptr, 0, 0)) return FALSE;
  if (tPumped.message != WM_KICKIDLE && !CWnd::WalkPreTranslateTree(nullptr, &tPumped)) {
    ::TranslateMessage(&tPumped);
    ::DispatchMessage(&tPumped);
  }
  return TRUE;
}

CWinThread::CWinThread() { m_bAutoDelete = FALSE; }

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
  if (m_hThread != nullptr) CloseHandle(m_hThread);
  if (tCurrentThread == this) tCurrentThread = nullptr;
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, void* security) {
  // The handle stays set after the thread has ended, so one object can start only one thread.
  if (m_hThread != nullptr || m_pfnThreadProc == nullptr) return FALSE;
  // Always born suspended: the fields must be filled in before the thread can end
  // and, with auto-delete, delete this object.
  m_hThread = ::CreateThread(security, stackSize, RunWinThread, this, createFlags | CREATE_SUSPENDED, &m_nThreadID);
  if (m_hThread == nullptr) return FALSE;
  // No member is used after the resume, since a short auto-deleting thread may already have
  // destroyed this object.
  if (!(createFlags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
  bool idle = true;
  LONG idleCount = 0;
  for (;;) {
    // With an empty queue OnIdle(0) answers TRUE and OnIdle(1) FALSE; idle then turns off and
    // PumpMessage blocks until something arrives. If a paint comes in after OnIdle(0), the count
    // stays at 1 and idle work resumes there instead of starting over.
    while (idle && !::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinThread::PumpMessage() {
  if (!::GetMessage(&m_msgCur, nullptr, 0, 0)) {
    // m_msgCur now holds WM_QUIT, whose wParam ExitInstance hands back as the exit code.
    tPumped = m_msgCur;
    return FALSE;
  }
  tPumped = m_msgCur;
  if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::OnIdle(LONG count) {
  if (count <= 0) {
    CWnd* main = m_pMainWnd;
    if (main != nullptr && main->m_hWnd != nullptr && (main->GetStyle() & WS_VISIBLE) != 0) {
      main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    // TRUE even without a visible main window, so that the clean-up at count 1 still gets its
    // turn.
    return TRUE;
  }
  if (count == 1) {
    gk::afx::DeleteTemporaryObjects();
  }
  return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
  if (msg->message == WM_MOUSEMOVE) {
    // A mouse move can be reported without any movement. The first one at (10, 20) is stored and
    // counts; a second at (10, 20) does not. The stored message starts at 0, so the first move
    // counts wherever it is.
    if (msg->pt.x == m_ptLastMove.x && msg->pt.y == m_ptLastMove.y && msg->message == m_nLastMoveMessage) {
      return FALSE;
    }
    m_ptLastMove = msg->pt;
    m_nLastMoveMessage = msg->message;
    return TRUE;
  }
  return gk::afx::IsIdleMessageKind(*msg);
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  CWnd* main = GetMainWnd();
  HWND mainHwnd = main != nullptr ? main->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(mainHwnd, msg)) return TRUE;
  // A window outside the main window's tree (a modeless popup) still gets the main
  // window's accelerators.
  if (mainHwnd != nullptr && msg->hwnd != nullptr && ::GetAncestor(msg->hwnd, GA_ROOT) != mainHwnd) {
    return main->PreTranslateMessage(msg);
  }
  return FALSE;
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

CWnd* CWinThread::GetMainWnd() { return m_pMainWnd; }

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD createFlags,
                           void* security) {
  auto* thread = new CWinThread(proc, param);
  if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  // The thread is still suspended here, so its function never runs at another priority first and
  // the object cannot have deleted itself yet.
  thread->SetThreadPriority(priority);
  if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}
