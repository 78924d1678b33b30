/*
 * Checks events, threads and interlocked counters by running real threads against them. Event
 * tests start waiters that block on one handle and count themselves in a shared atomic, which the
 * test polls or reads after joining. Thread tests pass a ThreadArgs to ThreadBody, which reports
 * its id and then either blocks on an event or returns at once, so the test controls when a thread
 * ends. The arguments and counters live on the test's stack, so the threads must be finished
 * before the test returns.
 */
#include "platform/kernel/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"

namespace {

// Polls until `done` holds; the bound only keeps a broken build from hanging.
template <class F>
bool Eventually(F done) {
  // Ten thousand rounds of at least a millisecond give a condition about ten seconds or more
  // before the last check decides.
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    Sleep(1);
  }
  return done();
}

// `count` threads that each wait once on `event` and count themselves in `woken`.
std::vector<std::thread> StartWaiters(HANDLE event, int count, std::atomic<int>& woken) {
  std::vector<std::thread> waiters;
  for (int i = 0; i < count; ++i) {
    // The handle is copied but the counter is held by reference, so it must outlive the threads.
    // The caller has to join them all, because destroying a joinable std::thread ends the program.
    waiters.emplace_back([event, &woken] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  }
  return waiters;
}

TEST(Event, InitialStateAndReset) {
  struct Case { BOOL manual, initial; DWORD first, second; };
  const Case cases[] = {
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // one wait takes the signal
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // stays signalled
  };
  for (const Case& c : cases) {
    HANDLE e = CreateEvent(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(e, nullptr);
    // A timeout of 0 asks for the state without blocking; on an auto-reset event a successful wait
    // also clears the signal, which is what the second wait shows.
    EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
  }
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters = StartWaiters(e, 4, woken);
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(SetEvent(e));
    // The next set must wait for this. Setting an auto-reset event that is still signalled has no
    // further effect, so two quick sets could release one waiter and leave another blocked in the
    // join below.
    ASSERT_TRUE(Eventually([&] { return woken.load() >= n; }));
    // The one released waiter took the signal with it.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_EQ(woken.load(), n);
  }
  for (auto& t : waiters) t.join();
  CloseHandle(e);
}

TEST(Event, ManualResetReleasesAllWaiters) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters = StartWaiters(e, 4, woken);
  // No need to know that the waiters are already waiting: the event stays signalled, so a thread
  // that arrives late passes straight through.
  SetEvent(e);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 4);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  CloseHandle(e);
}

// Shared between a test and ThreadBody. A null go lets the body return at once; otherwise it
// blocks until that event is set.
struct ThreadArgs {
  HANDLE go = nullptr;
  std::atomic<bool> ran{false};
  DWORD seenId = 0;
};

DWORD ThreadBody(LPVOID p) {
  auto* a = static_cast<ThreadArgs*>(p);
  a->seenId = GetCurrentThreadId();
  // Set after seenId, so whoever sees this flag can also rely on the id.
  a->ran = true;
  if (a->go) WaitForSingleObject(a->go, INFINITE);
  return 42;
}

TEST(Thread, SuspendedResumedExitCodeAndId) {
  ThreadArgs args;
  args.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, ThreadBody, &args, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  // The 30 ms give a thread that was not really suspended time to run and be noticed.
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(args.ran.load());  // suspended: the function has not started
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  // ResumeThread returns the previous suspend count: 1 for a thread created suspended, and 0
  // further down once it has finished.
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_TRUE(Eventually([&] { return args.ran.load(); }));
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);  // running, blocked on `go`
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  SetEvent(args.go);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // a finished thread stays signalled
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(args.seenId, id);
  EXPECT_EQ(ResumeThread(t), 0u);

  // A second handle to the same thread outlives the first.
  HANDLE dup = nullptr;
  // The duplicate has a value of its own and keeps the thread's exit code readable after the first
  // handle is closed.
  ASSERT_TRUE(DuplicateHandle(nullptr, t, nullptr, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(dup, t);
  CloseHandle(t);
  EXPECT_EQ(WaitForSingleObject(dup, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(dup, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(dup);
  CloseHandle(args.go);
}

TEST(Thread, BadHandlesAndPriorities) {
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
  EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(GetExitCodeThread(e, &code));  // an event is not a thread
  EXPECT_EQ(ResumeThread(e), 0xFFFFFFFFu);
  CloseHandle(e);

  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
  // Puts the priority back, because the change was made to the thread that runs the tests.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

TEST(Thread, WaitForManyThreads) {
  // Built at its final size because an atomic member can be neither copied nor moved. The vector
  // must not grow later, since each thread holds a pointer to its element.
  std::vector<ThreadArgs> args(8);
  std::vector<HANDLE> threads;
  for (auto& a : args) threads.push_back(CreateThread(nullptr, 0, ThreadBody, &a, 0, nullptr));
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE),
            WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
}

TEST(Interlocked, CountersFromManyThreads) {
  // Each of 8 threads runs 10000 rounds with a net gain of one, giving 80000, and adds 3 per
  // round, giving 240000. Any lost update would show in these totals.
  LONG counter = 0, sum = 0, casWins = 0, flag = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&sum, 3);
        InterlockedDecrement(&counter);
        InterlockedIncrement(&counter);
      }
      if (InterlockedCompareExchange(&flag, 1, 0) == 0) InterlockedIncrement(&casWins);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(sum, 240000);
  EXPECT_EQ(casWins, 1);  // exactly one thread saw the flag still clear
  // Exchange, compare-exchange and exchange-add return the value from before the call, while
  // increment returns the new one.
  EXPECT_EQ(InterlockedExchange(&flag, 5), 1);
  EXPECT_EQ(InterlockedCompareExchange(&flag, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(flag, 5);
  EXPECT_EQ(InterlockedIncrement(&flag), 6);
  EXPECT_EQ(InterlockedExchangeAdd(&flag, -6), 6);
  EXPECT_EQ(flag, 0);
  LONG top = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&top), static_cast<LONG>(0x80000000u));  // wraps, as the 32-bit counter did
}

}  // namespace
