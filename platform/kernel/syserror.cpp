/*
 * Translates errno values into Windows error codes, with one case that looks at the file system: a
 * missing file is told apart from a missing folder. Values without a case of their own become
 * ERROR_GEN_FAILURE.
 */
#include "platform/kernel/syserror.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/base/winerror.h"

namespace gk::kernel {

DWORD ErrorFromErrno(int error, const std::string& path) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: {
      if (!path.empty()) {
        const auto slash = path.find_last_of('/');
        // For "/data/a.txt" the folder "/data" is checked, and ERROR_PATH_NOT_FOUND is answered
        // when it is missing or no folder. "a.txt" and "/a.txt" skip the check.
        if (slash != std::string::npos && slash > 0) {
          struct stat st;
          const std::string parent = path.substr(0, slash);
          if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        }
      }
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_GEN_FAILURE;
  }
}

// With an empty path ENOENT always becomes ERROR_FILE_NOT_FOUND, as there is no parent to check.
void SetLastErrorFromErrno(int error, const std::string& path) { SetLastError(ErrorFromErrno(error, path)); }

}  // namespace gk::kernel
