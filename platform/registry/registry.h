// The registry: keys holding named REG_DWORD and REG_SZ values, kept in files.
//
// Each root is one store file under $XDG_CONFIG_HOME/glimmerkit/ (default
// ~/.config/glimmerkit/): current-user.reg, local-machine.reg and classes-root.reg
// (the last one normally absent: then it reads as one key, "http\shell\open\command",
// whose default value is the desktop launcher's command `xdg-open "%1"`, so web links
// open in the desktop's browser; a file written there replaces it). See regfile.h for
// how the files are written and shared between running copies of the program.
//
// Keys are paths with backslashes between the parts; key paths and value names
// compare without regard to ASCII case, and a key keeps the spelling it was first
// created with. A null or empty value name is the key's default value.
//
// Values: REG_DWORD takes exactly four bytes, little-endian. REG_SZ takes the text
// with or without its terminating zero; it reads back with one, so its size is the
// text length plus one. A query of a value that does not exist answers
// ERROR_FILE_NOT_FOUND (an empty text is a value of size 1); a buffer too short for
// the value answers ERROR_MORE_DATA with the size needed and leaves the buffer
// alone; a null buffer asks for the size only.
//
// Every call returns a Win32 error code (ERROR_SUCCESS on success) and leaves the
// thread's last error alone. Safe to call from any thread.
#pragma once

#include "platform/base/winerror.h"
#include "platform/base/wintypes.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;   // query, enumerate, notify, read control
constexpr REGSAM KEY_WRITE = 0x20006;  // set value, create sub-key, read control
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Opens an existing key (ERROR_FILE_NOT_FOUND when it does not exist). A null or
// empty sub-key opens the key itself again. *phkResult is null on failure.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Opens the key, creating it and its missing parents first; creating needs
// KEY_CREATE_SUB_KEY on hKey. lpdwDisposition, when given, tells which happened.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPVOID lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);

// Needs KEY_QUERY_VALUE on the key.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);

// REG_SZ or REG_DWORD only (ERROR_INVALID_PARAMETER otherwise); needs KEY_SET_VALUE.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some). Handles
// still open on it then answer ERROR_KEY_DELETED.
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

// Closing one of the predefined roots succeeds and does nothing.
LONG RegCloseKey(HKEY hKey);

namespace gk::registry {
// Forgets every cached store, as if the process had just started (open key handles
// stay valid). For tests that need to read the files cold.
void DropCachedStores();
}  // namespace gk::registry
