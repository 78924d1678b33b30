/*
 * Runs the shell's modal folder dialog and, in the subfolder mode, adds a check box to it. Browse
 * stores the start folder and the mode, then blocks in SHBrowseForFolder. The dialog's
 * initialization message reaches the object through the callback's data pointer; the object then
 * subclasses the window, so OnCommand sees OK before the dialog does. The mode lives in one global
 * shared by all instances, so two dialogs must not be open together.
 */
#include "controls/FolderBrowser.h"

#include <atomic>

#include "platform/controls/button.h"
#include "platform/dialogs/folderdialog.h"
#include "platform/user/dialog.h"

namespace {

// The mode of the dialog that is open, for its callback and its OK handler.
std::atomic<int> g_mode{CFolderBrowser::kModePlain};

}  // namespace

BOOL CFolderBrowser::Browse(CWnd* owner, CString& path, LPCSTR title, int mode) {
  char displayName[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | (mode == kModeEditBox ? BIF_NEWDIALOGSTYLE | BIF_EDITBOX : 0);
  info.lpfn = &CFolderBrowser::Callback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  // Both values must be set before the call below, because OnInitialized runs inside it.
  startFolder_ = path;
  g_mode = mode;
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  if (!chosen) return FALSE;
  char folder[MAX_PATH] = {};
  const BOOL ok = SHGetPathFromIDList(chosen, folder);
  // The item list belongs to the caller and is freed even when it has no file system path; in that
  // case `path` stays unchanged.
  CoTaskMemFree(chosen);
  if (ok) path = folder;
  return ok;
}

int CFolderBrowser::Callback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) reinterpret_cast<CFolderBrowser*>(data)->OnInitialized(dialog);
  return 0;
}

void CFolderBrowser::OnInitialized(HWND dialog) {
  SubclassWindow(dialog);
  if (g_mode == kModeSubfolders) {
    HWND tree = ::GetDlgItem(dialog, kFolderDialogTree);
    HWND ok = ::GetDlgItem(dialog, IDOK);
    RECT treeRect{}, okRect{};
    ::GetWindowRect(tree, &treeRect);
    ::GetWindowRect(ok, &okRect);
    // The left edge comes from the tree and the top from OK: with the tree at x 20 and OK at x
    // 180, the box is 160 wide and ends where OK begins.
    POINT topLeft{treeRect.left, okRect.top};
    ::ScreenToClient(dialog, &topLeft);
    HWND box = ::CreateWindowEx(0, "Button", "Включая подпапки", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, topLeft.x,
                                topLeft.y, okRect.left - treeRect.left, okRect.bottom - okRect.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kSubfoldersCheckId)), nullptr, nullptr);
    // Reached by Tab right after the tree, before OK and Cancel.
    ::SetWindowPos(box, tree, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SendMessage(box, WM_SETFONT, static_cast<WPARAM>(::SendMessage(tree, WM_GETFONT, 0, 0)), FALSE);
    if (includeSubfolders_) ::SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
  }
  ::SendMessage(dialog, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(startFolder_)));
}

BOOL CFolderBrowser::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The box is read before the base call, while its window still exists.
  if (LOWORD(wParam) == IDOK && g_mode == kModeSubfolders)
    includeSubfolders_ = ::IsDlgButtonChecked(m_hWnd, kSubfoldersCheckId) == BST_CHECKED;
  return CWnd::OnCommand(wParam, lParam);  // then the dialog's own handling closes it
}
