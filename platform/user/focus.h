// Keyboard focus and activation.
//
// One top-level window is active (the foreground window, since every window of the
// program shares one desktop); the focus window is that window or one of its children.
// Activating a window, in this order:
//   - the window that was active: WM_NCACTIVATE (FALSE), WM_ACTIVATE (WA_INACTIVE,
//     lParam the new window); when the threads differ, WM_ACTIVATEAPP (FALSE, the new
//     thread's id) to the old thread's top-level windows;
//   - the new window goes to the top of the z-order; WM_ACTIVATEAPP (TRUE) to its
//     thread's top-level windows when the threads differ; WM_NCACTIVATE (TRUE);
//     WM_ACTIVATE (WA_ACTIVE, or WA_CLICKACTIVE for a click, with the minimised flag in
//     the high word, lParam the old window), whose default handling gives the window
//     the focus unless it is minimised;
//   - a focus left in the old window's tree is taken away (WM_KILLFOCUS).
// A disabled window is not activated (so a window whose modal dialog is up stays behind
// it); a hidden one only when asked for by name (SetActiveWindow, SetFocus, ...). SetWindowPos and ShowWindow activate through the activation
// handler of platform/user/windowpos.h, which this file installs.
//
// When the active window is hidden, disabled or destroyed, its owner (when it can be)
// or else the topmost other visible, enabled top-level window of the thread (not a tool
// window) is activated; a focus
// window that is hidden or destroyed gives the focus to its parent, one that is
// disabled leaves no focus.
//
// GetFocus and GetActiveWindow answer only on the windows' thread;
// GetForegroundWindow on every thread.
#pragma once

#include "platform/base/wintypes.h"

// WM_ACTIVATE.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// Sends WM_KILLFOCUS (wParam the new window) and WM_SETFOCUS (wParam the old one);
// activates the window's top-level window first. NULL takes the focus away. Answers
// the previous focus window; NULL (with an error) for a window of another thread.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// The window's top-level window is activated. Answers the previously active window, or
// NULL when nothing changed hands.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

namespace gk::user {

// Activation by the mouse (WA_CLICKACTIVE); false when the window cannot be active.
bool ActivateByClick(HWND hwnd);
// The activation handler this file installs (platform/user/windowpos.h).
void ActivateOnRequest(HWND hwnd);
// The focus window whichever thread it belongs to (GetFocus answers only its own).
HWND FocusWindowOfAnyThread();
// No window of the program is active any more (another program has the desktop's focus).
void DeactivateAll();

}  // namespace gk::user
