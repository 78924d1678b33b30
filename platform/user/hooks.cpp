/*
 * Keeps the hooks of all threads in one table, newest first, and runs the ones that apply to the
 * calling thread. A Call function starts only the first matching hook; the rest of the chain runs
 * when that procedure calls CallNextHookEx. The table's lock is held only while a hook is looked
 * up and copied, so a procedure may install, remove or pass on hooks without a deadlock.
 */
#include "platform/user/hooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"
#include "platform/user/message.h"
#include "platform/user/msgqueue.h"

namespace gk::user {
namespace {

struct Hook {
  HHOOK handle;
  int kind;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread
};

struct HookTable {
  std::mutex mutex;
  std::vector<Hook> hooks;  // the one installed last first
  ULONG_PTR next = 0x4000;
};

HookTable& Table() {
  static HookTable* table = new HookTable;  // lives until the process ends
  return *table;
}

// The first hook of `kind` for the calling thread after `after` (null: from the start).
bool NextHook(int kind, HHOOK after, Hook* out) {
  HookTable& t = Table();
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.hooks.begin();
  // Continuing a chain takes the kind from the hook itself, so CallNextHookEx can pass 0. If that
  // hook has been removed meanwhile its place is lost, and the chain ends there.
  if (after != nullptr) {
    it = std::find_if(t.hooks.begin(), t.hooks.end(), [after](const Hook& h) { return h.handle == after; });
    if (it == t.hooks.end()) return false;
    kind = it->kind;
    ++it;
  }
  for (; it != t.hooks.end(); ++it) {
    if (it->kind == kind && (it->thread == 0 || it->thread == thread)) {
      *out = *it;
      return true;
    }
  }
  return false;
}

// Counts the WH_GETMESSAGE procedures running on this thread; above 0, further calls are skipped.
thread_local int t_getMessageDepth = 0;

}  // namespace

bool CallMouseHooks(UINT message, const MOUSEHOOKSTRUCT& info) {
  Hook first;
  if (!NextHook(WH_MOUSE, nullptr, &first)) return false;
  // The procedure gets a pointer to a copy, so whatever it writes there does not reach the
  // caller's structure.
  MOUSEHOOKSTRUCT copy = info;
  return first.proc(HC_ACTION, message, reinterpret_cast<LPARAM>(&copy)) != 0;
}

LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
  Hook first;
  if (!NextHook(WH_CBT, nullptr, &first)) return 0;
  return first.proc(code, wParam, lParam);
}

void CallGetMessageHooks(MSG* msg, bool removed) {
  // A hook that peeks at the queue itself does not see its own peeking.
  if (t_getMessageDepth > 0) return;
  Hook first;
  if (!NextHook(WH_GETMESSAGE, nullptr, &first)) return;
  ++t_getMessageDepth;
  first.proc(HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
  --t_getMessageDepth;
}

}  // namespace gk::user

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (proc == nullptr || (idHook != WH_MOUSE && idHook != WH_GETMESSAGE && idHook != WH_CBT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  gk::user::HookTable& t = gk::user::Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Handles count upwards and are not given out again after removal, so an old handle does not
  // match a newer hook.
  HHOOK handle = reinterpret_cast<HHOOK>(t.next++);
  t.hooks.insert(t.hooks.begin(), gk::user::Hook{handle, idHook, proc, threadId});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  gk::user::HookTable& t = gk::user::Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Removing a hook while its procedure runs is possible, since the caller works on its own copy
  // of the entry.
  auto n = std::erase_if(t.hooks, [hook](const gk::user::Hook& h) { return h.handle == hook; });
  if (n == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  gk::user::Hook next;
  if (!gk::user::NextHook(0, hook, &next)) return 0;
  return next.proc(code, wParam, lParam);
}
