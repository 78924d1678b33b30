// The caret: the blinking mark where typed text goes.
//
// There is one caret, owned by a window of the thread that created it. It is made
// hidden; ShowCaret and HideCaret count (it shows when every HideCaret was matched by
// a ShowCaret). While shown it blinks on the timer clock (platform/user/timer.h): on for
// GetCaretBlinkTime() milliseconds, off as long; moving or showing it starts it on. A
// caret goes with its window.
//
// Painting draws it: GetCaretState says where it is and whether it is visible now, and
// the caret handler is called (on the caret's thread) each time that changes, blinks
// included, with the state before the change, so that both places can be repainted.
#pragma once

#include "platform/base/wintypes.h"

// `bitmap` null: a solid caret; (HBITMAP)1: a grey one. A width or height of 0 is the
// system's border width (SM_CXBORDER, SM_CYBORDER). Destroys a caret that was there.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Client coordinates of the caret's window.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT pt);
// NULL: the caret, when its window belongs to the calling thread.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);

namespace gk::user {

struct CaretState {
  HWND hwnd = nullptr;  // null: no caret
  HBITMAP bitmap = nullptr;
  RECT rect{};          // client coordinates of `hwnd`
  bool shown = false;   // ShowCaret and HideCaret are balanced
  bool on = false;      // shown and in the visible half of a blink: draw it now
};
CaretState GetCaretState();

using CaretHandler = void (*)(const CaretState& before, const CaretState& after);
void SetCaretHandler(CaretHandler handler);

}  // namespace gk::user
