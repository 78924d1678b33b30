// Child processes, started without a shell from an argument vector.
//
// A process is a waitable kernel object: its handle becomes signalled when the child
// ends (WaitForSingleObject and friends), and is closed with CloseHandle. Closing the
// handle neither stops nor orphans the child's exit status: it is still collected.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"  // STILL_ACTIVE

namespace gk {

// Starts argv[0] (looked up on PATH when it holds no '/') with the arguments as they
// are: nothing is split, quoted or expanded. The child inherits the environment and
// the current directory. Null with the last error set (ERROR_FILE_NOT_FOUND for a
// program that does not exist) when it cannot start. `processId` may be null.
HANDLE StartProcess(const std::vector<std::string>& argv, DWORD* processId = nullptr);

}  // namespace gk

// STILL_ACTIVE while the child runs; its exit status when it exited; 128 + the signal
// number when a signal ended it.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
