// The system libraries the program loads at run time (LoadLibrary, GetProcAddress,
// FreeLibrary). There are no dynamic libraries to load: each name stands for a module
// built into the program, whose entry points are found by name.
//
//   "MAPI32.DLL"  MAPISendMail (mapi.h); only while xdg-email can be found on PATH,
//                 so a desktop without a mail composer reads as one without MAPI.
//   "UxTheme.dll" OpenThemeData, CloseThemeData, DrawThemeBackground, IsThemeActive
//                 and IsAppThemed of platform/theme (no themes in the classic look).
//
// Names compare without regard to ASCII case, with or without a folder in front and
// with or without ".dll". Any other name fails with ERROR_MOD_NOT_FOUND; an unknown
// entry point with ERROR_PROC_NOT_FOUND. Safe from any thread.
#pragma once

#include "platform/base/wintypes.h"

// A plain function pointer, cast to the entry point's own type before the call.
using FARPROC = void (*)();

HMODULE LoadLibrary(LPCSTR name);
inline HMODULE LoadLibraryA(LPCSTR name) { return LoadLibrary(name); }
// The entry point `name` of a module LoadLibrary answered, as a pointer to cast to
// its own type; null when there is none.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Modules stay loaded; answers TRUE for a module LoadLibrary answered.
BOOL FreeLibrary(HMODULE module);
