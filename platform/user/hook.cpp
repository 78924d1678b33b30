#include "platform/user/hook.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"

namespace {

struct Hook {
  HHOOK handle;
  int kind;
  HOOKPROC proc;
};

// Newest last. Hooks are per thread, so no lock is needed.
thread_local std::vector<Hook> tHooks;
// Hook handles are unique in the process, so a handle of another thread is refused.
std::atomic<ULONG_PTR> gNextHook{0x1000};

LRESULT CallFrom(size_t end, int kind, int code, WPARAM wParam, LPARAM lParam) {
  // Walks down from just below `end`, skipping hooks of other kinds.
  for (size_t i = end; i-- > 0;) {
    if (tHooks[i].kind == kind) return tHooks[i].proc(code, wParam, lParam);
  }
  return 0;
}

}  // namespace

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (idHook != WH_CBT || proc == nullptr || (threadId != 0 && threadId != GetCurrentThreadId())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HHOOK handle = reinterpret_cast<HHOOK>(gNextHook.fetch_add(4));
  tHooks.push_back(Hook{handle, idHook, proc});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto it = std::find_if(tHooks.begin(), tHooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == tHooks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  tHooks.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  for (size_t i = tHooks.size(); i-- > 0;) {
    if (tHooks[i].handle == hook) return CallFrom(i, tHooks[i].kind, code, wParam, lParam);
  }
  return 0;
}

namespace gk::user {

LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam) {
  return CallFrom(tHooks.size(), idHook, code, wParam, lParam);
}

}  // namespace gk::user
