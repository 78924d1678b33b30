/*
 * Holds the installed picker in an atomic pointer, read once per request so the null check and
 * call agree.
 */
#include "app/FolderPicker.h"

#include <atomic>

namespace {
std::atomic<CFolderPicker*> g_picker{nullptr};
}

CFolderPicker* InstallFolderPicker(CFolderPicker* picker) { return g_picker.exchange(picker); }

bool PickFolder(HWND owner, const char* title, UINT mode, CString& folder) {
  CFolderPicker* picker = g_picker.load();
  return picker != nullptr && picker->Browse(owner, title, mode, folder);
}
