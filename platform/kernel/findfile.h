// Wildcard search of a folder: FindFirstFile / FindNextFile / FindClose.
//
// The pattern is a folder path and a last component that may hold '*' (any run of
// characters) and '?' (one character, a whole UTF-8 sequence). Letters A-Z match
// without regard to case; other bytes match as they are. As on the platform, "*.*"
// matches every name and a pattern ending in ".*" also matches the name without an
// extension. "." and ".." are reported when the pattern matches them (so "*" lists
// them; callers skip them by name). Entries come in the order the file system gives.
// Names that do not fit cFileName are left out rather than cut.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/files.h"

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using WIN32_FIND_DATA = WIN32_FIND_DATAA;
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// INVALID_HANDLE_VALUE when nothing matches (ERROR_FILE_NOT_FOUND) or the folder
// cannot be read (ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ...).
HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATAA data);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFile(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);

namespace gk::kernel {

// True when `name` matches the wildcard `pattern` by the rules above.
bool MatchesWildcard(const char* pattern, const char* name);
// True when the text holds '*' or '?'.
bool HasWildcards(const char* text);

}  // namespace gk::kernel
