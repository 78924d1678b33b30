// Hooks: procedures that see messages of a thread before its windows do.
//
// WH_MOUSE hooks see every mouse message routed to a window of their thread (code
// HC_ACTION, wParam the message, lParam a MOUSEHOOKSTRUCT with the screen point, the
// window and the hit code) before it is queued; a hook that answers nonzero drops the
// message. WH_GETMESSAGE hooks see every message GetMessage and PeekMessage hand out
// (wParam PM_REMOVE or PM_NOREMOVE, lParam the MSG, which they may change). WH_CBT
// hooks see HCBT_CREATEWND: CreateWindowEx calls them once the window exists and
// before its first message (wParam the window, lParam a CBT_CREATEWND); a hook that
// answers nonzero refuses the window, which then goes without any message. The hook
// installed last is called first; each passes the call on with CallNextHookEx. A hook
// for thread 0 sees the messages of every thread. Hooks run on the thread whose
// messages they see; installing and removing are safe from any thread.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/window.h"

GK_DECLARE_HANDLE(HHOOK);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CBT = 5;
constexpr int WH_MOUSE = 7;
constexpr int HC_ACTION = 0;
constexpr int HCBT_CREATEWND = 3;

struct CBT_CREATEWNDA {
  CREATESTRUCTA* lpcs;
  HWND hwndInsertAfter;
};
using CBT_CREATEWND = CBT_CREATEWNDA;

struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  ULONG_PTR dwExtraInfo;
};
using LPMOUSEHOOKSTRUCT = MOUSEHOOKSTRUCT*;

// NULL (ERROR_INVALID_PARAMETER) for another kind of hook or no procedure. The module
// is not used.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
inline HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return SetWindowsHookEx(idHook, proc, module, threadId);
}
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the next hook of the chain `hook` is in; 0 at the end of the chain.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

namespace gk::user {

// Runs the WH_MOUSE hooks of the calling thread; true when one dropped the message.
bool CallMouseHooks(UINT message, const MOUSEHOOKSTRUCT& info);
// Runs the WH_CBT hooks of the calling thread; their answer (0 without hooks).
LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam);

}  // namespace gk::user
