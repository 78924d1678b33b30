// The shell's file operations: creating a folder with all its missing parents, and
// deleting (optionally into the desktop's trash, see trash.h), copying, moving and
// renaming files and folder trees.
//
// Symbolic links are never followed: a link is deleted, copied or moved itself, not
// what it points to. No dialog is ever shown; the FOF_* flags that ask for silence
// are accepted as the only way this layer works. Where the shell would ask before
// replacing an existing file, the file is replaced only with FOF_NOCONFIRMATION;
// otherwise it is left as it is, as if the user had answered No, and
// fAnyOperationsAborted is set.
#pragma once

#include "platform/base/wintypes.h"

// ERROR_SUCCESS; ERROR_ALREADY_EXISTS when the folder (or a file of that name) is
// there already; ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ... when a level cannot
// be made. The window and security arguments are ignored.
int SHCreateDirectoryEx(HWND window, LPCSTR path, const void* security);
inline int SHCreateDirectoryExA(HWND window, LPCSTR path, const void* security) {
  return SHCreateDirectoryEx(window, path, security);
}

constexpr UINT FO_MOVE = 0x0001;
constexpr UINT FO_COPY = 0x0002;
constexpr UINT FO_DELETE = 0x0003;
constexpr UINT FO_RENAME = 0x0004;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;  // delete into the trash
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;  // names, each ended by a zero, the list ended by an empty name
  LPCSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTA = SHFILEOPSTRUCTA*;

// Each name of pFrom is a file, a folder (with everything in it) or, except for
// FO_RENAME, a wildcard pattern in its last component (see findfile.h) that stands for
// every match. Answers 0 when every item was done (a pattern that matches nothing
// included), else the error of the first failure, after trying the rest; a function
// other than the four answers ERROR_INVALID_FUNCTION.
//
// FO_DELETE: with FOF_ALLOWUNDO into the trash. A missing literal name is
//   ERROR_FILE_NOT_FOUND; the root folder is never deleted (ERROR_ACCESS_DENIED).
// FO_COPY, FO_MOVE: pTo holds one name. With several names in pFrom, a pattern, or
//   an existing folder as pTo, the items go into that folder under their own names
//   (it is made when missing); otherwise the one item takes the name pTo. A folder
//   merges into an existing folder of that name; a file never replaces a folder nor
//   the reverse (ERROR_ALREADY_EXISTS). Copies are written beside their target and
//   renamed into place (see CopyFile). An item onto itself or into its own tree is
//   refused with ERROR_INVALID_PARAMETER. Moving to another file system copies and
//   then removes the source, only when the whole copy arrived.
// FO_RENAME: one name in pFrom and one in pTo; never replaces an existing name
//   (ERROR_ALREADY_EXISTS).
int SHFileOperation(LPSHFILEOPSTRUCTA operation);
inline int SHFileOperationA(LPSHFILEOPSTRUCTA operation) { return SHFileOperation(operation); }
