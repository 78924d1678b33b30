// Loaders of the structured resources: dialog templates, menu templates and
// accelerator tables (the structures are described in platform/resources/templates.h).
//
// A dialog manager reads a dialog as
//   gk::res::DialogTemplate dialog;
//   if (gk::res::LoadDialogTemplate(module, MAKEINTRESOURCE(102), &dialog)) ...
// or, from bytes it was handed (an RT_DIALOG resource it locked itself),
//   gk::res::ReadDialogTemplate(bytes, size, &dialog).
// Menus the same way with LoadMenuTemplate / ReadMenuTemplate; the menu objects are
// built from the template by the menu code.
//
// Accelerator tables loaded from resources live for the whole process, one table per
// resource: loading the same resource again gives the same handle, and
// DestroyAcceleratorTable leaves such a table in place. Tables made by
// CreateAcceleratorTable are the caller's until DestroyAcceleratorTable.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/resources/resources.h"
#include "platform/resources/templates.h"

GK_DECLARE_HANDLE(HACCEL);

namespace gk::res {

// The bytes of resource `name` of `type` and their count; nullptr with the last error
// set (ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND) when there is none.
const void* FindResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type, size_t* size);

// False with the last error set when the resource is missing, and with
// ERROR_RESOURCE_DATA_NOT_FOUND when its bytes are not a template.
bool LoadDialogTemplate(HINSTANCE module, LPCSTR name, DialogTemplate* out);
bool LoadMenuTemplate(HINSTANCE module, LPCSTR name, MenuTemplate* out);

}  // namespace gk::res

HACCEL LoadAccelerators(HINSTANCE module, LPCSTR name);
inline HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name) { return LoadAccelerators(module, name); }

// Copies up to `count` entries into `entries` and answers how many were copied; with
// `entries` null, answers the table's entry count. 0 for an unknown handle.
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
inline int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) {
  return CopyAcceleratorTable(table, entries, count);
}
// A table of `count` entries (at most kMaxAccelerators); DestroyAcceleratorTable frees it.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
inline HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) { return CreateAcceleratorTable(entries, count); }
BOOL DestroyAcceleratorTable(HACCEL table);
