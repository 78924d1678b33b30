// Profile (ini) files: sections of "key=value" lines.
//
// A file name without '/' lives in the configuration folder, beside the registry
// stores ($XDG_CONFIG_HOME/glimmerkit, default ~/.config/glimmerkit); other names
// are paths as they are. GetProfileInt and GetProfileString read the system profile,
// "win.ini" there. The default printer, "device" in section "windows", is the print
// spooler's default destination when win.ini names none: the LPDEST or PRINTER
// variable, else the "Default" line of ~/.cups/lpoptions, else of
// /etc/cups/lpoptions, as "<printer>,winspool,lp"; without one the fallback.
//
// Reading: LF or CR LF lines; "[section]" opens a section; "key=value" lines belong
// to the section above them; lines starting with ';' and lines without '=' are
// skipped. Sections and keys compare without regard to ASCII case, and blanks
// around names and values do not count; a value in matching double or single quotes
// loses them. The first of several equal keys or sections is the one read.
//
// Writing replaces the file atomically (a complete new file beside it is renamed
// over it), keeping every other line as it was; a write never leaves a half-written
// file. A section, key or value that could not be read back as written (a line
// break in any of them, '=' in a key, ']' in a section, or a name that starts with
// ';' or '[') is refused with ERROR_INVALID_PARAMETER, so no write can make up lines.
// Calls are serialised within the program.
#pragma once

#include "platform/base/wintypes.h"

// The value's number: decimal or 0x-hexadecimal digits after an optional sign, up to
// the first other character (none gives 0); `fallback` when the key is missing.
// A negative value answers its two's complement, which reads back as an int.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file);
inline UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file) {
  return GetPrivateProfileInt(section, key, fallback, file);
}

// Copies the value (or `fallback`, null counting as "", with trailing blanks gone)
// into `buffer` and answers the number of bytes copied without the terminating zero;
// a value too long is cut (never inside a UTF-8 character) and the answer is at most
// size - 1. A null `key` lists the section's keys, a null `section` the file's
// sections: each name ended by a zero, the list by another zero; cut lists answer
// size - 2. A size of 0 answers 0.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size, LPCSTR file);
inline DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size,
                                      LPCSTR file) {
  return GetPrivateProfileString(section, key, fallback, buffer, size, file);
}

// Sets the key to `value` (making the section and the file when needed); a null
// value removes the key, a null key the whole section. FALSE with the last error
// set when the file cannot be written; the old file is then as it was.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
inline BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  return WritePrivateProfileString(section, key, value, file);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, INT fallback);
inline UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT fallback) { return GetProfileInt(section, key, fallback); }
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size);
inline DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size) {
  return GetProfileString(section, key, fallback, buffer, size);
}
