/*
 * Starts worker threads suspended and follows them to their exit code, once with the test owning
 * the thread object and once with the object deleting itself. The worker and the test share a
 * Work: the worker records its id and start, then waits on go, so the test decides when it ends.
 */
#include "platform/afx/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/afx/sync.h"
#include "platform/kernel/threadid.h"

namespace {

struct Work {
  // Starts unset and, once set, stays set, so it lets the worker through even when it was set
  // before the thread ran.
  CEvent go{FALSE, TRUE};
  std::atomic<bool> started{false};
  std::atomic<DWORD> id{0};
};

UINT WorkProc(LPVOID p) {
  auto* w = static_cast<Work*>(p);
  w->id = GetCurrentThreadId();
  w->started = true;
  w->go.Lock();
  return 7;
}

TEST(AfxThread, SuspendedThenResumedWithExitCodeAndTimeouts) {
  Work work;
  CWinThread* thread = AfxBeginThread(WorkProc, &work, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // Set while the thread is still suspended; once running, it could end and delete the object
  // first.
  thread->m_bAutoDelete = FALSE;  // we read the exit code after the end
  EXPECT_NE(thread->m_nThreadID, 0u);
  EXPECT_EQ(thread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(work.started.load());

  EXPECT_EQ(thread->ResumeThread(), 1u);
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 20), WAIT_TIMEOUT);  // blocked on `go`
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(*thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  work.go.SetEvent();
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(work.id.load(), thread->m_nThreadID);
  delete thread;
}

TEST(AfxThread, AutoDeleteRunsAtOnceAndADuplicateHandleStaysValid) {
  Work work;
  work.go.SetEvent();
  CWinThread* thread = AfxBeginThread(WorkProc, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  HANDLE mine = nullptr;
  // Must come before ResumeThread: afterwards the object and its m_hThread may be gone at any
  // moment.
  ASSERT_TRUE(DuplicateHandle(nullptr, thread->m_hThread, nullptr, &mine, 0, FALSE, DUPLICATE_SAME_ACCESS));
  thread->ResumeThread();  // from here on the thread owns and deletes the object
  EXPECT_EQ(WaitForSingleObject(mine, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(mine, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(work.started.load());
  CloseHandle(mine);

  EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}

}  // namespace
