// Resources compiled into the program: the string table and typed binary resources
// (PNGImage pictures, bitmaps, HTML texts, dialogs, menus, accelerators, icons,
// cursors, ...), found by type and id. The structured ones are read by the loaders of
// platform/resources/resourceloaders.h; pictures by those of platform/user/resimages.h.
//
// A module handle names one compiled resource table. nullptr and the handle that
// AfxGetResourceHandle / GetModuleHandle(nullptr) give stand for the program's own.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/resources/restable.h"

// Numbered resource types.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_HTML MAKEINTRESOURCE(23)

// The program's own module handle.
HINSTANCE GetProgramInstance();
HINSTANCE AfxGetResourceHandle();

// A handle for another compiled table (tests use their own).
HINSTANCE GkModuleFromTable(const gk::res::ModuleTable* table);

// Copies string `id` into `buffer` (at most bufferMax - 1 bytes, never cutting a UTF-8
// character, always terminated) and returns the number of bytes copied. A missing
// string, or a buffer of size 0, gives 0 with ERROR_RESOURCE_NAME_NOT_FOUND set
// (ERROR_INSUFFICIENT_BUFFER for the empty buffer).
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int bufferMax);
inline int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int bufferMax) {
  return LoadString(module, id, buffer, bufferMax);
}

// The whole text of string `id` (NUL-terminated), or nullptr when there is none.
const char* GkFindString(HINSTANCE module, UINT id, size_t* size);

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
inline HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { return FindResource(module, name, type); }
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
BOOL FreeResource(HGLOBAL loaded);
