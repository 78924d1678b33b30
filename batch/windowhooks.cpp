/*
 * Holds the process-wide hooks pointer, swapped atomically, and supplies a fallback object while
 * it is null.
 */
#include "batch/windowhooks.h"

#include <atomic>

#include "platform/user/messagebox.h"

namespace {

std::atomic<CWindowHooks*> g_hooks{nullptr};

}  // namespace

int CWindowHooks::AskPresetName(CString& /*fileName*/) { return IDCANCEL; }

CWindowHooks* InstallWindowHooks(CWindowHooks* hooks) { return g_hooks.exchange(hooks); }

CWindowHooks& GetWindowHooks() {
  // Created on the first call and kept, so the returned reference stays valid.
  static CWindowHooks none;
  CWindowHooks* hooks = g_hooks.load();
  return hooks != nullptr ? *hooks : none;
}
