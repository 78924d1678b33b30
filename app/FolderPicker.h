// Choosing a folder for the dialogs of this folder. The shell helpers' folder browser
// is not there yet, so the dialogs ask through this narrow interface and the program
// (or a test) installs what answers; with nothing installed no folder is chosen.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"

// The modes of the folder browser: 4 is the new-style dialog with an edit box.
constexpr UINT kFolderPickerNewStyleWithEdit = 4;

class CFolderPicker {
 public:
  virtual ~CFolderPicker() = default;
  // True with the chosen folder in `folder` (which holds the initial one on entry).
  virtual bool Browse(HWND owner, const char* title, UINT mode, CString& folder) = 0;
};

// Installs `picker` (not owned; null uninstalls) and answers the previous one.
CFolderPicker* InstallFolderPicker(CFolderPicker* picker);
// Asks the installed picker; false without one.
bool PickFolder(HWND owner, const char* title, UINT mode, CString& folder);
