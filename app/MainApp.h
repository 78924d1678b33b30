// CMainApp: the program's one application object. InitInstance brings up the controls,
// the image library and the job runner, runs the main dialog modally (its loop is the
// program's main loop) and answers FALSE, so the program ends when the dialog closes;
// ExitInstance frees the image library's tables, unless a worker that would not stop
// still uses them.
#pragma once

#include "platform/afx/winapp.h"

class CMainApp : public CWinApp {
 public:
  // The framework's help command.
  static constexpr UINT kHelpCommand = 57670;

  CMainApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

 protected:
  // Sends the main window's help command to it.
  afx_msg void OnHelp();
  DECLARE_MESSAGE_MAP()
};
