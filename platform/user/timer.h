// Timers of the window system.
//
// A timer belongs to the queue of the thread that set it. When it falls due, the
// queue answers a WM_TIMER (wParam the id, lParam the callback or 0), after every
// posted message, at most one per timer at a time: a timer that fell due several
// times while nobody looked still gives one WM_TIMER. Taking the message restarts the
// interval from that moment. Due timers come out earliest first.
//
// The clock is the steady clock in milliseconds, unless a test installs its own with
// gk::user::SetTestClock and moves it with gk::user::AdvanceTestClock (which wakes
// every waiting thread so that it sees its timers fall due).
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Shortest and longest intervals; others are brought into this range.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// With a window (which must belong to the calling thread): the timer `id` of that
// window, replacing (and restarting) one with the same id; answers `id`, or 1 for id 0.
// Without a window: a thread timer; `id` names an existing thread timer of the caller
// to replace, otherwise a new, process-unique id is answered. 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace gk::user {

// Milliseconds on the clock the timers run on.
uint64_t TimerClockNow();
// Installs a test clock reading `startMs`; timers set before keep their due times.
void SetTestClock(uint64_t startMs = 0);
void AdvanceTestClock(uint64_t ms);
// Back to the steady clock.
void UseRealClock();
bool TestClockActive();

}  // namespace gk::user
