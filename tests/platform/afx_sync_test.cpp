/*
 * Checks how events, critical sections and single locks answer a Lock, mostly with a short or zero
 * timeout so that a refusal shows as FALSE instead of a hang. Where ownership matters, a second
 * thread makes the attempt, because the owner itself may enter again. That thread leaves its
 * answer in an atomic that is read after join.
 */
#include "platform/afx/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(AfxEvent, AutoAndManualResetWithWaits) {
  CEvent autoEvent(TRUE, FALSE);  // signalled, auto-reset
  EXPECT_TRUE(autoEvent.Lock(0));
  // The Lock before it used up the auto-reset signal.
  EXPECT_FALSE(autoEvent.Lock(0));
  EXPECT_TRUE(autoEvent.SetEvent());
  EXPECT_EQ(WaitForSingleObject(autoEvent.m_hObject, 0), WAIT_OBJECT_0);

  CEvent manual(FALSE, TRUE);
  EXPECT_FALSE(manual.Lock(10));
  std::thread setter([&] { manual.SetEvent(); });
  EXPECT_TRUE(manual.Lock(INFINITE));
  setter.join();
  EXPECT_TRUE(manual.Lock(0));
  HANDLE both[] = {autoEvent, manual};
  // Index 1 is the manual event, still set; the auto-reset one was consumed by the single wait
  // above.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(manual.ResetEvent());
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5), WAIT_TIMEOUT);
}

TEST(AfxCriticalSection, ReentrantAndOwnedByOneThread) {
  CCriticalSection cs;
  ASSERT_TRUE(cs.Lock());
  ASSERT_TRUE(cs.Lock());  // the owner may enter again
  std::atomic<int> got{-1};
  std::thread other([&] {
    got = cs.Lock(20) ? 1 : 0;
    if (got == 1) cs.Unlock();
    EXPECT_FALSE(cs.Unlock());  // it holds nothing, so it may not unlock
  });
  other.join();
  EXPECT_EQ(got.load(), 0);
  EXPECT_TRUE(cs.Unlock());
  std::thread stillHeld([&] { got = cs.Lock(20) ? 1 : 0; });
  stillHeld.join();
  EXPECT_EQ(got.load(), 0);  // one Lock is still outstanding
  EXPECT_TRUE(cs.Unlock());
  EXPECT_FALSE(cs.Unlock());  // no more than were taken
  std::thread free([&] {
    got = cs.Lock(INFINITE) ? 1 : 0;
    cs.Unlock();
  });
  free.join();
  EXPECT_EQ(got.load(), 1);
}

TEST(AfxSingleLock, TimeoutsInitialLockAndRelease) {
  CCriticalSection cs;
  {
    CSingleLock lock(&cs, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(lock.Lock());  // already held: no second lock taken
    std::atomic<int> other{-1};
    std::thread t([&] {
      CSingleLock theirs(&cs);
      other = theirs.Lock(20) ? 1 : 0;
      EXPECT_FALSE(theirs.IsLocked());
    });
    t.join();
    EXPECT_EQ(other.load(), 0);
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    // Unlocking what is not held still answers TRUE here, unlike CCriticalSection's own Unlock
    // above.
    EXPECT_TRUE(lock.Unlock());
    EXPECT_TRUE(lock.Lock(0));
  }  // the destructor releases
  std::atomic<int> after{-1};
  std::thread t([&] {
    CSingleLock theirs(&cs);
    after = theirs.Lock(0) ? 1 : 0;
  });
  t.join();
  // A zero timeout succeeds only if the destructor has already given cs back.
  EXPECT_EQ(after.load(), 1);

  CEvent e;
  CSingleLock onEvent(&e);
  EXPECT_FALSE(onEvent.Lock(10));
  EXPECT_FALSE(onEvent.IsLocked());
  e.SetEvent();
  EXPECT_TRUE(onEvent.Lock(10));
  EXPECT_TRUE(onEvent.IsLocked());
  EXPECT_TRUE(onEvent.Unlock());

  CSingleLock none(nullptr);
  // With no object to lock, Lock answers FALSE.
  EXPECT_FALSE(none.Lock(0));
}

}  // namespace
