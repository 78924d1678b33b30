/*
 * Keeps the process's single caret under one mutex and reports its changes to a handler. A change
 * copies the state before and after while holding the lock and passes both to Tell after releasing
 * it. ShowCaret, HideCaret and SetCaretPos go through Change, which admits only the thread that
 * owns the caret. A new caret starts hidden; showing it starts a thread timer whose ticks flip the
 * blink phase, and destroying its window removes it.
 */
#include "platform/user/caret.h"

#include <atomic>
#include <mutex>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"
#include "platform/user/screen.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

constexpr UINT kDefaultBlinkTime = 530;

struct Caret {
  std::mutex mutex;
  CaretState state;
  // The thread that created the caret, 0 when there is none; the blink timer belongs to it too.
  DWORD thread = 0;
  // Hides not yet matched by a ShowCaret; an existing caret is shown only at 0.
  int hideCount = 0;
  UINT_PTR timer = 0;  // the blink timer (a thread timer of the caret's thread)
  UINT blinkTime = kDefaultBlinkTime;
};

Caret& TheCaret() {
  static Caret* caret = new Caret;  // lives until the process ends
  return *caret;
}

std::atomic<CaretHandler> g_handler{nullptr};

// Call it without the caret's lock: the mutex is not recursive, so a handler that asks for
// GetCaretState would otherwise block itself. Equal states are not reported, for example after a
// second HideCaret in a row.
void Tell(const CaretState& before, const CaretState& after) {
  CaretHandler handler = g_handler.load();
  if (handler == nullptr) return;
  if (before.hwnd == after.hwnd && before.on == after.on && before.shown == after.shown &&
      EqualRect(&before.rect, &after.rect) && before.bitmap == after.bitmap) {
    return;
  }
  handler(before, after);
}

void CALLBACK BlinkTick(HWND, UINT, UINT_PTR, DWORD);

// Starts (or stops) blinking from the "on" half; with the caret's lock held, on the
// caret's thread.
void RestartBlinkLocked(Caret& c) {
  // Restarting in the "on" half keeps the caret visible right after each move, instead of letting
  // it vanish while it is moving.
  c.state.on = c.state.shown;
  if (c.state.shown) {
    // An id of 0 makes a new timer; an existing id restarts that timer with the full interval.
    c.timer = SetTimer(nullptr, c.timer, c.blinkTime, BlinkTick);
  } else if (c.timer != 0) {
    KillTimer(nullptr, c.timer);
    c.timer = 0;
  }
}

void CALLBACK BlinkTick(HWND, UINT, UINT_PTR id, DWORD) {
  Caret& c = TheCaret();
  CaretState before, after;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    // A tick can still arrive after its caret is gone or hidden. An unknown id stops its own
    // timer, on the thread that owns it; a hidden caret just ignores the tick.
    if (id != c.timer || !c.state.shown) {
      if (id != c.timer) KillTimer(nullptr, id);  // left from a caret that went
      return;
    }
    before = c.state;
    c.state.on = !c.state.on;
    after = c.state;
  }
  Tell(before, after);
}

// Changes the caret with `change` (called with the lock held, answers false to
// refuse), when the caller's thread owns it.
template <class F>
BOOL Change(F change) {
  Caret& c = TheCaret();
  CaretState before, after;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.state.hwnd == nullptr || c.thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    before = c.state;
    // A refusal returns without telling the handler, so `change` must refuse before it alters
    // anything.
    if (!change(c)) return FALSE;
    after = c.state;
  }
  Tell(before, after);
  return TRUE;
}

// Must run on the caret's thread if timer is set, since a timer without a window is killed from
// the thread that made it. The blink time is kept for the next caret.
void DropCaretLocked(Caret& c) {
  if (c.timer != 0) KillTimer(nullptr, c.timer);
  c.timer = 0;
  c.state = CaretState{};
  c.thread = 0;
  c.hideCount = 0;
}

