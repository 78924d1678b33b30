// CFolderBrowser: the folder dialog (platform/dialogs/folderdialog.h) as the program
// asks for it: a title, a start folder selected when the dialog opens, and in mode 2 a
// check box "Включая подпапки" on the row of OK, from the tree's left edge to OK,
// whose state the include-subfolders flag takes when OK is pressed. While the dialog
// is open the object is bound to the dialog's window (a subclass); it lets go when the
// dialog goes. User-interface thread only.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/wnd.h"

class CFolderBrowser : public CWnd {
 public:
  // The modes of Browse.
  static constexpr int kModePlain = 0;
  static constexpr int kModeSubfolders = 2;  // with the check box
  static constexpr int kModeEditBox = 4;     // the new dialog style with an edit box
  // The check box's control id.
  static constexpr int kSubfoldersCheckId = 0x777;

  CFolderBrowser() = default;

  // True when a folder was chosen; `path` (the start folder on the way in) then holds
  // it. Cancel leaves `path` and the flag as they were.
  BOOL Browse(CWnd* owner, CString& path, LPCSTR title, int mode);
  void SetIncludeSubfolders(BOOL include) { includeSubfolders_ = include; }
  BOOL GetIncludeSubfolders() const { return includeSubfolders_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  static int Callback(HWND dialog, UINT message, LPARAM lParam, LPARAM data);
  void OnInitialized(HWND dialog);

  CString startFolder_;
  BOOL includeSubfolders_ = FALSE;
};
