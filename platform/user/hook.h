// Hooks of one thread: procedures that see window events before the windows do.
//
// Only thread hooks exist (threadId is the calling thread's id, or 0 for it); the
// hook's procedure runs on that thread. A newly installed hook is called first and
// passes the call on with CallNextHookEx.
//
// WH_CBT: HCBT_CREATEWND is called by CreateWindowEx once the window exists and before
// its first message (wParam = the window, lParam = a CBT_CREATEWND); an answer other
// than 0 refuses the window, which then goes without any message.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/window.h"

GK_DECLARE_HANDLE(HHOOK);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_CBT = 5;
constexpr int HCBT_CREATEWND = 3;

struct CBT_CREATEWNDA {
  CREATESTRUCTA* lpcs;
  HWND hwndInsertAfter;
};
using CBT_CREATEWND = CBT_CREATEWNDA;

// Null (ERROR_INVALID_PARAMETER) for another thread, an unknown kind or no procedure.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the hook installed before `hook` on this thread; 0 when there is none.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

namespace gk::user {

// Runs the calling thread's hooks of kind `idHook` from the newest; 0 without hooks.
LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam);

}  // namespace gk::user
