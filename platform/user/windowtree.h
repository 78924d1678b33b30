// The window tree: parents and children, owners and owned windows, the z-order, and
// which window lies under a point.
//
// Z-order: the top-level windows form one list, topmost windows (WS_EX_TOPMOST) above
// all others; an owned window stays above its owner whenever the owner is moved in the
// z-order, and a window owned by a topmost window is topmost itself. The children of a
// window form their own list; a dialog's tab order is that list from the top.
//
// Parent versus owner: a child window (WS_CHILD) has a parent and no owner; a top-level
// window may have an owner. GetParent answers the parent of a child window, the owner of
// a WS_POPUP window, and NULL for other top-level windows. GetAncestor(GA_PARENT)
// answers the desktop window for a top-level window.
//
// Queries work from any thread; SetParent only on the window's own thread.
#pragma once

#include "platform/base/wintypes.h"

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Z-order places for SetWindowPos.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

// GetWindow.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_ENABLEDPOPUP = 6;

// GetAncestor.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// ChildWindowFromPointEx.
constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

// The window that stands for the whole screen: the parent of every top-level window.
// GetWindowRect and GetClientRect answer the primary monitor's rectangle for it, and
// GetWindow(GW_CHILD) and GetTopWindow the topmost top-level window.
HWND GetDesktopWindow();

HWND GetParent(HWND hwnd);
// Makes the window a child of `newParent` (a top-level window with NULL or the desktop
// window), at the top of its new siblings, keeping its coordinates as numbers; a visible
// window is hidden and shown again around the move (SetWindowPos, no WM_SHOWWINDOW).
// Answers the old parent (the desktop window for a top-level window), NULL when the new
// parent is the window itself or one of its children (ERROR_INVALID_PARAMETER).
HWND SetParent(HWND hwnd, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetWindow(HWND hwnd, UINT cmd);
// The child at the top of the z-order; with NULL the top top-level window.
HWND GetTopWindow(HWND hwnd);

// Every descendant, each child followed by its own children, in z-order. The list is
// taken first, so the callback may destroy windows (those are skipped). A NULL parent
// enumerates the top-level windows.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// Top-level windows (of every thread, or of one), in z-order. EnumThreadWindows answers
// FALSE when the callback stopped it or the thread has none.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);

// The owned window that was activated last (platform/user/windowpos.h records it), while
// it is visible and still owned by `hwnd`; else `hwnd` itself.
HWND GetLastActivePopup(HWND hwnd);

// The deepest visible window under a screen point: top-level windows in z-order, then
// their children over the client area. A disabled child answers its parent instead.
HWND WindowFromPoint(POINT pt);
// The direct child under a point in the parent's client coordinates (hidden ones too);
// the parent itself when no child is there; NULL outside the parent's client area.
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);

// The control id of a child window (0 for a top-level window), and the first direct
// child with an id, in z-order.
int GetDlgCtrlID(HWND hwnd);
// Answers the previous id.
int SetDlgCtrlID(HWND hwnd, int id);
HWND GetDlgItem(HWND parent, int id);
