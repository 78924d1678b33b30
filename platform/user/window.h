// Window classes and windows.
//
// A window handle is an integer in the window system's own table, never an object
// pointer; values grow with every window made, so a handle is not handed out again
// soon after its window went. A window belongs to the thread that created it: its
// procedure runs only on that thread, and only that thread destroys it. IsWindow,
// GetWindowThreadProcessId, the window words and the properties may be used from any
// thread.
//
// Windows are top-level windows (screen coordinates), windows owned by another
// top-level window, child windows (WS_CHILD with a parent, in the parent's client
// coordinates) and message-only windows (parent HWND_MESSAGE), which are in no z-order.
// The tree, z-order and hit testing are in platform/user/windowtree.h; rectangles,
// moving, showing and styles in platform/user/windowpos.h; the frames in
// platform/user/nonclient.h; the screen in platform/user/screen.h.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"

#ifndef CALLBACK
#define CALLBACK
#endif

using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
using WNDCLASS = WNDCLASSA;
using LPWNDCLASSA = WNDCLASSA*;

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;
using LPCREATESTRUCTA = CREATESTRUCTA*;
using LPCREATESTRUCT = CREATESTRUCTA*;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// The parent that makes a message-only window.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))

// Window words (GetWindowLongPtr / SetWindowLongPtr). Indexes from 0 up reach the
// class's cbWndExtra bytes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// The largest cbClsExtra / cbWndExtra a class may ask for.
constexpr int GK_MAX_EXTRA_BYTES = 40000;

inline LPCSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(atom)); }

// Class names compare without regard to case; one class table serves the process
// (the instance handle is kept, not compared). A class name may be given as an atom.
ATOM RegisterClass(const WNDCLASSA* wndClass);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wndClass);

// In this order: WM_GETMINMAXINFO (windows with WS_THICKFRAME and overlapped windows,
// whose size is then kept inside the tracking sizes), WM_NCCREATE (FALSE refuses),
// WM_NCCALCSIZE, WM_CREATE (-1 refuses), WM_SIZE and WM_MOVE; then WS_MINIMIZE or
// WS_MAXIMIZE take effect and a window with WS_VISIBLE is shown (ShowWindow SW_SHOW;
// until then WS_VISIBLE is clear). A refused window is destroyed again and NULL
// answered. An overlapped window (neither WS_POPUP nor WS_CHILD) always gets WS_CAPTION
// and WS_CLIPSIBLINGS; CW_USEDEFAULT places it in steps down the primary work area at
// three quarters of its size, and gives 0 for other windows. A top-level window goes to
// the top of its band of the z-order (WS_EX_TOPMOST, also taken from a topmost owner);
// a child goes to the bottom of its siblings, so creation order is tab order. The owner
// of a window created with a child as `parent` is that child's top-level window.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

// A visible window is hidden first; owned windows go next; then WM_DESTROY to the
// window and, after it, to its children (each child fully destroyed, WM_NCDESTROY
// included, before the next), then WM_NCDESTROY to the window. Its timers, properties and queued messages go with it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The creating thread's id (and the process id through `processId`); 0 for no window.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// Answers the previous value (0 also on failure: SetLastError tells them apart).
// GWL_STYLE and GWL_EXSTYLE send WM_STYLECHANGING (whose handler may change the new
// value) and WM_STYLECHANGED, with a STYLESTRUCT (platform/user/windowpos.h); the frame
// is laid out again only by SetWindowPos with SWP_FRAMECHANGED. Setting or clearing
// WS_EX_TOPMOST moves a top-level window to the top of that band. GWLP_HWNDPARENT sets
// a top-level window's owner (a child window's parent, as SetParent).
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

// Properties: names compare without regard to case; a name may be an atom.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetProp(HWND hwnd, LPCSTR name);
HANDLE RemoveProp(HWND hwnd, LPCSTR name);

// Window texts of every window: SetWindowText sends WM_SETTEXT, GetWindowText and
// GetWindowTextLength send WM_GETTEXT and WM_GETTEXTLENGTH (also to a window of another
// thread, which then answers).
BOOL SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);

// The default handling: WM_NCCREATE takes the window text and answers TRUE; WM_CLOSE
// destroys the window; WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH reach the window
// text (WM_GETTEXT copies at most wParam - 1 bytes and never cuts a character in
// half); WM_SETICON and WM_GETICON keep the big and the small icon (ICON_SMALL2
// answers the small one, else the big one); WM_NCCALCSIZE lays the frame out
// (platform/user/nonclient.h); WM_WINDOWPOSCHANGING keeps the new size of a window
// with WS_THICKFRAME or of an overlapped window inside the tracking sizes of
// WM_GETMINMAXINFO (not while minimised or maximised); WM_WINDOWPOSCHANGED sends WM_MOVE
// and WM_SIZE when the client area moved or changed size (or the window was minimised,
// maximised or restored); everything else answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
