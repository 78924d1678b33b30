// Window rectangles, coordinates, moving and sizing, showing and hiding, minimising and
// maximising, enabling, and the hooks through which painting, the presenter and the
// focus code follow what happens to windows.
//
// Every window has a window rectangle and a client rectangle, kept in its parent's
// client coordinates (screen coordinates for a top-level window); the non-client area
// between them is laid out by WM_NCCALCSIZE (platform/user/nonclient.h).
//
// SetWindowPos, in this order: WM_WINDOWPOSCHANGING (not with SWP_NOSENDCHANGING; the
// handler may change the WINDOWPOS), WM_NCCALCSIZE when the size changes or with
// SWP_FRAMECHANGED, the change itself, the window observers, and WM_WINDOWPOSCHANGED
// (whose default handling sends WM_MOVE and WM_SIZE) unless nothing changed at all.
// Flags that ask for nothing are added before WM_WINDOWPOSCHANGING: SWP_NOMOVE and
// SWP_NOSIZE for an unchanged place or size, SWP_NOZORDER for the window itself as
// `insertAfter`; SWP_SHOWWINDOW on a visible and SWP_HIDEWINDOW on a hidden window are
// dropped. WM_WINDOWPOSCHANGED also carries SWP_NOCLIENTMOVE and SWP_NOCLIENTSIZE when
// the client area kept its place or size. SWP_NOREDRAW reaches the observers.
//
// Activation belongs to the focus code: where SetWindowPos or ShowWindow would activate
// a top-level window (no SWP_NOACTIVATE, or an activating SW_ command) the request goes
// to the activation handler (gk::user::SetActivationHandler); the default one only
// records it.
//
// ShowWindow sends WM_SHOWWINDOW when the visibility changes, then moves the window
// with SetWindowPos. A minimised window lies at (-32000, -32000), SM_CXMINIMIZED by
// SM_CYMINIMIZED, with an empty client area, and hides the windows it owns (WM_SHOWWINDOW
// with SW_PARENTCLOSING) until it is restored (SW_PARENTOPENING). A maximised top-level
// window fills the work area of its monitor (a child fills its parent's client area),
// as far as WM_GETMINMAXINFO allows.
//
// Placement positions are screen coordinates (parent client coordinates for a child).
// An empty normal rectangle in SetWindowPlacement keeps the one the window has.
//
// Queries work from any thread; changes only on the window's own thread (else they fail
// with ERROR_ACCESS_DENIED).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/windowtree.h"

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];  // new window, old window, old client rectangle; [0] becomes the new client
  WINDOWPOS* lppos;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};
using LPSTYLESTRUCT = STYLESTRUCT*;

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
// Only in WM_WINDOWPOSCHANGED.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;
constexpr UINT SWP_STATECHANGED = 0x8000;  // minimised, maximised or restored

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;
// lParam of WM_SHOWWINDOW.
constexpr LPARAM SW_PARENTCLOSING = 1;
constexpr LPARAM SW_PARENTOPENING = 3;

// wParam of WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WINDOWPLACEMENT flags.
constexpr UINT WPF_SETMINPOSITION = 0x0001;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

// WM_SETICON / WM_GETICON.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WPARAM ICON_SMALL2 = 2;

BOOL GetWindowRect(HWND hwnd, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, LPRECT rect);  // (0, 0, width, height)
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// From the client coordinates of one window to those of another (NULL or the desktop
// window: the screen). Answers the offset added, x in the low word and y in the high
// word; 0 with an error set on failure.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Answers whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
// `length` must be sizeof(WINDOWPLACEMENT).
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// WS_VISIBLE on the window and every parent above it.
BOOL IsWindowVisible(HWND hwnd);
// Disabling sends WM_CANCELMODE first; a change of state sends WM_ENABLE. Answers
// whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

namespace gk::user {

// What changed (WindowChange::what).
constexpr UINT kWindowMoved = 0x0001;
constexpr UINT kWindowSized = 0x0002;
constexpr UINT kWindowShown = 0x0004;
constexpr UINT kWindowHidden = 0x0008;
constexpr UINT kWindowZOrder = 0x0010;
constexpr UINT kWindowFrameChanged = 0x0020;  // SWP_FRAMECHANGED: the non-client area is laid out anew
constexpr UINT kWindowStateChanged = 0x0040;  // minimised, maximised or restored
constexpr UINT kWindowStyleChanged = 0x0080;  // GWL_STYLE or GWL_EXSTYLE
constexpr UINT kWindowCaptionChanged = 0x0100;  // the text or an icon
constexpr UINT kWindowReparented = 0x0200;
constexpr UINT kWindowEnabled = 0x0400;        // enabled or disabled
constexpr UINT kWindowDestroyed = 0x0800;      // about to go (after it was hidden), or its thread ended
constexpr UINT kWindowNoRedraw = 0x8000;       // SWP_NOREDRAW was given

struct WindowChange {
  HWND hwnd;
  HWND root;     // its top-level window (itself for a top-level window)
  HWND oldRoot;  // the top-level window before a change of parent, else `root`
  UINT what;
  RECT oldRect;  // window rectangle in screen coordinates, before and after
  RECT newRect;
};

// Painting (dirty rectangles, each top-level window's surface), the presenter (one
// screen window per top-level window) and the focus code follow the tree through
// observers. They are called on the window's thread, outside every lock of the window
// system, after the change and before WM_WINDOWPOSCHANGED; they must not destroy the
// window. Adding and removing are safe from any thread.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void OnWindowChanged(const WindowChange& change) = 0;
};
void AddWindowObserver(WindowObserver* observer);
void RemoveWindowObserver(WindowObserver* observer);
// Tells the observers about a change that is not a move (the rectangles are the current
// ones). For the code of the window system.
void NotifyWindowChanged(HWND hwnd, UINT what, HWND oldRoot = nullptr);

// Activation requests. The handler runs on the window's thread after the window was
// placed and shown; null brings the default handler back, which records the window for
// LastActivationRequest() and as its owners' last active popup.
using ActivationHandler = void (*)(HWND hwnd);
void SetActivationHandler(ActivationHandler handler);
// The window whose activation the calling thread asked for last (default handler only).
HWND LastActivationRequest();
// Records `hwnd` as the last active popup of its owners (GetLastActivePopup).
void NoteActivePopup(HWND hwnd);

// The default handling of the messages of this file (DefWindowProc): answers true and
// sets *result when it handled the message.
bool DefaultWindowPosMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// For window creation: the tracking sizes (sends WM_GETMINMAXINFO), and the state a
// window created with WS_MINIMIZE or WS_MAXIMIZE takes.
MINMAXINFO QueryMinMaxInfo(HWND hwnd);
void ApplyInitialState(HWND hwnd, int showCmd);
// Sets GWL_STYLE or GWL_EXSTYLE with WM_STYLECHANGING and WM_STYLECHANGED.
LONG_PTR ChangeWindowStyle(HWND hwnd, int index, DWORD value);
// Hides a window that is being destroyed.
void HideForDestroy(HWND hwnd);

}  // namespace gk::user
