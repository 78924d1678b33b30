// Translation of the system's errno values into the error codes that the failing
// calls of the platform layer leave for GetLastError.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace gk::kernel {

// `path` (may be empty) lets ENOENT tell a missing file from a missing folder:
// ERROR_PATH_NOT_FOUND when the folder that should hold the name does not exist.
DWORD ErrorFromErrno(int error, const std::string& path = {});
// SetLastError(ErrorFromErrno(error, path)).
void SetLastErrorFromErrno(int error, const std::string& path = {});

}  // namespace gk::kernel
