// Files and folders of the kernel: opening with access and sharing modes, reading,
// writing, seeking, attributes and times, copying, moving, deleting, folder creation.
//
// An open file is a kernel object (platform/kernel/handles.h) closed with CloseHandle.
// Sharing works as the platform's did: an open that would conflict with the access or
// sharing of an open already there fails with ERROR_SHARING_VIOLATION. Inside this
// process the check is exact; against other processes "no sharing" is enforced with
// advisory locks (flock), which every open of this layer takes.
//
// Attributes: FILE_ATTRIBUTE_READONLY is "no write bit set in the mode"; files whose
// name starts with '.' are FILE_ATTRIBUTE_HIDDEN; a plain file with nothing else to
// report is FILE_ATTRIBUTE_NORMAL; a symbolic link adds FILE_ATTRIBUTE_REPARSE_POINT. A read-only file refuses to be opened for writing
// and to be deleted (ERROR_ACCESS_DENIED), whoever runs the program.
//
// Times are FILETIMEs: 100-nanosecond intervals since 1 January 1601 (UTC).
//
// Limits: 32-bit sizes and positions are given only where they fit. GetFileSize
// without a place for the high part, and SetFilePointer without one, fail rather than
// answer a position cut to 32 bits.
#pragma once

#include <ctime>

#include "platform/base/wintypes.h"

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

// Access rights.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD DELETE = 0x00010000;

// Sharing.
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes and flags.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
// A symbolic link (reported together with what it points to). Code that walks folder
// trees skips linked folders, so a link to a parent folder cannot make it loop.
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
// Lets CreateFile open a folder (for probing it, reading its times).
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// Access 0 opens the name only (attributes, times, probing a folder) and never
// conflicts with other opens. Security attributes and the template are ignored.
HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                  DWORD flagsAndAttributes, HANDLE templateFile);
inline HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
  return CreateFile(name, access, share, security, disposition, flagsAndAttributes, templateFile);
}

// Reads up to `count` bytes; TRUE with 0 bytes read at the end of the file.
// `overlapped` must be null.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);
// The position is 64 bits wide when `high` is given (in: high part of the distance,
// out: high part of the new position). Answers the low part, INVALID_SET_FILE_POINTER
// on failure (with `high`, check GetLastError: the low part may be 0xFFFFFFFF).
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD high);

BOOL DeleteFile(LPCSTR name);
inline BOOL DeleteFileA(LPCSTR name) { return DeleteFile(name); }
// Fails with ERROR_ALREADY_EXISTS when `to` exists. Across file systems a file is
// copied and the source then deleted.
BOOL MoveFile(LPCSTR from, LPCSTR to);
// Copies the bytes, the read-only attribute and the last-write time. The target is
// written under a temporary name beside it and renamed into place, so a copy that
// fails leaves an existing target as it was.
BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);

DWORD GetFileAttributes(LPCSTR name);
inline DWORD GetFileAttributesA(LPCSTR name) { return GetFileAttributes(name); }
// Only FILE_ATTRIBUTE_READONLY changes anything (it clears or sets the write bits);
// the other attributes are accepted and ignored.
BOOL SetFileAttributes(LPCSTR name, DWORD attributes);
inline BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) { return SetFileAttributes(name, attributes); }

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };
BOOL GetFileAttributesEx(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
inline BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  return GetFileAttributesEx(name, level, info);
}

// Any of the three may be null. The creation time is the file's birth time where the
// file system keeps one, else its last change; setting it is accepted and ignored.
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);

// One level: the parent must exist. ERROR_ALREADY_EXISTS when the name is taken.
BOOL CreateDirectory(LPCSTR name, void* security);
// Only an empty folder.
BOOL RemoveDirectory(LPCSTR name);

namespace gk::kernel {

FILETIME FileTimeFromTimespec(const timespec& ts);
timespec TimespecFromFileTime(const FILETIME& ft);

// The attribute data of a file, as GetFileAttributesEx reports it. `path` is taken
// relative to `dirfd` (AT_FDCWD, or an open folder; empty with an open file's
// descriptor for that file); symbolic links are followed unless `noFollow`. `name`
// (the last component) decides HIDDEN. False with the last error set on failure.
bool QueryAttributeData(int dirfd, const char* path, const char* name, bool noFollow,
                        WIN32_FILE_ATTRIBUTE_DATA* data);

}  // namespace gk::kernel
