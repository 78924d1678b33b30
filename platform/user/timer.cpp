/*
 * Keeps the timers in the calling thread's message queue and supplies the clock they are measured
 * by. SetTimer finds or adds an entry and stamps it with a due time taken from TimerClockNow, and
 * KillTimer erases it. The timer lists and changes of clock are guarded by the kernel's WaitMutex.
 * Waiters are woken after that lock is released, so that they look again at the new due times or
 * the new clock. KillTimer wakes nobody, since removing a timer gives a waiter nothing new to wait
 * for.
 */
#include "platform/user/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/threadid.h"
#include "platform/user/msgqueue.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

std::atomic<bool> g_testClock{false};
// Changed only with WaitMutex() held, so that a waiter cannot miss a move.
std::atomic<uint64_t> g_testNow{0};
// Thread timer ids are unique in the process; setting order breaks ties.
std::atomic<UINT_PTR> g_nextThreadTimerId{1};
std::atomic<uint64_t> g_nextSerial{1};

}  // namespace

uint64_t TimerClockNow() {
  if (g_testClock) return g_testNow;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SetTestClock(uint64_t startMs) {
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    g_testNow = startMs;
    g_testClock = true;
  }
  gk::kernel::NotifyWaiters();
}

void AdvanceTestClock(uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    g_testNow += ms;
  }
  gk::kernel::NotifyWaiters();
}

void UseRealClock() {
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    g_testClock = false;
  }
  gk::kernel::NotifyWaiters();
}

bool TestClockActive() { return g_testClock; }

}  // namespace gk::user

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
  std::shared_ptr<gk::user::WindowRecord> window;
  if (hwnd != nullptr) {
    window = gk::user::FindWindowRecord(hwnd);
    if (!window) return 0;
    if (window->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
  }
  // An elapse of 0 or 3 becomes 10 ms, so a timer set at clock 1000 falls due at 1010.
  const uint64_t interval = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto queue = gk::user::CurrentQueue();
  const uint64_t now = gk::user::TimerClockNow();
  UINT_PTR result = 0;
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    if (window && !window->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(), [&](const gk::user::QueueTimer& t) {
      // A null window with id 0 matches nothing and so adds a timer. A thread id that is not found
      // is not kept either: the new timer takes the next number from the counter.
      return t.window == window && t.id == id && (window || id != 0);
    });
    if (it == queue->timers.end()) {
      gk::user::QueueTimer t;
      t.window = window;
      t.id = window ? id : gk::user::g_nextThreadTimerId++;
      queue->timers.push_back(std::move(t));
      it = queue->timers.end() - 1;
    }
    it->interval = interval;
    it->due = now + interval;
    // A replaced timer gets a new serial too, so at equal due times it counts as set later than
    // the others.
    it->serial = gk::user::g_nextSerial++;
    it->proc = timerProc;
    result = window ? (id != 0 ? id : 1) : it->id;
  }
  gk::kernel::NotifyWaiters();
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<gk::user::MessageQueue> queue;
  if (hwnd != nullptr) {
    auto window = gk::user::FindWindowRecord(hwnd);
    if (!window) return FALSE;
    queue = window->queue;
  } else {
    queue = gk::user::CurrentQueue();
  }
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(), [&](const gk::user::QueueTimer& t) {
      // Thread timers have no window and compare as a null handle, so a null `hwnd` can only match
      // those.
      return (t.window ? t.window->hwnd : nullptr) == hwnd && t.id == id;
    });
    if (it != queue->timers.end()) {
      queue->timers.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