// The caret goes with its window.
class CaretObserver : public WindowObserver {
 public:
  void OnWindowChanged(const WindowChange& change) override {
    if (!(change.what & kWindowDestroyed)) return;
    Caret& c = TheCaret();
    CaretState before;
    {
      std::lock_guard<std::mutex> lock(c.mutex);
      if (c.state.hwnd != change.hwnd) return;
      before = c.state;
      // With timer at 0, DropCaretLocked skips KillTimer, which would act on the wrong thread
      // here.
      if (c.thread != GetCurrentThreadId()) c.timer = 0;  // that thread's timer stops itself at its next tick
      DropCaretLocked(c);
    }
    Tell(before, CaretState{});
  }
};

struct Installer {
  Installer() {
    // Static, because the observer has to outlive this constructor: its address stays registered.
    static CaretObserver observer;
    AddWindowObserver(&observer);
  }
};
Installer g_installer;

}  // namespace

CaretState GetCaretState() {
  Caret& c = TheCaret();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.state;
}

void SetCaretHandler(CaretHandler handler) { g_handler = handler; }

}  // namespace gk::user

using gk::user::Caret;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return FALSE;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (width <= 0) width = GetSystemMetrics(SM_CXBORDER);
  if (height <= 0) height = GetSystemMetrics(SM_CYBORDER);
  Caret& c = gk::user::TheCaret();
  gk::user::CaretState before, after;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    before = c.state;
    if (c.state.hwnd != nullptr && c.thread == GetCurrentThreadId()) gk::user::DropCaretLocked(c);
    c.state = gk::user::CaretState{};
    c.state.hwnd = hwnd;
    c.state.bitmap = bitmap;
    c.state.rect = RECT{0, 0, width, height};
    c.thread = w->threadId;
    // One ShowCaret makes the new caret visible. After an extra HideCaret the count is 2, and it
    // takes two calls.
    c.hideCount = 1;
    after = c.state;
  }
  gk::user::Tell(before, after);
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = gk::user::TheCaret();
  gk::user::CaretState before;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.state.hwnd == nullptr || c.thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    before = c.state;
    gk::user::DropCaretLocked(c);
  }
  gk::user::Tell(before, gk::user::CaretState{});
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  return gk::user::Change([x, y](Caret& c) {
    // Shifts by the difference, which keeps the size: from left 5 to x = 12 the rectangle moves by
    // 7.
    OffsetRect(&c.state.rect, x - c.state.rect.left, y - c.state.rect.top);
    gk::user::RestartBlinkLocked(c);
    return true;
  });
}

// Answers on any thread, unlike SetCaretPos, and fails only for a null pointer or when there is no
// caret.
BOOL GetCaretPos(LPPOINT pt) {
  if (pt == nullptr) return FALSE;
  Caret& c = gk::user::TheCaret();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.state.hwnd == nullptr) return FALSE;
  *pt = POINT{c.state.rect.left, c.state.rect.top};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  return gk::user::Change([hwnd](Caret& c) {
    if (hwnd != nullptr && hwnd != c.state.hwnd) return false;
    // Only the step from 1 to 0 shows the caret. At 0 the count stays put, so extra shows are not
    // saved up against later hides.
    if (c.hideCount > 0 && --c.hideCount == 0) {
      c.state.shown = true;
      gk::user::RestartBlinkLocked(c);
    }
    return true;
  });
}

BOOL HideCaret(HWND hwnd) {
  return gk::user::Change([hwnd](Caret& c) {
    if (hwnd != nullptr && hwnd != c.state.hwnd) return false;
    // Only the first hide, from 0 to 1, changes what is visible; later ones just count.
    if (c.hideCount++ == 0) {
      c.state.shown = false;
      gk::user::RestartBlinkLocked(c);
    }
    return true;
  });
}

UINT GetCaretBlinkTime() {
  Caret& c = gk::user::TheCaret();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.blinkTime;
}

BOOL SetCaretBlinkTime(UINT ms) {
  Caret& c = gk::user::TheCaret();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Zero brings back the default. A timer already running keeps its old interval until the blink
  // is next restarted, by a move or by showing the caret again.
  c.blinkTime = ms == 0 ? gk::user::kDefaultBlinkTime : ms;
  return TRUE;
}
