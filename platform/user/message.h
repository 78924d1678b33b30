// Messages and message queues of the window system.
//
// Every thread gets one message queue the first time it uses one (creating a window,
// posting, peeking, waiting). A queue holds, in the order they are looked at:
//   1. messages sent from other threads (handled, never returned, by every
//      PeekMessage, GetMessage, MsgWaitForMultipleObjects and cross-thread SendMessage),
//   2. posted messages, first in first out,
//   3. input (mouse and keyboard messages, platform/user/input.h), routed to its window
//      only when the messages before it were taken,
//   4. a pending WM_QUIT (PostQuitMessage), returned whatever the filters say,
//   5. WM_PAINT for the thread's windows with something to paint, parents before
//      their children (platform/user/paint.h); it stays until the window is validated,
//   6. WM_TIMER of the thread's timers that are due (platform/user/timer.h).
//
// Posting is safe from any thread and never blocks. A message posted to a window that
// is destroyed before the message is taken is dropped. A thread's queue ends when the
// thread ends: its windows go away (without calls to their procedures) and anyone
// waiting for a SendMessage answer from it gets 0.
//
// Queue state is guarded by gk::kernel::WaitMutex(), so a thread waiting on kernel
// objects (MsgWaitForMultipleObjects) also wakes for its queue.
#pragma once

#include "platform/base/wintypes.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// Message numbers.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_CONTEXTMENU = 0x007B;
// Messages of owner drawing, fonts, notifications, menus and palettes (input
// messages: platform/user/input.h).
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// The range RegisterWindowMessage hands out.
constexpr UINT GK_FIRST_REGISTERED_MESSAGE = 0xC000;
constexpr UINT GK_LAST_REGISTERED_MESSAGE = 0xFFFF;

// The most posted messages one queue holds; posting beyond it fails with
// ERROR_NOT_ENOUGH_QUOTA instead of growing without bound.
constexpr size_t GK_POSTED_MESSAGE_LIMIT = 10000;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Queue status bits (GetQueueStatus, MsgWaitForMultipleObjects).
constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// MsgWaitForMultipleObjectsEx flags.
constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

// Retrieval. hwnd null: messages of every window of the thread and thread messages;
// hwnd (HWND)-1: thread messages only; otherwise that window's messages (the window
// must belong to the calling thread). A range of 0, 0 takes every message.
// GetMessage waits; it answers 0 for WM_QUIT, -1 for a bad window, else TRUE.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);

// Turns WM_KEYDOWN and WM_SYSKEYDOWN into WM_CHAR and WM_SYSCHAR, which come next out
// of the queue (platform/user/input.h); TRUE when a character was made.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window (which must belong to the calling
// thread); a WM_TIMER carrying a timer callback calls that callback instead.
LRESULT DispatchMessage(const MSG* msg);

// Posting: any thread, never blocks. hwnd null posts a thread message to the caller.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Sending: on the window's own thread a direct call of its procedure; from another
// thread the message is queued for the owner and the caller waits for the answer,
// meanwhile handling messages sent to its own windows. 0 for a dead window or when
// the owner's thread ends first.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// TRUE while the calling thread handles a message sent from another thread.
BOOL InSendMessage();

void PostQuitMessage(int exitCode);

// High word: the kinds of input in the queue now; low word: the same (this queue does
// not track what is new since the last look). Only the bits of `flags` are answered.
DWORD GetQueueStatus(UINT flags);

// Same name (compared without regard to case) -> same number, for the whole process;
// numbers from 0xC000 to 0xFFFF. 0 for an empty name or when the range is used up.
UINT RegisterWindowMessage(LPCSTR name);

// Waits for the objects (platform/kernel/handles.h) or for queue input of the kinds in
// wakeMask. Answers WAIT_OBJECT_0 + i for an object, WAIT_OBJECT_0 + count for input,
// WAIT_TIMEOUT or WAIT_FAILED. Input counts when it is in the queue, whether or not it
// was there before the call (as with MWMO_INPUTAVAILABLE). Messages sent from other
// threads are handled during the wait when QS_SENDMESSAGE is not in wakeMask.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);
// Waits until the queue has input of any kind.
BOOL WaitMessage();

namespace gk::user {

// Dispatches every message waiting in the calling thread's queue (peek without
// removing, then get, translate, dispatch) and returns true. Returns false as soon as
// it takes WM_QUIT; the quit is posted again, so the loops further out end as well.
// This is what a nested wait calls when MsgWaitForMultipleObjects reports input.
bool PumpWaitingMessages();

}  // namespace gk::user
