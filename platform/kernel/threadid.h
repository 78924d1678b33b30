// Thread and process ids: the kernel's own numbers, so that ids taken on one thread
// (for PostThreadMessage, say) match the ids the thread sees for itself.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include "platform/base/wintypes.h"

inline DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }
inline DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
