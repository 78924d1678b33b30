// The two file services the program asks of the shell: creating a folder with all
// its missing parents, and deleting files and folder trees (optionally into the
// freedesktop trash, $XDG_DATA_HOME/Trash, default ~/.local/share/Trash).
//
// Deleting never follows symbolic links: a link is removed, not what it points to.
// No dialog is ever shown; the FOF_* flags that ask for silence are accepted as the
// only way this layer works.
#pragma once

#include "platform/base/wintypes.h"

// ERROR_SUCCESS; ERROR_ALREADY_EXISTS when the folder (or a file of that name) is
// there already; ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ... when a level cannot
// be made. The window and security arguments are ignored.
int SHCreateDirectoryEx(HWND window, LPCSTR path, const void* security);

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

// Only FO_DELETE is offered (anything else answers ERROR_INVALID_FUNCTION). Each name
// is a file, a folder (deleted with everything in it) or a wildcard pattern in its last
// component (see findfile.h; every match is deleted). Answers 0 when everything
// named was deleted (a pattern that matches nothing included), else the error of the
// first failure, after trying the rest. A missing literal name is ERROR_FILE_NOT_FOUND;
// the root folder is never deleted (ERROR_ACCESS_DENIED).
int SHFileOperation(LPSHFILEOPSTRUCTA operation);
